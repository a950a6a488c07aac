#pragma once

// Searching a machine's knobs for one that pays a target return (and, when asked, has a target
// volatility index and hit frequency), measured by the exact analysis. The search changes as few
// knobs as it can: none, then one, two or three, and of the machines that meet the targets with
// that many it keeps the one whose knobs moved least (relative to their values). In each tried set
// the last knob closes the return by bisection (the return moves one way as a knob moves one way);
// with a volatility target the one before it is sampled and bisected for the volatility along the
// closed return; a hit-frequency target holds WinChance to the values that give it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ExactAnalysis.h"
#include "MachineCheck.h"
#include "MachineKnobs.h"
#include "engine/base/Result.h"
#include "engine/base/Variant.h"

namespace analysis {

/// Return within 0.01 percentage points.
inline constexpr double kReturnTolerance = 0.0001;
/// Hit frequency within 0.5 percentage points ("WinChance" moves it in whole points).
inline constexpr double kHitFrequencyTolerance = 0.005;
/// Volatility index within 2 % of the target.
inline constexpr double kVolatilityTolerance = 0.02;
/// Evaluation limits of a search: up to half a minute each (about 20 to 40 µs an evaluation of
/// WinChance and chances, 1 ms one that builds the model again).
inline constexpr uint64_t kMaxEvaluations = 1'000'000;
inline constexpr uint64_t kMaxRebuildEvaluations = 20'000;
/// The most knobs a machine found may change.
inline constexpr int kMaxChangedKnobs = 3;

struct TuneTargets {
    /// Per unit bet (0.95 for 95 %).
    double rtp = 0;
    std::optional<double> volatilityIndex;
    std::optional<double> hitFrequency;
};

struct TuneRequest {
    /// The machine file's content, its file name (for messages) and prefix.
    engine::VariantMap machine;
    std::string fileName;
    std::string prefix;
    int bet = 25;
    TuneTargets targets;
    std::string knobList = kDefaultKnobList;
    /// The search gives up after this many evaluations and reports the closest machine; 0 takes
    /// kMaxEvaluations, or kMaxRebuildEvaluations when a knob needs the model built again.
    uint64_t maxEvaluations = 0;
};

struct KnobChange {
    Knob knob;
    int to = 0;
};

struct TuneResult {
    /// Every target met.
    bool met = false;
    std::vector<Knob> knobs;
    /// The machine found (or the closest one) and what differs from the original.
    engine::VariantMap machine;
    std::vector<KnobChange> changes;
    ExactFigures before;
    ExactFigures after;
    /// When a target is missed: which, by how much, and what held the search back.
    std::string why;
    uint64_t evaluations = 0;
    double seconds = 0;
};

/// Tunes the machine. Fails with one line when the machine is refused, cannot be analysed, names a
/// knob it lacks or a target outside what a machine can have; targets the knobs cannot reach give a
/// result with met false.
engine::Result<TuneResult> tuneMachine(const TuneRequest& request, CandidateRules& rules);

/// Whether the figures meet the targets within the tolerances.
bool meetsTargets(const ExactFigures& figures, const TuneTargets& targets);

}  // namespace analysis
