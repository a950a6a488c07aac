/*
 * Solves the free-spin process in closed form instead of simulating it. The run first turns the
 * model's draws into a probability per outcome class, then derives the first two moments of a free
 * spin's follow-up: special runs by recursion over the remaining count, normal runs by linear
 * equations. These combine with the paid spin into return and variance. A second pass counts the
 * expected spins of each kind and from them builds the line, key and hit figures. The order
 * matters: each stage divides by or indexes into what the stage before has checked or filled.
 */
#include "ExactAnalysis.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace analysis {

namespace {

// Per-class probabilities of one kind of spin, with the pays in bets.
struct Kind {
    std::vector<double> p;
};

// Moments of one kind's pay x and award m over the classes that match a filter.
struct Moments {
    // emm1 is the mean of m(m - 1), the number of ordered pairs among m awarded spins; the second
    // moment needs it for the cross products of their independent pays.
    double ex = 0, ex2 = 0, em = 0, emm1 = 0, exm = 0;
};

// A special run of n spins from a held stop: expected pay and its second moment, for n = 0..max.
struct SpecialRuns {
    std::vector<std::vector<double>> mean;    // [n][held]
    std::vector<std::vector<double>> second;  // [n][held]
};

// Keeps references to the model and its classes, so the model must outlive the solver. Every
// probability vector here is indexed by the position of a class in classes_.
class Solver {
public:
    explicit Solver(const MachineModel& model) : model_(model), classes_(model.classes()) {}
    engine::Result<ExactFigures> run();

private:
    // The cast keeps fractions of a bet: a pay of 5 at a bet of 2 is 2.5.
    double pay(int c) const { return static_cast<double>(classes_[c].pay) / model_.bet(); }
    bool isNormalAward(int c) const { return classes_[c].award > 0 && !classes_[c].special; }
    bool isSpecialAward(int c) const { return classes_[c].award > 0 && classes_[c].special; }
    void solveSpecialRuns(int longest);
    void fillOccupancy(const std::vector<double>& open, const std::vector<double>& restricted, double mu,
                       double rho, Occupancy& occupancy) const;

    const MachineModel& model_;
    const std::vector<OutcomeClass>& classes_;
    std::vector<std::vector<double>> restrictedHeld_;  // [held][class]
    std::vector<std::vector<double>> lastHeld_;
    SpecialRuns special_;
};

// Works upwards in n because a run of n spins is one spin plus a run of n - 1 from the stop it
// leaves held; row 0 stays zero as the empty run. Needs restrictedHeld_ and lastHeld_ filled.
// Awards of classes met inside the run are not read, so the count falls by exactly one per spin.
void Solver::solveSpecialRuns(int longest) {
    const int n1 = model_.stripLength(1);
    special_.mean.assign(longest + 1, std::vector<double>(n1, 0.0));
    special_.second.assign(longest + 1, std::vector<double>(n1, 0.0));
    for (int n = 1; n <= longest; ++n) {
        for (int h = 0; h < n1; ++h) {
            const std::vector<double>& p = n == 1 ? lastHeld_[h] : restrictedHeld_[h];
            double mean = 0, second = 0;
            for (std::size_t c = 0; c < p.size(); ++c) {
                if (p[c] == 0) continue;
                const double x = pay(static_cast<int>(c));
                const int next = model_.middleAfter(h, classes_[c]);
                const double restMean = special_.mean[n - 1][next];
                const double restSecond = special_.second[n - 1][next];
                mean += p[c] * (x + restMean);
                // Expands the mean of (x + rest) squared. With x = 2, restMean = 3 and restSecond
                // = 10 the class adds 26 times its probability.
                second += p[c] * (x * x + 2 * x * restMean + restSecond);
            }
            special_.mean[n][h] = mean;
            special_.second[n][h] = second;
        }
    }
}

// Expected spins of each kind per paid spin. Normal free spins: each level above the last costs one
// descent of 1 / (1 - mu) restricted spins; the last spin repeats while it retriggers. Special free
// spins: entries by count and held stop, carried down the count through the held-stop chain.
void Solver::fillOccupancy(const std::vector<double>& open, const std::vector<double>& restricted, double mu,
                           double rho, Occupancy& occupancy) const {
    const int n1 = model_.stripLength(1);
    occupancy.open = 1;
    double lastEntries = 0, pendingFromPaid = 0, pendingFromLast = 0;
    int longest = 0;
    for (std::size_t c = 0; c < open.size(); ++c) {
        if (isNormalAward(static_cast<int>(c))) {
            lastEntries += open[c];
            pendingFromPaid += open[c] * (classes_[c].award - 1);
            pendingFromLast += open[c] * (classes_[c].award - 1);
        }
        if (isSpecialAward(static_cast<int>(c)) && open[c] > 0)
            longest = std::max(longest, classes_[c].award);
    }
    // Both divisions sum geometric series, so rho and mu must be below 1, which run() checks
    // first. For one award of 10 at probability 0.01 and mu = 0.1, rho is 0.01, freeLast is 0.01 /
    // 0.99 = 0.0101 and freeRestricted is (0.09 + 0.0101 x 0.09) / 0.9 = 0.101.
    occupancy.freeLast = lastEntries / (1 - rho);
    occupancy.freeRestricted = (pendingFromPaid + occupancy.freeLast * pendingFromLast) / (1 - mu);
    (void)restricted;

    // Sized before the early return because run() reads both vectors at every held stop, even when
    // no special run can start.
    occupancy.specialRestricted.assign(n1, 0.0);
    occupancy.specialLast.assign(n1, 0.0);
    if (longest == 0) return;
    std::vector<std::vector<double>> entries(longest + 1, std::vector<double>(n1, 0.0));
    // A special award comes from the paid spin or from a last normal free spin (both open draws).
    for (std::size_t c = 0; c < open.size(); ++c) {
        if (!isSpecialAward(static_cast<int>(c)) || open[c] == 0) continue;
        entries[classes_[c].award][classes_[c].middleStop] += open[c] * (1 + occupancy.freeLast);
    }
    std::vector<double> carried(n1, 0.0);
    for (int count = longest; count >= 1; --count) {
        std::vector<double> here = entries[count];
        for (int h = 0; h < n1; ++h) here[h] += carried[h];
        // here already holds the spins carried from the count above. Without this reset they would
        // be passed on again at the next lower count.
        std::fill(carried.begin(), carried.end(), 0.0);
        for (int h = 0; h < n1; ++h) {
            if (here[h] == 0) continue;
            if (count == 1) {
                occupancy.specialLast[h] += here[h];
                continue;
            }
            occupancy.specialRestricted[h] += here[h];
            const std::vector<double>& p = restrictedHeld_[h];
            for (std::size_t c = 0; c < p.size(); ++c)
                if (p[c] > 0) carried[model_.middleAfter(h, classes_[c])] += here[h] * p[c];
        }
    }
}

engine::Result<ExactFigures> Solver::run() {
    using Failure = engine::Result<ExactFigures>;
    const std::size_t classCount = classes_.size();
    const int n1 = model_.stripLength(1);
    const std::vector<double> open = model_.open().mixture(classCount);
    const std::vector<double> restricted = model_.freeRestricted().mixture(classCount);
    restrictedHeld_.resize(n1);
    lastHeld_.resize(n1);
    for (int h = 0; h < n1; ++h) {
        restrictedHeld_[h] = model_.specialRestricted(h).mixture(classCount);
        lastHeld_[h] = model_.specialLast(h).mixture(classCount);
    }

    // Restricted normal free spins: one descent from a level to the one below, D = x + (m descents).
    Moments r;
    // Collects the probability that a restricted normal free spin awards special spins. The
    // descent equations below have no term for that, so any such chance makes the run fail.
    double switchesToSpecial = 0;
    for (std::size_t c = 0; c < classCount; ++c) {
        if (restricted[c] == 0) continue;
        const double x = pay(static_cast<int>(c));
        const double m = isNormalAward(static_cast<int>(c)) ? classes_[c].award : 0;
        r.ex += restricted[c] * x;
        r.ex2 += restricted[c] * x * x;
        r.em += restricted[c] * m;
        r.emm1 += restricted[c] * m * (m - 1);
        r.exm += restricted[c] * x * m;
        if (isSpecialAward(static_cast<int>(c))) switchesToSpecial += restricted[c];
    }
    if (switchesToSpecial > 0)
        return Failure::failure(
            model_.name() +
            ": normal free spins can turn special while more remain (a special free-spin "
            "symbol nudged onto the line); the exact analysis does not cover that, use run");
    // The mean number of descents a spin adds must stay below 1, or the expected run length is
    // unbounded and the divisions by 1 - mu lose their meaning.
    if (r.em >= 1)
        return Failure::failure(model_.name() +
                                ": free spins never end on average (each restricted free spin brings " +
                                std::to_string(r.em) + " more)");
    const double mu = r.em;
    // From D = x + m further descents, the mean satisfies ed = ex + mu x ed; ex = 0.5 and mu = 0.2
    // give 0.625. Squaring the same equation gives ed2, where mu x ed2 moves to the left side and
    // becomes the same divisor.
    const double ed = r.ex / (1 - mu);
    const double ed2 = (r.ex2 + 2 * r.exm * ed + r.emm1 * ed * ed) / (1 - mu);

    // Special runs can only start with the counts special symbols award on an open draw.
    int longestSpecial = 0;
    for (std::size_t c = 0; c < classCount; ++c)
        if (isSpecialAward(static_cast<int>(c)) && open[c] > 0)
            longestSpecial = std::max(longestSpecial, classes_[c].award);
    solveSpecialRuns(longestSpecial);
    // Valid only for special classes with open[c] > 0: the tables reach no further than the
    // longest of those awards. The loops below skip zero probabilities before calling these.
    auto specialMean = [&](int c) { return special_.mean[classes_[c].award][classes_[c].middleStop]; };
    auto specialSecond = [&](int c) { return special_.second[classes_[c].award][classes_[c].middleStop]; };

    // The last normal free spin W (an open draw): ends, climbs m levels, or turns special.
    double rho = 0, wMean = 0;
    for (std::size_t c = 0; c < classCount; ++c) {
        if (open[c] == 0) continue;
        const int ci = static_cast<int>(c);
        wMean += open[c] * pay(ci);
        if (isNormalAward(ci)) {
            rho += open[c];
            // A retrigger of m spins means m - 1 descents and then another last spin. That last
            // spin is left out of the sum here and enters through the division by 1 - rho: an
            // award of 10 adds 9 x ed.
            wMean += open[c] * (classes_[c].award - 1) * ed;
        } else if (isSpecialAward(ci)) {
            wMean += open[c] * specialMean(ci);
        }
    }
    if (rho >= 1)
        return Failure::failure(model_.name() +
                                ": free spins never end (the last free spin always retriggers)");
    wMean /= 1 - rho;
    double wSecond = 0;
    for (std::size_t c = 0; c < classCount; ++c) {
        if (open[c] == 0) continue;
        const int ci = static_cast<int>(c);
        const double x = pay(ci);
        double restMean = 0, restSecond = 0;
        if (isNormalAward(ci)) {
            const double k = classes_[c].award - 1;
            restMean = k * ed + wMean;
            // Second moment of k independent descents plus a new last spin: k squares, k(k - 1)
            // cross products between descents, and 2k between descents and W. It needs the
            // finished wMean, so this loop cannot be merged with the previous one. The missing
            // square of W is wSecond itself, solved by the division after the loop.
            restSecond = k * ed2 + k * (k - 1) * ed * ed + 2 * k * ed * wMean;  // + W² below
        } else if (isSpecialAward(ci)) {
            restMean = specialMean(ci);
            restSecond = specialSecond(ci);
        }
        wSecond += open[c] * (x * x + 2 * x * restMean + restSecond);
    }
    wSecond /= 1 - rho;

    // Both lambdas expect n >= 1; their callers pass the award of a class that passed
    // isNormalAward.
    auto normalRunMean = [&](int n) { return (n - 1) * ed + wMean; };
    auto normalRunSecond = [&](int n) {
        const double k = n - 1;
        return k * ed2 + k * (k - 1) * ed * ed + 2 * k * ed * wMean + wSecond;
    };

    ExactFigures f;
    f.machine = model_.name();
    f.bet = model_.bet();
    f.winChance = model_.winChance();
    f.freeSpinLevelValue = ed;
    f.lastFreeSpinValue = wMean;
    f.gameDrawsPerSpin = model_.open().gameDrawsPerSpin;
    f.nudgedWinFrequency = model_.open().nudgedWinProbability;
    double resultSecond = 0;
    for (std::size_t c = 0; c < classCount; ++c) {
        if (open[c] == 0) continue;
        const int ci = static_cast<int>(c);
        const double x = pay(ci);
        double freeMean = 0, freeSecond = 0;
        if (isNormalAward(ci)) {
            freeMean = normalRunMean(classes_[c].award);
            freeSecond = normalRunSecond(classes_[c].award);
        } else if (isSpecialAward(ci)) {
            freeMean = specialMean(ci);
            freeSecond = specialSecond(ci);
            f.specialTriggerFrequency += open[c];
        }
        if (classes_[c].award > 0) f.freeSpinTriggerFrequency += open[c];
        if (x > 0) f.hitFrequency += open[c];
        f.rtpBase += open[c] * x;
        f.rtpFreeSpins += open[c] * freeMean;
        // A paid spin and the free spins it brings count as one result, so the cross term between
        // own pay and free pay belongs in the variance.
        resultSecond += open[c] * (x * x + 2 * x * freeMean + freeSecond);
    }
    f.rtp = f.rtpBase + f.rtpFreeSpins;
    // Rounding can push the difference slightly below zero, which would make the square root NaN.
    f.variance = std::max(0.0, resultSecond - f.rtp * f.rtp);
    f.stdDev = std::sqrt(f.variance);
    f.volatilityIndex = kZ90 * f.stdDev;
    // Steps by tens from 1e3 to 1e8, six intervals; the factor 1.0001 is slack for rounding at the
    // last step. With stdDev = 5 and 10000 spins, half is 1.645 x 5 / 100 = 0.082.
    for (double spins = 1e3; spins <= 1e8 * 1.0001; spins *= 10) {
        const double half = kZ90 * f.stdDev / std::sqrt(spins);
        f.intervals.push_back({spins, f.rtp - half, f.rtp + half});
    }

    fillOccupancy(open, restricted, mu, rho, f.occupancy);
    const Occupancy& occ = f.occupancy;
    // Expected occurrences of each class over all free spins of one paid spin.
    std::vector<double> freeClass(classCount, 0.0);
    // Last normal free spins are open draws, so they use the paid spin's class probabilities.
    for (std::size_t c = 0; c < classCount; ++c)
        freeClass[c] = occ.freeRestricted * restricted[c] + occ.freeLast * open[c];
    for (int h = 0; h < n1; ++h) {
        for (std::size_t c = 0; c < classCount; ++c)
            freeClass[c] +=
                occ.specialRestricted[h] * restrictedHeld_[h][c] + occ.specialLast[h] * lastHeld_[h][c];
    }
    double freeSpins = occ.freeRestricted + occ.freeLast;
    for (int h = 0; h < n1; ++h) freeSpins += occ.specialRestricted[h] + occ.specialLast[h];
    f.freeSpinsPerPaidSpin = freeSpins;
    f.meanFreeSpinRun = f.freeSpinTriggerFrequency > 0 ? freeSpins / f.freeSpinTriggerFrequency : 0;

    const std::vector<PayLine>& lines = model_.lines();
    std::vector<LineFigure> lineFigures(lines.size());
    double freeHits = 0;
    std::map<double, double> pays;
    for (std::size_t c = 0; c < classCount; ++c) {
        // Adds only each class's own pay, since the spins it awards are already in the expected
        // counts. It comes before the line check, so it covers every class.
        f.rtpFreeSpinsByOccupancy += freeClass[c] * pay(static_cast<int>(c));
        const int line = classes_[c].line;
        if (line < 0) continue;
        freeHits += freeClass[c];
        lineFigures[line].line = line;
        lineFigures[line].baseProbability += open[c];
        lineFigures[line].freeSpinOccurrences += freeClass[c];
        // Only paid-spin probability goes in. The map merges classes of equal pay and yields the
        // pays in increasing order.
        if (open[c] > 0) pays[pay(static_cast<int>(c))] += open[c];
    }
    f.freeSpinHitFrequency = freeSpins > 0 ? freeHits / freeSpins : 0;
    for (const auto& [value, probability] : pays) f.payDistribution.push_back({value, probability});

    std::map<int, KeyFigure> keys;
    for (LineFigure& lf : lineFigures) {
        // A line still at -1 was reached by no class; one with zero probability everywhere is
        // dropped too.
        if (lf.line < 0 || (lf.baseProbability == 0 && lf.freeSpinOccurrences == 0)) continue;
        const PayLine& line = lines[lf.line];
        const double linePay = static_cast<double>(line.pay) / model_.bet();
        lf.share = f.rtp > 0 ? linePay * (lf.baseProbability + lf.freeSpinOccurrences) / f.rtp : 0;
        // Lines reached only in free spins count as well. On equal pays the line with the lowest
        // index stays.
        if (linePay > f.largestPay) {
            f.largestPay = linePay;
            f.largestPayLine = line.result;
        }
        KeyFigure& k = keys[line.key];
        // The first line of a key seeds minPay; the default of 0 would otherwise win every
        // std::min below.
        if (k.key < 0) {
            k.key = line.key;
            k.minPay = linePay;
        }
        k.baseProbability += lf.baseProbability;
        k.freeSpinOccurrences += lf.freeSpinOccurrences;
        k.share += lf.share;
        k.minPay = std::min(k.minPay, linePay);
        k.maxPay = std::max(k.maxPay, linePay);
        f.lines.push_back(lf);
    }
    // Equal pays are ordered by the line's result, which keeps the order independent of line
    // indices.
    std::sort(f.lines.begin(), f.lines.end(), [&](const LineFigure& a, const LineFigure& b) {
        if (lines[a.line].pay != lines[b.line].pay) return lines[a.line].pay > lines[b.line].pay;
        return lines[a.line].result < lines[b.line].result;
    });
    for (const auto& [index, k] : keys) f.keys.push_back(k);
    std::sort(f.keys.begin(), f.keys.end(), [&](const KeyFigure& a, const KeyFigure& b) {
        if (a.maxPay != b.maxPay) return a.maxPay > b.maxPay;
        return model_.keys()[a.key].key < model_.keys()[b.key].key;
    });
    return engine::Result<ExactFigures>::success(std::move(f));
}

}  // namespace

// The solver lives only for this call; the figures returned hold their own strings and vectors and
// do not refer to it.
engine::Result<ExactFigures> analyseExactly(const MachineModel& model) {
    return Solver(model).run();
}

}  // namespace analysis
