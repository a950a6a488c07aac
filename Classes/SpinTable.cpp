/*
 * Draws three-reel lines and looks up what the rules make of them, using indices in place of
 * strings. The constructor reduces each strip to its distinct symbols and numbers the
 * combinations; a draw then yields stops or a line index, and workedOut fills in that line's
 * figures on first use. Above kMaxTableLines combinations nothing is kept, and figuresAt and
 * figuresOf evaluate the line on each call. The tables describe one generation of the rules, so
 * callers should ask isCurrentFor before reusing an instance, and the rules object must outlive
 * it.
 */
#include "SpinTable.h"

#include <algorithm>

#include "OutcomeSelection.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"

SpinTable::SpinTable(const SlotsDataManager& rules, const ReelStripMap& nudgeStrips)
    : rules_(rules), nudgeStrips_(nudgeStrips), generation_(rules.rulesGeneration()) {
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    for (int r = 0; r < 3; ++r) {
        Reel& reel = reels_[r];
        auto found = strips.find(r);
        if (found != strips.end()) reel.identifiers = found->second;
        for (int identifier : reel.identifiers) {
            // The position is taken before the symbol is appended, when end() already equals the
            // index it will get; appending first could invalidate the iterator. A strip 5, 7, 5
            // gives symbols 5, 7 and symbolAt 0, 1, 0.
            auto at = std::find(reel.symbols.begin(), reel.symbols.end(), identifier);
            reel.symbolAt.push_back(static_cast<int>(at - reel.symbols.begin()));
            if (at == reel.symbols.end()) reel.symbols.push_back(identifier);
            reel.freeSpinAt.push_back(rules.slotItemRecord(identifier).freeSpin ? 1 : 0);
        }
        // A reel without a strip shows the null symbol.
        if (reel.symbols.empty()) reel.symbols.push_back(0);
    }
    const std::size_t count = reels_[0].symbols.size() * reels_[1].symbols.size() * reels_[2].symbols.size();
    // Set before the early return below, because drawStops needs the lengths even when no line
    // table is kept.
    for (Reel& reel : reels_) reel.length = static_cast<uint32_t>(reel.identifiers.size());
    if (count > kMaxTableLines) return;
    // Lines are worked out when first drawn: a screen opens in a moment, and a spin draws few of them.
    lines_.assign(count, LineFigures{});
    known_.assign(count, 0);
    // A key is an exact one of the table, one kind's line or any bars; past 16 bits of them the
    // compact table cannot hold them, and such machines read the full figures.
    std::vector<int> kinds;
    for (const Reel& reel : reels_) {
        for (int identifier : reel.symbols) kinds.push_back(rules.slotItemRecord(identifier).type);
    }
    // Sorted first because std::unique only drops equal neighbours. The limit below keeps the
    // largest stored value, a key index plus 1, under kUnknownKey, so a real key is never taken
    // for the marker.
    std::sort(kinds.begin(), kinds.end());
    const std::size_t mostKeys =
        rules.getRewardsTable().size() +
        static_cast<std::size_t>(std::unique(kinds.begin(), kinds.end()) - kinds.begin()) + 1;
    if (mostKeys < kUnknownKey - 1) {
        packedLines_.reserve(count);
        // The nesting sets the order of the table: the third reel varies fastest, exactly as
        // lineIndex counts. Another order would attach the free-spin bits to the wrong lines.
        for (int first : reels_[0].symbols) {
            for (int second : reels_[1].symbols) {
                for (int third : reels_[2].symbols) {
                    const bool showsFreeSpin = rules.slotItemRecord(first).freeSpin ||
                                               rules.slotItemRecord(second).freeSpin ||
                                               rules.slotItemRecord(third).freeSpin;
                    // The free-spin bit is set now, while the key stays unknown, since
                    // drawLineIndex tests the bit on lines that have not been worked out.
                    packedLines_.push_back(kUnknownKey | (showsFreeSpin ? 1u << 16 : 0u));
                }
            }
        }
    }
    // The weight of each reel in the line index. With 4, 5 and 6 distinct symbols the weights are
    // 30, 6 and 1, so symbol indices 2, 3, 4 give 60 + 18 + 4 = 82, the same as lineIndex.
    const std::size_t scale[3] = {reels_[1].symbols.size() * reels_[2].symbols.size(),
                                  reels_[2].symbols.size(), 1};
    for (int r = 0; r < 3; ++r) {
        for (int symbol : reels_[r].symbolAt)
            reels_[r].lineOffsetAt.push_back(static_cast<uint32_t>(symbol * scale[r]));
    }
}

// Needs a kept line table. It writes to mutable members although it is const, so threads sharing
// one SpinTable need their own locking. The returned reference stays good for the table's life, as
// lines_ is not resized after construction.
const LineFigures& SpinTable::workedOut(std::size_t index) const {
    if (!known_[index]) {
        lines_[index] = evaluate(lineOfIndex(static_cast<uint32_t>(index)));
        known_[index] = 1;
        if (!packedLines_.empty()) {
            // Replaces the low 16 bits and keeps the free-spin bit: key 4 turns 0x1FFFF into
            // 0x10005, and a line without a key stores 0.
            packedLines_[index] =
                (packedLines_[index] & ~0xFFFFu) | static_cast<uint32_t>(lines_[index].selectionKey() + 1);
        }
    }
    return lines_[index];
}

bool SpinTable::isCurrentFor(const SlotsDataManager& rules) const {
    return &rules == &rules_ && rules.rulesGeneration() == generation_;
}

int SpinTable::internKey(const std::string& key) const {
    if (key.empty()) return -1;
    // Keys are only ever appended, so an index already held in LineFigures keeps its meaning.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i].text == key) return static_cast<int>(i);
    }
    KeyFigures figures;
    figures.text = key;
    figures.inTable = rules_.hasExactRewardKey(key);
    // The chance is read only for keys the table holds, because at() throws on a missing one; for
    // others it stays 0 and passesChance ignores it.
    if (figures.inTable)
        figures.chance = engine::valueForKey(rules_.getRewardsTable().at(key).asMap(), "chance").asInt();
    figures.canGive = rules_.canGiveReward(key);
    keys_.push_back(std::move(figures));
    return static_cast<int>(keys_.size()) - 1;
}

// Built through the string functions themselves, so the table cannot drift from them.
LineFigures SpinTable::evaluate(const std::array<int, 3>& line) const {
    LineFigures f;
    const std::string text = ReelStrips::formatResult(line);
    const std::string nudgedText = ReelStrips::nudgedResultString(nudgeStrips_, rules_, text);
    f.nudged = ReelStrips::splitResult(nudgedText);
    // Compared as text, so this is true exactly when the nudges altered the formatted line.
    f.nudgeMoves = nudgedText != text;
    f.key = internKey(rules_.getRewardKey(text));
    f.nudgedKey = internKey(rules_.getRewardKey(nudgedText));
    f.multiplier = rules_.getRewardMultiplier(text);
    f.nudgedMultiplier = rules_.getRewardMultiplier(nudgedText);
    // Outside special free spins, which award nothing; the caller applies that state.
    // The first free-spin symbol of the line gives the count.
    auto awardOf = [this](const std::array<int, 3>& identifiers, int& award, bool& special) {
        bool counted = false;
        for (int identifier : identifiers) {
            const SlotItemModel& record = rules_.slotItemRecord(rules_.getSlotItemType(identifier));
            // With counts 5 and 10 on the line the award is 5, not 15. The special flag, in
            // contrast, is set by any special free-spin symbol.
            if (record.freeSpin && !counted) award = record.freeSpinCount;
            counted = counted || record.freeSpin;
            special = special || (record.freeSpin && record.specialFreeSpin);
        }
    };
    awardOf(line, f.award, f.special);
    awardOf(f.nudged, f.nudgedAward, f.nudgedSpecial);
    for (int identifier : line)
        f.showsFreeSpin = f.showsFreeSpin || rules_.slotItemRecord(identifier).freeSpin;
    return f;
}

int SpinTable::symbolIndex(int reel, int identifier) const {
    const std::vector<int>& symbols = reels_[reel].symbols;
    auto at = std::find(symbols.begin(), symbols.end(), identifier);
    return at == symbols.end() ? -1 : static_cast<int>(at - symbols.begin());
}

std::size_t SpinTable::lineIndex(const std::array<int, 3>& symbols) const {
    return (static_cast<std::size_t>(symbols[0]) * reels_[1].symbols.size() + symbols[1]) *
               reels_[2].symbols.size() +
           symbols[2];
}

uint32_t SpinTable::drawLineIndex(SlotsDataManager& rules, engine::RandomSource& random) const {
    const Reel& first = reels_[0];
    const Reel& second = reels_[1];
    const Reel& third = reels_[2];
    for (int64_t attempt = 1;; ++attempt) {
        // Stops drawn reel by reel, as drawStops does; a strip holds fewer than 2^32 stops, so the
        // 32-bit remainder is the same number.
        uint32_t index = 0;
        // Separate statements fix the order of the random draws as first, second, third reel. A
        // reel without a strip draws nothing and adds 0, the index of its null symbol, so the
        // random sequence matches drawStops.
        if (first.length != 0) index += first.lineOffsetAt[random.arc4random() % first.length];
        if (second.length != 0) index += second.lineOffsetAt[random.arc4random() % second.length];
        if (third.length != 0) index += third.lineOffsetAt[random.arc4random() % third.length];
        if (!rules.isFreeSpin() || (packedLines_[index] & 1u << 16) == 0) return index;
        // Bounds the redraw when free-spin symbols cannot be avoided; the last line is then
        // returned although it shows one.
        if (attempt >= OutcomeSelection::kMaxOutcomeDraws) {
            engine::log(
                "Reel draw for machine \"%s\" stopped after %lld draws: every draw shows a free-spin symbol",
                rules.getSpinPrefix().c_str(), static_cast<long long>(attempt));
            return index;
        }
    }
}

// The reverse of lineIndex: with 5 and 6 symbols on the last two reels, 82 gives 82 / 30 = 2, 82 /
// 6 % 5 = 3 and 82 % 6 = 4.
std::array<int, 3> SpinTable::lineOfIndex(uint32_t index) const {
    const std::size_t thirdCount = reels_[2].symbols.size();
    const std::size_t secondCount = reels_[1].symbols.size();
    return {reels_[0].symbols[index / (secondCount * thirdCount)],
            reels_[1].symbols[index / thirdCount % secondCount], reels_[2].symbols[index % thirdCount]};
}

std::array<int, 3> SpinTable::drawStops(SlotsDataManager& rules, engine::RandomSource& random) const {
    std::array<int, 3> stops{0, 0, 0};
    for (int64_t attempt = 1;; ++attempt) {
        bool showsFreeSpin = false;
        for (int r = 0; r < 3; ++r) {
            const uint32_t length = reels_[r].length;
            if (length == 0) continue;
            stops[r] = static_cast<int>(random.arc4random() % length);
            showsFreeSpin = showsFreeSpin || reels_[r].freeSpinAt[stops[r]] != 0;
        }
        if (!rules.isFreeSpin() || !showsFreeSpin) return stops;
        if (attempt >= OutcomeSelection::kMaxOutcomeDraws) {
            engine::log(
                "Reel draw for machine \"%s\" stopped after %lld draws: every draw shows a free-spin symbol",
                rules.getSpinPrefix().c_str(), static_cast<long long>(attempt));
            return stops;
        }
    }
}

std::array<int, 3> SpinTable::lineAt(const std::array<int, 3>& stops) const {
    std::array<int, 3> line{0, 0, 0};
    for (int r = 0; r < 3; ++r) {
        if (!reels_[r].identifiers.empty()) line[r] = reels_[r].identifiers[stops[r]];
    }
    return line;
}

const LineFigures& SpinTable::figuresAt(const std::array<int, 3>& stops) const {
    // Without a kept table the result sits in scratch_, so the next such call overwrites what the
    // returned reference shows. Copy it to keep it.
    if (lines_.empty()) {
        scratch_ = evaluate(lineAt(stops));
        return scratch_;
    }
    std::array<int, 3> symbols{0, 0, 0};
    for (int r = 0; r < 3; ++r) {
        if (!reels_[r].identifiers.empty()) symbols[r] = reels_[r].symbolAt[stops[r]];
    }
    return workedOut(lineIndex(symbols));
}

LineFigures SpinTable::figuresOf(const std::array<int, 3>& line) const {
    if (!lines_.empty()) {
        std::array<int, 3> symbols{0, 0, 0};
        bool known = true;
        // Stops at the first identifier its reel does not carry, so lineIndex never receives -1;
        // such a line is evaluated directly.
        for (int r = 0; r < 3 && known; ++r) {
            symbols[r] = symbolIndex(r, line[r]);
            known = symbols[r] >= 0;
        }
        if (known) return workedOut(lineIndex(symbols));
    }
    return evaluate(line);
}

bool SpinTable::passesChance(int key, engine::RandomSource& random) const {
    // The key must be a valid index, not -1. A key outside the table passes without using up a
    // random number. With chance 30, a draw of 30 passes and 30.5 fails.
    const KeyFigures& figures = keys_[static_cast<std::size_t>(key)];
    if (!figures.inTable) return true;
    return !(figures.chance < random.randomReal(0.0, 100.0));
}

const std::string& SpinTable::keyText(int key) const {
    static const std::string none;
    // The reference points into keys_, which can reallocate when a newly worked-out line adds a
    // key, so copy the text before evaluating more lines.
    return key < 0 ? none : keys_[static_cast<std::size_t>(key)].text;
}

bool SpinTable::isFreeSpinSymbol(int identifier) const {
    return rules_.slotItemRecord(identifier).freeSpin;
}

std::string SpinTable::resultText(const SpinDraw& draw) const {
    return ReelStrips::formatResult(draw.line);
}
