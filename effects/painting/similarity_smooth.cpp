/*
 * Smooths a picture by repeated passes in which a pixel becomes a weighted mean of the
 * similar-coloured neighbours in a square window. The entry point copies the surface, or a reduced
 * copy of it, into one of two flat buffers, fills a shared RowContext, and runs the passes from
 * one buffer to the other before writing back. Within a pass, rows are handed to several threads,
 * and FilterRow cuts each row into groups for the widest vector form allowed. FilterPixel defines
 * the result; the four, eight and sixteen pixel forms repeat its arithmetic lane by lane, so a
 * change to one has to be made in all.
 */
#include "effects/painting/similarity_smooth.h"

#include "engine/effect_context.h"
#include "gfx/large_buffer.h"
#include "gfx/parallel.h"
#include "gfx/processor_features.h"
#include "gfx/rounding.h"

#include <QPainter>
#include "gfx/intrinsics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace tq {

namespace {

// Everything a row worker needs for one pass. The entry point sets the sizes and the spatial
// kernel once, and the range table and buffer pointers before each pass; while rows are running
// the workers only read it, so it must not be changed until RunRows has returned.
struct RowContext {
    // `in` and `out` are tightly packed, w pixels to a row, and must be different buffers: rows
    // running at the same time still read their neighbours' unfiltered pixels from `in`.
    const uint32_t* in = nullptr;
    uint32_t* out = nullptr;
    // One pointer per row, filled only when selfGuided is false. The pixels belong to a picture or
    // buffer held by the entry point for the length of the passes.
    std::vector<const uint32_t*> guideRows;
    int w = 0, h = 0, radius = 0, kerSize = 1;
    // kerSize x kerSize weights, row by row, with the centre at (radius, radius). They are not
    // normalised, since each pixel divides by the sum of the weights that took part.
    std::vector<float> spatialKer;
    // Weight by colour difference, indexed by the largest absolute channel difference, which for
    // byte channels is 0..255.
    float rangeLut[256];
    bool useBilateral = false;
    bool selfGuided = true;
    bool allVisible = false;  // no pixel of the surface is fully transparent
    // The threshold squared, so that distances are compared without a square root. A threshold of
    // 20 gives 400: differences of 15, 10 and 5 (350) take part, 15, 10 and 10 (425) do not.
    int thr2 = 0;
};

// The pixel at (x, y) of the pass.
void FilterPixel(const RowContext& c, int y, int x) {
    const int w = c.w, h = c.h, R = c.radius;
    const uint32_t* inRow = c.in + static_cast<size_t>(y) * w;
    uint32_t* outRow = c.out + static_cast<size_t>(y) * w;
    // Clips the window to the picture's rows. With y = 1, R = 3 and h = 100, dy runs from -1 to 3,
    // so no row before the buffer is addressed.
    const int dy0 = std::max(-R, -y), dy1 = std::min(R, h - 1 - y);
    const uint32_t p = inRow[x];
    const uint32_t a = PixA(p);
    // A fully transparent pixel is passed on as it is. Alpha is never altered by a pass, which is
    // what lets allVisible be worked out once for all passes.
    if (a == 0) {
        outRow[x] = p;
        return;
    }
    // Similarity is judged on the reference colour, but the colours averaged below come from `in`;
    // with a guide the two differ.
    const uint32_t ref = c.selfGuided ? p : c.guideRows[y][x];
    const int rr = PixR(ref), rg = PixG(ref), rb = PixB(ref);
    const int dx0 = std::max(-R, -x), dx1 = std::min(R, w - 1 - x);
    float ws = 0, sr = 0, sg = 0, sb = 0;
    for (int dy = dy0; dy <= dy1; ++dy) {
        const uint32_t* srow = c.in + static_cast<size_t>(y + dy) * w + x;
        const uint32_t* grow = c.selfGuided ? srow : c.guideRows[y + dy] + x;
        // Points at the middle of the kernel row so that ker[dx] works for negative dx. With R = 2
        // and dy = -1 the offset is 1 * 5 + 2 = 7, and ker[-2]..ker[2] are entries 5 to 9.
        const float* ker = c.spatialKer.data() + (dy + R) * c.kerSize + R;
        for (int dx = dx0; dx <= dx1; ++dx) {
            const uint32_t s = srow[dx];
            // Fully transparent neighbours carry no visible colour and would pull the mean towards
            // their stored channels.
            if (PixA(s) == 0) continue;
            const uint32_t q = grow[dx];
            const int dR = rr - static_cast<int>(PixR(q)), dG = rg - static_cast<int>(PixG(q)),
                      dB = rb - static_cast<int>(PixB(q));
            if (dR * dR + dG * dG + dB * dB > c.thr2) continue;
            float wt = ker[dx];
            // The threshold test uses the Euclidean distance, the table the largest single
            // channel. Differences of 12, -20 and 5 give a squared distance of 569, which passes a
            // threshold of 24 (576), and then use entry 20.
            if (c.useBilateral) wt *= c.rangeLut[std::max({std::abs(dR), std::abs(dG), std::abs(dB)})];
            ws += wt;
            sr += wt * static_cast<float>(PixR(s));
            sg += wt * static_cast<float>(PixG(s));
            sb += wt * static_cast<float>(PixB(s));
        }
    }
    if (ws > 0.001f) {
        // Divides by the weight actually gathered, so clipped windows and rejected neighbours do
        // not darken the result. Reds of 100 and 130 with weights 1 and 0.5 sum to 165 over 1.5, a
        // mean of 110.
        const float inv = 1.0f / ws;
        // A mean of semi-transparent neighbours may exceed this pixel's alpha.
        auto ch = [&](float v) { return std::min<uint32_t>(ClampByte(RoundI(v * inv)), a); };
        outRow[x] = MakePix(a, ch(sr), ch(sg), ch(sb));
        return;
    }
    // Only with a guide: the plain mean of the visible 3 x 3 neighbours.
    int n = 0, tr = 0, tg = 0, tb = 0;
    for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
            const uint32_t s = c.in[static_cast<size_t>(yy) * w + xx];
            if (PixA(s) == 0) continue;
            ++n;
            tr += PixR(s);
            tg += PixG(s);
            tb += PixB(s);
        }
    if (n == 0) {
        outRow[x] = p;
    } else {
        auto ch = [&](int v) { return std::min<uint32_t>(static_cast<uint32_t>(v / n), a); };
        outRow[x] = MakePix(a, ch(tr), ch(tg), ch(tb));
    }
}

#if defined(__SSE2__)
// FilterPixel for the four pixels x .. x + 3, whose windows lie inside the row's
// columns: each lane sums its own pixel's window in the same order, a neighbour
// that takes no part adding weight 0 (which leaves a sum as it was).
void FilterFour(const RowContext& c, int y, int x) {
    // The caller must ensure x >= R and x + 3 + R < w, because the loop over dx is not clipped and
    // loads four whole pixels at each step. Rows are still clipped here, as in FilterPixel.
    const int w = c.w, h = c.h, R = c.radius;
    const uint32_t* inRow = c.in + static_cast<size_t>(y) * w;
    uint32_t* outRow = c.out + static_cast<size_t>(y) * w;
    const int dy0 = std::max(-R, -y), dy1 = std::min(R, h - 1 - y);
    const __m128i byte = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128(), low16 = _mm_set1_epi32(0xFFFF);
    const __m128i thr2 = _mm_set1_epi32(c.thr2);
    const __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.selfGuided ? inRow + x : c.guideRows[y] + x));
    const __m128i rr = _mm_and_si128(_mm_srli_epi32(ref, 16), byte), rg = _mm_and_si128(_mm_srli_epi32(ref, 8), byte),
                  rb = _mm_and_si128(ref, byte);
    __m128 ws = _mm_setzero_ps(), sr = ws, sg = ws, sb = ws;
    alignas(16) int32_t far[4];
    for (int dy = dy0; dy <= dy1; ++dy) {
        const uint32_t* srow = c.in + static_cast<size_t>(y + dy) * w + x;
        const uint32_t* grow = c.selfGuided ? srow : c.guideRows[y + dy] + x;
        const float* ker = c.spatialKer.data() + (dy + R) * c.kerSize + R;
        for (int dx = -R; dx <= R; ++dx) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srow + dx));
            const __m128i q = c.selfGuided ? s : _mm_loadu_si128(reinterpret_cast<const __m128i*>(grow + dx));
            const __m128i dR = _mm_sub_epi32(rr, _mm_and_si128(_mm_srli_epi32(q, 16), byte));
            const __m128i dG = _mm_sub_epi32(rg, _mm_and_si128(_mm_srli_epi32(q, 8), byte));
            const __m128i dB = _mm_sub_epi32(rb, _mm_and_si128(q, byte));
            // dR^2 + dG^2 and dB^2 by 16-bit multiply-adds (each difference in a
            // lane's low half, the high half 0 or dG).
            const __m128i rg16 = _mm_or_si128(_mm_and_si128(dR, low16), _mm_slli_epi32(dG, 16));
            const __m128i b16 = _mm_and_si128(dB, low16);
            // With dR = -3, dG = 10 and dB = 4, rg16 holds 0x000AFFFD and the two multiply-adds
            // give 109 and 16, so d2 is 125. Differences stay within -255..255, so they fit signed
            // 16-bit halves and the largest sum, 195075, fits the lane.
            const __m128i d2 = _mm_add_epi32(_mm_madd_epi16(rg16, rg16), _mm_madd_epi16(b16, b16));
            const __m128i visible = _mm_cmpgt_epi32(_mm_srli_epi32(s, 24), zero);
            // All ones in a lane whose neighbour is visible and not beyond the threshold,
            // otherwise zero. Equality with thr2 still takes part, matching FilterPixel's test.
            const __m128i takes = _mm_andnot_si128(_mm_cmpgt_epi32(d2, thr2), visible);
            if (_mm_movemask_epi8(takes) == 0) continue;
            __m128 wt = _mm_set1_ps(ker[dx]);
            if (c.useBilateral) {
                // Absolute value from SSE2 operations alone: for -5 the sign mask is -1, the
                // exclusive or gives 4, and subtracting -1 gives 5. A positive value has a zero
                // mask and is unchanged.
                auto magnitude = [zero](__m128i v) {
                    const __m128i sign = _mm_cmpgt_epi32(zero, v);
                    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
                };
                const __m128i aR = magnitude(dR), aG = magnitude(dG), aB = magnitude(dB);
                auto larger = [](__m128i a, __m128i b) {
                    const __m128i gt = _mm_cmpgt_epi32(a, b);
                    return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
                };
                // SSE2 has no table look-up by lane, so the indices go through memory. Lanes that
                // take no part are looked up too; their indices are still within 0..255, and their
                // weights are cleared next.
                _mm_store_si128(reinterpret_cast<__m128i*>(far), larger(larger(aR, aG), aB));
                wt = _mm_mul_ps(wt, _mm_setr_ps(c.rangeLut[far[0]], c.rangeLut[far[1]], c.rangeLut[far[2]],
                                                c.rangeLut[far[3]]));
            }
            // The mask turns a rejected lane's weight into +0, so all four sums can be updated
            // without a branch per lane.
            wt = _mm_and_ps(wt, _mm_castsi128_ps(takes));
            ws = _mm_add_ps(ws, wt);
            sr = _mm_add_ps(sr, _mm_mul_ps(wt, _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(s, 16), byte))));
            sg = _mm_add_ps(sg, _mm_mul_ps(wt, _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(s, 8), byte))));
            sb = _mm_add_ps(sb, _mm_mul_ps(wt, _mm_cvtepi32_ps(_mm_and_si128(s, byte))));
        }
    }
    alignas(16) float W4[4], R4[4], G4[4], B4[4];
    _mm_store_ps(W4, ws);
    _mm_store_ps(R4, sr);
    _mm_store_ps(G4, sg);
    _mm_store_ps(B4, sb);
    // Finishes each lane as FilterPixel would. Sums gathered for a transparent centre pixel are
    // dropped here, because the window loop only looks at the neighbours' alpha.
    for (int k = 0; k < 4; ++k) {
        const uint32_t p = inRow[x + k];
        const uint32_t a = PixA(p);
        if (a == 0) {
            outRow[x + k] = p;
        } else if (W4[k] > 0.001f) {
            const float inv = 1.0f / W4[k];
            auto ch = [&](float v) { return std::min<uint32_t>(ClampByte(RoundI(v * inv)), a); };
            outRow[x + k] = MakePix(a, ch(R4[k]), ch(G4[k]), ch(B4[k]));
        } else {
            FilterPixel(c, y, x + k);  // the guide's fallback
        }
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// FilterEight exists only where this is defined, so FilterRow must test it before naming the
// function.
#define TM_SIMILARITY_EIGHT_LANES 1
// FilterFour for the eight pixels x .. x + 7, for processors with 256-bit vectors:
// the same sums in the same order in each lane (products and sums apart, never fused).
__attribute__((target("avx2"))) void FilterEight(const RowContext& c, int y, int x) {
    // This function is compiled for AVX2 whatever the rest of the build targets, so it may be
    // called only after the processor check behind kWidestLanes. It needs x >= R and x + 7 + R <
    // w, since its window loop is not clipped to the row.
    const int w = c.w, h = c.h, R = c.radius;
    const uint32_t* inRow = c.in + static_cast<size_t>(y) * w;
    uint32_t* outRow = c.out + static_cast<size_t>(y) * w;
    const int dy0 = std::max(-R, -y), dy1 = std::min(R, h - 1 - y);
    const __m256i byte = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256(), low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i thr2 = _mm256_set1_epi32(c.thr2);
    const __m256i ref =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.selfGuided ? inRow + x : c.guideRows[y] + x));
    const __m256i rr = _mm256_and_si256(_mm256_srli_epi32(ref, 16), byte),
                  rg = _mm256_and_si256(_mm256_srli_epi32(ref, 8), byte), rb = _mm256_and_si256(ref, byte);
    __m256 ws = _mm256_setzero_ps(), sr = ws, sg = ws, sb = ws;
    for (int dy = dy0; dy <= dy1; ++dy) {
        const uint32_t* srow = c.in + static_cast<size_t>(y + dy) * w + x;
        const uint32_t* grow = c.selfGuided ? srow : c.guideRows[y + dy] + x;
        const float* ker = c.spatialKer.data() + (dy + R) * c.kerSize + R;
        for (int dx = -R; dx <= R; ++dx) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srow + dx));
            const __m256i q = c.selfGuided ? s : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grow + dx));
            const __m256i dR = _mm256_sub_epi32(rr, _mm256_and_si256(_mm256_srli_epi32(q, 16), byte));
            const __m256i dG = _mm256_sub_epi32(rg, _mm256_and_si256(_mm256_srli_epi32(q, 8), byte));
            const __m256i dB = _mm256_sub_epi32(rb, _mm256_and_si256(q, byte));
            const __m256i rg16 = _mm256_or_si256(_mm256_and_si256(dR, low16), _mm256_slli_epi32(dG, 16));
            const __m256i b16 = _mm256_and_si256(dB, low16);
            const __m256i d2 = _mm256_add_epi32(_mm256_madd_epi16(rg16, rg16), _mm256_madd_epi16(b16, b16));
            const __m256i visible = _mm256_cmpgt_epi32(_mm256_srli_epi32(s, 24), zero);
            const __m256i takes = _mm256_andnot_si256(_mm256_cmpgt_epi32(d2, thr2), visible);
            if (_mm256_movemask_epi8(takes) == 0) continue;
            __m256 wt = _mm256_set1_ps(ker[dx]);
            if (c.useBilateral) {
                const __m256i far =
                    _mm256_max_epi32(_mm256_max_epi32(_mm256_abs_epi32(dR), _mm256_abs_epi32(dG)), _mm256_abs_epi32(dB));
                // The scale of 4 turns each index into a byte offset into the float table.
                // Rejected lanes are fetched as well, which stays inside the table because every
                // difference is at most 255.
                wt = _mm256_mul_ps(wt, _mm256_i32gather_ps(c.rangeLut, far, 4));
            }
            wt = _mm256_and_ps(wt, _mm256_castsi256_ps(takes));
            ws = _mm256_add_ps(ws, wt);
            sr = _mm256_add_ps(sr, _mm256_mul_ps(wt, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(s, 16), byte))));
            sg = _mm256_add_ps(sg, _mm256_mul_ps(wt, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(s, 8), byte))));
            sb = _mm256_add_ps(sb, _mm256_mul_ps(wt, _mm256_cvtepi32_ps(_mm256_and_si256(s, byte))));
        }
    }
    alignas(32) float W8[8], R8[8], G8[8], B8[8];
    _mm256_store_ps(W8, ws);
    _mm256_store_ps(R8, sr);
    _mm256_store_ps(G8, sg);
    _mm256_store_ps(B8, sb);
    for (int k = 0; k < 8; ++k) {
        const uint32_t p = inRow[x + k];
        const uint32_t a = PixA(p);
        if (a == 0) {
            outRow[x + k] = p;
        } else if (W8[k] > 0.001f) {
            const float inv = 1.0f / W8[k];
            auto ch = [&](float v) { return std::min<uint32_t>(ClampByte(RoundI(v * inv)), a); };
            outRow[x + k] = MakePix(a, ch(R8[k]), ch(G8[k]), ch(B8[k]));
        } else {
            FilterPixel(c, y, x + k);  // the guide's fallback
        }
    }
}

// The sixteen-pixel form, for processors with 512-bit vectors.
// The same for the sixteen pixels x .. x + 15 on 512-bit vectors; a lane that takes
// no part keeps its sums as they were, as adding a weight of 0 would. With Edge, the
// `count` pixels x .. x + count - 1 (count <= 16) whose windows may cross the row's
// ends: a lane leaves out the neighbours beyond them, as FilterPixel's clipped
// window does, and the columns outside the picture are never read.
template <bool Bilateral, bool SelfGuided, bool NearLut, bool AllVisible, bool Edge>
__attribute__((target("avx512f,avx512bw"))) void FilterSixteen(const RowContext& c, int y, int x, int count) {
    // The template flags settle per-row choices at compile time and must agree with the context,
    // which SixteenFilterFor sees to. Without Edge the group needs x >= R and x + 15 + R < w, and
    // `count` is not used.
    const int w = c.w, h = c.h, R = c.radius;
    const uint32_t* inRow = c.in + static_cast<size_t>(y) * w;
    uint32_t* outRow = c.out + static_cast<size_t>(y) * w;
    const int dy0 = std::max(-R, -y), dy1 = std::min(R, h - 1 - y);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i low16 = _mm512_set1_epi32(0xFFFF);
    const __m512i thr2 = _mm512_set1_epi32(c.thr2);
    // One bit for each pixel of the group; a count of 4 gives 0x000F. The masked load of the
    // reference then touches just those pixels, which matters at the end of the last row, where a
    // full load would run past the buffer.
    const __mmask16 lanes = Edge ? static_cast<__mmask16>((1u << count) - 1) : static_cast<__mmask16>(0xFFFF);
    const uint32_t* refRow = SelfGuided ? inRow + x : c.guideRows[y] + x;
    const __m512i ref = Edge ? _mm512_maskz_loadu_epi32(lanes, refRow) : _mm512_loadu_si512(refRow);
    const __m512i rr = _mm512_and_si512(_mm512_srli_epi32(ref, 16), byte);
    const __m512i rg = _mm512_and_si512(_mm512_srli_epi32(ref, 8), byte);
    const __m512i rb = _mm512_and_si512(ref, byte);
    const __m512 nearLut0 = _mm512_loadu_ps(c.rangeLut), nearLut1 = _mm512_loadu_ps(c.rangeLut + 16);
    __m512 ws = _mm512_setzero_ps(), sr = ws, sg = ws, sb = ws;
    for (int dy = dy0; dy <= dy1; ++dy) {
        const uint32_t* srow = c.in + static_cast<size_t>(y + dy) * w + x;
        const uint32_t* grow = SelfGuided ? srow : c.guideRows[y + dy] + x;
        const float* ker = c.spatialKer.data() + (dy + R) * c.kerSize + R;
        for (int dx = -R; dx <= R; ++dx) {
            __mmask16 columns = 0xFFFF;  // the lanes whose neighbour lies inside the row
            if constexpr (Edge) {
                // Lane k looks at column x + dx + k, so it takes part from k = -(x + dx) up to,
                // but not including, w - x - dx. At x = 0, dx = -2 with 16 pixels in a wide row,
                // lo is 2 and hi is 16, giving the mask 0xFFFC. The test for an empty range comes
                // before the shifts, as hi may be negative.
                const int lo = std::max(0, -(x + dx)), hi = std::min(count, w - x - dx);
                if (lo >= hi) continue;
                columns = static_cast<__mmask16>(((1u << hi) - 1) & ~((1u << lo) - 1));
            }
            const __m512i s = Edge ? _mm512_maskz_loadu_epi32(columns, srow + dx) : _mm512_loadu_si512(srow + dx);
            const __m512i q = SelfGuided ? s
                              : Edge     ? _mm512_maskz_loadu_epi32(columns, grow + dx)
                                         : _mm512_loadu_si512(grow + dx);
            const __m512i dR = _mm512_sub_epi32(rr, _mm512_and_si512(_mm512_srli_epi32(q, 16), byte));
            const __m512i dG = _mm512_sub_epi32(rg, _mm512_and_si512(_mm512_srli_epi32(q, 8), byte));
            const __m512i dB = _mm512_sub_epi32(rb, _mm512_and_si512(q, byte));
            const __m512i rg16 = _mm512_or_si512(_mm512_and_si512(dR, low16), _mm512_slli_epi32(dG, 16));
            const __m512i b16 = _mm512_and_si512(dB, low16);
            const __m512i d2 = _mm512_add_epi32(_mm512_madd_epi16(rg16, rg16), _mm512_madd_epi16(b16, b16));
            // Starting from `columns` also keeps out lanes at or above `count`. With AllVisible
            // the alpha test is dropped, but the column mask must remain.
            const __mmask16 visible =
                AllVisible ? columns
                           : _mm512_mask_cmpgt_epu32_mask(columns, _mm512_srli_epi32(s, 24), _mm512_setzero_si512());
            const __mmask16 takes = _mm512_mask_cmple_epi32_mask(visible, d2, thr2);
            if (takes == 0) continue;
            __m512 wt = _mm512_set1_ps(ker[dx]);
            if constexpr (Bilateral) {
                const __m512i far = _mm512_max_epi32(_mm512_max_epi32(_mm512_abs_epi32(dR), _mm512_abs_epi32(dG)),
                                                     _mm512_abs_epi32(dB));
                // A lane that takes part lies within the threshold in every channel,
                // so under a threshold of 32 its weight is among the first 32 (one
                // two-register look-up; the other lanes' weights are not used).
                const __m512 range = NearLut ? _mm512_permutex2var_ps(nearLut0, far, nearLut1)
                                             : _mm512_i32gather_ps(far, c.rangeLut, 4);
                // With NearLut the permutation uses only the low five bits of each index, so a
                // lane with a difference of 40 reads entry 8. That does no harm, as such a lane is
                // not in `takes`.
                wt = _mm512_mul_ps(wt, range);
            }
            // The masked add keeps the old sum in lanes outside `takes`, so their weights need no
            // clearing first.
            ws = _mm512_mask_add_ps(ws, takes, ws, wt);
            sr = _mm512_mask_add_ps(
                sr, takes, sr, _mm512_mul_ps(wt, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(s, 16), byte))));
            sg = _mm512_mask_add_ps(
                sg, takes, sg, _mm512_mul_ps(wt, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(s, 8), byte))));
            sb = _mm512_mask_add_ps(sb, takes, sb, _mm512_mul_ps(wt, _mm512_cvtepi32_ps(_mm512_and_si512(s, byte))));
        }
    }
    alignas(64) float W16[16], R16[16], G16[16], B16[16];
    _mm512_store_ps(W16, ws);
    _mm512_store_ps(R16, sr);
    _mm512_store_ps(G16, sg);
    _mm512_store_ps(B16, sb);
    // An edge group may be shorter than 16 pixels, and writing beyond `count` would reach into the
    // next row, which another thread may own.
    for (int k = 0; k < (Edge ? count : 16); ++k) {
        const uint32_t p = inRow[x + k];
        const uint32_t a = PixA(p);
        if (a == 0) {
            outRow[x + k] = p;
        } else if (W16[k] > 0.001f) {
            const float inv = 1.0f / W16[k];
            auto ch = [&](float v) { return std::min<uint32_t>(ClampByte(RoundI(v * inv)), a); };
            outRow[x + k] = MakePix(a, ch(R16[k]), ch(G16[k]), ch(B16[k]));
        } else {
            FilterPixel(c, y, x + k);  // the guide's fallback
        }
    }
}

using SixteenFilter = void (*)(const RowContext&, int, int, int);

// Picks the FilterSixteen instance that matches the context. The short table is allowed when thr2
// is below 1024: a neighbour that passes has each channel difference squared at most thr2, so none
// exceeds 31. Without bilateral weighting the table form is irrelevant and NearLut is simply
// false.
template <bool AllVisible, bool Edge>
SixteenFilter SixteenFilterFor(const RowContext& c) {
    if (!c.useBilateral)
        return c.selfGuided ? FilterSixteen<false, true, false, AllVisible, Edge>
                            : FilterSixteen<false, false, false, AllVisible, Edge>;
    if (c.thr2 < 32 * 32)
        return c.selfGuided ? FilterSixteen<true, true, true, AllVisible, Edge>
                            : FilterSixteen<true, false, true, AllVisible, Edge>;
    return c.selfGuided ? FilterSixteen<true, true, false, AllVisible, Edge>
                        : FilterSixteen<true, false, false, AllVisible, Edge>;
}

// No pixel fully transparent (the passes keep each pixel's alpha, so this holds for
// all of them).
bool NoneClear(const uint32_t* pixels, size_t n) {
    bool clear = false;
    for (size_t i = 0; i < n; ++i) clear |= PixA(pixels[i]) == 0;
    return !clear;
}
// Tells FilterRow and the entry point that the sixteen-pixel form was built; allVisible is worked
// out only in that case, as no other form reads it.
#define TM_SIMILARITY_SIXTEEN_LANES 1
#endif

// The widest lanes this processor takes (16, 8, 4 or 1), at most the limit set for tests.
std::atomic<int> g_laneLimit{16};
// Found once at start-up. The limit above can only narrow it, because FilterRow takes the smaller
// of the two.
const int kWidestLanes = ProcessorHasAvx512Bw() ? 16 : WidestLanesUpToEight();

// Filters row y from c.in into c.out, writing each pixel of that row once and nothing outside it,
// so rows may run in any order. The pause gate is passed once per row, before any pixel is
// written.
void FilterRow(const RowContext& c, int y) {
    WaitWhilePaused();
    const int w = c.w, R = c.radius;
    const int lanes = std::min(kWidestLanes, g_laneLimit.load(std::memory_order_relaxed));
    int x = 0;
#if defined(TM_SIMILARITY_SIXTEEN_LANES)
    if (lanes >= 16) {
        // Sixteen pixels at a time, the groups near the row's ends with clipped windows.
        const SixteenFilter inside =
            c.allVisible ? SixteenFilterFor<true, false>(c) : SixteenFilterFor<false, false>(c);
        const SixteenFilter edge = c.allVisible ? SixteenFilterFor<true, true>(c) : SixteenFilterFor<false, true>(c);
        while (x < w) {
            // With w = 100 and R = 5, the group at 0 is an edge group, those at 16, 32, 48 and 64
            // are inside, the one at 80 fails because 95 < 95 is false, and a last edge group
            // takes the 4 pixels from 96.
            if (x >= R && x + 15 < w - R) {
                inside(c, y, x, 16);
                x += 16;
            } else {
                const int count = std::min(16, w - x);
                edge(c, y, x, count);
                x += count;
            }
        }
        return;
    }
#endif
#if defined(__SSE2__)
    // Eight or four pixels at a time where every window spans its whole width.
    for (; x < R && x < w; ++x) FilterPixel(c, y, x);
#if defined(TM_SIMILARITY_EIGHT_LANES)
    // The first R pixels were done singly, so windows here cannot cross the left end. With w = 40
    // and R = 3, groups start at 3, 11, 19 and 27; no group of four fits after that, and pixels 35
    // to 39 go through FilterPixel.
    if (lanes >= 8)
        for (; x + 7 < w - R; x += 8) FilterEight(c, y, x);
#endif
    if (lanes >= 4)
        for (; x + 3 < w - R; x += 4) FilterFour(c, y, x);
#endif
    for (; x < w; ++x) FilterPixel(c, y, x);
}

// Rows 0..h-1 with at most `threads` of them running at once (the caller is one);
// 0 or less leaves the count to the pool.
void RunRows(int h, int threads, const std::function<void(int)>& row) {
    if (threads <= 0) {
        ParallelFor(0, h, row);
        return;
    }
    // Workers draw row numbers from this counter, so each row is taken once and a slow row does
    // not hold up the others. Both atomics live on this stack frame and are used by the helpers
    // through `body`.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto body = [&] {
        for (int y; !failed.load(std::memory_order_relaxed) && (y = next.fetch_add(1)) < h;) {
            try {
                row(y);
            } catch (...) {
                // Stops the other workers from taking further rows; rows already begun run to
                // their end.
                failed = true;
                throw;
            }
        }
    };
    // The caller runs `body` as well, hence one fewer helper: 4 threads on a tall picture means 3
    // helpers, and a picture of 2 rows gets just 1.
    PoolHelpers helpers(std::min(threads, h) - 1, body);
    try {
        body();
    } catch (...) {
        // The helpers must be finished before the exception leaves, because they still refer to
        // the counter, the flag and `row`.
        helpers.Join();
        throw;
    }
    helpers.Join();
}

} // namespace

// Applies to the whole process from the next row that starts. A value between two forms selects
// the narrower one: 12 gives groups of eight where the processor has them.
void LimitSimilaritySmoothLanes(int lanes) { g_laneLimit = lanes; }

// Chooses a working scale, copies the pixels out, runs the passes between buffers A and B and
// copies the last output back. A null surface or one in another pixel format is left alone without
// a progress call. Failure to get A, B or the copy of the input throws std::bad_alloc before the
// surface has been written.
void SimilaritySmoothSurface_MT(QImage& surface, const SharedPicture& guide, int radius, int threshold, int passes,
                                bool useBilateral, float sigmaSpatial, float sigmaRange, int threads,
                                const std::function<void(float)>& onProgress, int downsample) {
    if (surface.isNull() || surface.width() == 0 || surface.height() == 0) return;
    if (surface.format() != kPixelFormat) return;
    radius = std::max(0, radius);
    const int W = surface.width(), H = surface.height();

    // Working scale.
    int D = std::max(1, downsample);
    // Guide rows are matched to the working picture pixel for pixel, so a guide forces full size.
    if (guide) D = 1;
    QImage half;
    if (D >= 2) {
        const int sw = W / D, sh = H / D;
        // The reduced picture must have at least 4 * radius + 2 pixels each way. With radius 5
        // that is 22, so at a downsample of 2 the surface needs 44 by 44; anything smaller is
        // filtered at full size.
        if (sw < 4 * radius + 2 || sh < 4 * radius + 2) {
            D = 1;
        } else {
            half = MakeSurface(sw, sh);
            // Having no memory for the reduced copy is not an error: the work falls back to full
            // size.
            if (half.isNull()) {
                D = 1;
            } else {
                QPainter p(&half);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(QRectF(0, 0, sw, sh), surface, QRectF(0, 0, W, H));
            }
        }
    }
    QImage& work = D >= 2 ? half : surface;
    const int w = work.width(), h = work.height();
    const size_t n = static_cast<size_t>(w) * h;

    RowContext ctx;
    ctx.w = w;
    ctx.h = h;
    ctx.radius = radius;
    ctx.kerSize = 2 * radius + 1;
    ctx.useBilateral = useBilateral;
    ctx.selfGuided = !guide;
    ctx.thr2 = threshold * threshold;

    // Buffers: A and B, and the guide (a guide of another size is replaced by the
    // unfiltered input).
    LargeArray<uint32_t> A = MakeLargeArray<uint32_t>(n), B = MakeLargeArray<uint32_t>(n);
    if (!A || !B) throw std::bad_alloc();
    // Copied row by row so that the buffers are indexed by y * w + x whatever the image's own row
    // stride is.
    for (int y = 0; y < h; ++y) std::memcpy(A.get() + static_cast<size_t>(y) * w, ConstRow(work, y), 4 * size_t(w));
    QImage guidePixels;
    LargeArray<uint32_t> inputCopy;
    if (guide) {
        ctx.guideRows.resize(h);
        if (!guide->isNull() && guide->width() == w && guide->height() == h) {
            // guidePixels must stay alive until the last pass, as guideRows points into its
            // pixels.
            guidePixels = guide->format() == kPixelFormat ? *guide : guide->convertToFormat(kPixelFormat);
            RequireAllocated(guidePixels);
            for (int y = 0; y < h; ++y) ctx.guideRows[y] = ConstRow(guidePixels, y);
        } else {
            // A separate copy is needed because pass 2 writes into A. Similarity is thus measured
            // against the original input in every pass, whereas without a guide each pass compares
            // the colours left by the one before.
            inputCopy = MakeLargeArray<uint32_t>(n);
            if (!inputCopy) throw std::bad_alloc();
            std::memcpy(inputCopy.get(), A.get(), n * 4);
            for (int y = 0; y < h; ++y) ctx.guideRows[y] = inputCopy.get() + static_cast<size_t>(y) * w;
        }
    }

#if defined(TM_SIMILARITY_SIXTEEN_LANES)
    ctx.allVisible = NoneClear(A.get(), n);
#endif

    // Spatial kernel.
    float ss = sigmaSpatial;
    // Keeps the spatial falloff from being too narrow for the window. With radius 5 a sigma of 1
    // is raised to 2, so a neighbour 5 pixels along an axis still weighs about 0.044; a sigma of 3
    // is kept. A raised value is at least 0.5.
    if (radius / 2.5f > ss) ss = std::max(0.5f, radius / 2.5f);
    ctx.spatialKer.resize(static_cast<size_t>(ctx.kerSize) * ctx.kerSize);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            ctx.spatialKer[(dy + radius) * ctx.kerSize + dx + radius] =
                std::exp(-0.5f * static_cast<float>(dx * dx + dy * dy) / (ss * ss));

    for (int p = 1; p <= passes; ++p) {
        // Four passes report 0.25, 0.5, 0.75 and 1, so the 1 arrives before the last pass has run.
        if (onProgress) onProgress(static_cast<float>(p) / static_cast<float>(passes));
        if (useBilateral) {
            // The range sigma widens by a fifth of its starting value per pass: 10 becomes 12 and
            // then 14. The table is rebuilt here, before any worker of the pass starts.
            const float sr = sigmaRange * (1.0f + 0.2f * static_cast<float>(p - 1));
            for (int i = 0; i < 256; ++i) ctx.rangeLut[i] = std::exp(-static_cast<float>(i * i) / (2.0f * sr * sr));
        } else {
            // These weights are not applied without bilateral weighting, but FilterSixteen still
            // loads the first 32 entries, so the table is given defined values.
            std::fill(std::begin(ctx.rangeLut), std::end(ctx.rangeLut), 1.0f);
        }
        // Odd passes go from A to B and even ones back, so after the loop ctx.out is the newest
        // result: B after 3 passes, A after 2.
        ctx.in = (p % 2 == 1) ? A.get() : B.get();
        ctx.out = (p % 2 == 1) ? B.get() : A.get();
        RunRows(h, threads, [&ctx](int y) { FilterRow(ctx, y); });
    }
    // Without a pass ctx.out is still null, so the copy below must not be reached.
    if (passes < 1) return;

    RowWriter rows(work);
    for (int y = 0; y < h; ++y) std::memcpy(rows(y), ctx.out + static_cast<size_t>(y) * w, 4 * size_t(w));
    if (D >= 2) {
        QPainter p(&surface);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 0, W, H), half, QRectF(0, 0, w, h));
    }
}

} // namespace tq
