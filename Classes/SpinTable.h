#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ReelStrips.h"

class SlotsDataManager;
namespace engine {
class RandomSource;
}

/// What the rules make of one line of three identifiers, worked out once when the table is built.
struct LineFigures {
    /// Reward key of the line (an index into the table's keys), -1 for none.
    int key = -1;
    /// Reward key of the line after the nudges, -1 for none.
    int nudgedKey = -1;
    /// The nudges change the line.
    bool nudgeMoves = false;
    /// A symbol of the line is a free-spin one (the free-spin redraw tests this).
    bool showsFreeSpin = false;
    /// The free spins the line awards and whether they are special, outside special free spins.
    int award = 0;
    bool special = false;
    int nudgedAward = 0;
    bool nudgedSpecial = false;
    /// The line's symbol multipliers combined, as getRewardMultiplier gives them.
    int multiplier = 1;
    int nudgedMultiplier = 1;
    /// The identifiers the nudges make of the line.
    std::array<int, 3> nudged{0, 0, 0};

    /// The key the outcome selection tests: the line's own, else the nudged line's.
    int selectionKey() const { return key >= 0 ? key : nudgedKey; }
};

/// One reward key as the spin path needs it.
struct KeyFigures {
    std::string text;
    /// The "Rewards" table holds the key: only then does its chance test draw.
    bool inTable = false;
    /// Its "chance" as written (the test passes when a draw in [0, 100) is not above it).
    int chance = 0;
    /// Whether the chance test can pass at all.
    bool canGive = false;
};

/// One spin's selection on identifiers; the strings come from SpinTable::outcomeOf.
struct SpinDraw {
    /// Where the reels stop (the last draw, before any nudge).
    std::array<int, 3> line{0, 0, 0};
    LineFigures figures;
    bool win = false;
    bool settled = false;
    int64_t draws = 0;
};

/// A machine's reel strips, symbols and reward keys compiled into lookup tables, so that a spin is
/// drawn and evaluated on identifiers and table indices alone, with the same random draws the
/// string functions make. Built from the rules' strips (where the reels stop) and the caller's
/// own strip copy (what the nudges see); stale once the rules load other tables.
class SpinTable {
public:
    /// Lines beyond this many combinations are worked out per draw instead of kept.
    static constexpr std::size_t kMaxTableLines = 1u << 18;

    SpinTable(const SlotsDataManager& rules, const ReelStripMap& nudgeStrips);

    /// Whether the table was built from the rules' current tables.
    bool isCurrentFor(const SlotsDataManager& rules) const;

    /// One draw of the three reels as getRandomSlotsResult makes it (free-spin symbols redrawn
    /// while the rules run free spins), as stop positions.
    std::array<int, 3> drawStops(SlotsDataManager& rules, engine::RandomSource& random) const;
    /// Whether every line is in the table, so that draws can be made as line indices.
    bool hasLineTable() const { return !packedLines_.empty(); }
    /// drawStops as the index of the line drawn (hasLineTable() only): the same draws, nothing but
    /// one table read a draw.
    uint32_t drawLineIndex(SlotsDataManager& rules, engine::RandomSource& random) const;
    /// The selection key of a line index.
    int selectionKeyOfIndex(uint32_t index) const {
        uint32_t packed = packedLines_[index] & 0xFFFFu;
        if (packed == kUnknownKey) packed = static_cast<uint32_t>(workedOut(index).selectionKey() + 1);
        return static_cast<int>(packed) - 1;
    }
    /// The identifiers and the figures of a line index.
    std::array<int, 3> lineOfIndex(uint32_t index) const;
    const LineFigures& figuresOfIndex(uint32_t index) const { return workedOut(index); }
    /// The identifiers at the stops.
    std::array<int, 3> lineAt(const std::array<int, 3>& stops) const;
    /// The figures of the line at the stops.
    const LineFigures& figuresAt(const std::array<int, 3>& stops) const;
    /// The figures of any line of identifiers.
    LineFigures figuresOf(const std::array<int, 3>& line) const;
    /// The chance test of a winning key, drawing as shouldGiveReward does.
    bool passesChance(int key, engine::RandomSource& random) const;

    /// The reward keys the lines name, by index.
    const std::vector<KeyFigures>& keys() const { return keys_; }
    /// The key's text; empty for -1.
    const std::string& keyText(int key) const;
    /// The strip of a reel where the reels stop (empty when the reel has none).
    const std::vector<int>& strip(int reel) const { return reels_[reel].identifiers; }
    /// Whether the symbol with the identifier is a free-spin one.
    bool isFreeSpinSymbol(int identifier) const;

    /// The selection's outcome in the string form.
    std::string resultText(const SpinDraw& draw) const;

private:
    struct Reel {
        std::vector<int> identifiers;  // by stop position
        std::vector<int> symbolAt;     // stop position -> index into symbols
        std::vector<int> symbols;      // distinct identifiers, the null symbol for a reel without strip
        std::vector<uint8_t> freeSpinAt;
        std::vector<uint32_t> lineOffsetAt;  // stop position -> its share of the line index
        uint32_t length = 0;
    };

    // Marks a line of the compact table not worked out yet.
    static constexpr uint32_t kUnknownKey = 0xFFFFu;

    LineFigures evaluate(const std::array<int, 3>& line) const;
    // The figures of a line index, worked out on first use.
    const LineFigures& workedOut(std::size_t index) const;
    int internKey(const std::string& key) const;
    int symbolIndex(int reel, int identifier) const;
    std::size_t lineIndex(const std::array<int, 3>& symbols) const;

    const SlotsDataManager& rules_;
    ReelStripMap nudgeStrips_;
    uint64_t generation_ = 0;
    std::array<Reel, 3> reels_;
    mutable std::vector<LineFigures> lines_;  // empty when the combinations are too many
    mutable std::vector<uint8_t> known_;
    // Per line: selection key + 1 (low 16 bits, kUnknownKey until worked out) and whether it shows a
    // free-spin symbol (bit 16).
    mutable std::vector<uint32_t> packedLines_;
    mutable std::vector<KeyFigures> keys_;
    mutable LineFigures scratch_;
};
