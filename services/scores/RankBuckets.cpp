/*
 * Divides scores into ascending ranges through a table built on first use, and finds a score's
 * range by binary search. The PostgreSQL store saves these range numbers in its rows, so changing
 * the table makes stored numbers wrong.
 */
#include "RankBuckets.h"

#include <algorithm>
#include <limits>

namespace scores {

const std::vector<double>& rankBucketStarts() {
    static const std::vector<double> starts = [] {
        std::vector<double> made{0};
        // 1.00, 1.01 … 9.99, 10.0, 10.1 … 99.9, 100, 101 … up to 9.99 * 10^15.
        double unit = 0.01;
        for (int decade = 0; decade < 16; ++decade, unit *= 10)
            for (int digits = 100; digits < 1000; ++digits) made.push_back(digits * unit);
        return made;
    }();
    return starts;
}

int rankBucket(double score) {
    const std::vector<double>& starts = rankBucketStarts();
    // The last start not above the score; a score below 0 (never stored) counts with 0.
    const auto after = std::upper_bound(starts.begin(), starts.end(), score);
    // For 1234 the first start above it is 1240 at index 2725, so the result is 2724.
    return after == starts.begin() ? 0 : static_cast<int>(after - starts.begin()) - 1;
}

double rankBucketEnd(int bucket) {
    const std::vector<double>& starts = rankBucketStarts();
    if (bucket + 1 >= static_cast<int>(starts.size())) return std::numeric_limits<double>::infinity();
    return starts[static_cast<std::size_t>(bucket) + 1];
}

}  // namespace scores
