#include "MonteCarlo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <pcg_random.hpp>
#include <thread>

namespace analysis {

namespace {

// Progress is published every this many paid spins.
constexpr uint64_t kProgressStep = 1u << 16;

struct AliasEntry {
    uint32_t threshold;
    uint16_t primary;
    uint16_t alias;
};

// Walker's alias method: one 32-bit draw picks a bucket (high part of draw x size) and decides
// between its two classes (low part against the threshold).
struct Alias {
    std::vector<AliasEntry> entries;
    uint64_t size = 0;

    uint16_t sample(uint32_t draw) const {
        const uint64_t x = static_cast<uint64_t>(draw) * size;
        const AliasEntry& e = entries[x >> 32];
        return static_cast<uint32_t>(x) < e.threshold ? e.primary : e.alias;
    }

    static Alias build(const std::vector<std::pair<int, double>>& probabilities) {
        Alias a;
        const std::size_t n = probabilities.size();
        a.size = n;
        a.entries.resize(n);
        std::vector<double> scaled(n);
        std::vector<std::size_t> small, large;
        double total = 0;
        for (const auto& entry : probabilities) total += entry.second;
        for (std::size_t i = 0; i < n; ++i) {
            scaled[i] = probabilities[i].second / total * static_cast<double>(n);
            a.entries[i] = {0, static_cast<uint16_t>(probabilities[i].first),
                            static_cast<uint16_t>(probabilities[i].first)};
            (scaled[i] < 1.0 ? small : large).push_back(i);
        }
        while (!small.empty() && !large.empty()) {
            std::size_t s = small.back(), l = large.back();
            small.pop_back();
            large.pop_back();
            a.entries[s].threshold = static_cast<uint32_t>(std::llround(scaled[s] * 4294967296.0));
            a.entries[s].alias = a.entries[l].primary;
            scaled[l] -= 1.0 - scaled[s];
            (scaled[l] < 1.0 ? small : large).push_back(l);
        }
        // Whatever is left is full up to rounding: its alias is itself, so the threshold is moot.
        for (std::size_t i : small) a.entries[i].alias = a.entries[i].primary;
        for (std::size_t i : large) a.entries[i].alias = a.entries[i].primary;
        return a;
    }
};

struct KindTable {
    Alias win;
    Alias loss;
};

struct ClassInfo {
    int64_t pay;
    int32_t line;
    int32_t award;
    int32_t middleStop;
    int8_t middleMove;
    uint8_t special;
};

uint64_t splitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

struct MonteCarlo::Tables {
    std::vector<ClassInfo> classes;
    KindTable open;
    KindTable restricted;
    std::vector<KindTable> heldRestricted;
    std::vector<KindTable> heldLast;
    uint32_t winChance = 0;
    int middleLength = 1;
};

void RunCounters::add(const RunCounters& other) {
    spins += other.spins;
    freeSpins += other.freeSpins;
    triggers += other.triggers;
    cutRuns += other.cutRuns;
    hits += other.hits;
    freeHits += other.freeHits;
    basePay += other.basePay;
    freePay += other.freePay;
    sumSquares += other.sumSquares;
    if (baseLines.size() < other.baseLines.size()) baseLines.resize(other.baseLines.size(), 0);
    if (freeLines.size() < other.freeLines.size()) freeLines.resize(other.freeLines.size(), 0);
    for (std::size_t i = 0; i < other.baseLines.size(); ++i) baseLines[i] += other.baseLines[i];
    for (std::size_t i = 0; i < other.freeLines.size(); ++i) freeLines[i] += other.freeLines[i];
}

double RunResult::rtp() const {
    return rtpBase() + rtpFreeSpins();
}
double RunResult::rtpBase() const {
    return counters.spins
               ? static_cast<double>(counters.basePay) / (static_cast<double>(bet) * counters.spins)
               : 0;
}
double RunResult::rtpFreeSpins() const {
    return counters.spins
               ? static_cast<double>(counters.freePay) / (static_cast<double>(bet) * counters.spins)
               : 0;
}
double RunResult::hitFrequency() const {
    return counters.spins ? static_cast<double>(counters.hits) / counters.spins : 0;
}
double RunResult::stdDev() const {
    if (counters.spins < 2) return 0;
    const double n = static_cast<double>(counters.spins);
    const double mean = static_cast<double>(counters.basePay + counters.freePay) / n;
    const double meanSquare = static_cast<double>(counters.sumSquares) / n;
    const double variance = std::max(0.0, (meanSquare - mean * mean) * n / (n - 1));
    return std::sqrt(variance) / bet;
}
double RunResult::stdError() const {
    return counters.spins ? stdDev() / std::sqrt(static_cast<double>(counters.spins)) : 0;
}

uint64_t MonteCarlo::streamSeed(uint64_t seed, uint64_t chunk) {
    return splitMix(seed ^ splitMix(chunk));
}

MonteCarlo::MonteCarlo(const MachineModel& model) : tables_(std::make_unique<Tables>()) {
    bet_ = model.bet();
    lineCount_ = model.lines().size();
    Tables& t = *tables_;
    t.winChance = model.winChanceValue();
    t.middleLength = model.stripLength(1);
    for (const OutcomeClass& c : model.classes()) {
        t.classes.push_back({c.pay, c.line, c.award, c.middleStop, static_cast<int8_t>(c.middleMove),
                             static_cast<uint8_t>(c.special)});
    }
    auto compile = [](const SpinDistribution& d) {
        KindTable k;
        k.loss = Alias::build(d.loss);
        // A win decision that is drawn as a loss uses the loss draws.
        k.win = d.win.empty() ? k.loss : Alias::build(d.win);
        if (k.loss.size == 0) k.loss = k.win;
        return k;
    };
    t.open = compile(model.open());
    t.restricted = model.freeRestricted().win.empty() && model.freeRestricted().loss.empty()
                       ? t.open
                       : compile(model.freeRestricted());
    for (int h = 0; h < t.middleLength; ++h) {
        t.heldRestricted.push_back(compile(model.specialRestricted(h)));
        t.heldLast.push_back(compile(model.specialLast(h)));
    }
}

MonteCarlo::~MonteCarlo() = default;

namespace {

// One spin of a kind: the win decision as the game draws it, then the outcome given the decision.
template <typename Rng>
inline uint16_t playSpin(const KindTable& kind, uint32_t winChance, Rng& rng) {
    const uint32_t decision = rng();
    const Alias& table = decision % 100u < winChance ? kind.win : kind.loss;
    return table.sample(rng());
}

}  // namespace

RunCounters MonteCarlo::playChunk(uint64_t seed, uint64_t chunk, uint64_t count) const {
    return playChunkTraced(seed, chunk, count, {}, nullptr, nullptr);
}

RunCounters MonteCarlo::playChunkTraced(uint64_t seed, uint64_t chunk, uint64_t count,
                                        const std::vector<uint64_t>& marks, std::vector<int64_t>* totals,
                                        std::atomic<uint64_t>* done) const {
    const Tables& t = *tables_;
    pcg32 rng(streamSeed(seed, chunk), chunk);
    RunCounters counters;
    counters.baseLines.assign(lineCount_ + 1, 0);
    counters.freeLines.assign(lineCount_ + 1, 0);
    uint64_t* baseLines = counters.baseLines.data();
    uint64_t* freeLines = counters.freeLines.data();
    const ClassInfo* classes = t.classes.data();
    const uint32_t winChance = t.winChance;
    const int middleLength = t.middleLength;

    uint64_t hits = 0;
    int64_t basePay = 0, freePay = 0;
    Uint128 sumSquares = 0;
    std::size_t nextMark = 0;
    uint64_t played = 0;
    while (played < count) {
        const uint64_t start = played;
        uint64_t end = std::min(count, played + kProgressStep);
        if (nextMark < marks.size()) end = std::min(end, marks[nextMark]);
        for (; played < end; ++played) {
            const ClassInfo& spin = classes[playSpin(t.open, winChance, rng)];
            int64_t result = spin.pay;
            hits += spin.pay > 0;
            ++baseLines[spin.line + 1];
            if (spin.award > 0) [[unlikely]] {
                // The free spins follow the game's state: one is used before its draw, so the last
                // one draws openly; special ones hold the middle reel and award nothing.
                ++counters.triggers;
                int64_t remaining = spin.award;
                bool special = spin.special;
                int held = spin.middleStop;
                uint64_t run = 0;
                int64_t won = 0;
                while (remaining > 0) {
                    if (run == kMaxFreeSpinRun) {
                        ++counters.cutRuns;
                        break;
                    }
                    --remaining;
                    ++run;
                    const KindTable& kind = special
                                                ? (remaining > 0 ? t.heldRestricted[held] : t.heldLast[held])
                                                : (remaining > 0 ? t.restricted : t.open);
                    const ClassInfo& free = classes[playSpin(kind, winChance, rng)];
                    won += free.pay;
                    counters.freeHits += free.pay > 0;
                    ++freeLines[free.line + 1];
                    if (special) {
                        held = ((held + free.middleMove) % middleLength + middleLength) % middleLength;
                    } else if (free.award > 0) {
                        remaining += free.award;
                        special = free.special;
                        if (special) held = free.middleStop;
                    }
                }
                counters.freeSpins += run;
                freePay += won;
                result += won;
            }
            basePay += spin.pay;
            sumSquares += static_cast<Uint128>(static_cast<uint64_t>(result)) * static_cast<uint64_t>(result);
        }
        if (nextMark < marks.size() && played == marks[nextMark]) {
            totals->push_back(basePay + freePay);
            ++nextMark;
        }
        if (done != nullptr) done->fetch_add(played - start, std::memory_order_relaxed);
    }
    counters.spins = count;
    counters.hits = hits;
    counters.basePay = basePay;
    counters.freePay = freePay;
    counters.sumSquares = sumSquares;
    return counters;
}

RunResult MonteCarlo::run(const RunOptions& options) const {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const uint64_t chunks = (options.spins + kChunkSpins - 1) / kChunkSpins;
    unsigned threads =
        options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(threads, chunks)));

    std::vector<uint64_t> checkpoints = options.checkpoints;
    std::sort(checkpoints.begin(), checkpoints.end());
    checkpoints.erase(std::unique(checkpoints.begin(), checkpoints.end()), checkpoints.end());
    checkpoints.erase(std::remove_if(checkpoints.begin(), checkpoints.end(),
                                     [&](uint64_t c) { return c == 0 || c > options.spins; }),
                      checkpoints.end());

    std::vector<RunCounters> results(chunks);
    std::vector<std::vector<int64_t>> partials(chunks);
    std::atomic<uint64_t> nextChunk{0};
    std::atomic<uint64_t> done{0};
    std::atomic<unsigned> running{threads};
    std::mutex mutex;
    std::condition_variable finished;
    auto worker = [&] {
        for (uint64_t chunk = nextChunk++; chunk < chunks; chunk = nextChunk++) {
            const uint64_t first = chunk * kChunkSpins;
            const uint64_t count = std::min(kChunkSpins, options.spins - first);
            std::vector<uint64_t> marks;
            for (uint64_t c : checkpoints)
                if (c > first && c <= first + count) marks.push_back(c - first);
            results[chunk] = playChunkTraced(options.seed, chunk, count, marks, &partials[chunk], &done);
        }
        if (--running == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running.load() != 0) {
            finished.wait_for(lock, std::chrono::milliseconds(100));
            if (options.progress && running.load() != 0) {
                lock.unlock();
                options.progress(done.load(), std::chrono::duration<double>(Clock::now() - started).count());
                lock.lock();
            }
        }
    }
    for (std::thread& thread : pool) thread.join();

    RunResult result;
    result.counters.baseLines.assign(lineCount_ + 1, 0);
    result.counters.freeLines.assign(lineCount_ + 1, 0);
    int64_t before = 0;
    for (uint64_t chunk = 0; chunk < chunks; ++chunk) {
        const uint64_t first = chunk * kChunkSpins;
        std::size_t mark = 0;
        for (uint64_t c : checkpoints) {
            if (c > first && c <= first + results[chunk].spins)
                result.trace.emplace_back(c, before + partials[chunk][mark++]);
        }
        result.counters.add(results[chunk]);
        before = result.counters.basePay + result.counters.freePay;
    }
    result.bet = bet_;
    result.threads = threads;
    result.seed = options.seed;
    result.draws = 2 * (result.counters.spins + result.counters.freeSpins);
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (options.progress) options.progress(options.spins, result.seconds);
    return result;
}

}  // namespace analysis
