#include "PaidSpinPicks.h"

#include <algorithm>

#if defined(__x86_64__)
// The vector intrinsics start registers from deliberately undefined values, which GCC 12 takes for
// uninitialised once they are inlined.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#endif

namespace analysis::picks {

namespace {

// Two lanes on general registers; returns how many spins trigger.
std::size_t pickScalarLanes(const Kind open, const uint64_t limit, const Packed firstAwarding,
                            const Jump* jumps, Generator& generator, std::size_t perLane,
                            uint32_t* triggerSlot, uint64_t* counts) {
    const uint64_t increment = generator.streamIncrement();
    uint64_t state[kScalarLanes];
    uint32_t* listed[kScalarLanes];
    std::size_t laneFound[kScalarLanes];
    for (std::size_t l = 0; l < kScalarLanes; ++l) {
        Generator at = generator;
        at.jump(jumps[l * perLane]);
        state[l] = at.state();
        listed[l] = triggerSlot + l * (perLane + 1);
        laneFound[l] = 0;
    }
    for (std::size_t i = 0; i < perLane; ++i) {
        for (std::size_t l = 0; l < kScalarLanes; ++l) {
            const uint32_t decision = Generator::draw(state[l], increment);
            const uint32_t draw = Generator::draw(state[l], increment);
            const Packed outcome = pick(open, limit, decision, draw);
            ++counts[outcome + l];
            // Written every time, kept only by a trigger.
            listed[l][laneFound[l]] = static_cast<uint32_t>(l * perLane + i);
            laneFound[l] += outcome >= firstAwarding ? 1 : 0;
        }
    }
    // The lanes' lists one after the other, in the order of their places.
    std::size_t found = 0;
    for (std::size_t l = 0; l < kScalarLanes; ++l) {
        std::copy(listed[l], listed[l] + laneFound[l], triggerSlot + found);
        found += laneFound[l];
    }
    generator.setState(state[kScalarLanes - 1]);
    return found;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VANTORELLE_VECTOR_PICKS 1

// What both vector ways do once their lanes are drawn: the kept spins counted (read back at once,
// each place would wait for its vector's store), the generator left after the lanes, and the
// triggers listed lane by lane in the order of their places from each lane's bits of places.
std::size_t finishVectorLanes(const uint64_t (&laneTriggers)[kVectorLanes], std::size_t perLane,
                              uint64_t lastState, Generator& generator, uint32_t* triggerSlot,
                              uint32_t* triggerAt, uint64_t* counts, KeptSpins& kept) {
    for (std::size_t k = 0; k < kVectorLanes * perLane; ++k) ++counts[kept.counted[k]];
    generator.setState(lastState);
    kept.perLane = perLane;
    kept.afterLanes = generator;
    std::size_t found = 0;
    for (std::size_t l = 0; l < kVectorLanes; ++l) {
        for (uint64_t bits = laneTriggers[l]; bits != 0; bits &= bits - 1) {
            const std::size_t place = static_cast<std::size_t>(__builtin_ctzll(bits));
            triggerSlot[found] = static_cast<uint32_t>(l * perLane + place);
            triggerAt[found] = static_cast<uint32_t>(kVectorLanes * place + l);
            ++found;
        }
    }
    return found;
}

#define VECTOR_TARGET __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))

// The generator's output of each 64-bit lane's state in the lane's low half (the high half is left
// over from the rotation).
VECTOR_TARGET inline __m512i outputOf(__m512i state) {
    const __m512i shifted = _mm512_srli_epi64(_mm512_xor_si512(_mm512_srli_epi64(state, 18), state), 27);
    return _mm512_rorv_epi32(shifted, _mm512_srli_epi64(state, 59));
}

// Eight lanes in the 64-bit elements of vector registers, the tables read by gathers; the counts and
// the trigger lists as the scalar lanes make them.
VECTOR_TARGET std::size_t pickVectorLanes(const Kind& open, const uint64_t* wideEntries, const uint64_t limit,
                                          const Packed firstAwarding, const Jump* jumps, Generator& generator,
                                          std::size_t perLane, uint32_t* triggerSlot, uint32_t* triggerAt,
                                          uint64_t* counts, KeptSpins& kept) {
    alignas(64) uint64_t starts[kVectorLanes];
    for (std::size_t l = 0; l < kVectorLanes; ++l) {
        Generator at = generator;
        at.jump(jumps[l * perLane]);
        starts[l] = at.state();
    }
    __m512i state = _mm512_load_si512(starts);
    const __m512i multiplier = _mm512_set1_epi64(static_cast<long long>(Generator::multiplierOfADraw()));
    const __m512i increment = _mm512_set1_epi64(static_cast<long long>(generator.streamIncrement()));
    const __m512i low = _mm512_set1_epi64(0xFFFFFFFFll);
    const __m512i decisionStep = _mm512_set1_epi64(static_cast<long long>(kDecisionStep));
    const __m512i decisionLimit = _mm512_set1_epi64(static_cast<long long>(limit));
    const __m512i lossSize = _mm512_set1_epi64(static_cast<long long>(open.size[0]));
    const __m512i winSize = _mm512_set1_epi64(static_cast<long long>(open.size[1]));
    // Both tables' entries from the loss table's.
    const __m512i winOffset = _mm512_set1_epi64(static_cast<long long>(open.entries[1] - open.entries[0]));
    const __m256i awarding = _mm256_set1_epi32(static_cast<int>(firstAwarding));
    const __m256i countSet = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Byte i: the lanes whose spin at their place i triggers.
    alignas(64) uint8_t triggers[64] = {};
    for (std::size_t i = 0; i < perLane; ++i) {
        const __m512i decision = _mm512_and_si512(outputOf(state), low);
        state = _mm512_add_epi64(_mm512_mullo_epi64(state, multiplier), increment);
        const __m512i draw = outputOf(state);
        state = _mm512_add_epi64(_mm512_mullo_epi64(state, multiplier), increment);
        const __mmask8 win =
            _mm512_cmplt_epu64_mask(_mm512_mullo_epi64(decision, decisionStep), decisionLimit);
        const __m512i x = _mm512_mul_epu32(draw, _mm512_mask_blend_epi64(win, lossSize, winSize));
        const __m512i entry =
            _mm512_mask_add_epi64(_mm512_srli_epi64(x, 32), win, _mm512_srli_epi64(x, 32), winOffset);
        const __m512i e = _mm512_i64gather_epi64(entry, wideEntries, 8);
        const __mmask8 primary = _mm512_cmplt_epu64_mask(_mm512_and_si512(x, low), _mm512_and_si512(e, low));
        const __m512i chosen = _mm512_mask_srli_epi64(_mm512_srli_epi64(e, 48), primary, e, 32);
        const __m256i outcome =
            _mm256_and_si256(_mm512_cvtepi64_epi32(chosen), _mm256_set1_epi32(UINT16_MAX));
        triggers[i] = _mm256_cmpge_epu32_mask(outcome, awarding);
        uint32_t* const counted = kept.counted.data() + kVectorLanes * i;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counted), _mm256_add_epi32(outcome, countSet));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.decisions.data() + kVectorLanes * i),
                            _mm512_cvtepi64_epi32(decision));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.draws.data() + kVectorLanes * i),
                            _mm512_cvtepi64_epi32(draw));
    }
    _mm512_store_si512(starts, state);
    // Each lane's places: those whose byte has the lane's bit.
    const __m512i bytes = _mm512_load_si512(triggers);
    uint64_t laneTriggers[kVectorLanes];
    for (std::size_t l = 0; l < kVectorLanes; ++l)
        laneTriggers[l] = _mm512_test_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(1u << l)));
    return finishVectorLanes(laneTriggers, perLane, starts[kVectorLanes - 1], generator, triggerSlot,
                             triggerAt, counts, kept);
}

#define WIDE256_TARGET __attribute__((target("avx2")))

// The low 64 bits of a x the constant given by its 32-bit halves, from 32x32 multiplies, as the
// vectors have no 64-bit one; `aHigh` is a's high half.
WIDE256_TARGET inline __m256i times(__m256i a, __m256i aHigh, __m256i low, __m256i high) {
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(aHigh, low), _mm256_mul_epu32(a, high));
    return _mm256_add_epi64(_mm256_mul_epu32(a, low), _mm256_slli_epi64(cross, 32));
}

// The generator's output of each 64-bit lane's state in the lane's low half; the high half is left
// over, as every use reads the low one alone. The 32-bit rotation is a 64-bit shift of the value
// standing in both halves.
WIDE256_TARGET inline __m256i outputOf(__m256i state) {
    const __m256i shifted = _mm256_srli_epi64(_mm256_xor_si256(_mm256_srli_epi64(state, 18), state), 27);
    const __m256i doubled = _mm256_blend_epi32(shifted, _mm256_slli_epi64(shifted, 32), 0xAA);
    return _mm256_srlv_epi64(doubled, _mm256_srli_epi64(state, 59));
}

WIDE256_TARGET inline __m256i wide(uint64_t v) {
    return _mm256_set1_epi64x(static_cast<long long>(v));
}

// What a 256-bit half of the lanes needs from the tables and the generator, as vector constants.
struct Wide256Constants {
    // One draw on: state x multiplier + increment; two: state x twoMultiplier + twoIncrement.
    __m256i multiplierLow, multiplierHigh, increment, twoMultiplierLow, twoMultiplierHigh, twoIncrement;
    __m256i low, decisionStepLow, decisionStepHigh, signedLimit, sign, lossSize, winSize, winOffset,
        lastLosing, halfOfOutcome;
};

// The outcome of each lane's next spin, advancing its state by the spin's two draws.
struct Wide256Spin {
    __m256i decision, draw, outcome;
};

WIDE256_TARGET inline Wide256Spin spinOf(__m256i& state, const Wide256Constants& c,
                                         const uint64_t* wideEntries) {
    Wide256Spin spin;
    spin.decision = outputOf(state);
    // Both states on from this one, so that neither multiply waits for the other.
    const __m256i high = _mm256_srli_epi64(state, 32);
    const __m256i next = _mm256_add_epi64(times(state, high, c.multiplierLow, c.multiplierHigh), c.increment);
    state = _mm256_add_epi64(times(state, high, c.twoMultiplierLow, c.twoMultiplierHigh), c.twoIncrement);
    spin.draw = outputOf(next);
    // The decision is 32 bits: its product needs no third multiply. Unsigned compares as signed
    // ones with the sign bits flipped.
    const __m256i product =
        _mm256_add_epi64(_mm256_mul_epu32(spin.decision, c.decisionStepLow),
                         _mm256_slli_epi64(_mm256_mul_epu32(spin.decision, c.decisionStepHigh), 32));
    const __m256i win = _mm256_cmpgt_epi64(c.signedLimit, _mm256_xor_si256(product, c.sign));
    const __m256i x = _mm256_mul_epu32(spin.draw, _mm256_blendv_epi8(c.lossSize, c.winSize, win));
    const __m256i entry = _mm256_add_epi64(_mm256_srli_epi64(x, 32), _mm256_and_si256(win, c.winOffset));
    const __m256i e = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(wideEntries), entry, 8);
    // Both halves below 2^32, so the signed compare is the unsigned one.
    const __m256i primary = _mm256_cmpgt_epi64(_mm256_and_si256(e, c.low), _mm256_and_si256(x, c.low));
    spin.outcome = _mm256_blendv_epi8(_mm256_srli_epi64(e, 48),
                                      _mm256_and_si256(_mm256_srli_epi64(e, 32), c.halfOfOutcome), primary);
    return spin;
}

// Two vectors' 64-bit lanes, each value in its low half, as one vector of 32-bit ones alternating
// between them.
WIDE256_TARGET inline __m256i interleaved(__m256i even, __m256i odd) {
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// Eight lanes in two vectors of four 64-bit elements, the even lanes in one and the odd in the other,
// so that their 32-bit results interleave into the places the 512-bit lanes keep them at; the
// counts, the kept spins and the trigger lists as those make them.
WIDE256_TARGET std::size_t pickWide256Lanes(const Kind& open, const uint64_t* wideEntries,
                                            const uint64_t limit, const Packed firstAwarding,
                                            const Jump* jumps, Generator& generator, std::size_t perLane,
                                            uint32_t* triggerSlot, uint32_t* triggerAt, uint64_t* counts,
                                            KeptSpins& kept) {
    alignas(32) uint64_t starts[kVectorLanes];
    for (std::size_t l = 0; l < kVectorLanes; ++l) {
        Generator at = generator;
        at.jump(jumps[l * perLane]);
        // Lane l at element l / 2 of vector l % 2.
        starts[(l % 2) * 4 + l / 2] = at.state();
    }
    __m256i even = _mm256_load_si256(reinterpret_cast<const __m256i*>(starts));
    __m256i odd = _mm256_load_si256(reinterpret_cast<const __m256i*>(starts + 4));
    const uint64_t multiplier = Generator::multiplierOfADraw();
    const uint64_t sign = uint64_t{1} << 63;
    Wide256Constants c;
    c.multiplierLow = wide(multiplier & UINT32_MAX);
    c.multiplierHigh = wide(multiplier >> 32);
    c.increment = wide(generator.streamIncrement());
    const Jump& two = jumps[1];
    c.twoMultiplierLow = wide(two.multiplier & UINT32_MAX);
    c.twoMultiplierHigh = wide(two.multiplier >> 32);
    c.twoIncrement = wide(generator.streamIncrement() * two.sum);
    c.low = wide(UINT32_MAX);
    c.decisionStepLow = wide(kDecisionStep & UINT32_MAX);
    c.decisionStepHigh = wide(kDecisionStep >> 32);
    c.signedLimit = wide(limit ^ sign);
    c.sign = wide(sign);
    c.lossSize = wide(open.size[0]);
    c.winSize = wide(open.size[1]);
    // Both tables' entries from the loss table's.
    c.winOffset = wide(static_cast<uint64_t>(open.entries[1] - open.entries[0]));
    // Outcomes at or above the first awarding one, as outcomes are below 2^16.
    c.lastLosing = wide(static_cast<uint64_t>(firstAwarding) - 1);
    c.halfOfOutcome = wide(UINT16_MAX);
    const __m256i evenSets = _mm256_setr_epi64x(0, 2, 4, 6);
    const __m256i oddSets = _mm256_setr_epi64x(1, 3, 5, 7);
    // Four trigger bits, one a vector element, spread to the even bits of a byte.
    static constexpr uint8_t kEvenBits[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                              0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};
    // Byte i: the lanes whose spin at their place i triggers.
    alignas(32) uint8_t triggers[64] = {};
    for (std::size_t i = 0; i < perLane; ++i) {
        const Wide256Spin a = spinOf(even, c, wideEntries);
        const Wide256Spin b = spinOf(odd, c, wideEntries);
        // With no awarding class, firstAwarding - 1 wraps to a value no outcome exceeds.
        const int evenTriggers =
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(a.outcome, c.lastLosing)));
        const int oddTriggers =
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(b.outcome, c.lastLosing)));
        triggers[i] = static_cast<uint8_t>(kEvenBits[evenTriggers] | kEvenBits[oddTriggers] << 1);
        const std::size_t at = kVectorLanes * i;
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(kept.counted.data() + at),
            interleaved(_mm256_add_epi64(a.outcome, evenSets), _mm256_add_epi64(b.outcome, oddSets)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.decisions.data() + at),
                            interleaved(a.decision, b.decision));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.draws.data() + at), interleaved(a.draw, b.draw));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(starts + 4), odd);
    // Each lane's places: those whose byte has the lane's bit, shifted to each byte's top bit, which a
    // byte mask reads.
    const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(triggers));
    const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(triggers + 32));
    uint64_t laneTriggers[kVectorLanes];
    for (std::size_t l = 0; l < kVectorLanes; ++l) {
        const __m128i toTop = _mm_cvtsi32_si128(static_cast<int>(7 - l));
        const uint64_t low32 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_sll_epi16(first, toTop)));
        const uint64_t high32 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_sll_epi16(second, toTop)));
        laneTriggers[l] = low32 | high32 << 32;
    }
    return finishVectorLanes(laneTriggers, perLane, starts[4 + (kVectorLanes - 1) / 2], generator,
                             triggerSlot, triggerAt, counts, kept);
}
#endif

}  // namespace

bool processorRuns(VectorPicks picks) {
#ifdef VANTORELLE_VECTOR_PICKS
    __builtin_cpu_init();
    switch (picks) {
        case VectorPicks::None:
            return true;
        case VectorPicks::Avx2:
            return __builtin_cpu_supports("avx2");
        case VectorPicks::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    }
    return false;
#else
    return picks == VectorPicks::None;
#endif
}

// [n]: the jump of n spins, two draws each, for every place of a block.
const std::vector<Jump>& spinJumps() {
    static const std::vector<Jump> jumps = [] {
        const uint64_t a = Generator::multiplierOfADraw();
        std::vector<Jump> made{{1, 0}};
        for (std::size_t n = 1; n <= kBlockSpins; ++n) {
            Jump at = made.back();
            for (int draw = 0; draw < 2; ++draw) at = {at.multiplier * a, at.sum * a + 1};
            made.push_back(at);
        }
        return made;
    }();
    return jumps;
}

// Draws and picks `slots` paid spins, counting their classes and listing the places of those that
// trigger free spins in order; returns how many did. Spins the vector lanes drew are kept, with the
// place of each trigger among them.
std::size_t pickPaidSpins(const Kind open, const uint64_t limit, const Packed firstAwarding,
                          const Jump* jumps, VectorPicks vector, const uint64_t* wideEntries,
                          Generator& generator, std::size_t slots, uint32_t* triggerSlot, uint32_t* triggerAt,
                          uint64_t* counts, KeptSpins& kept) {
    std::size_t found = 0;
    std::size_t done = 0;
    kept.perLane = 0;
#ifdef VANTORELLE_VECTOR_PICKS
    if (vector != VectorPicks::None && wideEntries != nullptr && slots >= kVectorLanes) {
        const std::size_t perLane = slots / kVectorLanes;
        found = vector == VectorPicks::Avx512
                    ? pickVectorLanes(open, wideEntries, limit, firstAwarding, jumps, generator, perLane,
                                      triggerSlot, triggerAt, counts, kept)
                    : pickWide256Lanes(open, wideEntries, limit, firstAwarding, jumps, generator, perLane,
                                       triggerSlot, triggerAt, counts, kept);
        done = kVectorLanes * perLane;
    }
#endif
    if (done == 0 && slots >= kScalarLanes) {
        const std::size_t perLane = slots / kScalarLanes;
        found = pickScalarLanes(open, limit, firstAwarding, jumps, generator, perLane, triggerSlot, counts);
        done = kScalarLanes * perLane;
    }
    Generator rng = generator;
    for (std::size_t i = done; i < slots; ++i) {
        const uint32_t decision = rng();
        const uint32_t draw = rng();
        const Packed outcome = pick(open, limit, decision, draw);
        ++counts[outcome];
        triggerSlot[found] = static_cast<uint32_t>(i);
        found += outcome >= firstAwarding ? 1 : 0;
    }
    generator = rng;
    return found;
}

}  // namespace analysis::picks
