/*
 * Counts presented frames and prints running totals with their clock and CPU times, at the first
 * frame and then about once a second.
 */
#include "FrameStats.h"

#include <time.h>

#include <cinttypes>

namespace {

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

FrameStats::FrameStats(std::FILE* out) : out_(out) {}

void FrameStats::frameDone() {
    ++frames_;
    const double now = seconds(CLOCK_MONOTONIC);
    if (frames_ == 1) {
        // The epoch's clock, so a script can subtract the moment it started the process.
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const int64_t micros = static_cast<int64_t>(wall.tv_sec) * 1'000'000 + wall.tv_nsec / 1000;
        std::fprintf(out_, "vantorelle: first frame\t%" PRId64 "\n", micros);
        writeTotals(now);
        return;
    }
    if (now >= nextLine_) writeTotals(now);
}

void FrameStats::writeTotals(double now) {
    std::fprintf(out_, "vantorelle: frames\t%" PRIu64 "\t%.6f\t%.6f\t%.6f\n", frames_, now,
                 seconds(CLOCK_THREAD_CPUTIME_ID), seconds(CLOCK_PROCESS_CPUTIME_ID));
    std::fflush(out_);
    // Counted from the line just written, so lines are at least a second apart and a late one
    // moves the rest: after a line at 5.3 the next is due at 6.3.
    nextLine_ = now + 1.0;
}
