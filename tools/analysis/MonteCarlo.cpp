#include "MonteCarlo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "PaidSpinPicks.h"

namespace analysis {

using namespace picks;

namespace {

// Progress is published every this many paid spins.
constexpr uint64_t kProgressStep = 1u << 16;

// Walker's alias method: one 32-bit draw picks a bucket (high part of draw x size) and decides
// between its two outcomes (low part against the threshold). Buckets of every table share one pool.
void appendAlias(const std::vector<std::pair<int, double>>& probabilities, const std::vector<Packed>& packed,
                 std::vector<AliasEntry>& pool) {
    const std::size_t n = probabilities.size();
    const std::size_t first = pool.size();
    pool.resize(first + n);
    AliasEntry* entries = pool.data() + first;
    std::vector<double> scaled(n);
    std::vector<std::size_t> small, large;
    double total = 0;
    for (const auto& entry : probabilities) total += entry.second;
    for (std::size_t i = 0; i < n; ++i) {
        scaled[i] = probabilities[i].second / total * static_cast<double>(n);
        const Packed outcome = packed[static_cast<std::size_t>(probabilities[i].first)];
        entries[i] = {0, outcome, outcome};
        (scaled[i] < 1.0 ? small : large).push_back(i);
    }
    while (!small.empty() && !large.empty()) {
        std::size_t s = small.back(), l = large.back();
        small.pop_back();
        large.pop_back();
        entries[s].threshold = static_cast<uint32_t>(std::llround(scaled[s] * 4294967296.0));
        entries[s].alias = entries[l].primary;
        scaled[l] -= 1.0 - scaled[s];
        (scaled[l] < 1.0 ? small : large).push_back(l);
    }
    // Whatever is left is full up to rounding: its alias is itself, so the threshold is moot.
    for (std::size_t i : small) entries[i].alias = entries[i].primary;
    for (std::size_t i : large) entries[i].alias = entries[i].primary;
}

// The two tables of a kind of spin in the pool: [0] given a loss decision, [1] given a win.
struct KindTable {
    uint32_t offset[2];
    uint32_t size[2];
};

uint64_t decisionLimit(uint32_t winChance) {
    return winChance >= 100 ? UINT64_MAX : winChance * kDecisionStep;
}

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
    std::vector<Packed> packed;
    std::vector<AliasEntry> pool;
    /// The pool's entries in 64 bits each (threshold, primary, alias in 32, 16, 16 bits) for the
    /// vector picks; empty when they are not used.
    std::vector<uint64_t> widePool;
    VectorPicks vectorPicks = VectorPicks::None;
    KindTable open;
    /// [0] a normal free spin with more to come, [1] the last one.
    KindTable normalFree[2];
    /// [2 x held stop] a special free spin with more to come, [2 x held stop + 1] the last one.
    std::vector<KindTable> specialFree;
    /// The same tables as pointers into the pool, once it is complete.
    Kind openKind;
    Kind normalFreeKind[2];
    std::vector<Kind> specialFreeKind;
    uint64_t decisionLimit = 0;
    /// Classes from this one on award free spins.
    Packed firstAwarding = 0;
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

MonteCarlo::MonteCarlo(const MachineModel& model, Picks picks) : tables_(std::make_unique<Tables>()) {
    bet_ = model.bet();
    lineCount_ = model.lines().size();
    Tables& t = *tables_;
    t.decisionLimit = decisionLimit(model.winChanceValue());
    t.middleLength = model.stripLength(1);
    t.packed.assign(model.classes().size(), 0);
    for (const bool awarding : {false, true}) {
        if (awarding) t.firstAwarding = static_cast<Packed>(kCountSets * t.classes.size());
        for (std::size_t i = 0; i < model.classes().size(); ++i) {
            const OutcomeClass& c = model.classes()[i];
            if ((c.award > 0) != awarding) continue;
            t.packed[i] = static_cast<Packed>(kCountSets * t.classes.size());
            t.classes.push_back({c.pay, c.line, c.award, c.middleStop, static_cast<int8_t>(c.middleMove),
                                 static_cast<uint8_t>(c.special)});
        }
    }
    auto compile = [&t](const SpinDistribution& d) {
        KindTable k;
        const std::vector<std::pair<int, double>>* given[2] = {&d.loss, &d.win};
        // A decision a kind cannot meet is drawn as the other one (its probability then is 0 or 1).
        if (given[0]->empty()) given[0] = given[1];
        if (given[1]->empty()) given[1] = given[0];
        for (int decision = 0; decision < 2; ++decision) {
            k.offset[decision] = static_cast<uint32_t>(t.pool.size());
            appendAlias(*given[decision], t.packed, t.pool);
            k.size[decision] = static_cast<uint32_t>(t.pool.size()) - k.offset[decision];
        }
        return k;
    };
    t.open = compile(model.open());
    const SpinDistribution& restricted = model.freeRestricted();
    t.normalFree[0] = restricted.win.empty() && restricted.loss.empty() ? t.open : compile(restricted);
    t.normalFree[1] = t.open;
    for (int h = 0; h < t.middleLength; ++h) {
        t.specialFree.push_back(compile(model.specialRestricted(h)));
        t.specialFree.push_back(compile(model.specialLast(h)));
    }
    auto kind = [&t](const KindTable& k) {
        return Kind{{t.pool.data() + k.offset[0], t.pool.data() + k.offset[1]}, {k.size[0], k.size[1]}};
    };
    t.openKind = kind(t.open);
    const bool narrowOutcomes = std::all_of(t.pool.begin(), t.pool.end(), [](const AliasEntry& e) {
        return e.primary <= UINT16_MAX && e.alias <= UINT16_MAX;
    });
    if (picks == Picks::Fastest)
        picks = runs(Picks::Avx512) ? Picks::Avx512 : runs(Picks::Avx2) ? Picks::Avx2 : Picks::Scalar;
    if (!runs(picks)) picks = Picks::Scalar;
    if (picks != Picks::Scalar && narrowOutcomes) {
        t.vectorPicks = picks == Picks::Avx512 ? VectorPicks::Avx512 : VectorPicks::Avx2;
        for (const AliasEntry& e : t.pool)
            t.widePool.push_back(e.threshold | uint64_t{e.primary} << 32 | uint64_t{e.alias} << 48);
    }
    t.normalFreeKind[0] = kind(t.normalFree[0]);
    t.normalFreeKind[1] = kind(t.normalFree[1]);
    for (const KindTable& k : t.specialFree) t.specialFreeKind.push_back(kind(k));
}

MonteCarlo::~MonteCarlo() = default;

namespace {

// What the free spins of a trigger need, apart from the paid spins' tables.
struct FreeSpinTables {
    const ClassInfo* classes;
    Kind open;
    const Kind* normalFree;   // [0] more to come, [1] the last one
    const Kind* specialFree;  // [2 x held stop + last]
    uint64_t decisionLimit;
    Packed firstAwarding;
    int middleLength;
};

struct FreeRun {
    int64_t won = 0;
    uint64_t spins = 0;
    bool cut = false;
};

struct FreeTally {
    uint64_t spins = 0, cutRuns = 0;
    int64_t pay = 0;
    void add(const FreeRun& run) {
        spins += run.spins;
        cutRuns += run.cut ? 1 : 0;
        pay += run.won;
    }
};

// A free run's spins drawn from the generator; the first `picked` of them were also counted as paid
// ones by the block, and are taken off the paid counts again.
struct DrawnSpins {
    Generator rng;
    uint64_t picked;
    Kind open;
    uint64_t limit;

    void next(uint32_t& decision, uint32_t& draw, uint64_t* paidCounts) {
        decision = rng();
        draw = rng();
        if (picked > 0) {
            --picked;
            --paidCounts[pick(open, limit, decision, draw)];
        }
    }
};

// A free run's spins taken from those the lanes kept, from a lane and place on, and drawn past them.
struct KeptThenDrawn {
    const KeptSpins* kept;
    std::size_t lane, place;
    DrawnSpins past;

    void next(uint32_t& decision, uint32_t& draw, uint64_t* paidCounts) {
        if (lane < kVectorLanes) [[likely]] {
            const std::size_t at = kVectorLanes * place + lane;
            decision = kept->decisions[at];
            draw = kept->draws[at];
            --paidCounts[kept->counted[at]];
            if (++place == kept->perLane) {
                place = 0;
                ++lane;
            }
            return;
        }
        past.next(decision, draw, paidCounts);
    }
};

// One trigger's free spins, their draws from `spins`. Like paid spins, free ones count their class;
// the run's pay is summed for the square of the trigger's result.
template <typename Spins>
FreeRun playFreeSpins(const FreeSpinTables& t, const ClassInfo& trigger, Spins& spins, uint64_t* freeCounts,
                      uint64_t* paidCounts) {
    // A copy the counters cannot alias, so that it stays in registers.
    Spins source = spins;
    // The free spins follow the game's state: one is used before its draw, so the last one draws
    // openly; special ones hold the middle reel and award nothing.
    FreeRun run;
    int64_t remaining = trigger.award;
    bool special = trigger.special;
    int held = trigger.middleStop;
    while (remaining > 0) {
        if (run.spins == kMaxFreeSpinRun) {
            run.cut = true;
            break;
        }
        --remaining;
        ++run.spins;
        const unsigned last = remaining == 0 ? 1u : 0u;
        uint32_t decision, draw;
        source.next(decision, draw, paidCounts);
        if (!special) {
            const Packed free = pick(t.normalFree[last], t.decisionLimit, decision, draw);
            const ClassInfo& outcome = t.classes[classOf(free)];
            ++freeCounts[classOf(free)];
            run.won += outcome.pay;
            if (free >= t.firstAwarding) [[unlikely]] {
                remaining += outcome.award;
                special = outcome.special;
                if (special) held = outcome.middleStop;
            }
            continue;
        }
        const Packed free = pick(t.specialFree[2 * held + last], t.decisionLimit, decision, draw);
        const ClassInfo& outcome = t.classes[classOf(free)];
        ++freeCounts[classOf(free)];
        run.won += outcome.pay;
        held += outcome.middleMove;
        if (held < 0) held += t.middleLength;
        if (held >= t.middleLength) held -= t.middleLength;
    }
    spins = source;
    return run;
}

// What the paid spins counted by class add up to.
struct ClassTotals {
    int64_t pay = 0;
    uint64_t hits = 0;
    Uint128 squares = 0;
};

// A class's paid spins over every set of counts.
uint64_t countOf(const uint64_t* counts, std::size_t c) {
    uint64_t n = 0;
    for (std::size_t set = 0; set < kCountSets; ++set) n += counts[kCountSets * c + set];
    return n;
}

ClassTotals totalsOf(const std::vector<ClassInfo>& classes, const uint64_t* counts) {
    ClassTotals totals;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const uint64_t n = countOf(counts, c);
        const uint64_t pay = static_cast<uint64_t>(classes[c].pay);
        totals.pay += static_cast<int64_t>(n * pay);
        totals.hits += classes[c].pay > 0 ? n : 0;
        totals.squares += static_cast<Uint128>(n) * pay * pay;
    }
    return totals;
}

}  // namespace

bool MonteCarlo::runs(Picks picks) {
    static const bool avx512 = processorRuns(VectorPicks::Avx512);
    static const bool avx2 = processorRuns(VectorPicks::Avx2);
    switch (picks) {
        case Picks::Avx512:
            return avx512;
        case Picks::Avx2:
            return avx2;
        case Picks::Fastest:
        case Picks::Scalar:
            return true;
    }
    return false;
}

RunCounters MonteCarlo::playChunk(uint64_t seed, uint64_t chunk, uint64_t count) const {
    return playChunkTraced(seed, chunk, count, {}, nullptr, nullptr);
}

RunCounters MonteCarlo::playChunkTraced(uint64_t seed, uint64_t chunk, uint64_t count,
                                        const std::vector<uint64_t>& marks, std::vector<int64_t>* totals,
                                        std::atomic<uint64_t>* done) const {
    const Tables& t = *tables_;
    Generator rng(streamSeed(seed, chunk), chunk);
    RunCounters counters;
    counters.baseLines.assign(lineCount_ + 1, 0);
    counters.freeLines.assign(lineCount_ + 1, 0);
    // A paid spin only counts its class; pays, hits, lines and squares follow from the counts at the
    // end, summed over the sets of counts.
    const std::size_t classCount = t.classes.size();
    std::vector<uint64_t> classCounts(kCountSets * classCount, 0);
    uint64_t* counts = classCounts.data();
    std::vector<uint64_t> freeClassCounts(classCount, 0);
    uint64_t* freeCounts = freeClassCounts.data();
    const ClassInfo* classes = t.classes.data();
    const Kind open = t.openKind;
    const uint64_t limit = t.decisionLimit;
    const FreeSpinTables free{
        classes, open, t.normalFreeKind, t.specialFreeKind.data(), limit, t.firstAwarding, t.middleLength};

    const Jump* jumps = spinJumps().data();
    const uint64_t* wideOpen = t.widePool.empty() ? nullptr : t.widePool.data() + t.open.offset[0];
    std::vector<uint32_t> triggerSlots(kTriggerSlots);
    std::vector<uint32_t> triggerAts(kTriggerSlots);
    KeptSpins kept;
    if (wideOpen != nullptr) {
        kept.decisions.resize(kBlockSpins);
        kept.draws.resize(kBlockSpins);
        kept.counted.resize(kBlockSpins);
    }
    FreeTally freeTally;
    uint64_t triggers = 0;
    // The squares of paid spins that brought free spins, less the squares their own pay adds by class.
    Uint128 triggerSquares = 0;

    // Plays a block of `slots` spins from the generator; returns how many of them were paid ones.
    auto playBlock = [&](std::size_t slots) {
        uint32_t* triggerSlot = triggerSlots.data();
        const Generator start = rng;
        const std::size_t found = pickPaidSpins(open, limit, t.firstAwarding, jumps, t.vectorPicks, wideOpen,
                                                rng, slots, triggerSlot, triggerAts.data(), counts, kept);
        const std::size_t keptSlots = kVectorLanes * kept.perLane;
        std::size_t paid = slots;
        std::size_t untaken = 0;  // the first slot no free run has taken
        for (std::size_t k = 0; k < found; ++k) {
            const std::size_t slot = triggerSlot[k];
            if (slot < untaken) continue;  // a free spin of an earlier trigger, not a paid one
            ++triggers;
            // The spins after the trigger in the block were counted as paid ones; those the run takes
            // come off the counts again: the sets only ever meet as a sum, and unsigned counts wrap.
            const std::size_t after = slots - (slot + 1);
            const ClassInfo* trigger;
            FreeRun freeRun;
            if (slot < keptSlots) {
                const std::size_t at = triggerAts[k];
                trigger = &classes[classOf(kept.counted[at])];
                KeptThenDrawn spins{&kept, at % kVectorLanes, at / kVectorLanes + 1,
                                    DrawnSpins{kept.afterLanes, slots - keptSlots, open, limit}};
                if (spins.place == kept.perLane) {
                    spins.place = 0;
                    ++spins.lane;
                }
                freeRun = playFreeSpins(free, *trigger, spins, freeCounts, counts);
                // A run that went on past the block leaves the generator where it stopped.
                if (freeRun.spins > after) rng = spins.past.rng;
            } else {
                DrawnSpins spins{start, after, open, limit};
                spins.rng.jump(jumps[slot]);
                const uint32_t decision = spins.rng();
                const uint32_t draw = spins.rng();
                trigger = &classes[classOf(pick(open, limit, decision, draw))];
                freeRun = playFreeSpins(free, *trigger, spins, freeCounts, counts);
                if (freeRun.spins > after) rng = spins.rng;
            }
            const ClassInfo& outcome = *trigger;
            freeTally.add(freeRun);
            const std::size_t taken = static_cast<std::size_t>(std::min<uint64_t>(freeRun.spins, after));
            paid -= taken;
            untaken = slot + 1 + taken;
            const uint64_t pay = static_cast<uint64_t>(outcome.pay);
            const uint64_t result = pay + static_cast<uint64_t>(freeRun.won);
            // Unsigned arithmetic wraps, and the sum it corrects holds pay x pay for this spin.
            triggerSquares += static_cast<Uint128>(result) * result - static_cast<Uint128>(pay) * pay;
        }
        return static_cast<uint64_t>(paid);
    };

    std::size_t nextMark = 0;
    uint64_t played = 0;
    while (played < count) {
        const uint64_t start = played;
        uint64_t end = std::min(count, played + kProgressStep);
        if (nextMark < marks.size()) end = std::min(end, marks[nextMark]);
        while (played < end)
            played += playBlock(static_cast<std::size_t>(std::min<uint64_t>(kBlockSpins, end - played)));
        if (nextMark < marks.size() && played == marks[nextMark]) {
            totals->push_back(totalsOf(t.classes, counts).pay + freeTally.pay);
            ++nextMark;
        }
        if (done != nullptr) done->fetch_add(played - start, std::memory_order_relaxed);
    }
    const ClassTotals base = totalsOf(t.classes, counts);
    uint64_t freeHits = 0;
    for (std::size_t c = 0; c < classCount; ++c) {
        const std::size_t bin = static_cast<std::size_t>(classes[c].line + 1);
        counters.baseLines[bin] += countOf(counts, c);
        counters.freeLines[bin] += freeCounts[c];
        freeHits += classes[c].pay > 0 ? freeCounts[c] : 0;
    }
    counters.spins = count;
    counters.hits = base.hits;
    counters.freeHits = freeHits;
    counters.triggers = triggers;
    counters.freeSpins = freeTally.spins;
    counters.cutRuns = freeTally.cutRuns;
    counters.basePay = base.pay;
    counters.freePay = freeTally.pay;
    counters.sumSquares = base.squares + triggerSquares;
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
