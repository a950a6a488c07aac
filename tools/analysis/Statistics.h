#pragma once

// The statistics the reports and checks need.

#include <cstdint>
#include <vector>

namespace analysis {

/// Upper tail P(X >= x) of a chi-square distribution with the given degrees of freedom.
double chiSquareUpperTail(double x, double degreesOfFreedom);

/// A chi-square goodness-of-fit test of observed counts against expected probabilities.
struct ChiSquare {
    double statistic = 0;
    int degreesOfFreedom = 0;
    double pValue = 1;
};

/// Bins whose expected count is below minExpected are pooled into one (and that pool into the
/// smallest remaining bin when it is still too small). A count in a bin of probability 0 fails the
/// test (p-value 0).
ChiSquare chiSquareTest(const std::vector<uint64_t>& observed, const std::vector<double>& probabilities,
                        double minExpected = 5.0);

}  // namespace analysis
