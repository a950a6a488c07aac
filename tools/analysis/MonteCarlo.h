#pragma once

// Monte Carlo play of a machine model: every spin draws its win decision and then its outcome from
// precomputed alias tables of the enumerated combinations, and free spins follow the game's
// free-spin state (count, special flag, held middle stop). Spins are played in fixed-size chunks,
// each with its own generator stream, so a seed gives the same results whatever the thread count.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "MachineModel.h"

namespace analysis {

__extension__ typedef unsigned __int128 Uint128;

/// Paid spins per chunk; chunk k always plays the same spins for a seed.
inline constexpr uint64_t kChunkSpins = 1ull << 20;
/// Free spins one paid spin may bring before its run is cut (machines whose free spins never end).
inline constexpr uint64_t kMaxFreeSpinRun = 1'000'000;

/// What a run is asked to do.
struct RunOptions {
    uint64_t spins = 0;
    /// 0: every core.
    unsigned threads = 0;
    uint64_t seed = 1;
    /// Paid-spin counts at which the running total pay is recorded (for convergence charts).
    std::vector<uint64_t> checkpoints;
    /// Called from the calling thread about ten times a second with the paid spins done so far.
    std::function<void(uint64_t done, double seconds)> progress;
};

/// Counters of a run; all exact integers, so merging chunks in any order gives the same figures.
struct RunCounters {
    uint64_t spins = 0;
    uint64_t freeSpins = 0;
    uint64_t triggers = 0;
    uint64_t cutRuns = 0;
    uint64_t hits = 0;      // paid spins whose own line pays
    uint64_t freeHits = 0;  // free spins that pay
    int64_t basePay = 0;    // credits
    int64_t freePay = 0;
    Uint128 sumSquares = 0;  // of each paid spin's whole result, in credits
    /// Index line + 1 (0: no pay).
    std::vector<uint64_t> baseLines;
    std::vector<uint64_t> freeLines;

    void add(const RunCounters& other);
};

/// A run's counters and figures.
struct RunResult {
    RunCounters counters;
    int bet = 0;
    unsigned threads = 0;
    uint64_t seed = 0;
    double seconds = 0;
    /// Generator outputs drawn (two per spin, paid or free).
    uint64_t draws = 0;
    /// (paid spins, total pay so far in credits) at each checkpoint.
    std::vector<std::pair<uint64_t, int64_t>> trace;

    double rtp() const;
    double rtpBase() const;
    double rtpFreeSpins() const;
    double hitFrequency() const;
    /// Standard deviation of one paid spin's result per unit bet, and the return's standard error.
    double stdDev() const;
    double stdError() const;
    double spinsPerSecond() const { return seconds > 0 ? counters.spins / seconds : 0; }
};

/// The model compiled into sampling tables.
class MonteCarlo {
public:
    /// How paid spins are drawn and picked; every way gives the same counts. Fastest is the widest
    /// vectors the processor has; a way it does not run falls back to Scalar.
    enum class Picks { Fastest, Avx512, Avx2, Scalar };

    explicit MonteCarlo(const MachineModel& model, Picks picks = Picks::Fastest);
    ~MonteCarlo();
    MonteCarlo(const MonteCarlo&) = delete;
    MonteCarlo& operator=(const MonteCarlo&) = delete;

    /// Plays the spins of the options; blocks until done.
    RunResult run(const RunOptions& options) const;
    /// Plays one chunk's spins [0, count) of stream chunk on the calling thread.
    RunCounters playChunk(uint64_t seed, uint64_t chunk, uint64_t count) const;

    /// The generator stream a chunk uses (for measuring the raw generator alone).
    static uint64_t streamSeed(uint64_t seed, uint64_t chunk);
    /// Whether this processor runs the picks (Fastest and Scalar it always does).
    static bool runs(Picks picks);

private:
    RunCounters playChunkTraced(uint64_t seed, uint64_t chunk, uint64_t count,
                                const std::vector<uint64_t>& marks, std::vector<int64_t>* totals,
                                std::atomic<uint64_t>* done) const;

    struct Tables;
    std::unique_ptr<Tables> tables_;
    int bet_ = 0;
    std::size_t lineCount_ = 0;
};

}  // namespace analysis
