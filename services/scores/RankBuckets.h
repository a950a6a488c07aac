#pragma once

#include <vector>

namespace scores {

/// Ranks are counted per score range: every store keeps how many devices each range holds, so a rank
/// is the sum of the ranges above plus the devices above the score in its own range. The ranges
/// have three significant digits ([1000, 1010), [1010, 1020), … [9990, 10000), [10000, 10100), …),
/// so each holds under one per cent of the scores near it, and there are 14,401 of them.
/// The first score of each range, ascending; the first is 0.
const std::vector<double>& rankBucketStarts();
/// The range `score` (0 or more) is counted in.
int rankBucket(double score);
/// The first score above the range (infinity after the last).
double rankBucketEnd(int bucket);

}  // namespace scores
