/*
 * Turns observed counts and bin probabilities into a chi-square statistic, its degrees of freedom
 * and a p-value. The test scales the probabilities to expected counts, merges sparse bins, sums
 * the squared deviations and passes the sum to the tail function. That function picks whichever of
 * two gamma expansions converges quickly for its argument. Nothing is shared between calls.
 */
#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

// Regularised lower incomplete gamma by its series (x < a + 1) and the upper one by its continued
// fraction otherwise.
double lowerGammaSeries(double a, double x) {
    double term = 1.0 / a, sum = term;
    // Since x < a + 1, each factor x / (a + n) is below 1 and the terms shrink.
    for (int n = 1; n < 100000; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
    }
    // Combined as logarithms because x^a and gamma(a) can each overflow for large a.
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

double upperGammaFraction(double a, double x) {
    const double tiny = std::numeric_limits<double>::min() / std::numeric_limits<double>::epsilon();
    // Modified Lentz method: c and d hold ratios of successive convergents, and tiny replaces a
    // zero that would otherwise be divided by.
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-16) break;
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double chiSquareUpperTail(double x, double degreesOfFreedom) {
    if (!(x > 0)) return 1.0;
    // Infinity would turn the exponent below into NaN.
    if (std::isinf(x)) return 0.0;
    // For example, x = 10 with 4 degrees gives a = 2 and half = 5; 5 >= 3, so the fraction is
    // used.
    const double a = degreesOfFreedom / 2, half = x / 2;
    if (half < a + 1) return 1.0 - lowerGammaSeries(a, half);
    return upperGammaFraction(a, half);
}

ChiSquare chiSquareTest(const std::vector<uint64_t>& observed, const std::vector<double>& probabilities,
                        double minExpected) {
    double total = 0;
    for (uint64_t o : observed) total += static_cast<double>(o);
    std::vector<double> obs, expected;
    double pooledObserved = 0, pooledExpected = 0;
    bool impossible = false;
    for (std::size_t i = 0; i < observed.size() && i < probabilities.size(); ++i) {
        // A count where none can come is a fault whatever the other bins say.
        impossible |= probabilities[i] <= 0 && observed[i] > 0;
        const double e = probabilities[i] * total;
        if (e < minExpected) {
            pooledObserved += static_cast<double>(observed[i]);
            pooledExpected += e;
        } else {
            obs.push_back(static_cast<double>(observed[i]));
            expected.push_back(e);
        }
    }
    if (pooledExpected > 0 || pooledObserved > 0) {
        if (pooledExpected >= minExpected || expected.empty()) {
            obs.push_back(pooledObserved);
            expected.push_back(pooledExpected);
        } else {
            // Expected counts 90, 6 and 4 with a minimum of 5 become 90 and 10, leaving one degree
            // of freedom.
            std::size_t smallest = static_cast<std::size_t>(
                std::min_element(expected.begin(), expected.end()) - expected.begin());
            obs[smallest] += pooledObserved;
            expected[smallest] += pooledExpected;
        }
    }
    ChiSquare result;
    for (std::size_t i = 0; i < obs.size(); ++i) {
        if (expected[i] > 0) {
            const double d = obs[i] - expected[i];
            result.statistic += d * d / expected[i];
        } else if (obs[i] > 0) {
            result.statistic = std::numeric_limits<double>::infinity();
        }
    }
    // Pooling can hide an impossible count inside a bin with a positive expectation, so the flag
    // overrides the sum.
    if (impossible) result.statistic = std::numeric_limits<double>::infinity();
    // Clamped so that empty input gives 0 rather than -1.
    result.degreesOfFreedom = std::max(0, static_cast<int>(obs.size()) - 1);
    // One bin holds every count: only a count where none was expected can be wrong.
    result.pValue = result.degreesOfFreedom > 0
                        ? chiSquareUpperTail(result.statistic, result.degreesOfFreedom)
                        : (std::isinf(result.statistic) ? 0.0 : 1.0);
    return result;
}

}  // namespace analysis
