#pragma once

// How Monte Carlo draws and picks a block of paid spins: the outcome tables as the picks read them,
// the generator they draw from, and the lanes a block is cut into. Only the Monte Carlo includes it.

#include <cstddef>
#include <cstdint>
#include <pcg_random.hpp>
#include <vector>

namespace analysis::picks {

// A drawn outcome: kCountSets times the index of its class, the place of its count in the first set
// of counts (the other sets count one, two, ... further on). A paid spin needs nothing else: its
// class's count gives its pay, line and hit at the end. Classes that award free spins are numbered
// last, so one compare tells a trigger.
using Packed = uint32_t;

// Paid spins drawn side by side count into sets of their own: most spins lose into the same class,
// and one counter would make each increment wait for the one before.
constexpr uint32_t kCountSetBits = 3;
constexpr std::size_t kCountSets = std::size_t{1} << kCountSetBits;

inline std::size_t classOf(Packed o) {
    return static_cast<std::size_t>(o >> kCountSetBits);
}

struct AliasEntry {
    uint32_t threshold;
    Packed primary;
    Packed alias;
};

// A kind's tables as the spin loops read them, [0] given a loss decision, [1] given a win. Indexed
// by the decision rather than chosen: a branch on it would be mispredicted at every few spins.
struct Kind {
    const AliasEntry* entries[2];
    uint64_t size[2];
};

// The win decision, d % 100 < winChance, without a division: the low 64 bits of d x kDecisionStep
// climb through the remainders in steps of kDecisionStep and, for a 32-bit d, drift by less than a
// step, so they fall below winChance steps exactly when the remainder does.
constexpr uint64_t kDecisionStep = UINT64_MAX / 100 + 1;

// One spin of a kind from its two draws: the win decision as the game draws it, then the outcome
// given the decision.
inline Packed pick(const Kind& kind, uint64_t limit, uint32_t decision, uint32_t draw) {
    const unsigned win = decision * kDecisionStep < limit ? 1u : 0u;
    const uint64_t x = static_cast<uint64_t>(draw) * kind.size[win];
    const AliasEntry& e = kind.entries[win][x >> 32];
    return static_cast<uint32_t>(x) < e.threshold ? e.primary : e.alias;
}

// Paid spins are played a block at a time: first every spin of the block is drawn and picked as a
// paid one, with no branch, so that the generator's chains of multiplies never restart after a
// mispredicted trigger; then the block's triggers are played in order, each free run taking its
// spins from the spin after its trigger on, and the spins the runs took stop counting as paid.
constexpr std::size_t kBlockSpins = 512;

// Where the generator stands some draws on, as its state x multiplier + its increment x sum.
struct Jump {
    uint64_t multiplier;
    uint64_t sum;
};

// The generator, which can be moved on by a jump without drawing: a lane starts at its first place,
// and a free run the block kept no draws for at the spin after its trigger.
class Generator : public pcg32 {
public:
    using pcg32::pcg32;
    void jump(const Jump& by) { state_ = state_ * by.multiplier + increment() * by.sum; }
    static uint64_t multiplierOfADraw() { return multiplier(); }
    uint64_t state() const { return state_; }
    void setState(uint64_t state) { state_ = state; }
    uint64_t streamIncrement() const { return increment(); }
    // The next draw from a bare state, as operator() makes it: several states on one increment
    // keep only the states in registers.
    static uint32_t draw(uint64_t& state, uint64_t streamIncrement) {
        const uint64_t was = state;
        state = was * multiplier() + streamIncrement;
        return output(was);
    }
};

// The paid spins of a block are cut into lanes, runs of places each drawn from its own generator
// state jumped to its first place: one chain of multiplies would make every spin wait for the one
// before, while the lanes' chains overlap. Lane l counts into set l of the counts. Each way of
// drawing the lanes takes the places [0, lanes x perLane) and lists the places of the spins that
// trigger free spins in order; the few places left after the last lane are drawn one by one.
// Tables and states are copies the counters cannot alias, so they stay in registers.
constexpr std::size_t kScalarLanes = 2;
constexpr std::size_t kVectorLanes = 8;
static_assert(kVectorLanes <= kCountSets, "each lane counts into a set of its own");
static_assert(kBlockSpins / kVectorLanes <= 64, "a vector lane's triggers are one 64-bit mask");
// Trigger places a block may list: each lane's places and one more, as every place writes one.
constexpr std::size_t kTriggerSlots = kBlockSpins + kScalarLanes + 1;

// A block's paid spins as the vector lanes left them: the spin at place i of lane l at
// [kVectorLanes x i + l], its draws and the count it went into.
struct KeptSpins {
    std::vector<uint32_t> decisions, draws, counted;
    std::size_t perLane = 0;  // 0: none kept
    // Where the generator stands at the first place after the lanes.
    Generator afterLanes;
};

// [n]: the jump of n spins, two draws each, for every place of a block.
const std::vector<Jump>& spinJumps();

// The vector instructions a block's eight lanes are drawn with, or None for the scalar lanes.
enum class VectorPicks { None, Avx2, Avx512 };

// Whether this processor runs the picks.
bool processorRuns(VectorPicks picks);

// Draws and picks `slots` paid spins, counting their classes and listing the places of those that
// trigger free spins in order; returns how many did. With `vector` picks (which the processor must
// run) and `wideEntries` (the open tables' entries in 64 bits: threshold, primary and alias in 32, 16
// and 16 bits), vector lanes draw the block and keep its spins, with the place of each trigger among
// them; without, the scalar lanes draw it and keep nothing.
std::size_t pickPaidSpins(const Kind open, const uint64_t limit, const Packed firstAwarding,
                          const Jump* jumps, VectorPicks vector, const uint64_t* wideEntries,
                          Generator& generator, std::size_t slots, uint32_t* triggerSlot, uint32_t* triggerAt,
                          uint64_t* counts, KeptSpins& kept);

}  // namespace analysis::picks
