#include "effects/painting/gouache_grain_draws.h"

#include "gfx/processor_features.h"

#include <array>
#include <bit>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include "gfx/intrinsics.h"
#define TM_GOUACHE_WIDE_DRAWS 1
#endif

namespace tq {

namespace {

constexpr uint32_t kMul = 134775813u;
// Random(3) is 0 exactly when the new state times 3 stays below 2^32.
constexpr uint32_t kZeroOfThree = 0x55555555u;

uint32_t Advance(uint32_t seed) { return seed * kMul + 1u; }

// The jumps from a state to the states 1, 2, ... draws later: state j + 1 after s is
// mul[j] x s + add[j].
struct Jumps {
    std::vector<uint32_t> mul, add;
    void Reach(size_t n) {
        if (mul.size() >= n) return;
        uint32_t m = mul.empty() ? 1u : mul.back(), a = add.empty() ? 0u : add.back();
        for (size_t j = mul.size(); j < n; ++j) {
            m *= kMul;
            a = a * kMul + 1u;
            mul.push_back(m);
            add.push_back(a);
        }
    }
};

// Per byte of eight states' zero flags (bit i: the state i + 1 after the byte's
// start) and whether the byte's first state is a pixel's second draw: the mask of the
// states that open a pixel, and whether the state after the byte is a second draw.
struct OpenTable {
    std::array<std::array<uint8_t, 256>, 2> opens{}, carry{};
    OpenTable() {
        for (int second = 0; second < 2; ++second)
            for (int flags = 0; flags < 256; ++flags) {
                bool isSecond = second != 0;
                int mask = 0;
                for (int i = 0; i < 8; ++i) {
                    if (isSecond) {
                        isSecond = false;
                    } else {
                        mask |= 1 << i;
                        isSecond = (flags >> i) & 1;
                    }
                }
                opens[second][flags] = static_cast<uint8_t>(mask);
                carry[second][flags] = isSecond ? 1 : 0;
            }
    }
};
const OpenTable kOpens;

uint8_t FlagsPlain(uint32_t seed, const uint32_t* mul, const uint32_t* add) {
    int f = 0;
    for (int i = 0; i < 8; ++i) f |= (mul[i] * seed + add[i] <= kZeroOfThree ? 1 : 0) << i;
    return static_cast<uint8_t>(f);
}

#if defined(TM_GOUACHE_WIDE_DRAWS)
__attribute__((target("avx2"))) uint8_t FlagsEight(uint32_t seed, const uint32_t* mul, const uint32_t* add) {
    const __m256i s = _mm256_set1_epi32(static_cast<int>(seed));
    const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mul)), s),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(add)));
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(kZeroOfThree));
    const __m256i zero = _mm256_cmpeq_epi32(_mm256_min_epu32(v, limit), v);
    return static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(zero)));
}
#endif

#if defined(TM_GOUACHE_WIDE_DRAWS)
// hi32(v x k) per 32-bit lane (k < 2^32).
__attribute__((target("avx512f"))) inline __m512i HighProducts(__m512i v, __m512i k) {
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(v, k), 32);
    const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(v, 32), k);
    return _mm512_mask_blend_epi32(static_cast<__mmask16>(0xAAAA), even, odd);
}

// The draws sixteen states at a time: lane j of a block holds the state j + 1 after the
// block's start (by a jump), its Random(3) == 0 flag and its second draw's step. The
// pixels that open in the block (from the byte table, eight states at a time) take +jit
// or, after a 0, the step of the state after them (lane j + 1; the block's seventeenth
// state for lane 15), packed in order. A pixel whose second draw falls in the next block
// leaves that block's first state a second draw.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) uint32_t DrawSixteen(uint32_t seed, int grainJit,
                                                                              int8_t* steps, int count) {
    thread_local Jumps jumps;
    jumps.Reach(17);
    const __m512i mul = _mm512_loadu_si512(jumps.mul.data()), add = _mm512_loadu_si512(jumps.add.data());
    const uint32_t mul16 = jumps.mul[16], add16 = jumps.add[16];
    const __m512i limit = _mm512_set1_epi32(static_cast<int>(kZeroOfThree));
    const __m512i jitDraw = _mm512_set1_epi32(grainJit + 1), jit = _mm512_set1_epi32(grainJit);
    int done = 0, second = 0;
    while (done < count) {
        const __m512i states = _mm512_add_epi32(_mm512_mullo_epi32(mul, _mm512_set1_epi32(static_cast<int>(seed))), add);
        const uint32_t zeros = _mm512_cmple_epu32_mask(states, limit);
        const int lowOpens = kOpens.opens[second][zeros & 0xFF];
        const int midCarry = kOpens.carry[second][zeros & 0xFF];
        const uint32_t opens = static_cast<uint32_t>(lowOpens) | (static_cast<uint32_t>(kOpens.opens[midCarry][zeros >> 8]) << 8);
        const int carry = kOpens.carry[midCarry][zeros >> 8];
        // The step of a second draw at each state, then moved one lane down (the state
        // after each), the seventeenth state's own last.
        const uint32_t state17 = mul16 * seed + add16;
        const __m512i drawn = _mm512_sub_epi32(_mm512_setzero_si512(), HighProducts(states, jitDraw));
        const __m512i next17 = _mm512_set1_epi32(-static_cast<int>((static_cast<uint64_t>(state17) * (grainJit + 1)) >> 32));
        const __m512i after = _mm512_alignr_epi32(next17, drawn, 1);
        const __m512i stepOf = _mm512_mask_blend_epi32(static_cast<__mmask16>(zeros), jit, after);
        const int n = std::popcount(opens);
        const int take = std::min(n, count - done);
        const __m512i packed = _mm512_maskz_compress_epi32(static_cast<__mmask16>(opens), stepOf);
        _mm_mask_storeu_epi8(steps + done, static_cast<__mmask16>((1u << take) - 1), _mm512_cvtepi32_epi8(packed));
        if (take < n) {
            // The last pixel opens at the take-th set bit: the state after it is its
            // second draw's when it drew a 0.
            uint32_t mask = opens;
            for (int k = 1; k < take; ++k) mask &= mask - 1;
            const int bit = std::countr_zero(mask);
            const int last = bit + static_cast<int>((zeros >> bit) & 1);  // lane; 16 is the seventeenth state
            return last == 16 ? state17 : jumps.mul[last] * seed + jumps.add[last];
        }
        done += n;
        if (done == count) {
            // Every state of the block was taken; a last pixel opening at lane 15 after
            // a 0 also took the seventeenth.
            return carry ? state17 : jumps.mul[15] * seed + jumps.add[15];
        }
        seed = jumps.mul[15] * seed + jumps.add[15];
        second = carry;
    }
    return seed;
}

const bool kHasSixteen = ProcessorHasAvx512Bw() && __builtin_cpu_supports("avx512vl");
#endif

const bool kHasEight = ProcessorHasAvx2();

} // namespace

uint32_t DrawGouacheGrainSteps(uint32_t seed, int grainJit, int8_t* steps, int count) {
    return DrawGouacheGrainStepsSteps(16, seed, grainJit, steps, count);
}

uint32_t DrawGouacheGrainStepsSteps(int states, uint32_t seed, int grainJit, int8_t* steps, int count) {
#if defined(TM_GOUACHE_WIDE_DRAWS)
    if (states >= 16 && kHasSixteen) return count > 0 ? DrawSixteen(seed, grainJit, steps, count) : seed;
#endif
    const int8_t jit = static_cast<int8_t>(grainJit);
    const uint32_t jitDraw = static_cast<uint32_t>(grainJit + 1);
    for (int i = 0; i < count; ++i) {
        seed = Advance(seed);
        if (((static_cast<uint64_t>(seed) * 3u) >> 32) == 0) {
            seed = Advance(seed);
            steps[i] = static_cast<int8_t>(-static_cast<int>((static_cast<uint64_t>(seed) * jitDraw) >> 32));
        } else {
            steps[i] = jit;
        }
    }
    return seed;
}

uint32_t SkipGouacheGrainDrawsSteps(int states, uint32_t seed, int count) {
    if (count <= 0) return seed;
    // At most two draws per pixel, looked at eight at a time.
    const size_t reach = (2 * static_cast<size_t>(count) + 15) / 8 * 8;
    thread_local Jumps jumps;
    jumps.Reach(reach + 1);
    const bool eight = states >= 8 && kHasEight;
    int left = count, second = 0;
    for (size_t base = 0; base < reach; base += 8) {
        uint8_t flags;
#if defined(TM_GOUACHE_WIDE_DRAWS)
        if (eight) flags = FlagsEight(seed, jumps.mul.data() + base, jumps.add.data() + base);
        else
#endif
            flags = FlagsPlain(seed, jumps.mul.data() + base, jumps.add.data() + base);
        const int opens = kOpens.opens[second][flags];
        const int n = std::popcount(static_cast<unsigned>(opens));
        if (n >= left) {
            // The state that opens the last pixel, and its second draw when it has one.
            int mask = opens;
            for (int k = 1; k < left; ++k) mask &= mask - 1;
            const int bit = std::countr_zero(static_cast<unsigned>(mask));
            const size_t last = base + bit + ((flags >> bit) & 1);  // index j: state j + 1
            return jumps.mul[last] * seed + jumps.add[last];
        }
        left -= n;
        second = kOpens.carry[second][flags];
    }
    // Not reached: every pixel opens within two draws.
    return seed;
}

uint32_t SkipGouacheGrainDraws(uint32_t seed, int count) { return SkipGouacheGrainDrawsSteps(8, seed, count); }

} // namespace tq
