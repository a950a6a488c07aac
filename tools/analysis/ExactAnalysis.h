#pragma once

// The exact figures of a machine (its PAR sheet) from the enumerated model: the base game, the
// free spins as a chain over the remaining count (and, for special free spins, over the held middle
// stop), and the moments of one paid spin's whole result.

#include <string>
#include <vector>

#include "MachineModel.h"
#include "engine/base/Result.h"

namespace analysis {

/// z of the two-sided 90 % interval.
inline constexpr double kZ90 = 1.6448536269514722;

/// A final pay line with its figures.
struct LineFigure {
    int line = -1;
    /// Probability on a paid spin.
    double baseProbability = 0;
    /// Expected occurrences in the free spins one paid spin brings.
    double freeSpinOccurrences = 0;
    /// Share of the total return.
    double share = 0;
};

/// A reward key with its figures, summed over its lines.
struct KeyFigure {
    int key = -1;
    double baseProbability = 0;
    double freeSpinOccurrences = 0;
    double share = 0;
    /// Smallest and largest pay of its lines, in bets.
    double minPay = 0;
    double maxPay = 0;
};

/// The 90 % interval of the measured return after a number of paid spins.
struct ReturnInterval {
    double spins = 0;
    double low = 0;
    double high = 0;
};

/// One pay size of a paid spin's own line and its probability.
struct PayProbability {
    double pay = 0;  // in bets
    double probability = 0;
};

/// Expected spins of each kind that one paid spin brings (the paid spin included as an open spin).
struct Occupancy {
    double open = 0;
    double freeRestricted = 0;
    /// The last normal free spins (open draws) alone.
    double freeLast = 0;
    std::vector<double> specialRestricted;  // by held stop
    std::vector<double> specialLast;
};

/// The exact figures. Returns are per unit bet; a paid spin's result includes the free spins it brings.
struct ExactFigures {
    std::string machine;
    int bet = 0;
    double winChance = 0;
    double rtp = 0;
    double rtpBase = 0;
    double rtpFreeSpins = 0;
    /// A paid spin's own line pays.
    double hitFrequency = 0;
    /// A free spin pays (over all free spins).
    double freeSpinHitFrequency = 0;
    /// A paid spin pays only after the nudge phase.
    double nudgedWinFrequency = 0;
    /// A paid spin awards free spins, and special ones.
    double freeSpinTriggerFrequency = 0;
    double specialTriggerFrequency = 0;
    /// Free spins one trigger brings on average, retriggers included.
    double meanFreeSpinRun = 0;
    double freeSpinsPerPaidSpin = 0;
    /// Variance and standard deviation of one paid spin's result; the volatility index at 90 %.
    double variance = 0;
    double stdDev = 0;
    double volatilityIndex = 0;
    /// Largest pay of one spin, in bets, and its line.
    double largestPay = 0;
    std::string largestPayLine;
    /// Expected reel draws of the game's selection for a paid spin.
    double gameDrawsPerSpin = 0;
    /// Expected pay of a run of n normal free spins (as the prize wheel gives), in bets:
    /// (n - 1) x freeSpinLevelValue + lastFreeSpinValue.
    double freeSpinLevelValue = 0;
    double lastFreeSpinValue = 0;
    /// The free-spin return computed a second way, from the expected spins of each kind.
    double rtpFreeSpinsByOccupancy = 0;

    std::vector<LineFigure> lines;  // by decreasing pay
    std::vector<KeyFigure> keys;    // by decreasing largest pay
    std::vector<ReturnInterval> intervals;
    std::vector<PayProbability> payDistribution;  // by increasing pay, the paying ones
    Occupancy occupancy;

    /// Expected pay of n normal free spins, in bets.
    double normalFreeSpinRunValue(int n) const {
        return n <= 0 ? 0 : (n - 1) * freeSpinLevelValue + lastFreeSpinValue;
    }
};

/// Computes the exact figures. Fails with one line when the free spins never end on average or when
/// normal free spins can turn special part-way (a special free-spin symbol nudged onto the line while
/// free spins remain), which this analysis does not cover (the Monte Carlo run does).
engine::Result<ExactFigures> analyseExactly(const MachineModel& model);

}  // namespace analysis
