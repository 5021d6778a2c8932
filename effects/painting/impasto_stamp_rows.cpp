#include "effects/painting/impasto_stamp_rows.h"

#include "gfx/processor_features.h"
#include "gfx/rounding.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tq {

namespace {

// The square a scratch draw touches and the grid it samples, as the scratch's own
// Draw works them out.
struct DrawBox {
    int lo, hi, step;
    int x0, x1, y0, y1;  // where the brush may reach, on the grid
};

DrawBox BoxOf(int side, int centre, double size, int lo, int hi, int step) {
    DrawBox b;
    b.lo = std::max(0, lo);
    b.hi = std::min(side - 1, hi);
    b.step = std::max(1, step);
    const int reach = static_cast<int>(std::ceil(size / 2.0 * 1.41422)) + 2;
    b.y0 = std::max(b.lo, centre - reach);
    b.x0 = std::max(b.lo, centre - reach);
    b.y0 += (b.step - (b.y0 - b.lo) % b.step) % b.step;
    b.x0 += (b.step - (b.x0 - b.lo) % b.step) % b.step;
    b.y1 = std::min(b.hi, centre + reach);
    b.x1 = std::min(b.hi, centre + reach);
    return b;
}

// put(x, y, alpha) for the brush's pixels on the rows rowLo..rowHi of the box, the
// brush turned by `angle` about (c, c) and scaled to `size`: each row walked from
// the box's left edge in 16.16 steps exactly as the scratch's Draw walks it, so
// every pixel gets the same alpha whichever rows are asked for.
// The walk over one copy of the brush: its texels and the steps between points.
struct Walk {
    const uint8_t* m;  // the copy, bordered
    int pitch, ms;
    int32_t duF, dvF;
    uint32_t alphaScale;
    int x0, step;
};
// One row's part of the walk: the points i0..i1 (pixel x0 + i * step), the first at
// the bordered 16.16 brush position (uF, vF).
struct RowWalk {
    int y, i0, i1;
    int32_t uF, vF;
};

// The alpha of the brush at the 16.16 position (uF, vF) of the walk.
inline uint32_t AlphaAt(const Walk& w, int32_t uF, int32_t vF) {
    const int iu = uF >> 16, iv = vF >> 16;
    if (static_cast<unsigned>(iu) > static_cast<unsigned>(w.ms) ||
        static_cast<unsigned>(iv) > static_cast<unsigned>(w.ms))
        return 0;
    const uint32_t fu = (uF >> 8) & 0xFF, fv = (vF >> 8) & 0xFF;
    const uint8_t* t = w.m + static_cast<size_t>(iv) * w.pitch + iu;
    const uint32_t top = t[0] * (256 - fu) + t[1] * fu;
    const uint32_t bottom = t[w.pitch] * (256 - fu) + t[w.pitch + 1] * fu;
    const uint32_t cov = top * (256 - fv) + bottom * fv;  // alpha << 16
    return static_cast<uint32_t>((static_cast<uint64_t>(cov) * w.alphaScale + (1ull << 31)) >> 32);
}

// put(x, y, alpha) for the points of a row's walk where the brush has alpha.
template <class Put>
void WalkPoints(const Walk& w, const RowWalk& r, Put&& put) {
    int32_t uF = r.uF, vF = r.vF;
    for (int i = r.i0; i <= r.i1; ++i, uF += w.duF, vF += w.dvF) {
        const uint32_t a = AlphaAt(w, uF, vF);
        if (a != 0) put(w.x0 + i * w.step, r.y, a);
    }
}

// Always inlined: in the callers built for AVX2 its row set-up (ceil, floor) takes
// the processor's rounding instructions.
template <class Span>
__attribute__((always_inline)) inline void RasterRows(const BrushStamp& stamp, double angle, double size,
                                                      double opacity, int c, const DrawBox& box, int rowLo, int rowHi,
                                                      Span&& span, int colLo = INT_MIN, int colHi = INT_MAX) {
    const int x0 = box.x0, x1 = box.x1, step = box.step;
    if (stamp.side <= 0 || !(size > 0) || !(opacity > 0) || x1 < x0 || box.y1 < box.y0) return;
    size_t level = 0;
    int ms = stamp.side;
    while (level + 1 < stamp.levels.size() && ms / 2 >= size) {
        ++level;
        ms /= 2;
    }
    const uint8_t* m = stamp.levels[level].data();
    const int pitch = ms + 2;
    const BrushStamp::Extent* extent = level < stamp.extents.size() ? &stamp.extents[level] : nullptr;
    if (extent && extent->x1 < extent->x0) return;  // a transparent brush gives nothing
    const double k = ms / size;
    const double half = size / 2.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const uint32_t alphaScale = static_cast<uint32_t>(std::lround(std::min(1.0, opacity) * 65536.0));
    const double du = cs * k * step, dv = -sn * k * step;
    const int32_t duF = static_cast<int32_t>(std::lround(du * 65536.0));
    const int32_t dvF = static_cast<int32_t>(std::lround(dv * 65536.0));
    const double last = static_cast<double>((x1 - x0) / step);
    const Walk walk{m, pitch, ms, duF, dvF, alphaScale, x0, step};
    const double cx = c, cy = c;
    int yStart = box.y0;
    if (rowLo > yStart) yStart += (rowLo - yStart + step - 1) / step * step;
    const int yEnd = std::min(box.y1, rowHi);
    for (int y = yStart; y <= yEnd; y += step) {
        const double dy = y + 0.5 - cy;
        const double dx0 = x0 + 0.5 - cx;
        const double u0 = (cs * dx0 + sn * dy + half) * k - 0.5;
        const double v0 = (-sn * dx0 + cs * dy + half) * k - 0.5;
        double tLo = 0, tHi = last;
        NarrowStepsWithin(u0, du, -1.0, ms, tLo, tHi);
        NarrowStepsWithin(v0, dv, -1.0, ms, tLo, tHi);
        if (tHi < tLo) continue;
        const int i0 = static_cast<int>(std::ceil(tLo));
        int i1 = static_cast<int>(std::floor(tHi));
        int32_t uF = static_cast<int32_t>(RoundHalfAway((u0 + i0 * du) * 65536.0)) + 65536;
        int32_t vF = static_cast<int32_t>(RoundHalfAway((v0 + i0 * dv) * 65536.0)) + 65536;
        int iStart = i0;
        if (extent) {
            // The same walk from the same start, its steps outside the brush's alpha skipped.
            double sLo = tLo, sHi = tHi;
            NarrowStepsToExtent(*extent, u0, v0, du, dv, sLo, sHi);
            if (sHi < sLo) continue;
            iStart = std::max(i0, static_cast<int>(std::ceil(sLo)));
            i1 = std::min(i1, static_cast<int>(std::floor(sHi)));
            uF += (iStart - i0) * duF;
            vF += (iStart - i0) * dvF;
        }
        // Only the columns colLo..colHi are asked for.
        if (colLo > x0) {
            const int first = static_cast<int>((static_cast<int64_t>(colLo) - x0 + step - 1) / step);
            if (first > iStart) {
                uF += (first - iStart) * duF;
                vF += (first - iStart) * dvF;
                iStart = first;
            }
        }
        if (colHi < x0) continue;
        if (colHi < INT_MAX) i1 = static_cast<int>(std::min<int64_t>(i1, (static_cast<int64_t>(colHi) - x0) / step));
        if (i1 >= iStart) span(walk, RowWalk{y, iStart, i1, uF, vF});
    }
}

inline uint32_t Tint(uint32_t colour, uint32_t a) {
    return MakePix((PixA(colour) * a + 127) / 255, (PixR(colour) * a + 127) / 255, (PixG(colour) * a + 127) / 255,
                   (PixB(colour) * a + 127) / 255);
}

std::atomic<int> g_scoringLanes{8};

// A colour's channels as 16-bit words of every lane: blue and green, red and alpha.
struct TintWords {
    __m256i blueGreen, redAlpha;
};

__attribute__((target("avx2"))) inline TintWords TintWordsOf(uint32_t colour) {
    return TintWords{_mm256_set1_epi32(static_cast<int>(PixB(colour) | PixG(colour) << 16)),
                     _mm256_set1_epi32(static_cast<int>(PixR(colour) | PixA(colour) << 16))};
}

// (channel * a + 127) / 255 in each 16-bit word, with a in both words of its lane:
// v = channel * a + 127 is at most 65152, where v / 255 = (v + 1 + (v >> 8)) >> 8.
__attribute__((target("avx2"))) inline __m256i TintWordPairs(__m256i channels, __m256i aWords) {
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(channels, aWords), _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(1)), _mm256_srli_epi16(v, 8)), 8);
}

// The two tinted words of each lane as the two bytes of its low word.
__attribute__((target("avx2"))) inline __m256i WordPairBytes(__m256i w) {
    return _mm256_and_si256(_mm256_or_si256(w, _mm256_srli_epi32(w, 8)), _mm256_set1_epi32(0xFFFF));
}

// The tinted pixel of the blue-green and red-alpha word pairs.
__attribute__((target("avx2"))) inline __m256i TintedPixels(__m256i blueGreen, __m256i redAlpha) {
    return _mm256_or_si256(WordPairBytes(blueGreen), _mm256_slli_epi32(WordPairBytes(redAlpha), 16));
}

// A stroke's channels s over the canvas's d (16-bit words), k = 255 - the stroke's
// alpha: s + ((v + (v >> 7)) >> 8) with v = d * k, kept to its low byte.
__attribute__((target("avx2"))) inline __m256i OverWords(__m256i s, __m256i d, __m256i k) {
    const __m256i v = _mm256_mullo_epi16(d, k);
    const __m256i r = _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 7)), 8);
    return _mm256_and_si256(_mm256_add_epi16(s, r), _mm256_set1_epi16(0xFF));
}

// The pixel distance of 16-bit channel words (blue, green, red, alpha), alpha counted
// twice, summed in pairs into 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i DistanceWords(__m256i x, __m256i y) {
    const __m256i weights = _mm256_setr_epi16(1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2);
    return _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(x, y)), weights);
}

// The scoring of a row's walk eight points at a time, as the plain walk scores it:
// the brush's alpha, the tinted stroke pixel, it laid over the canvas pixel and the
// distances to the source pixel. The points of the row are pixels left + x0 + i * step
// of the source and canvas rows.
// The lanes' constants of a walk's eight-at-a-time alpha.
struct AlphaLanes {
    __m256i ms, pitch, byteMask, v256, scale, half, two, belowLessTwo;
    const int* texels;
};

__attribute__((target("avx2"))) inline AlphaLanes AlphaLanesOf(const Walk& w) {
    // The upper texel pair of a sample is read as the bytes 2 and 3 of the word two
    // before it, the lower pair likewise one row down: every read stays inside the
    // bordered copy (row 0 is its transparent border and is not read).
    return AlphaLanes{_mm256_set1_epi32(w.ms),          _mm256_set1_epi32(w.pitch),
                      _mm256_set1_epi32(0xFF),          _mm256_set1_epi32(256),
                      _mm256_set1_epi64x(w.alphaScale), _mm256_set1_epi64x(1ll << 31),
                      _mm256_set1_epi32(2),             _mm256_set1_epi32(w.pitch - 2),
                      reinterpret_cast<const int*>(w.m)};
}

// AlphaAt for the eight 16.16 positions (uF, vF); `valid` gets the lanes of inRow
// inside the copy, and the alpha is zero in the others.
__attribute__((target("avx2"))) inline __m256i BrushAlphaEight(const AlphaLanes& k, __m256i uF, __m256i vF,
                                                               __m256i inRow, __m256i& valid) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i iu = _mm256_srai_epi32(uF, 16), iv = _mm256_srai_epi32(vF, 16);
    const __m256i inside = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(iu, k.ms), iu),
                                            _mm256_cmpeq_epi32(_mm256_min_epu32(iv, k.ms), iv));
    valid = _mm256_and_si256(inRow, inside);
    const __m256i fu = _mm256_and_si256(_mm256_srai_epi32(uF, 8), k.byteMask);
    const __m256i fv = _mm256_and_si256(_mm256_srai_epi32(vF, 8), k.byteMask);
    const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(iv, k.pitch), iu);
    const __m256i upperOk = _mm256_and_si256(valid, _mm256_cmpgt_epi32(iv, zero));
    const __m256i up = _mm256_mask_i32gather_epi32(zero, k.texels, _mm256_sub_epi32(idx, k.two), upperOk, 1);
    const __m256i down = _mm256_mask_i32gather_epi32(zero, k.texels, _mm256_add_epi32(idx, k.belowLessTwo), valid, 1);
    const __m256i t0 = _mm256_and_si256(_mm256_srli_epi32(up, 16), k.byteMask), t1 = _mm256_srli_epi32(up, 24);
    const __m256i t2 = _mm256_and_si256(_mm256_srli_epi32(down, 16), k.byteMask), t3 = _mm256_srli_epi32(down, 24);
    const __m256i ifu = _mm256_sub_epi32(k.v256, fu), ifv = _mm256_sub_epi32(k.v256, fv);
    const __m256i topV = _mm256_add_epi32(_mm256_mullo_epi32(t0, ifu), _mm256_mullo_epi32(t1, fu));
    const __m256i bottomV = _mm256_add_epi32(_mm256_mullo_epi32(t2, ifu), _mm256_mullo_epi32(t3, fu));
    const __m256i cov = _mm256_add_epi32(_mm256_mullo_epi32(topV, ifv), _mm256_mullo_epi32(bottomV, fv));
    // (cov * scale + 2^31) >> 32 in 64 bits, even and odd lanes apart.
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(cov, k.scale), k.half), 32);
    const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(cov, 32), k.scale), k.half);
    // The even results stand in the low words of their 64-bit lanes, the odd ones
    // in the high words of theirs.
    return _mm256_and_si256(_mm256_blend_epi32(even, odd, 0xAA), valid);
}

// The tinted stroke pixels of the eight alphas a (transparent where a is zero).
__attribute__((target("avx2"))) inline __m256i TintPixelsEight(const TintWords& k, __m256i a) {
    const __m256i aWords = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    return TintedPixels(TintWordPairs(k.blueGreen, aWords), TintWordPairs(k.redAlpha, aWords));
}

__attribute__((target("avx2"))) void ScoreRowEight(const Walk& w, const RowWalk& r, uint32_t colour,
                                                   const uint32_t* srow, const uint32_t* crow, const int32_t* drow,
                                                   CandidateScore& score) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i zero = _mm256_setzero_si256();
    const AlphaLanes lanes = AlphaLanesOf(w);
    const TintWords tint = TintWordsOf(colour);
    const __m256i duStep = _mm256_set1_epi32(w.duF), dvStep = _mm256_set1_epi32(w.dvF);
    __m256i uF = _mm256_add_epi32(_mm256_set1_epi32(r.uF), _mm256_mullo_epi32(lane, duStep));
    __m256i vF = _mm256_add_epi32(_mm256_set1_epi32(r.vF), _mm256_mullo_epi32(lane, dvStep));
    const __m256i duEight = _mm256_slli_epi32(duStep, 3), dvEight = _mm256_slli_epi32(dvStep, 3);
    __m256i before = zero, after = zero;  // per-lane sums of the distances, 32-bit
    int64_t count = 0;
    for (int i = r.i0; i <= r.i1; i += 8) {
        const __m256i inRow = _mm256_cmpgt_epi32(_mm256_set1_epi32(r.i1 - i + 1), lane);
        __m256i valid;
        const __m256i a = BrushAlphaEight(lanes, uF, vF, inRow, valid);
        // The tint: (channel * a + 127) / 255 each, two channels a lane in 16-bit words.
        const __m256i aWords = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        const __m256i redAlpha = TintWordPairs(tint.redAlpha, aWords);
        const __m256i tA = _mm256_srli_epi32(redAlpha, 16);
        const __m256i drawn = _mm256_andnot_si256(_mm256_cmpeq_epi32(tA, zero), valid);
        if (_mm256_testz_si256(drawn, drawn)) {  // none of the eight is drawn: nothing to count
            uF = _mm256_add_epi32(uF, duEight);
            vF = _mm256_add_epi32(vF, dvEight);
            continue;
        }
        const __m256i t = _mm256_and_si256(TintedPixels(TintWordPairs(tint.blueGreen, aWords), redAlpha), drawn);
        const int at = i - r.i0;
        const __m256i q =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(srow + at)), drawn);
        const __m256i c =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(crow + at)), drawn);
        // The stroke over the canvas per byte: s + ((v + (v >> 7)) >> 8) with
        // v = d * (255 - alpha of s), the sum kept to its low byte.
        const __m256i k = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(t, 24));
        const __m256i kWords = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));  // k in both words of each lane
        // Bytes to words: lanes 0-1 and 4-5 (low halves), then 2-3 and 6-7.
        const __m256i tLo = _mm256_unpacklo_epi8(t, zero), tHi = _mm256_unpackhi_epi8(t, zero);
        const __m256i cLo = _mm256_unpacklo_epi8(c, zero), cHi = _mm256_unpackhi_epi8(c, zero);
        const __m256i qLo = _mm256_unpacklo_epi8(q, zero), qHi = _mm256_unpackhi_epi8(q, zero);
        const __m256i kLo = _mm256_unpacklo_epi32(kWords, kWords), kHi = _mm256_unpackhi_epi32(kWords, kWords);
        const __m256i oLo = OverWords(tLo, cLo, kLo), oHi = OverWords(tHi, cHi, kHi);
        before = _mm256_add_epi32(
            before, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(drow + at)), drawn));
        after = _mm256_add_epi32(after, _mm256_add_epi32(DistanceWords(qLo, oLo), DistanceWords(qHi, oHi)));
        count += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(drawn))));
        uF = _mm256_add_epi32(uF, duEight);
        vF = _mm256_add_epi32(vF, dvEight);
    }
    alignas(32) int32_t b[8], f[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(f), after);
    int64_t sumBefore = 0, sumAfter = 0;
    for (int j = 0; j < 8; ++j) {
        sumBefore += b[j];
        sumAfter += f[j];
    }
    score.gain += sumBefore - sumAfter;
    score.sumAfter += sumAfter;
    score.n += count;
}

// A row's walk drawn eight pixels at a time (a step of one) into a row cleared
// beforehand: the pixels x0 + i of `row` get the tinted alpha, as WalkPoints puts it.
__attribute__((target("avx2"))) void DrawRowEight(const Walk& w, const RowWalk& r, uint32_t colour, uint32_t* row) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const AlphaLanes lanes = AlphaLanesOf(w);
    const TintWords tint = TintWordsOf(colour);
    const __m256i duStep = _mm256_set1_epi32(w.duF), dvStep = _mm256_set1_epi32(w.dvF);
    __m256i uF = _mm256_add_epi32(_mm256_set1_epi32(r.uF), _mm256_mullo_epi32(lane, duStep));
    __m256i vF = _mm256_add_epi32(_mm256_set1_epi32(r.vF), _mm256_mullo_epi32(lane, dvStep));
    const __m256i duEight = _mm256_slli_epi32(duStep, 3), dvEight = _mm256_slli_epi32(dvStep, 3);
    uint32_t* out = row + w.x0 + r.i0;
    for (int i = r.i0; i <= r.i1; i += 8, out += 8) {
        const __m256i inRow = _mm256_cmpgt_epi32(_mm256_set1_epi32(r.i1 - i + 1), lane);
        __m256i valid;
        const __m256i a = BrushAlphaEight(lanes, uF, vF, inRow, valid);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out), inRow, TintPixelsEight(tint, a));
        uF = _mm256_add_epi32(uF, duEight);
        vF = _mm256_add_epi32(vF, dvEight);
    }
}

// LayStampRow eight pixels at a time.
__attribute__((target("avx2"))) void LayStampRowEight(const uint32_t* stroke, uint32_t* dest, int n) {
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stroke + x));
        const __m256i alpha = _mm256_srli_epi32(t, 24);
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(clear)) == 0xFF) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + x));
        const __m256i k = _mm256_sub_epi32(_mm256_set1_epi32(255), alpha);
        const __m256i kWords = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
        const __m256i lo = OverWords(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(d, zero),
                                     _mm256_unpacklo_epi32(kWords, kWords));
        const __m256i hi = OverWords(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(d, zero),
                                     _mm256_unpackhi_epi32(kWords, kWords));
        const __m256i over = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), _mm256_blendv_epi8(over, d, clear));
    }
    for (; x < n; ++x)
        if (PixA(stroke[x]) != 0) dest[x] = StampOver(stroke[x], dest[x]);
}

// A grid row's points i = 0.. (pixel i * step of the source and canvas rows) with
// their distances, eight at a time while eight remain; returns the points done.
__attribute__((target("avx2"))) int FillGridRowEight(const uint32_t* srow, const uint32_t* crow, int step, int columns,
                                                     uint32_t* sg, uint32_t* cg, int32_t* dg) {
    const __m256i offsets = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    // |difference| per byte weighted 1, 1, 1, 2 (blue, green, red, alpha), summed per pixel.
    const __m256i weights = _mm256_set1_epi32(0x02010101);
    const __m256i ones = _mm256_set1_epi16(1);
    int i = 0;
    for (; i + 8 <= columns; i += 8) {
        __m256i q, c;
        if (step == 1) {
            q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srow + i));
            c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(crow + i));
        } else {
            const size_t at = static_cast<size_t>(i) * step;
            q = _mm256_i32gather_epi32(reinterpret_cast<const int*>(srow + at), offsets, 4);
            c = _mm256_i32gather_epi32(reinterpret_cast<const int*>(crow + at), offsets, 4);
        }
        const __m256i diff = _mm256_sub_epi8(_mm256_max_epu8(q, c), _mm256_min_epu8(q, c));
        const __m256i d = _mm256_madd_epi16(_mm256_maddubs_epi16(diff, weights), ones);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sg + i), q);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cg + i), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dg + i), d);
    }
    return i;
}

} // namespace

void LayStampRow(const uint32_t* stroke, uint32_t* dest, int n) {
    if (g_scoringLanes.load(std::memory_order_relaxed) >= 8 && ProcessorHasAvx2()) {
        LayStampRowEight(stroke, dest, n);
        return;
    }
    for (int x = 0; x < n; ++x)
        if (PixA(stroke[x]) != 0) dest[x] = StampOver(stroke[x], dest[x]);
}

void LimitImpastoScoringLanes(int lanes) { g_scoringLanes.store(lanes, std::memory_order_relaxed); }

void DrawStampRows(StampScratch& scratch, const BrushStamp& stamp, double angle, double size, double opacity,
                   uint32_t colour, int lo, int hi, int rowLo, int rowHi) {
    const DrawBox box = BoxOf(scratch.Side(), scratch.Centre(), size, lo, hi, 1);
    rowLo = std::max(rowLo, box.lo);
    rowHi = std::min(rowHi, box.hi);
    for (int y = rowLo; y <= rowHi; ++y) std::fill(scratch.Row(y) + box.lo, scratch.Row(y) + box.hi + 1, 0u);
    // Eight at a time: the row is cleared, so its transparent pixels may be written too.
    const bool wide = g_scoringLanes.load(std::memory_order_relaxed) >= 8 && ProcessorHasAvx2();
    RasterRows(stamp, angle, size, opacity, scratch.Centre(), box, rowLo, rowHi,
               [&](const Walk& w, const RowWalk& r) {
                   uint32_t* row = scratch.Row(r.y);
                   if (wide && r.i1 - r.i0 >= 7) DrawRowEight(w, r, colour, row);
                   else WalkPoints(w, r, [&](int x, int, uint32_t a) { row[x] = Tint(colour, a); });
               });
}

void ShadeStampReliefRows(StampScratch& scratch, int size, int strength, int rowLo, int rowHi,
                          const uint32_t* above, const uint32_t* below) {
    const int c = scratch.Centre();
    const int lo = std::max(1, c - size / 2 - 2);
    const int hi = std::min(scratch.Side() - 2, c + size / 2 + 2);
    const int reach = std::max(1, size / 2 + size / 4);
    const std::vector<int> fade = ReliefFade(reach);
    const bool plain = g_scoringLanes.load(std::memory_order_relaxed) < 8;
    for (int y = std::max(lo, rowLo), yEnd = std::min(hi, rowHi); y <= yEnd; ++y) {
        const int dyc = std::abs(y - c);
        if (dyc >= reach) continue;
        // Only the pixels nearer than `reach` (city-block) to the centre are shaded.
        const int span = reach - 1 - dyc;
        const uint32_t* up = y == rowLo && above ? above : scratch.Row(y - 1);
        const uint32_t* down = y == rowHi && below ? below : scratch.Row(y + 1);
        ShadeReliefRow(scratch.Row(y), up, down, std::max(lo, c - span), std::min(hi, c + span), c, dyc, fade.data(),
                       strength, plain);
    }
}

void ScoringGrid::Fill(const QImage& source, const RowWriter& canvas, int left, int top, int ex0, int sx1, int ey0,
                       int sy1, int step) {
    step_ = std::max(1, step);
    ex0_ = ex0;
    sx1_ = sx1;
    ey0_ = ey0;
    sy1_ = sy1;
    const int columns = sx1 >= ex0 ? (sx1 - ex0) / step_ + 1 : 0;
    const int rows = sy1 >= ey0 ? (sy1 - ey0) / step_ + 1 : 0;
    stride_ = columns + 8;
    const size_t total = static_cast<size_t>(rows) * stride_;
    // Kept from stroke to stroke; every row's points are written and its run-on cleared.
    source_.resize(total);
    canvas_.resize(total);
    distance_.resize(total);
    const bool wide = g_scoringLanes.load(std::memory_order_relaxed) >= 8 && ProcessorHasAvx2();
    for (int j = 0; j < rows; ++j) {
        const uint32_t* srow = ConstRow(source, top + ey0 + j * step_) + left + ex0;
        const uint32_t* crow = canvas(top + ey0 + j * step_) + left + ex0;
        uint32_t* sg = source_.data() + Index(j, 0);
        uint32_t* cg = canvas_.data() + Index(j, 0);
        int32_t* dg = distance_.data() + Index(j, 0);
        int i = wide ? FillGridRowEight(srow, crow, step_, columns, sg, cg, dg) : 0;
        for (; i < columns; ++i) {
            sg[i] = srow[i * step_];
            cg[i] = crow[i * step_];
            dg[i] = StampDistance(sg[i], cg[i]);
        }
        std::fill_n(sg + columns, 8, 0u);
        std::fill_n(cg + columns, 8, 0u);
        std::fill_n(dg + columns, 8, 0);
    }
}

namespace {

// ScoreStampOnGrid's work, eight points at a time where `wide`.
__attribute__((always_inline)) inline CandidateScore ScoreOnGrid(const BrushStamp& stamp, double angle, double size,
                                                                 double opacity, uint32_t colour, int side, int lo,
                                                                 int hi, const ScoringGrid& grid, bool wide) {
    side = std::max(1, side);
    const int centre = side / 2;
    const int step = grid.Step();
    const DrawBox box = BoxOf(side, centre, size, lo, hi, step);
    CandidateScore score;
    RasterRows(
        stamp, angle, size, opacity, centre, box, grid.Ey0(), grid.Sy1(),
        [&](const Walk& w, const RowWalk& r) {
            // The walk's points are on the grid's columns: point i is column i - first.
            const int j = (r.y - grid.Ey0()) / step;
            const int first = (grid.Ex0() - w.x0) / step;
            const uint32_t* srow = grid.Source(j, r.i0 - first);
            const uint32_t* crow = grid.Canvas(j, r.i0 - first);
            const int32_t* drow = grid.Distance(j, r.i0 - first);
            if (wide && r.i1 - r.i0 >= 7) {  // rows of eight points or more
                ScoreRowEight(w, r, colour, srow, crow, drow, score);
                return;
            }
            int32_t uF = r.uF, vF = r.vF;
            for (int i = r.i0; i <= r.i1; ++i, uF += w.duF, vF += w.dvF) {
                const uint32_t a = AlphaAt(w, uF, vF);
                if (a == 0) continue;
                const uint32_t t = Tint(colour, a);
                if (PixA(t) == 0) continue;
                const int at = i - r.i0;
                const int after = StampDistance(srow[at], StampOver(t, crow[at]));
                score.gain += drow[at] - after;
                score.sumAfter += after;
                ++score.n;
            }
        },
        grid.Ex0(), grid.Sx1());
    return score;
}

__attribute__((target("avx2"))) CandidateScore ScoreOnGridAvx2(const BrushStamp& stamp, double angle, double size,
                                                              double opacity, uint32_t colour, int side, int lo,
                                                              int hi, const ScoringGrid& grid) {
    return ScoreOnGrid(stamp, angle, size, opacity, colour, side, lo, hi, grid, true);
}

} // namespace

CandidateScore ScoreStampOnGrid(const BrushStamp& stamp, double angle, double size, double opacity, uint32_t colour,
                                int side, int lo, int hi, const ScoringGrid& grid) {
    if (g_scoringLanes.load(std::memory_order_relaxed) >= 8 && ProcessorHasAvx2())
        return ScoreOnGridAvx2(stamp, angle, size, opacity, colour, side, lo, hi, grid);
    return ScoreOnGrid(stamp, angle, size, opacity, colour, side, lo, hi, grid, false);
}

CandidateScore ScoreStampOnGrid(const BrushStamp& stamp, double angle, double size, double opacity, uint32_t colour,
                                int side, int lo, int hi, int step, int ex0, int sx1, int ey0, int sy1,
                                const QImage& source, const RowWriter& canvas, int left, int top) {
    ScoringGrid grid;
    grid.Fill(source, canvas, left, top, ex0, sx1, ey0, sy1, step);
    return ScoreStampOnGrid(stamp, angle, size, opacity, colour, side, lo, hi, grid);
}

} // namespace tq
