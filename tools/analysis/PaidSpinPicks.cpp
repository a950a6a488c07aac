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
    // Counted after the lanes: read back at once, each place would wait for its vector's store.
    for (std::size_t k = 0; k < kVectorLanes * perLane; ++k) ++counts[kept.counted[k]];
    _mm512_store_si512(starts, state);
    generator.setState(starts[kVectorLanes - 1]);
    kept.perLane = perLane;
    kept.afterLanes = generator;
    // Lane by lane, in the order of their places, the places whose byte has the lane's bit.
    const __m512i bytes = _mm512_load_si512(triggers);
    std::size_t found = 0;
    for (std::size_t l = 0; l < kVectorLanes; ++l) {
        for (uint64_t bits = _mm512_test_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(1u << l)));
             bits != 0; bits &= bits - 1) {
            const std::size_t place = static_cast<std::size_t>(__builtin_ctzll(bits));
            triggerSlot[found] = static_cast<uint32_t>(l * perLane + place);
            triggerAt[found] = static_cast<uint32_t>(kVectorLanes * place + l);
            ++found;
        }
    }
    return found;
}
#endif

}  // namespace

bool processorHasVectorPicks() {
#ifdef VANTORELLE_VECTOR_PICKS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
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
                          const Jump* jumps, const uint64_t* wideEntries, Generator& generator,
                          std::size_t slots, uint32_t* triggerSlot, uint32_t* triggerAt, uint64_t* counts,
                          KeptSpins& kept) {
    std::size_t found = 0;
    std::size_t done = 0;
    kept.perLane = 0;
#ifdef VANTORELLE_VECTOR_PICKS
    if (wideEntries != nullptr && slots >= kVectorLanes) {
        const std::size_t perLane = slots / kVectorLanes;
        found = pickVectorLanes(open, wideEntries, limit, firstAwarding, jumps, generator, perLane,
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
