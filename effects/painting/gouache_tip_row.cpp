#include "effects/painting/gouache_tip_row.h"

#include "gfx/image.h"
#include "gfx/processor_features.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/intrinsics.h"

namespace tq {

namespace {

inline void StampCell(int a, int heightInc, uint32_t grain, int g, uint16_t& height, uint32_t& paint) {
    if (a == 0) return;
    height = static_cast<uint16_t>(std::min(height + heightInc, 3000));
    if (g == 0) return;
    a = (g * a) >> 6;
    const uint32_t old = paint;
    auto mix = [a](int gr, int o) {
        const int v = gr * a + o * (255 - a);
        return ((v >> 8) + 1 + v) >> 8;
    };
    paint = MakePix(PixA(old), mix(PixR(grain), PixR(old)), mix(PixG(grain), PixG(old)), mix(PixB(grain), PixB(old)));
}

void StampCells(const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain, const uint8_t* gate,
                uint16_t* heights, uint32_t* paint, int from, int to) {
    for (int c = from; c < to; ++c) StampCell(alpha[c], heightInc[c], grain[c], gate[c], heights[c], paint[c]);
}

// Why the vector forms may treat every cell alike: a cell of alpha 0 adds height 0
// (heights stay at most 3000, so the cap changes nothing) and blends under alpha 0,
// which gives each channel back as it was: with v = 255 o, (v >> 8) + 1 + v = 256 o
// for o >= 1 and 1 for o = 0, so the result is o. The alpha byte blends under alpha 0
// alike. Every v + (v >> 8) + 1 stays below 2^16 (v <= 255 x 255), so 16-bit lanes hold it.

#if defined(__SSE2__)
// Four cells from c.
int StampFour(const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain, const uint8_t* gate,
              uint16_t* heights, uint32_t* paint, int count) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i cap = _mm_set1_epi16(3000);
    // B, G and R lanes of two pixels; the alpha lanes 0.
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    auto mix = [&](__m128i g, __m128i o, __m128i a) {
        const __m128i v =
            _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(o, 8), o), _mm_mullo_epi16(_mm_sub_epi16(g, o), a));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), one), 8);
    };
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        int32_t a4, h4, g4;
        std::memcpy(&a4, alpha + c, 4);
        if (a4 == 0) continue;
        std::memcpy(&h4, heightInc + c, 4);
        std::memcpy(&g4, gate + c, 4);
        // Heights at most 3000 + 255: signed 16-bit lanes hold them.
        int64_t h16;
        std::memcpy(&h16, heights + c, 8);
        const __m128i hv = _mm_min_epi16(_mm_add_epi16(_mm_cvtsi64_si128(h16), _mm_unpacklo_epi8(_mm_cvtsi32_si128(h4), zero)), cap);
        h16 = _mm_cvtsi128_si64(hv);
        std::memcpy(heights + c, &h16, 8);
        if (g4 == 0) continue;
        const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(a4), zero);
        const __m128i g16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(g4), zero);
        const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(g16, a16), 6);
        const __m128i pair = _mm_unpacklo_epi16(a, a);
        const __m128i aLo = _mm_and_si128(_mm_unpacklo_epi32(pair, pair), colourLanes);
        const __m128i aHi = _mm_and_si128(_mm_unpackhi_epi32(pair, pair), colourLanes);
        __m128i* pp = reinterpret_cast<__m128i*>(paint + c);
        const __m128i old = _mm_loadu_si128(pp);
        const __m128i gr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grain + c));
        const __m128i lo = mix(_mm_unpacklo_epi8(gr, zero), _mm_unpacklo_epi8(old, zero), aLo);
        const __m128i hi = mix(_mm_unpackhi_epi8(gr, zero), _mm_unpackhi_epi8(old, zero), aHi);
        _mm_storeu_si128(pp, _mm_packus_epi16(lo, hi));
    }
    return c;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TM_GOUACHE_WIDE_ROWS 1
// The blend of sixteen channels: grain g over old o under alpha a, 16-bit lanes.
// v = g a + o (255 - a) = 256 o - o + (g - o) a, one product: the lanes wrap modulo
// 2^16 on the way, and v itself (0 .. 255 x 255) fits one lane.
// ((v >> 8) + 1 + v) >> 8 equals (v + 1) x 257 >> 16 for every v of 0 .. 255 x 255
// (worked through the whole range), the high half of one unsigned product.
__attribute__((target("avx2"))) inline __m256i MixSixteen(__m256i g, __m256i o, __m256i a) {
    const __m256i v = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(o, 8), o),
                                       _mm256_mullo_epi16(_mm256_sub_epi16(g, o), a));
    return _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(1)), _mm256_set1_epi16(257));
}

// Eight cells a step, for processors with 256-bit integer vectors.
__attribute__((target("avx2"))) int StampEight(const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain,
                                                const uint8_t* gate, uint16_t* heights, uint32_t* paint, int count) {
    const __m256i zero256 = _mm256_setzero_si256();
    const __m128i cap16 = _mm_set1_epi16(3000);
    // B, G and R lanes of each pixel; the alpha lanes 0.
    const __m256i colourLanes = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
    int c = 0;
    for (; c + 8 <= count; c += 8) {
        int64_t a8, h8, g8;
        std::memcpy(&a8, alpha + c, 8);
        if (a8 == 0) continue;
        std::memcpy(&h8, heightInc + c, 8);
        std::memcpy(&g8, gate + c, 8);
        __m128i* hp = reinterpret_cast<__m128i*>(heights + c);
        const __m128i hv = _mm_add_epi16(_mm_loadu_si128(hp), _mm_cvtepu8_epi16(_mm_cvtsi64_si128(h8)));
        _mm_storeu_si128(hp, _mm_min_epi16(hv, cap16));
        if (g8 == 0) continue;
        const __m128i a16 = _mm_cvtepu8_epi16(_mm_cvtsi64_si128(a8));
        const __m128i g16 = _mm_cvtepu8_epi16(_mm_cvtsi64_si128(g8));
        const __m128i a = _mm_srli_epi16(_mm_mullo_epi16(g16, a16), 6);
        // One 32-bit lane per pixel holding its alpha twice; unpacked in the order the
        // pixels' bytes unpack (pixels 0, 1 | 4, 5 low, 2, 3 | 6, 7 high).
        const __m256i a32 = _mm256_cvtepu16_epi32(a);
        const __m256i pair = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
        const __m256i aLo = _mm256_and_si256(_mm256_unpacklo_epi32(pair, pair), colourLanes);
        const __m256i aHi = _mm256_and_si256(_mm256_unpackhi_epi32(pair, pair), colourLanes);
        __m256i* pp = reinterpret_cast<__m256i*>(paint + c);
        const __m256i old = _mm256_loadu_si256(pp);
        const __m256i gr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grain + c));
        const __m256i lo = MixSixteen(_mm256_unpacklo_epi8(gr, zero256), _mm256_unpacklo_epi8(old, zero256), aLo);
        const __m256i hi = MixSixteen(_mm256_unpackhi_epi8(gr, zero256), _mm256_unpackhi_epi8(old, zero256), aHi);
        _mm256_storeu_si256(pp, _mm256_packus_epi16(lo, hi));
    }
    return c;
}
// MixSixteen's blend over thirty-two channels, with w = 256 o + 1 given (the old
// channel unpacked over a byte of 1): v + 1 = w - o + (g - o) a.
__attribute__((target("avx512f,avx512bw"))) inline __m512i MixThirtyTwo(__m512i g, __m512i o, __m512i w, __m512i a) {
    const __m512i v1 = _mm512_add_epi16(_mm512_sub_epi16(w, o), _mm512_mullo_epi16(_mm512_sub_epi16(g, o), a));
    return _mm512_mulhi_epu16(v1, _mm512_set1_epi16(257));
}

// Sixteen cells from alpha etc. (all of them, or those of `mask` only: the others are
// neither read nor written). The alpha a' = (g a) >> 6 of the sixteen cells is worked
// out in 16-bit lanes and spread to the colour lanes of the pixels' unpacked halves
// (the unpacks work within each 128-bit quarter: pixels 4q, 4q + 1 low, 4q + 2, 4q + 3
// high) by one word permutation each, the alpha lanes 0.
template <bool Masked>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) inline __attribute__((always_inline)) void StampSixteenCells(
    const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain, const uint8_t* gate, uint16_t* heights,
    uint32_t* paint, __mmask16 mask, __m512i spreadLo, __m512i spreadHi) {
    const __m128i a8 = Masked ? _mm_maskz_loadu_epi8(mask, alpha) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha));
    if (_mm_testz_si128(a8, a8)) return;
    const __m128i inc8 =
        Masked ? _mm_maskz_loadu_epi8(mask, heightInc) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(heightInc));
    const __m256i h16 = Masked ? _mm256_maskz_loadu_epi16(mask, heights)
                               : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(heights));
    const __m256i hv = _mm256_min_epi16(_mm256_add_epi16(h16, _mm256_cvtepu8_epi16(inc8)), _mm256_set1_epi16(3000));
    if (Masked) _mm256_mask_storeu_epi16(heights, mask, hv);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(heights), hv);
    const __m128i g8 = Masked ? _mm_maskz_loadu_epi8(mask, gate) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(gate));
    if (_mm_testz_si128(g8, g8)) return;
    const __m256i a = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(a8), _mm256_cvtepu8_epi16(g8)), 6);
    const __mmask32 colourLanes = 0x77777777u;
    const __m512i aLo = _mm512_maskz_permutexvar_epi16(colourLanes, spreadLo, _mm512_castsi256_si512(a));
    const __m512i aHi = _mm512_maskz_permutexvar_epi16(colourLanes, spreadHi, _mm512_castsi256_si512(a));
    const __m512i old = Masked ? _mm512_maskz_loadu_epi32(mask, paint) : _mm512_loadu_si512(paint);
    const __m512i gr = Masked ? _mm512_maskz_loadu_epi32(mask, grain) : _mm512_loadu_si512(grain);
    const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi8(1);
    const __m512i lo = MixThirtyTwo(_mm512_unpacklo_epi8(gr, zero), _mm512_unpacklo_epi8(old, zero),
                                    _mm512_unpacklo_epi8(ones, old), aLo);
    const __m512i hi = MixThirtyTwo(_mm512_unpackhi_epi8(gr, zero), _mm512_unpackhi_epi8(old, zero),
                                    _mm512_unpackhi_epi8(ones, old), aHi);
    const __m512i out = _mm512_packus_epi16(lo, hi);
    if (Masked) _mm512_mask_storeu_epi32(paint, mask, out);
    else _mm512_storeu_si512(paint, out);
}

// Word k of the low (high) spread: the alpha of pixel 4q + (k mod 8) / 4 (+ 2) in
// quarter q = k / 8.
alignas(64) constexpr uint16_t kSpreadLo[32] = {0, 0, 0, 0, 1, 1, 1, 1, 4,  4,  4,  4,  5,  5,  5,  5,
                                                8, 8, 8, 8, 9, 9, 9, 9, 12, 12, 12, 12, 13, 13, 13, 13};
alignas(64) constexpr uint16_t kSpreadHi[32] = {2,  2,  2,  2,  3,  3,  3,  3,  6,  6,  6,  6,  7,  7,  7,  7,
                                                10, 10, 10, 10, 11, 11, 11, 11, 14, 14, 14, 14, 15, 15, 15, 15};

// A whole row sixteen cells a step, the last (count mod 16) cells under a mask.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) inline __attribute__((always_inline)) void StampSixteenRow(
    const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain, const uint8_t* gate, uint16_t* heights,
    uint32_t* paint, int count, __m512i spreadLo, __m512i spreadHi) {
    int c = 0;
    for (; c + 16 <= count; c += 16)
        StampSixteenCells<false>(alpha + c, heightInc + c, grain + c, gate + c, heights + c, paint + c, 0, spreadLo,
                                 spreadHi);
    if (c < count)
        StampSixteenCells<true>(alpha + c, heightInc + c, grain + c, gate + c, heights + c, paint + c,
                                static_cast<__mmask16>((1u << (count - c)) - 1), spreadLo, spreadHi);
}

// A whole row sixteen cells a step, the last (count mod 16) cells under a mask, for
// processors with 512-bit byte and word vectors (and their 128/256-bit forms).
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) int StampSixteen(const uint8_t* alpha,
                                                                          const uint8_t* heightInc,
                                                                          const uint32_t* grain, const uint8_t* gate,
                                                                          uint16_t* heights, uint32_t* paint,
                                                                          int count) {
    const __m512i spreadLo = _mm512_load_si512(kSpreadLo), spreadHi = _mm512_load_si512(kSpreadHi);
    StampSixteenRow(alpha, heightInc, grain, gate, heights, paint, count, spreadLo, spreadHi);
    return count;
}

// Every row of a stamp, the sixteen-cell form inlined (no widening: the last cells of
// a row go under a mask).
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) void TipSixteen(const GouacheTipStamp& t) {
    const __m512i spreadLo = _mm512_load_si512(kSpreadLo), spreadHi = _mm512_load_si512(kSpreadHi);
    for (int r = 0; r < t.rows; ++r) {
        const int from = std::max(t.c0, t.lo[r]), to = std::min(t.c1, t.hi[r]);
        if (from > to) continue;
        const ptrdiff_t tc = t.tipOffset + static_cast<ptrdiff_t>(r) * t.tipStride + from;
        const ptrdiff_t gc = t.gateOffset + static_cast<ptrdiff_t>(r) * t.gateStride + from;
        const ptrdiff_t pc = t.pictureOffset + static_cast<ptrdiff_t>(r) * t.pictureStride + from;
        StampSixteenRow(t.alpha + tc, t.heightInc + tc, t.grain + tc, t.gate + gc, t.heights + pc, t.paint + pc,
                        to - from + 1, spreadLo, spreadHi);
    }
}
#endif

#if defined(TM_GOUACHE_WIDE_ROWS)
// The sixteen-cell form's masked tail takes the 128- and 256-bit forms of the 512-bit
// instructions as well.
const int kWidestStep =
    ProcessorHasAvx512Bw() && __builtin_cpu_supports("avx512vl") ? 16 : WidestLanesUpToEight();
#else
const int kWidestStep = WidestLanesUpToEight();
#endif

} // namespace

void StampGouacheTipRowSteps(int cells, const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain,
                             const uint8_t* gate, uint16_t* heights, uint32_t* paint, int count) {
    cells = std::min(cells, kWidestStep);
    int done = 0;
#if defined(TM_GOUACHE_WIDE_ROWS)
    if (cells >= 16) done = StampSixteen(alpha, heightInc, grain, gate, heights, paint, count);
    if (cells >= 8 && count - done >= 8)
        done += StampEight(alpha + done, heightInc + done, grain + done, gate + done, heights + done, paint + done,
                           count - done);
#endif
#if defined(__SSE2__)
    if (cells >= 4 && count - done >= 4)
        done += StampFour(alpha + done, heightInc + done, grain + done, gate + done, heights + done, paint + done,
                          count - done);
#endif
    if (done < count) StampCells(alpha, heightInc, grain, gate, heights, paint, done, count);
}

void StampGouacheTipRow(const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain, const uint8_t* gate,
                        uint16_t* heights, uint32_t* paint, int count) {
#if defined(TM_GOUACHE_WIDE_ROWS)
    if (kWidestStep == 16) {
        StampSixteen(alpha, heightInc, grain, gate, heights, paint, count);
        return;
    }
#endif
    StampGouacheTipRowSteps(kWidestStep, alpha, heightInc, grain, gate, heights, paint, count);
}

void StampGouacheTipRowPlain(const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain,
                             const uint8_t* gate, uint16_t* heights, uint32_t* paint, int count) {
    StampCells(alpha, heightInc, grain, gate, heights, paint, 0, count);
}

void StampGouacheTipSteps(int cells, const GouacheTipStamp& t) {
    cells = std::min(cells, kWidestStep);
#if defined(TM_GOUACHE_WIDE_ROWS)
    if (cells >= 16) {
        TipSixteen(t);
        return;
    }
#endif
    // Each row widened to whole steps of eight cells over its cells of alpha 0 (after
    // its last nonzero one, then before its first) where the tip and the picture reach.
    const int step = 8;
    for (int r = 0; r < t.rows; ++r) {
        int from = std::max(t.c0, t.lo[r]), to = std::min(t.c1, t.hi[r]);
        if (from > to) continue;
        const int len = to - from + 1, want = (len + step - 1) & ~(step - 1);
        if (want != len) {
            to = std::min(t.c1, from + want - 1);
            from = std::max(t.c0, to - want + 1);
        }
        const ptrdiff_t tc = t.tipOffset + static_cast<ptrdiff_t>(r) * t.tipStride + from;
        const ptrdiff_t gc = t.gateOffset + static_cast<ptrdiff_t>(r) * t.gateStride + from;
        const ptrdiff_t pc = t.pictureOffset + static_cast<ptrdiff_t>(r) * t.pictureStride + from;
        StampGouacheTipRowSteps(cells, t.alpha + tc, t.heightInc + tc, t.grain + tc, t.gate + gc, t.heights + pc,
                                t.paint + pc, to - from + 1);
    }
}

void StampGouacheTip(const GouacheTipStamp& tip) { StampGouacheTipSteps(kWidestStep, tip); }

void MakeGouacheTipTablesPlain(const uint8_t* alpha, const int8_t* steps, int count, int heightStep, int baseR,
                               int baseG, int baseB, uint8_t* opacity, uint8_t* height, uint32_t* grain) {
    for (int i = 0; i < count; ++i) {
        const int v = alpha[i] * heightStep;
        height[i] = static_cast<uint8_t>(v / 2550);
        opacity[i] = static_cast<uint8_t>((v + 127) / 255);
        const int g = steps[i];
        grain[i] = MakePix(0, ClampByte(baseR + g), ClampByte(baseG + g), ClampByte(baseB + g));
    }
}

#if defined(TM_GOUACHE_WIDE_ROWS)
namespace {

// base + g held to 0 .. 255 in 32-bit lanes.
__attribute__((target("avx512f"))) inline __m512i ClampedChannel(__m512i base, __m512i g, __m512i zero, __m512i top) {
    return _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(base, g), zero), top);
}

// Thirty-two cells a step: v (at most 255 x 150 = 38250) in 16-bit lanes, the divisions
// as high products (v div 2550 = (v x 52635) >> 27 and (v + 127) div 255 =
// ((v + 127) x 32897) >> 23, both checked over 0 .. 38250); the grain sixteen pixels at
// a time in 32-bit lanes. The last cells go under a mask.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) void TablesThirtyTwo(
    const uint8_t* alpha, const int8_t* steps, int count, int heightStep, int baseR, int baseG, int baseB,
    uint8_t* opacity, uint8_t* height, uint32_t* grain) {
    const __m512i hs = _mm512_set1_epi16(static_cast<short>(heightStep));
    const __m512i k2550 = _mm512_set1_epi16(static_cast<short>(52635)), k255 = _mm512_set1_epi16(static_cast<short>(32897));
    const __m512i k127 = _mm512_set1_epi16(127);
    const __m512i bR = _mm512_set1_epi32(baseR), bG = _mm512_set1_epi32(baseG), bB = _mm512_set1_epi32(baseB);
    const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi32(255);
    for (int i = 0; i < count; i += 32) {
        const int left = std::min(32, count - i);
        const __mmask32 m32 = left == 32 ? ~0u : (1u << left) - 1;
        const __m512i v = _mm512_mullo_epi16(_mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(m32, alpha + i)), hs);
        const __m512i h = _mm512_srli_epi16(_mm512_mulhi_epu16(v, k2550), 11);
        const __m512i o = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_add_epi16(v, k127), k255), 7);
        _mm256_mask_storeu_epi8(height + i, m32, _mm512_cvtepi16_epi8(h));
        _mm256_mask_storeu_epi8(opacity + i, m32, _mm512_cvtepi16_epi8(o));
        for (int half = 0; half < 2 && half * 16 < left; ++half) {
            const int from = i + 16 * half, n = std::min(16, count - from);
            const __mmask16 m16 = n == 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << n) - 1);
            const __m512i g = _mm512_cvtepi8_epi32(_mm_maskz_loadu_epi8(m16, steps + from));
            const __m512i pix = _mm512_or_si512(
                _mm512_or_si512(ClampedChannel(bB, g, zero, top), _mm512_slli_epi32(ClampedChannel(bG, g, zero, top), 8)),
                _mm512_slli_epi32(ClampedChannel(bR, g, zero, top), 16));
            _mm512_mask_storeu_epi32(grain + from, m16, pix);
        }
    }
}

} // namespace
#endif

void MakeGouacheTipTables(const uint8_t* alpha, const int8_t* steps, int count, int heightStep, int baseR, int baseG,
                          int baseB, uint8_t* opacity, uint8_t* height, uint32_t* grain) {
#if defined(TM_GOUACHE_WIDE_ROWS)
    if (kWidestStep == 16) {
        TablesThirtyTwo(alpha, steps, count, heightStep, baseR, baseG, baseB, opacity, height, grain);
        return;
    }
#endif
    MakeGouacheTipTablesPlain(alpha, steps, count, heightStep, baseR, baseG, baseB, opacity, height, grain);
}

void ScaleGouacheTipTables(const uint8_t* opacity, const uint8_t* height, const uint32_t* grain, int brW, int brH,
                           int W2, int H2, uint8_t* opacityOut, uint8_t* heightOut, uint32_t* grainOut, int* lo,
                           int* hi) {
    if (W2 <= 0 || H2 <= 0) return;
    thread_local std::vector<int> colMap;
    colMap.resize(static_cast<size_t>(W2));
    int* const cols = colMap.data();
    for (int c = 0; c < W2; ++c) cols[c] = (c * brW) / W2;
    int lastSource = -1;
    for (int r = 0; r < H2; ++r) {
        const int source = (r * brH) / H2;
        const size_t t0 = static_cast<size_t>(r) * W2;
        if (source == lastSource) {
            std::memcpy(opacityOut + t0, opacityOut + t0 - W2, static_cast<size_t>(W2));
            std::memcpy(heightOut + t0, heightOut + t0 - W2, static_cast<size_t>(W2));
            std::memcpy(grainOut + t0, grainOut + t0 - W2, static_cast<size_t>(W2) * sizeof(uint32_t));
            lo[r] = lo[r - 1];
            hi[r] = hi[r - 1];
            continue;
        }
        lastSource = source;
        const size_t rowOff = static_cast<size_t>(source) * brW;
        const uint8_t* const a = opacity + rowOff;
        const uint8_t* const ht = height + rowOff;
        const uint32_t* const g = grain + rowOff;
        uint8_t* const aOut = opacityOut + t0;
        for (int c = 0; c < W2; ++c) {
            aOut[c] = a[cols[c]];
            heightOut[t0 + c] = ht[cols[c]];
            grainOut[t0 + c] = g[cols[c]];
        }
        int first = 0, last = W2 - 1;
        while (first < W2 && aOut[first] == 0) ++first;
        while (last >= first && aOut[last] == 0) --last;
        lo[r] = first;
        hi[r] = first < W2 ? last : -1;
    }
}

int GouacheTipRowWidth() { return kWidestStep; }

} // namespace tq
