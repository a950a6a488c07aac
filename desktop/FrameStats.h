#pragma once

#include <cstdint>
#include <cstdio>

/// Lines a benchmark reads off a game in a window: when the first frame was shown, then once a
/// second the frames so far and the CPU they took. Two lines give the rate and cost of the frames
/// between them; CPU excludes time spent waiting (vsync, the frame loop's sleep).
///
///   vantorelle: first frame	<microseconds since the epoch>
///   vantorelle: frames	<frames>	<seconds>	<main thread CPU seconds>	<process CPU
///   seconds>
class FrameStats {
public:
    /// Writes to out, which must outlive this.
    explicit FrameStats(std::FILE* out);
    /// Counts a frame that has been presented.
    void frameDone();

private:
    void writeTotals(double now);

    std::FILE* out_;
    uint64_t frames_ = 0;
    double nextLine_ = 0.0;
};
