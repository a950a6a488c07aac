#pragma once

// Every reel stop combination of a machine, evaluated once as the slot screen plays it, and the
// outcome distribution of each kind of spin derived from them. Both the exact analysis and the
// Monte Carlo run start from this model.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Result.h"
#include "engine/base/Variant.h"

class SlotsDataManager;

namespace analysis {

struct SelectionGroups;

/// A reward key a line can earn, with what the "Rewards" table says about it.
struct RewardKey {
    std::string key;
    std::string name;
    /// The table has an entry for the key; a key without one passes its chance test and pays 0.
    bool inTable = false;
    /// The entry's "multiplier" and "chance" as the game reads them.
    int entryMultiplier = 0;
    int chance = 100;
    /// Probability that the chance test passes.
    double acceptance = 1.0;
    /// Pay of the key at the analysed bet, before the symbols' multipliers.
    int64_t amount = 0;
};

/// A final pay line that pays.
struct PayLine {
    std::array<int, 3> identifiers{};
    /// The line as a result string.
    std::string result;
    int key = -1;
    /// Product of the symbols' multipliers (1 for three wilds).
    int lineMultiplier = 1;
    /// Credits at the analysed bet.
    int64_t pay = 0;
};

/// What one spin ends with, as far as the rest of the play depends on it.
struct OutcomeClass {
    /// Paying line, or -1 for a spin that pays nothing.
    int line = -1;
    /// Free spins the final line awards (0 during special free spins, which award none).
    int award = 0;
    /// The awarded free spins are special ones.
    bool special = false;
    /// Held kinds: positions the middle reel moved in the nudge phase (-1, 0 or 1).
    int middleMove = 0;
    /// Open kinds awarding special free spins: the middle reel's final stop, which the special free
    /// spins then hold; -1 otherwise.
    int middleStop = -1;
    /// Credits paid.
    int64_t pay = 0;
};

/// The kinds of spin the game plays; their draws differ.
enum class SpinKind {
    /// A paid spin, and the last spin of normal free spins: every reel drawn freely.
    Open,
    /// A normal free spin with more to come: draws showing a free-spin symbol are redrawn.
    FreeRestricted,
    /// A special free spin with more to come: the middle reel held, free-spin symbols kept off
    /// reels 0 and 2.
    SpecialRestricted,
    /// The last special free spin: the middle reel held; see MachineModel::restrictsLastSpecialSpin.
    SpecialLast,
};

/// Outcome distribution of one kind of spin (for held kinds, at one held middle position).
struct SpinDistribution {
    /// Probability that the spin is decided, and drawn, as a win.
    double winProbability = 0;
    /// Outcome classes and their probabilities given a win decision, and given a loss decision.
    std::vector<std::pair<int, double>> win;
    std::vector<std::pair<int, double>> loss;
    /// Held middle reel: a decision no draw can meet with the held symbol is turned into the other
    /// one (a win that cannot be made is drawn as a loss, and the other way round).
    bool winDrawnAsLoss = false;
    bool lossDrawnAsWin = false;
    /// A decision no allowed draw can meet: the game's bounded redraws end on an arbitrary draw,
    /// modelled as one uniform draw.
    bool unsettled = false;
    /// Expected reel draws the game's selection makes for one spin (redraws included).
    double gameDrawsPerSpin = 0;
    /// Probability that the spin pays only thanks to the nudge phase.
    double nudgedWinProbability = 0;

    /// Probability of each class (indexed by class) mixing both decisions.
    std::vector<double> mixture(std::size_t classCount) const;
};

/// One reel stop combination, evaluated.
struct Combination {
    std::array<uint16_t, 3> stops{};
    /// Key that decides the selection (of the draw, or of its nudged result): -1 for none.
    int selectionKey = -1;
    /// Bits 0..2: the drawn symbol of that reel is a free-spin symbol.
    uint8_t drawnFreeSpinReels = 0;
    /// Final paying line (-1 for none), and whether the nudge phase produced it.
    int line = -1;
    bool nudgedWin = false;
    /// Free spins the final line awards outside special free spins, and whether they are special.
    int award = 0;
    bool awardSpecial = false;
    /// Positions the middle reel moved in the nudge phase.
    int middleMove = 0;
    /// Outcome class of the combination outside and inside special free spins.
    int openClass = -1;
    int heldClass = -1;
};

/// A machine as the slot screen plays it.
class MachineModel {
public:
    /// Evaluates every stop combination of the machine held by rules. rewardsTable is the machine
    /// file's "Rewards" dictionary (the chance values are read from it). Fails with one line when
    /// the machine cannot be analysed (a reel without strip, bet below 1, no draw allowed in free spins).
    static engine::Result<MachineModel> build(const SlotsDataManager& rules,
                                              const engine::VariantMap& rewardsTable, int bet,
                                              const std::string& name);

    const std::string& name() const { return name_; }
    int bet() const { return bet_; }
    /// The decision's win probability from "WinChance".
    double winChance() const { return winChance_; }
    /// "WinChance" as the game compares it.
    uint32_t winChanceValue() const { return winChanceValue_; }
    const std::array<std::vector<int>, 3>& strips() const { return strips_; }
    int stripLength(int reel) const { return static_cast<int>(strips_[reel].size()); }

    const std::vector<RewardKey>& keys() const { return keys_; }
    const std::vector<PayLine>& lines() const { return lines_; }
    const std::vector<OutcomeClass>& classes() const { return classes_; }
    const std::vector<Combination>& combinations() const { return combinations_; }
    /// Combination index of three stop positions.
    std::size_t combinationIndex(int stop0, int stop1, int stop2) const;

    /// Whether the machine shows free-spin symbols at all, and special ones.
    bool hasFreeSpinSymbols() const { return hasFreeSpinSymbols_; }
    bool hasSpecialFreeSpinSymbols() const { return hasSpecialFreeSpinSymbols_; }
    /// The last special free spin keeps free-spin symbols off reels 0 and 2 too. (The last normal free
    /// spin draws openly: the count is used before the draw, and the draw rule excludes free-spin
    /// symbols only while free spins remain.)
    static constexpr bool restrictsLastSpecialSpin = true;

    /// Stop combinations a kind of spin can draw (indices into combinations()), and the probability
    /// that the spin ends on each of them (same order).
    std::vector<uint32_t> drawableCombinations(SpinKind kind, int held) const;
    std::vector<double> drawProbabilities(SpinKind kind, int held) const;

    /// Outcome distribution of an open spin and of a restricted normal free spin.
    const SpinDistribution& open() const { return open_; }
    const SpinDistribution& freeRestricted() const { return freeRestricted_; }
    /// Outcome distribution of a special free spin whose middle reel is held at a stop.
    const SpinDistribution& specialRestricted(int held) const { return specialRestricted_[held]; }
    const SpinDistribution& specialLast(int held) const { return specialLast_[held]; }
    const SpinDistribution& distribution(SpinKind kind, int held) const;

    /// Middle stop after a held spin's nudge phase.
    int middleAfter(int held, const OutcomeClass& outcome) const;

    /// Re-derives the spin distributions for another "WinChance" and other "chance" values (indexed
    /// like keys(); keys without a table entry keep passing). The stop combinations stay as they are:
    /// after the first call this costs a few table sums.
    void reselect(uint32_t winChanceValue, const std::vector<int>& chances);

private:
    MachineModel() = default;

    std::string name_;
    int bet_ = 0;
    double winChance_ = 0;
    uint32_t winChanceValue_ = 0;
    std::array<std::vector<int>, 3> strips_;
    std::vector<RewardKey> keys_;
    std::vector<PayLine> lines_;
    std::vector<OutcomeClass> classes_;
    std::vector<Combination> combinations_;
    bool hasFreeSpinSymbols_ = false;
    bool hasSpecialFreeSpinSymbols_ = false;
    SpinDistribution open_;
    SpinDistribution freeRestricted_;
    std::vector<SpinDistribution> specialRestricted_;
    std::vector<SpinDistribution> specialLast_;
    // The combinations of each kind of spin grouped for reselect(), made on its first call.
    std::shared_ptr<const SelectionGroups> selectionGroups_;

    friend class ModelBuilder;
};

}  // namespace analysis
