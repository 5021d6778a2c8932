/*
 * Estimates how much a brush stroke would bring a painting closer to its source, without painting
 * it. Sampled pixels are turned into the mark's own texel coordinates, blended with the stroke
 * colour there and compared with the source before and after. ScoreStroke goes through
 * ScoreStrokeInLanes, which picks a 16-lane, an 8-lane or a plain loop by what the processor
 * offers. The plain loop sets the rules for which samples count. The lane versions first work out
 * which stretch of each row can touch the mark, then repeat the same tests on that stretch.
 */
#include "effects/painting/stochastic_scoring.h"

#include "gfx/image.h"
#include "gfx/processor_features.h"
#include "gfx/rounding.h"

#include <cmath>
#include <cstdlib>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The lane code needs the GCC and Clang target attribute, which lets single functions use AVX2 or
// AVX-512 while the rest of the file is built for the baseline processor. Other compilers and
// platforms get the plain loop alone.
#define TQ_STOCHASTIC_AVX2 1
#endif

namespace tq {

namespace {

// Sum of the absolute channel differences, from 0 to 765; alpha plays no part. The casts to int
// come before the subtraction so that a darker first colour gives a negative difference for abs to
// turn round.
inline int Rgb(uint32_t a, uint32_t b) {
    return std::abs(static_cast<int>(PixR(a)) - static_cast<int>(PixR(b))) +
           std::abs(static_cast<int>(PixG(a)) - static_cast<int>(PixG(b))) +
           std::abs(static_cast<int>(PixB(a)) - static_cast<int>(PixB(b)));
}

// The smallest multiple of g that is not below v, for v of 0 or more. With g = 5, 23 gives 23 + (5
// - 3) = 25. The outer remainder matters when v is a multiple already: 25 would otherwise move on
// to 30.
int FirstSampled(int v, int g) { return v + (g - v % g) % g; }

} // namespace

// Visits the pixels of the stroke's box whose row and column are multiples of the step, looks up
// the mark's alpha under each and adds up the colour distances to the source. A positive gain
// means the stroke brings the sampled pixels closer to the source as a whole. The lane versions
// have to choose the same texels and use the same integer arithmetic, so a change to a threshold
// or a rounding here must be made in them too.
StrokeScore ScoreStrokeOneByOne(const StrokeScoring& s) {
    StrokeScore score;
    const int g = s.step, x = s.x, y = s.y, half = s.cell / 2;
    const int qs = FirstSampled(s.q0, g);
    const double duq = s.cs * g * s.scale, dvq = s.sn * g * s.scale;  // per sampled column
    // A divisor of 1 means a whole picture, where the next sample is g pixels on. A divisor equal
    // to the step means a lattice copy, where the next sample is the neighbouring entry, so the
    // step becomes 1.
    const int pstep = g / s.paintingDiv, sstep = g / s.sourceDiv;
    for (int r = FirstSampled(s.r0, g); r <= s.r1; r += g) {
        // r is a multiple of g, so the division is exact on a lattice: row 12 with a divisor of 3
        // is lattice row 4.
        const uint32_t* srow = s.source + (r / s.sourceDiv) * s.sourceStride;
        const uint32_t* prow = s.painting + (r / s.paintingDiv) * s.paintingStride;
        int pq = qs / s.paintingDiv, sq = qs / s.sourceDiv;
        const int dy = r - y;
        // The offset from the stroke's centre is turned by cs and sn, scaled from pixels to texels
        // and moved to the middle of the cell. With a cell of 250, a size of 50 (scale 5) and no
        // turn, a sample 36 pixels left of the centre lands at -36 * 5 + 125 = -55, outside the
        // mark.
        double uq = (s.cs * (qs - x) - s.sn * dy) * s.scale + half;
        double vq = (s.cs * dy + s.sn * (qs - x)) * s.scale + half;
        // The position is a running sum, one addition per sample, and its accumulated rounding
        // error can decide which texel a position near a half falls on. EightPositions and
        // SixteenPositions repeat this very sum for such cases. The increments stand in the loop
        // header so that each continue below still advances them.
        for (int q = qs; q <= s.q1; q += g, pq += pstep, sq += sstep, uq += duq, vq += dvq) {
            const uint32_t o = srow[sq];
            if (s.transparency && PixA(o) < 10) continue;
            // The alpha holds just the mark's rectangle, not the whole cell, so positions are made
            // relative to its corner. An empty mark has a width of 0 and fails the test below
            // before its alpha is read.
            const int u = RoundI(uq) - s.alphaLeft, w = RoundI(vq) - s.alphaTop;
            if (u < 0 || u >= s.alphaWidth || w < 0 || w >= s.alphaHeight) continue;
            const int ba = s.alpha[static_cast<size_t>(w) * s.alphaWidth + u];
            // The caller builds the rectangle and the other bounds from texels of 11 and more. A
            // lower limit here would count texels that those bounds leave out.
            if (ba < 11) continue;
            const uint32_t p = prow[pq];
            // The division truncates: a texel of 128 with a stroke alpha of 200 gives 25600 / 255
            // = 100. A painting channel of 50 under a paint channel of 200 then becomes (50 * 155
            // + 200 * 100) / 255 = 108.
            const uint32_t a = static_cast<uint32_t>(ba * s.strokeAlpha) / 255;
            uint32_t nw;
            // Weak texels reach this even though they passed the limit of 11: 11 * 20 / 255 is 0.
            // The pixel stays as it is and adds nothing to the gain, but it still counts in total
            // and samples.
            if (a == 0) {
                nw = p;
            } else if (a >= 255) {
                nw = s.paintColour | 0xFF000000u;
            } else {
                nw = MakePix(255, (PixR(p) * (255 - a) + PixR(s.paintColour) * a) / 255,
                             (PixG(p) * (255 - a) + PixG(s.paintColour) * a) / 255,
                             (PixB(p) * (255 - a) + PixB(s.paintColour) * a) / 255);
            }
            const int after = Rgb(nw, o);
            // A pixel 90 away from the source before the stroke and 60 after adds 30; one that
            // moves away subtracts. The sum of the distances after the stroke is kept as well, so
            // that the caller can judge the average distance of the samples.
            score.gain += Rgb(p, o) - after;
            score.total += after;
            ++score.samples;
        }
    }
    return score;
}

#ifdef TQ_STOCHASTIC_AVX2

namespace {

// Whether a lane lies within 1e-7 of a half.
__attribute__((target("avx2"))) inline bool NearHalf(__m256d v) {
    // Taking the floor rather than truncating keeps the fraction between 0 and 1 for negative
    // positions too: -2.5 gives -2.5 - (-3) = 0.5 and is recognised as a half.
    const __m256d frac = _mm256_sub_pd(v, _mm256_floor_pd(v));
    // The and-not with -0.0 clears the sign bit, which gives the absolute value.
    const __m256d off = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(frac, _mm256_set1_pd(0.5)));
    return _mm256_movemask_pd(_mm256_cmp_pd(off, _mm256_set1_pd(1e-7), _CMP_LT_OQ)) != 0;
}

// The mark positions of the 8 samples from `index` on (index, index + 1, ... as
// doubles in indexLo, indexHi) of a row starting at u0 and stepping du: the sums of
// the plain loop (one step added per sample) rounded. They are worked out as
// start + i * step, which differs from the running sum by far less than 1e-7; where
// a position comes that close to a half, the 8 take the running sum itself.
__attribute__((target("avx2"))) inline __m256i EightPositions(double u0, double du, __m256d start, __m256d step,
                                                              __m256d indexLo, __m256d indexHi, int index) {
    const __m256d lo = _mm256_add_pd(start, _mm256_mul_pd(indexLo, step));
    const __m256d hi = _mm256_add_pd(start, _mm256_mul_pd(indexHi, step));
    if (NearHalf(lo) || NearHalf(hi)) [[unlikely]] {
        alignas(32) int32_t out[8];
        // The sum starts again at the row's first sampled column and repeats `index` additions, so
        // that the rounding errors build up in the same order as in the plain loop. Starting from
        // the multiplied position would bring back the very difference this branch is there to
        // avoid.
        double v = u0;
        for (int i = 0; i < index; ++i) v += du;
        for (int i = 0; i < 8; ++i, v += du) out[i] = RoundI(v);
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
    }
    // The conversion rounds to the nearest integer under the default rounding mode. Its rule for
    // ties has no effect here, as positions at or next to a half took the branch above. The first
    // argument is the upper half, so hi comes before lo.
    return _mm256_set_m128i(_mm256_cvtpd_epi32(hi), _mm256_cvtpd_epi32(lo));
}

// The bounds a row's samples are cut by, with their margins (a rounded position lies
// within half a texel of the unrounded each way), and the steps' reciprocals.
struct RowWindow {
    double uLow = 0, uHigh = 0, vLow = 0, vHigh = 0;  // the rectangle with its margins
    double sLow = 0, sHigh = 0, dLow = 0, dHigh = 0;  // u + v and u - v with their margins
    double uInv = 0, vInv = 0, sInv = 0, dInv = 0;    // 1 / step, or 0 for a step of (nearly) 0
    double slantLow[4] = {}, slantHigh[4] = {}, slantInv[4] = {};  // the same for the slants
};

// du and dv are the texels moved per sample, not per pixel. The windows are allowed to be too
// wide, since each sample is tested again later; a window that is too narrow would drop samples
// and change the score.
RowWindow WindowFor(const StrokeScoring& s, double du, double dv) {
    RowWindow w;
    // For a rectangle starting at 40 and 100 wide, the texels are 40 to 139. Unrounded positions
    // from 39.5 to 139.5 can round into it, and one texel more each way gives 38.5 to 140.5.
    w.uLow = s.alphaLeft - 1.5;
    w.uHigh = s.alphaLeft + s.alphaWidth + 0.5;
    w.vLow = s.alphaTop - 1.5;
    w.vHigh = s.alphaTop + s.alphaHeight + 0.5;
    // Column and row may each be off by half a texel after rounding, so their sum or difference
    // may be off by 1; the remaining 0.5 is slack.
    w.sLow = s.sumLow - 1.5;
    w.sHigh = s.sumHigh + 1.5;
    w.dLow = s.differenceLow - 1.5;
    w.dHigh = s.differenceHigh + 1.5;
    // A zero stands for a row that runs along the bound, where no crossing point exists and the
    // division would overflow or give an infinity. The window functions test for it and then
    // accept or reject the whole row.
    w.uInv = std::abs(du) < 1e-12 ? 0 : 1 / du;
    w.vInv = std::abs(dv) < 1e-12 ? 0 : 1 / dv;
    w.sInv = std::abs(du + dv) < 1e-12 ? 0 : 1 / (du + dv);
    w.dInv = std::abs(du - dv) < 1e-12 ? 0 : 1 / (du - dv);
    // A slant of the rounded positions lies within 1.5 of the slant of the unrounded.
    for (int k = 0; k < 4; ++k) {
        w.slantLow[k] = s.slantLow[k] - 2.5;
        w.slantHigh[k] = s.slantHigh[k] + 2.5;
        const double d = kSlants[k][0] * du + kSlants[k][1] * dv;
        w.slantInv[k] = std::abs(d) < 1e-12 ? 0 : 1 / d;
    }
    return w;
}

// The rows that may have samples on the mark: the rectangle's corners (with their
// margins) turned back into pixels give its rows, a pixel more each way. Rows outside
// have none (the row windows would come out empty).
void RowsOnTheMark(const StrokeScoring& s, const RowWindow& w, int* rowLo, int* rowHi) {
    // An integer division, as in the scoring loops, so that an odd cell size would give the same
    // centre in all of them.
    const double half = s.cell / 2;
    // The infinities give way to the first corner's value. The limits of 1e6 further down keep the
    // conversion to int within range when a tiny scale sends a corner very far out.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const double u : {w.uLow, w.uHigh})
        for (const double v : {w.vLow, w.vHigh}) {
            // The inverse of the turn used for sampling, for the vertical offset alone. With no
            // turn, a scale of 5 and a centre of 125, bounds of 38.5 and 140.5 give -17.3 and 3.1,
            // so rows from 19 above the stroke's centre to 5 below it are kept, within the
            // stroke's box.
            const double dy = (-s.sn * (u - half) + s.cs * (v - half)) / s.scale;
            lo = std::min(lo, dy);
            hi = std::max(hi, dy);
        }
    *rowLo = std::max(s.r0, s.y + static_cast<int>(std::floor(std::max(lo, -1e6))) - 1);
    *rowHi = std::min(s.r1, s.y + static_cast<int>(std::ceil(std::min(hi, 1e6))) + 1);
}

__attribute__((target("avx2"))) inline __m256i Channel(__m256i px, int shift) {
    return _mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32(255));
}

// x / 255 for 0 <= x <= 65025.
__attribute__((target("avx2"))) inline __m256i Div255(__m256i v) {
    // 0x8081 / 2^23 is slightly more than 1 / 255, close enough for the truncated result to be
    // exact over this range: 65024 gives 254 and 65025 gives 255. The largest product, 65025 *
    // 32897, still fits 32 bits, so the low half kept by the multiplication is the whole of it.
    return _mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(0x8081)), 23);
}

// The samples of a row whose mark positions, start + i * step both ways, may round
// into the mark's rectangle and within its bounds of column + row, column - row and
// the slants (the plain loop leaves the others out), a sample more each way, found
// for several sampled rows at once (the rows in the lanes, the eight bounds one after
// another): the windows of the rows block, block + g, ... up to rowHi in firsts and
// lasts, the rows that have samples in the bits of the result.
// Positions worked out in lanes may differ from a row's own in the last bits: far
// within the sample more each way the windows keep.
struct Bounds8 {
    // Each bound has the form low < uWeight * u + vWeight * v < high, and inv is the reciprocal of
    // that expression's change per sample. One loop can then treat the rectangle, the sum, the
    // difference and the slants alike.
    double uWeight[8], vWeight[8], low[8], high[8], inv[8];
};

Bounds8 BoundsOf(const RowWindow& w) {
    Bounds8 b;
    // The five tables share one order: column, row, column + row, column - row, then the four
    // slants. An entry moved in one table must be moved in all of them, or a bound is paired with
    // another's step.
    const double uWeight[8] = {1, 0, 1, 1, kSlants[0][0], kSlants[1][0], kSlants[2][0], kSlants[3][0]};
    const double vWeight[8] = {0, 1, 1, -1, kSlants[0][1], kSlants[1][1], kSlants[2][1], kSlants[3][1]};
    const double low[8] = {w.uLow, w.vLow, w.sLow, w.dLow, w.slantLow[0], w.slantLow[1], w.slantLow[2], w.slantLow[3]};
    const double high[8] = {w.uHigh, w.vHigh, w.sHigh, w.dHigh, w.slantHigh[0], w.slantHigh[1], w.slantHigh[2], w.slantHigh[3]};
    const double inv[8] = {w.uInv, w.vInv, w.sInv, w.dInv, w.slantInv[0], w.slantInv[1], w.slantInv[2], w.slantInv[3]};
    for (int k = 0; k < 8; ++k) {
        b.uWeight[k] = uWeight[k];
        b.vWeight[k] = vWeight[k];
        b.low[k] = low[k];
        b.high[k] = high[k];
        b.inv[k] = inv[k];
    }
    return b;
}

// The same for four rows at once in AVX2.
__attribute__((target("avx2"))) inline unsigned WindowsOfFourRows(const Bounds8& b, const StrokeScoring& s, int qs,
                                                                  int block, int rowHi, int count, int32_t* firsts,
                                                                  int32_t* lasts) {
    const int g = s.step;
    // The vertical offsets of four sampled rows, g pixels apart. The lanes hold rows here, whereas
    // in the scoring loop they hold samples of one row.
    const __m256d dy =
        _mm256_add_pd(_mm256_set1_pd(block - s.y), _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(g)));
    const double dx = qs - s.x;
    const __m256d scale = _mm256_set1_pd(s.scale), half = _mm256_set1_pd(s.cell / 2);
    const __m256d u0 = _mm256_add_pd(
        _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(s.cs * dx), _mm256_mul_pd(_mm256_set1_pd(s.sn), dy)), scale), half);
    const __m256d v0 = _mm256_add_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(s.cs), dy), _mm256_set1_pd(s.sn * dx)), scale), half);
    // The window is a range of sample indices, starting as the whole row and narrowed by each
    // bound in turn. A box without sampled columns has a count of 0, so tHi starts at -1, below
    // tLo, and no row is reported.
    __m256d tLo = _mm256_setzero_pd(), tHi = _mm256_set1_pd(count - 1);
    for (int k = 0; k < 8; ++k) {
        const __m256d a =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(b.uWeight[k]), u0), _mm256_mul_pd(_mm256_set1_pd(b.vWeight[k]), v0));
        const __m256d low = _mm256_set1_pd(b.low[k]), high = _mm256_set1_pd(b.high[k]);
        if (b.inv[k] == 0) {
            const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(a, low, _CMP_GT_OQ), _mm256_cmp_pd(a, high, _CMP_LT_OQ));
            // An upper end of -1 empties the row for good: tLo starts at 0 and can only grow,
            // while later bounds can only lower tHi.
            tHi = _mm256_blendv_pd(_mm256_set1_pd(-1), tHi, inside);
            continue;
        }
        const __m256d inv = _mm256_set1_pd(b.inv[k]);
        // The sample indices at which the row crosses the two limits. A row starting at -55 and
        // moving 20 per sample crosses 38.5 at 4.675 and 140.5 at 9.775. When the position falls
        // along the row the two change places, hence the minimum and maximum below.
        const __m256d t1 = _mm256_mul_pd(_mm256_sub_pd(low, a), inv), t2 = _mm256_mul_pd(_mm256_sub_pd(high, a), inv);
        tLo = _mm256_max_pd(tLo, _mm256_min_pd(t1, t2));
        tHi = _mm256_min_pd(tHi, _mm256_max_pd(t1, t2));
    }
    // Keeps the rows up to rowHi. With rowHi 7 below block and a step of 5, one more row fits, so
    // (2 << 1) - 1 = 3 sets the bits of lanes 0 and 1. The caller's loop condition keeps the
    // difference from being negative.
    const unsigned inRange = (2u << std::min(3, (rowHi - block) / g)) - 1;
    const __m256d someV = _mm256_cmp_pd(tLo, tHi, _CMP_LE_OQ);
    const unsigned some = inRange & static_cast<unsigned>(_mm256_movemask_pd(someV));
    // Lanes without samples may hold anything: their windows are not used.
    const __m256d zero = _mm256_setzero_pd();
    // Crossings at 4.675 and 9.775 become samples 3 to 11 after rounding outwards and adding one
    // each way, cut to the row's own samples. Lanes without samples are set to zero first, as
    // their values may be too large for an int.
    const __m128i first = _mm_max_epi32(
        _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_blendv_pd(zero, tLo, someV))), _mm_set1_epi32(1)),
        _mm_setzero_si128());
    const __m128i last = _mm_min_epi32(
        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_ceil_pd(_mm256_blendv_pd(zero, tHi, someV))), _mm_set1_epi32(1)),
        _mm_set1_epi32(count - 1));
    // An aligned store: the caller's arrays have to lie on a 16 byte boundary.
    _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(lasts), last);
    return some & static_cast<unsigned>(
                      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_add_epi32(last, _mm_set1_epi32(1)), first))));
}

// Scores eight samples at a time, within the windows found for four rows at a time. The windows
// only save work; whether a sample counts is decided by the masks in the inner loop, which apply
// the tests of the plain loop.
__attribute__((target("avx2"))) StrokeScore ScoreStrokeAvx2(const StrokeScoring& s) {
    const int g = s.step, x = s.x, y = s.y, half = s.cell / 2;
    const int qs = FirstSampled(s.q0, g);
    // The number of sampled columns in the box, 0 when no multiple of the step falls inside it.
    // For columns 64 to 136 and a step of 5 the first is 65, and (136 - 65) / 5 + 1 = 15 samples
    // end at 135.
    const int count = s.q1 >= qs ? (s.q1 - qs) / g + 1 : 0;
    const double duq = s.cs * g * s.scale, dvq = s.sn * g * s.scale;
    const int pstep = g / s.paintingDiv, sstep = g / s.sourceDiv;
    const RowWindow window = WindowFor(s, duq, dvq);
    int rowLo, rowHi;
    RowsOnTheMark(s, window, &rowLo, &rowHi);
    const Bounds8 bounds = BoundsOf(window);
    const __m256d duV = _mm256_set1_pd(duq), dvV = _mm256_set1_pd(dvq), eight = _mm256_set1_pd(8);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i left = _mm256_set1_epi32(s.alphaLeft), top = _mm256_set1_epi32(s.alphaTop);
    const __m256i widthV = _mm256_set1_epi32(s.alphaWidth), heightV = _mm256_set1_epi32(s.alphaHeight);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i nine = _mm256_set1_epi32(9), ten = _mm256_set1_epi32(10), ff = _mm256_set1_epi32(255);
    const __m256i strokeAlpha = _mm256_set1_epi32(s.strokeAlpha);
    const __m256i cR = _mm256_set1_epi32(PixR(s.paintColour)), cG = _mm256_set1_epi32(PixG(s.paintColour)),
                  cB = _mm256_set1_epi32(PixB(s.paintColour));
    const __m256i sourceStep = _mm256_set1_epi32(sstep), paintStep = _mm256_set1_epi32(pstep);
    // Each lane sums in 32 bits. The largest stroke the effect asks for, 250 pixels, has a box of
    // 355 by 355, so a lane takes at most 355 * 45 samples of up to 765 each, about 12 million.
    __m256i gain = _mm256_setzero_si256(), total = _mm256_setzero_si256(), samples = _mm256_setzero_si256();
    // rowLo need not be a multiple of the step, so it is moved up to one. Otherwise the rows would
    // differ from the plain loop's, and on a lattice they would not exist.
    for (int block = FirstSampled(rowLo, g); block <= rowHi; block += 4 * g) {
      alignas(16) int32_t firsts[4], lasts[4];
      // The set bits are the rows with samples. The lowest is taken by counting trailing zeros and
      // then cleared by rows & (rows - 1).
      for (unsigned rows = WindowsOfFourRows(bounds, s, qs, block, rowHi, count, firsts, lasts); rows;
           rows &= rows - 1) {
        const int j = __builtin_ctz(rows);
        const int r = block + j * g;
        // The pointers start at column qs, so a sample's index times sstep or pstep is its
        // distance from them.
        const uint32_t* srow = s.source + (r / s.sourceDiv) * s.sourceStride + qs / s.sourceDiv;
        const uint32_t* prow = s.painting + (r / s.paintingDiv) * s.paintingStride + qs / s.paintingDiv;
        const int dy = r - y;
        // Worked out again with the plain loop's own expression instead of taken from the window
        // lanes, because the running sum in EightPositions has to start from the plain loop's
        // value.
        const double u0 = (s.cs * (qs - x) - s.sn * dy) * s.scale + half;
        const double v0 = (s.cs * dy + s.sn * (qs - x)) * s.scale + half;
        const int first = firsts[j], last = lasts[j];
        const __m256d u0V = _mm256_set1_pd(u0), v0V = _mm256_set1_pd(v0);
        __m256d indexLo = _mm256_setr_pd(first, first + 1, first + 2, first + 3);
        __m256d indexHi = _mm256_add_pd(indexLo, _mm256_set1_pd(4));
        for (int at = first; at <= last; at += 8, indexLo = _mm256_add_pd(indexLo, eight),
                 indexHi = _mm256_add_pd(indexHi, eight)) {
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(at), lane);
            // Switches off the lanes beyond the window. For samples 3 to 11 the second group
            // starts at 11 and has one active lane. The masked reads below leave the other lanes'
            // memory alone, which matters at the end of the last row.
            const __m256i active = _mm256_cmpgt_epi32(_mm256_set1_epi32(last + 1), index);
            const __m256i u = _mm256_sub_epi32(EightPositions(u0, duq, u0V, duV, indexLo, indexHi, at), left);
            const __m256i w = _mm256_sub_epi32(EightPositions(v0, dvq, v0V, dvV, indexLo, indexHi, at), top);
            __m256i valid = _mm256_and_si256(active, _mm256_and_si256(_mm256_cmpgt_epi32(u, minusOne),
                                                                      _mm256_cmpgt_epi32(widthV, u)));
            valid = _mm256_and_si256(valid, _mm256_and_si256(_mm256_cmpgt_epi32(w, minusOne),
                                                             _mm256_cmpgt_epi32(heightV, w)));
            // Samples one point apart (a lattice copy, or every pixel) are read as a row.
            const __m256i o =
                sstep == 1 ? _mm256_maskload_epi32(reinterpret_cast<const int*>(srow + at), active)
                           : _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(srow),
                                                         _mm256_mullo_epi32(index, sourceStep), active, 4);
            // The logical shift leaves the alpha as 0 to 255, so the signed comparison with 9
            // keeps alphas of 10 and more, as in the plain loop.
            if (s.transparency) valid = _mm256_and_si256(valid, _mm256_cmpgt_epi32(_mm256_srli_epi32(o, 24), nine));
            if (_mm256_testz_si256(valid, valid)) continue;
            const __m256i texel = _mm256_add_epi32(_mm256_mullo_epi32(w, widthV), u);
            // The gather takes four bytes at each texel and the mask keeps the lowest, which is
            // the texel itself. For the last texel of the last mark this reads three bytes beyond
            // it, so the caller has to keep padding after the alpha. Lanes that are not valid are
            // not read, so their texel index may be out of range.
            const __m256i ba = _mm256_and_si256(
                _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(s.alpha), texel, valid, 1),
                ff);
            const __m256i keep = _mm256_and_si256(valid, _mm256_cmpgt_epi32(ba, ten));
            if (_mm256_testz_si256(keep, keep)) continue;
            const __m256i p =
                pstep == 1 ? _mm256_maskload_epi32(reinterpret_cast<const int*>(prow + at), keep)
                           : _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(prow),
                                                         _mm256_mullo_epi32(index, paintStep), keep, 4);
            // Both factors are at most 255, so the product stays within the range Div255 is exact
            // for. The weighted sums below do too, as a and na add up to 255.
            const __m256i a = Div255(_mm256_mullo_epi32(ba, strokeAlpha));
            const __m256i na = _mm256_sub_epi32(ff, a);
            const __m256i pR = Channel(p, 16), pG = Channel(p, 8), pB = Channel(p, 0);
            const __m256i oR = Channel(o, 16), oG = Channel(o, 8), oB = Channel(o, 0);
            // The plain loop's special cases need no branch here: with a = 0 this gives pR * 255 /
            // 255 = pR, and with a = 255 it gives cR.
            const __m256i nR = Div255(_mm256_add_epi32(_mm256_mullo_epi32(pR, na), _mm256_mullo_epi32(cR, a)));
            const __m256i nG = Div255(_mm256_add_epi32(_mm256_mullo_epi32(pG, na), _mm256_mullo_epi32(cG, a)));
            const __m256i nB = Div255(_mm256_add_epi32(_mm256_mullo_epi32(pB, na), _mm256_mullo_epi32(cB, a)));
            const __m256i after = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(nR, oR)), _mm256_abs_epi32(_mm256_sub_epi32(nG, oG))),
                _mm256_abs_epi32(_mm256_sub_epi32(nB, oB)));
            const __m256i before = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(pR, oR)), _mm256_abs_epi32(_mm256_sub_epi32(pG, oG))),
                _mm256_abs_epi32(_mm256_sub_epi32(pB, oB)));
            // The comparison masks are all ones or all zeros, so the and lets a lane's value
            // through or turns it into 0.
            gain = _mm256_add_epi32(gain, _mm256_and_si256(keep, _mm256_sub_epi32(before, after)));
            total = _mm256_add_epi32(total, _mm256_and_si256(keep, after));
            // A kept lane holds -1, so subtracting the mask adds 1 to its count.
            samples = _mm256_sub_epi32(samples, keep);
        }
      }
    }
    alignas(32) int32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), gain);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), total);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), samples);
    StrokeScore score;
    for (int k = 0; k < 8; ++k) {
        score.gain += lanes[0][k];
        score.total += lanes[1][k];
        score.samples += lanes[2][k];
    }
    return score;
}


// The same in 16 lanes, with AVX-512's masks.
__attribute__((target("avx512f,avx512bw"))) inline bool NearHalf16(__m512d v) {
    // Rounds down to whole numbers, the same floor as in NearHalf, without raising the inexact
    // flag.
    const __m512d frac = _mm512_sub_pd(v, _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __m512d off = _mm512_abs_pd(_mm512_sub_pd(frac, _mm512_set1_pd(0.5)));
    return _mm512_cmp_pd_mask(off, _mm512_set1_pd(1e-7), _CMP_LT_OQ) != 0;
}

// EightPositions for the 16 samples from `index` on.
__attribute__((target("avx512f,avx512bw"))) inline __m512i SixteenPositions(double u0, double du, __m512d start,
                                                                            __m512d step, __m512d indexLo,
                                                                            __m512d indexHi, int index) {
    const __m512d lo = _mm512_add_pd(start, _mm512_mul_pd(indexLo, step));
    const __m512d hi = _mm512_add_pd(start, _mm512_mul_pd(indexHi, step));
    // One position near a half sends all 16 samples through the running sum, which costs index +
    // 16 additions but gives the plain loop's values.
    if (NearHalf16(lo) || NearHalf16(hi)) [[unlikely]] {
        alignas(64) int32_t out[16];
        double v = u0;
        for (int i = 0; i < index; ++i) v += du;
        for (int i = 0; i < 16; ++i, v += du) out[i] = RoundI(v);
        return _mm512_load_si512(out);
    }
    // Index 1 puts the samples 8 to 15 into the upper half of the register.
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtpd_epi32(lo)), _mm512_cvtpd_epi32(hi), 1);
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i Channel16(__m512i px, int shift) {
    return _mm512_and_si512(_mm512_srli_epi32(px, shift), _mm512_set1_epi32(255));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i Div255x16(__m512i v) {
    return _mm512_srli_epi32(_mm512_mullo_epi32(v, _mm512_set1_epi32(0x8081)), 23);
}

// The distance that Rgb measures, for 16 pixels whose channels are already separated. The caller
// uses it for both the painted and the unpainted colour.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Distance16(__m512i r, __m512i g, __m512i b, __m512i oR,
                                                                      __m512i oG, __m512i oB) {
    return _mm512_add_epi32(_mm512_add_epi32(_mm512_abs_epi32(_mm512_sub_epi32(r, oR)),
                                             _mm512_abs_epi32(_mm512_sub_epi32(g, oG))),
                            _mm512_abs_epi32(_mm512_sub_epi32(b, oB)));
}

// WindowsOfFourRows with eight rows in the lanes of one register and bit masks in place of blended
// lanes. firsts and lasts take eight entries each and have to lie on a 32 byte boundary. A change
// to the margins or the cutting belongs in both functions.
__attribute__((target("avx512f,avx512bw"))) inline unsigned WindowsOfEightRows(const Bounds8& b, const StrokeScoring& s,
                                                                               int qs, int block, int rowHi, int count,
                                                                               int32_t* firsts, int32_t* lasts) {
    const int g = s.step;
    const __m512d dy = _mm512_add_pd(_mm512_set1_pd(block - s.y),
                                     _mm512_mul_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(g)));
    const double dx = qs - s.x;
    const __m512d scale = _mm512_set1_pd(s.scale), half = _mm512_set1_pd(s.cell / 2);
    const __m512d u0 = _mm512_add_pd(
        _mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(s.cs * dx), _mm512_mul_pd(_mm512_set1_pd(s.sn), dy)), scale), half);
    const __m512d v0 = _mm512_add_pd(
        _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(s.cs), dy), _mm512_set1_pd(s.sn * dx)), scale), half);
    __m512d tLo = _mm512_setzero_pd(), tHi = _mm512_set1_pd(count - 1);
    for (int k = 0; k < 8; ++k) {
        const __m512d a =
            _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(b.uWeight[k]), u0), _mm512_mul_pd(_mm512_set1_pd(b.vWeight[k]), v0));
        const __m512d low = _mm512_set1_pd(b.low[k]), high = _mm512_set1_pd(b.high[k]);
        if (b.inv[k] == 0) {
            // A bound the rows run along: all of a row or none of it.
            const __mmask8 inside = _mm512_cmp_pd_mask(a, low, _CMP_GT_OQ) & _mm512_cmp_pd_mask(a, high, _CMP_LT_OQ);
            // Lanes whose bit is set keep tHi; the others get -1, which no later bound can raise.
            tHi = _mm512_mask_blend_pd(inside, _mm512_set1_pd(-1), tHi);
            continue;
        }
        const __m512d inv = _mm512_set1_pd(b.inv[k]);
        const __m512d t1 = _mm512_mul_pd(_mm512_sub_pd(low, a), inv), t2 = _mm512_mul_pd(_mm512_sub_pd(high, a), inv);
        tLo = _mm512_max_pd(tLo, _mm512_min_pd(t1, t2));
        tHi = _mm512_min_pd(tHi, _mm512_max_pd(t1, t2));
    }
    const __m512i lane = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    // Compares each lane's number with the number of rows left: 12 pixels at a step of 4 leave 3,
    // so lanes 0 to 3 stay in.
    const __mmask8 inRange = _mm512_cmple_epi64_mask(lane, _mm512_set1_epi64((rowHi - block) / g));
    const __mmask8 some = inRange & _mm512_cmp_pd_mask(tLo, tHi, _CMP_LE_OQ);
    // Lanes without samples may hold anything: their windows are not used.
    const __m256i first = _mm256_max_epi32(
        _mm256_sub_epi32(_mm512_cvttpd_epi32(_mm512_floor_pd(_mm512_maskz_mov_pd(some, tLo))), _mm256_set1_epi32(1)),
        _mm256_setzero_si256());
    const __m256i last = _mm256_min_epi32(
        _mm256_add_epi32(_mm512_cvttpd_epi32(_mm512_ceil_pd(_mm512_maskz_mov_pd(some, tHi))), _mm256_set1_epi32(1)),
        _mm256_set1_epi32(count - 1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lasts), last);
    return some & static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(
                                              _mm256_add_epi32(last, _mm256_set1_epi32(1)), first))));
}

// Follows ScoreStrokeAvx2 step by step with 16 samples and eight rows at a time. Its tests yield
// mask registers, which are passed on to the reads and the sums.
__attribute__((target("avx512f,avx512bw"))) StrokeScore ScoreStrokeAvx512(const StrokeScoring& s) {
    const int g = s.step, x = s.x, y = s.y, half = s.cell / 2;
    const int qs = FirstSampled(s.q0, g);
    const int count = s.q1 >= qs ? (s.q1 - qs) / g + 1 : 0;
    const double duq = s.cs * g * s.scale, dvq = s.sn * g * s.scale;
    const int pstep = g / s.paintingDiv, sstep = g / s.sourceDiv;
    const RowWindow window = WindowFor(s, duq, dvq);
    int rowLo, rowHi;
    RowsOnTheMark(s, window, &rowLo, &rowHi);
    const Bounds8 bounds = BoundsOf(window);
    const __m512d duV = _mm512_set1_pd(duq), dvV = _mm512_set1_pd(dvq), sixteen = _mm512_set1_pd(16);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i left = _mm512_set1_epi32(s.alphaLeft), top = _mm512_set1_epi32(s.alphaTop);
    const __m512i widthV = _mm512_set1_epi32(s.alphaWidth), heightV = _mm512_set1_epi32(s.alphaHeight);
    const __m512i minusOne = _mm512_set1_epi32(-1), zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
    const __m512i nine = _mm512_set1_epi32(9), ten = _mm512_set1_epi32(10), ff = _mm512_set1_epi32(255);
    const __m512i strokeAlpha = _mm512_set1_epi32(s.strokeAlpha);
    const __m512i cR = _mm512_set1_epi32(PixR(s.paintColour)), cG = _mm512_set1_epi32(PixG(s.paintColour)),
                  cB = _mm512_set1_epi32(PixB(s.paintColour));
    const __m512i sourceStep = _mm512_set1_epi32(sstep), paintStep = _mm512_set1_epi32(pstep);
    __m512i gain = zero, total = zero, samples = zero;
    for (int block = FirstSampled(rowLo, g); block <= rowHi; block += 8 * g) {
      alignas(32) int32_t firsts[8], lasts[8];
      for (unsigned rows = WindowsOfEightRows(bounds, s, qs, block, rowHi, count, firsts, lasts); rows;
           rows &= rows - 1) {
        const int j = __builtin_ctz(rows);
        const int r = block + j * g;
        const uint32_t* srow = s.source + (r / s.sourceDiv) * s.sourceStride + qs / s.sourceDiv;
        const uint32_t* prow = s.painting + (r / s.paintingDiv) * s.paintingStride + qs / s.paintingDiv;
        const int dy = r - y;
        const double u0 = (s.cs * (qs - x) - s.sn * dy) * s.scale + half;
        const double v0 = (s.cs * dy + s.sn * (qs - x)) * s.scale + half;
        const int first = firsts[j], last = lasts[j];
        const __m512d u0V = _mm512_set1_pd(u0), v0V = _mm512_set1_pd(v0);
        __m512d indexLo = _mm512_setr_pd(first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6,
                                         first + 7);
        __m512d indexHi = _mm512_add_pd(indexLo, _mm512_set1_pd(8));
        for (int at = first; at <= last; at += 16, indexLo = _mm512_add_pd(indexLo, sixteen),
                 indexHi = _mm512_add_pd(indexHi, sixteen)) {
            const __m512i index = _mm512_add_epi32(_mm512_set1_epi32(at), lane);
            const __mmask16 active = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(last + 1), index);
            const __m512i u = _mm512_sub_epi32(SixteenPositions(u0, duq, u0V, duV, indexLo, indexHi, at), left);
            const __m512i w = _mm512_sub_epi32(SixteenPositions(v0, dvq, v0V, dvV, indexLo, indexHi, at), top);
            // Each comparison takes the mask so far and can only clear bits, so after the four of
            // them a set bit means an active sample inside the rectangle.
            __mmask16 valid = _mm512_mask_cmpgt_epi32_mask(active, u, minusOne);
            valid = _mm512_mask_cmpgt_epi32_mask(valid, widthV, u);
            valid = _mm512_mask_cmpgt_epi32_mask(valid, w, minusOne);
            valid = _mm512_mask_cmpgt_epi32_mask(valid, heightV, w);
            // The masked load does not touch the places of inactive lanes, so a window that ends
            // near the end of the picture needs no separate loop for its last samples.
            const __m512i o = sstep == 1 ? _mm512_maskz_loadu_epi32(active, srow + at)
                                         : _mm512_mask_i32gather_epi32(zero, active, _mm512_mullo_epi32(index, sourceStep),
                                                                       srow, 4);
            if (s.transparency) valid = _mm512_mask_cmpgt_epi32_mask(valid, _mm512_srli_epi32(o, 24), nine);
            if (valid == 0) continue;
            const __m512i texel = _mm512_add_epi32(_mm512_mullo_epi32(w, widthV), u);
            // As in the AVX2 version, four bytes are read per texel and one is used, so the
            // padding after the alpha is needed here too.
            const __m512i ba = _mm512_and_si512(_mm512_mask_i32gather_epi32(zero, valid, texel, s.alpha, 1), ff);
            const __mmask16 keep = _mm512_mask_cmpgt_epi32_mask(valid, ba, ten);
            if (keep == 0) continue;
            const __m512i p = pstep == 1 ? _mm512_maskz_loadu_epi32(keep, prow + at)
                                         : _mm512_mask_i32gather_epi32(zero, keep, _mm512_mullo_epi32(index, paintStep),
                                                                       prow, 4);
            const __m512i a = Div255x16(_mm512_mullo_epi32(ba, strokeAlpha));
            const __m512i na = _mm512_sub_epi32(ff, a);
            const __m512i pR = Channel16(p, 16), pG = Channel16(p, 8), pB = Channel16(p, 0);
            const __m512i oR = Channel16(o, 16), oG = Channel16(o, 8), oB = Channel16(o, 0);
            const __m512i nR = Div255x16(_mm512_add_epi32(_mm512_mullo_epi32(pR, na), _mm512_mullo_epi32(cR, a)));
            const __m512i nG = Div255x16(_mm512_add_epi32(_mm512_mullo_epi32(pG, na), _mm512_mullo_epi32(cG, a)));
            const __m512i nB = Div255x16(_mm512_add_epi32(_mm512_mullo_epi32(pB, na), _mm512_mullo_epi32(cB, a)));
            const __m512i after = Distance16(nR, nG, nB, oR, oG, oB);
            const __m512i before = Distance16(pR, pG, pB, oR, oG, oB);
            // Lanes outside keep hold on to their previous sum, as gain is also the value taken
            // where the bit is clear.
            gain = _mm512_mask_add_epi32(gain, keep, gain, _mm512_sub_epi32(before, after));
            total = _mm512_mask_add_epi32(total, keep, total, after);
            samples = _mm512_mask_add_epi32(samples, keep, samples, one);
        }
      }
    }
    alignas(64) int32_t lanes[3][16];
    _mm512_store_si512(lanes[0], gain);
    _mm512_store_si512(lanes[1], total);
    _mm512_store_si512(lanes[2], samples);
    StrokeScore score;
    for (int k = 0; k < 16; ++k) {
        score.gain += lanes[0][k];
        score.total += lanes[1][k];
        score.samples += lanes[2][k];
    }
    return score;
}

} // namespace

#endif

// lanes is an upper limit, not a demand: 16 falls back to 8 and then to the plain loop when the
// processor lacks the instructions, and anything below 8 goes straight to the plain loop. The
// processor has to be asked before the call, because running an instruction it does not have would
// end the program.
StrokeScore ScoreStrokeInLanes(const StrokeScoring& s, int lanes) {
#ifdef TQ_STOCHASTIC_AVX2
    if (lanes >= 16 && ProcessorHasAvx512Bw()) return ScoreStrokeAvx512(s);
    if (lanes >= 8 && ProcessorHasAvx2()) return ScoreStrokeAvx2(s);
#endif
    return ScoreStrokeOneByOne(s);
}

StrokeScore ScoreStroke(const StrokeScoring& s) { return ScoreStrokeInLanes(s, 16); }

}  // namespace tq
