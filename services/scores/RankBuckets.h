#pragma once

#include <vector>

namespace scores {

/// Ranks are counted per score range: every store keeps how many devices each range holds, so a rank
/// is the sum of the ranges above plus the devices above the score in its own range. The ranges
/// have two significant digits ([1000, 1100), [1100, 1200), … [9900, 10000), [10000, 11000), …), so
/// each holds a few per cent of the scores near it, and there are 1,441 of them up to 10^15.
/// The first score of each range, ascending; the first is 0.
const std::vector<double>& rankBucketStarts();
/// The range `score` (0 or more) is counted in.
int rankBucket(double score);
/// The first score above the range (infinity after the last).
double rankBucketEnd(int bucket);

}  // namespace scores
