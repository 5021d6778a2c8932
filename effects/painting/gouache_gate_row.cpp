/*
 * Turns a row of flat colours and cover bytes into stamp gates, with one plain loop and forms for
 * 4, 8 and 16 pixels at once. MakeGouacheGateRowSteps picks by the width asked for, capped by
 * kWidestGate. The 8 and 4 pixel forms handle whole groups and return how many pixels they did,
 * and the narrower forms go on from there down to the plain loop. The 16 pixel form finishes the
 * row by itself. A change to the formula has to be made in all four.
 */
#include "effects/painting/gouache_gate_row.h"

#include "gfx/image.h"
#include "gfx/processor_features.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/intrinsics.h"

namespace tq {

namespace {

// Here from and to index the whole row, so the loop can finish what a wider form left. A
// difference of 70 gives 34, 30 gives 74 held to 64, and 120 gives -16 held to 0.
void GatePlain(const uint32_t* flat, const uint8_t* cover, uint32_t colour, uint8_t* gate, int from, int to) {
    for (int c = from; c < to; ++c) {
        uint8_t v = 0;
        if (cover[c] != 0) {
            const uint32_t f = flat[c];
            const int d = std::abs(static_cast<int>(PixB(f)) - PixB(colour)) +
                          std::abs(static_cast<int>(PixG(f)) - PixG(colour)) +
                          std::abs(static_cast<int>(PixR(f)) - PixR(colour));
            v = static_cast<uint8_t>(std::clamp(104 - d, 0, 64));
        }
        gate[c] = v;
    }
}

#if defined(__SSE2__)
// Four pixels a step: the byte differences |f - c| summed over the three colour
// bytes in each pixel's 32-bit lane (at most 765), then 104 - d held to 0..64 in
// 16-bit lanes.
int GateFour(const uint32_t* flat, const uint8_t* cover, uint32_t colour, uint8_t* gate, int count) {
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i low = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
    const __m128i k104 = _mm_set1_epi32(104), k64 = _mm_set1_epi16(64);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flat + x));
        // Saturating subtraction gives 0 in the direction that would go negative, so the or of
        // both is |f - c| per byte: 10 and 30 give 0 | 20 = 20.
        const __m128i ad = _mm_or_si128(_mm_subs_epu8(f, c), _mm_subs_epu8(c, f));
        // Only the low three bytes are picked out; the difference in the top byte stays out of the
        // sum.
        const __m128i d = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(ad, low), _mm_and_si128(_mm_srli_epi32(ad, 8), low)),
                                        _mm_and_si128(_mm_srli_epi32(ad, 16), low));
        // 104 - d lies in -661 .. 104: the signed 16-bit pack keeps it.
        __m128i v = _mm_packs_epi32(_mm_sub_epi32(k104, d), zero);
        v = _mm_min_epi16(_mm_max_epi16(v, zero), k64);
        int32_t cov4;
        std::memcpy(&cov4, cover + x, 4);
        const __m128i cov = _mm_unpacklo_epi8(_mm_cvtsi32_si128(cov4), zero);
        // The comparison is all ones where cover is 0, and andnot clears just those lanes.
        v = _mm_andnot_si128(_mm_cmpeq_epi16(cov, zero), v);
        const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(v, zero));
        std::memcpy(gate + x, &out, 4);
    }
    return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TM_GOUACHE_WIDE_GATE 1
// Compiled for AVX2 whatever the rest of the build targets, so it may run only where kWidestGate
// allows 8 lanes. Returns the largest multiple of 8 not above count.
__attribute__((target("avx2"))) int GateEight(const uint32_t* flat, const uint8_t* cover, uint32_t colour,
                                              uint8_t* gate, int count) {
    const __m256i c = _mm256_set1_epi32(static_cast<int>(colour));
    const __m256i low = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    const __m256i k104 = _mm256_set1_epi32(104), k64 = _mm256_set1_epi32(64);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(flat + x));
        const __m256i ad = _mm256_or_si256(_mm256_subs_epu8(f, c), _mm256_subs_epu8(c, f));
        const __m256i d =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(ad, low), _mm256_and_si256(_mm256_srli_epi32(ad, 8), low)),
                             _mm256_and_si256(_mm256_srli_epi32(ad, 16), low));
        __m256i v = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(k104, d), zero), k64);
        int64_t cov8;
        std::memcpy(&cov8, cover + x, 8);
        const __m256i cov = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(cov8));
        v = _mm256_andnot_si256(_mm256_cmpeq_epi32(cov, zero), v);
        // 32-bit lanes to bytes: pack within each 128-bit half, then take one dword of each half.
        const __m256i w16 = _mm256_packs_epi32(v, zero);
        const __m256i b8 = _mm256_packus_epi16(w16, zero);
        const int32_t lo = _mm256_extract_epi32(b8, 0), hi = _mm256_extract_epi32(b8, 4);
        std::memcpy(gate + x, &lo, 4);
        std::memcpy(gate + x + 4, &hi, 4);
    }
    return x;
}

// Sixteen pixels a step (the last under a mask), for processors with 512-bit byte and
// word vectors: GateEight's steps at twice the width.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) int GateSixteen(const uint32_t* flat, const uint8_t* cover,
                                                                         uint32_t colour, uint8_t* gate, int count) {
    const __m512i c = _mm512_set1_epi32(static_cast<int>(colour));
    const __m512i low = _mm512_set1_epi32(0xFF), zero = _mm512_setzero_si512();
    const __m512i k104 = _mm512_set1_epi32(104), k64 = _mm512_set1_epi32(64);
    for (int x = 0; x < count; x += 16) {
        const int n = std::min(16, count - x);
        // For a last group of 5 pixels the mask is 0x1F: lanes beyond the row are neither read nor
        // written, so the arrays need no padding.
        const __mmask16 m = n == 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << n) - 1);
        const __m512i f = _mm512_maskz_loadu_epi32(m, flat + x);
        const __m512i ad = _mm512_or_si512(_mm512_subs_epu8(f, c), _mm512_subs_epu8(c, f));
        const __m512i d =
            _mm512_add_epi32(_mm512_add_epi32(_mm512_and_si512(ad, low), _mm512_and_si512(_mm512_srli_epi32(ad, 8), low)),
                             _mm512_and_si512(_mm512_srli_epi32(ad, 16), low));
        const __m512i v = _mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(k104, d), zero), k64);
        // Any nonzero cover byte sets its bit; lanes outside m were loaded as 0 and stay clear.
        const __mmask16 covered = _mm_test_epi8_mask(_mm_maskz_loadu_epi8(m, cover + x), _mm_set1_epi8(-1));
        _mm_mask_storeu_epi8(gate + x, m, _mm512_cvtepi32_epi8(_mm512_maskz_mov_epi32(covered, v)));
    }
    return count;
}
#endif

#if defined(TM_GOUACHE_WIDE_GATE)
// GateSixteen also uses masked 128-bit byte operations, which need AVX-512VL on top of the byte
// and word set, so both are tested.
const int kWidestGate = ProcessorHasAvx512Bw() && __builtin_cpu_supports("avx512vl") ? 16 : WidestLanesUpToEight();
#else
const int kWidestGate = WidestLanesUpToEight();
#endif

} // namespace

void MakeGouacheGateRowSteps(int pixels, const uint32_t* flat, const uint8_t* cover, uint32_t colour, uint8_t* gate,
                             int count) {
    // Capped before a form is chosen, so that a request for 16 on a processor with 8 lanes takes
    // the GateEight branch.
    pixels = std::min(pixels, kWidestGate);
    int done = 0;
#if defined(TM_GOUACHE_WIDE_GATE)
    if (pixels >= 16) {
        GateSixteen(flat, cover, colour, gate, count);
        return;
    }
    if (pixels >= 8) done = GateEight(flat, cover, colour, gate, count);
#endif
#if defined(__SSE2__)
    // The count carries over: of 15 pixels at width 8, GateEight makes 8, this makes 4 and the
    // plain loop the last 3.
    if (pixels >= 4) done += GateFour(flat + done, cover + done, colour, gate + done, count - done);
#endif
    GatePlain(flat, cover, colour, gate, done, count);
}

void MakeGouacheGateRow(const uint32_t* flat, const uint8_t* cover, uint32_t colour, uint8_t* gate, int count) {
    MakeGouacheGateRowSteps(kWidestGate, flat, cover, colour, gate, count);
}

} // namespace tq
