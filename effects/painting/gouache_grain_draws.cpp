#include "effects/painting/gouache_grain_draws.h"

#include "gfx/processor_features.h"

#include <array>
#include <bit>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

const bool kHasEight = ProcessorHasAvx2();

} // namespace

uint32_t DrawGouacheGrainSteps(uint32_t seed, int grainJit, int8_t* steps, int count) {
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
