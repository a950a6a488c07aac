#pragma once

// The values of a machine file a designer turns to change what the machine pays: "WinChance", the
// rewards' "chance" and amounts ("multiplier"), the symbols' multipliers and free-spin counts. Each
// knob is a whole number with the range the loading checks allow (narrowed where a wider value
// would only break the machine).

#include <string>
#include <vector>

#include "MachineModel.h"
#include "engine/base/Result.h"
#include "engine/base/Variant.h"

namespace analysis {

enum class KnobKind { WinChance, RewardChance, RewardAmount, SymbolMultiplier, FreeSpinCount };

/// One value of the machine file the tuner may change.
struct Knob {
    KnobKind kind = KnobKind::WinChance;
    /// Reward key or symbol identifier; empty for "WinChance".
    std::string target;
    int minimum = 0;
    int maximum = 0;
    /// Value in the file as given (the game's default when the field is absent).
    int inFile = 0;
    /// Where the search starts: the file's value brought into the range.
    int original = 0;

    /// The name --vary takes: "WinChance", "chance:12_12_12", "amount:12_12_12", "multiplier:42",
    /// "free-spins:56".
    std::string name() const;
    /// Where the value sits in the file: {"WinChance"}, {"Rewards", key, "chance"}, ...
    std::vector<std::string> path() const;
};

/// The knobs --vary's comma-separated list names, in the order the tuner tries them: "WinChance",
/// "chance" (every reward a win can reach), "amounts", "multipliers" (symbols with a multiplier
/// field or wild), "free-spins" (free-spin symbols with a count), or single knobs by name. model is
/// the machine's model (it tells which rewards a line reaches and their share of the return); fails
/// with one line naming a knob the machine does not have.
engine::Result<std::vector<Knob>> knobsOf(const engine::VariantMap& machine, const MachineModel& model,
                                          const std::vector<double>& keyShares, const std::string& list);

/// The list used when --vary is not given.
inline constexpr char kDefaultKnobList[] = "WinChance,chance";

/// The machine with the knob set to value (other fields untouched).
void setKnob(engine::VariantMap& machine, const Knob& knob, int value);

/// Whether the knobs only change the win decision and the chance tests (the model can then be
/// re-derived without evaluating the stop combinations again).
bool onlySelectionKnobs(const std::vector<Knob>& knobs);

}  // namespace analysis
