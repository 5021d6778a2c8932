/*
 * Lays turned and scaled brush stamps over premultiplied pixel rows. PrepareStamp picks a brush
 * copy and works out the constants; for each row the run finders then give the span of pixels to
 * visit and its 16.16 brush position, and a run painter samples the copy bilinearly and blends the
 * tinted colour. The vector versions repeat the plain code's arithmetic, so the processor does not
 * change the picture. StampRowBands keeps two lists: the adding thread fills one while a single
 * pool pass lays the other, and layingDone_ tells when they may be swapped. Finish must be called
 * before the painting is read.
 */
#include "effects/painting/stamp_row_bands.h"

#include "gfx/processor_features.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Only says that the vector code is compiled in. Those functions carry their own target
// attributes, so the rest of the file still runs on processors without AVX2, and the choice
// between them is made at run time.
#define TQ_STAMP_ROWS_AVX2 1
#endif

namespace tq {

namespace {

// Stamps gathered before a band pass starts, and at most while one runs.
constexpr size_t kBatch = 256;
// On reaching this many, Add launches even though a pass is running, which makes the adding thread
// wait and so bounds the list.
constexpr size_t kMaxPending = 8192;
constexpr int kBandRows = 16;

// Scales all four premultiplied channels by a / 255 with the same rounding, so no colour channel
// can come out above alpha. A channel of 200 with a = 128 gives (25600 + 127) / 255 = 100. The
// vector painters repeat this formula exactly.
inline uint32_t Tint(uint32_t colour, uint32_t a) {
    return MakePix((PixA(colour) * a + 127) / 255, (PixR(colour) * a + 127) / 255, (PixG(colour) * a + 127) / 255,
                   (PixB(colour) * a + 127) / 255);
}

using RunPainter = void (*)(uint32_t* row, const PreparedStamp& s, int i0, int i1, int32_t uF, int32_t vF);

// The pixels i0..i1 of a row's run, one at a time.
void PaintRunOneByOne(uint32_t* row, const PreparedStamp& s, int i0, int i1, int32_t uF, int32_t vF) {
    // The copy has a border of one texel on each side, so a row is texelSide + 2 bytes long and
    // bordered coordinate 0 is the border itself.
    const int ms = s.texelSide, pitch = s.pitch;
    for (int i = i0; i <= i1; ++i, uF += s.duF, vF += s.dvF) {
        const int iu = uF >> 16, iv = vF >> 16;  // bordered coordinates
        // The unsigned casts turn negative positions into huge ones, so one comparison rejects
        // both sides. 0..ms is accepted, because the sample also reads column iu + 1 and row iv +
        // 1, which at ms are the far border.
        if (static_cast<unsigned>(iu) > static_cast<unsigned>(ms) || static_cast<unsigned>(iv) > static_cast<unsigned>(ms))
            continue;
        // Eight fraction bits are enough for the weights: fu and 256 - fu add up to 256, so each
        // of the two interpolations scales the texel by exactly 256.
        const uint32_t fu = (uF >> 8) & 0xFF, fv = (vF >> 8) & 0xFF;
        const uint8_t* t = s.texels + static_cast<size_t>(iv) * pitch + iu;
        const uint32_t top = t[0] * (256 - fu) + t[1] * fu;
        const uint32_t bottom = t[pitch] * (256 - fu) + t[pitch + 1] * fu;
        const uint32_t cov = top * (256 - fv) + bottom * fv;  // alpha << 16
        // The product needs 64 bits: full coverage is 255 << 16 and full opacity is 65536. At half
        // opacity, alphaScale 32768, full coverage gives 127.5, and the added 2^31 rounds it up to
        // 128.
        const uint32_t a = static_cast<uint32_t>((static_cast<uint64_t>(cov) * s.alphaScale + (1ull << 31)) >> 32);
        if (a != 0) row[i] = StampOver(Tint(s.colour, a), row[i]);
    }
}

#ifdef TQ_STAMP_ROWS_AVX2

// x / 255 for 0 <= x <= 65535.
__attribute__((target("avx2"))) inline __m256i Div255(__m256i v) {
    // 0x8081 / 2^23 lies just above 1 / 255. For 65535 the product is 2155904895, which fits 32
    // bits only as an unsigned number, so the shift must be the logical one.
    return _mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(0x8081)), 23);
}

// One byte of StampOver in 32-bit lanes: s + ((v + (v >> 7)) >> 8) with v = d * k
// (d's low byte).
__attribute__((target("avx2"))) inline __m256i OverChannel(__m256i s, __m256i d, __m256i k) {
    // With k = 255 the formula returns every byte d unchanged: d = 255 gives v = 65025, then
    // (65025 + 508) >> 8 = 255. The painters rely on this to write back pixels whose stamp alpha
    // is 0.
    const __m256i ff = _mm256_set1_epi32(255);
    const __m256i v = _mm256_mullo_epi32(_mm256_and_si256(d, ff), k);
    return _mm256_and_si256(_mm256_add_epi32(s, _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(v, 7)), 8)), ff);
}

// The same 8 pixels at a time: every lane as the plain loop makes it, the lanes
// outside the brush with alpha 0, which leaves their pixels as they are.
__attribute__((target("avx2"))) void PaintRunAvx2(uint32_t* row, const PreparedStamp& s, int i0, int i1, int32_t uF,
                                                  int32_t vF) {
    const int ms = s.texelSide, pitch = s.pitch;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i duF8 = _mm256_set1_epi32(s.duF * 8), dvF8 = _mm256_set1_epi32(s.dvF * 8);
    // Each lane starts at uF + lane * duF. Being integer arithmetic, this is exactly the position
    // the plain loop reaches by repeated addition.
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(uF), _mm256_mullo_epi32(lane, _mm256_set1_epi32(s.duF)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(vF), _mm256_mullo_epi32(lane, _mm256_set1_epi32(s.dvF)));
    // The compares are signed and strict, so -1 < iu < ms + 1 is the plain loop's range 0..ms.
    const __m256i minusOne = _mm256_set1_epi32(-1), edge = _mm256_set1_epi32(ms + 1);
    const __m256i ff = _mm256_set1_epi32(255), n256 = _mm256_set1_epi32(256), pitchV = _mm256_set1_epi32(pitch);
    const __m256i scale = _mm256_set1_epi32(static_cast<int>(s.alphaScale));
    const __m256i roundBit = _mm256_set1_epi64x(1ll << 31), r127 = _mm256_set1_epi32(127);
    const __m256i cA = _mm256_set1_epi32(PixA(s.colour)), cR = _mm256_set1_epi32(PixR(s.colour)),
                  cG = _mm256_set1_epi32(PixG(s.colour)), cB = _mm256_set1_epi32(PixB(s.colour));
    const int* texels = reinterpret_cast<const int*>(s.texels);
    // A gather reads four bytes per lane. Starting two bytes early makes the read end at t[pitch +
    // 1], which for iu = iv = ms is the last byte of the copy; starting at t[pitch] would run past
    // it.
    const int* below = reinterpret_cast<const int*>(s.texels + pitch - 2);  // bytes 2 and 3: t[pitch], t[pitch + 1]
    for (int i = i0; i <= i1; i += 8, u = _mm256_add_epi32(u, duF8), v = _mm256_add_epi32(v, dvF8)) {
        // Lanes past the end of the run are off: with i1 - i = 2, lanes 0, 1 and 2 are active.
        const __m256i active = _mm256_cmpgt_epi32(_mm256_set1_epi32(i1 - i + 1), lane);
        const __m256i iu = _mm256_srai_epi32(u, 16), iv = _mm256_srai_epi32(v, 16);
        __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(iu, minusOne), _mm256_cmpgt_epi32(edge, iu));
        inside = _mm256_and_si256(inside, _mm256_and_si256(_mm256_cmpgt_epi32(iv, minusOne), _mm256_cmpgt_epi32(edge, iv)));
        inside = _mm256_and_si256(inside, active);
        // Skipping is fine here, because u and v advance in the loop header.
        if (_mm256_testz_si256(inside, inside)) continue;
        const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(u, 8), ff), fv = _mm256_and_si256(_mm256_srli_epi32(v, 8), ff);
        const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(iv, pitchV), iu);
        // Lanes outside the mask are not read from memory at all and give 0, so a position off the
        // brush never becomes an address. It leads to coverage 0 and alpha 0 further down.
        const __m256i up = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), texels, t, inside, 1);
        const __m256i down = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), below, t, inside, 1);
        const __m256i nfu = _mm256_sub_epi32(n256, fu), nfv = _mm256_sub_epi32(n256, fv);
        const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(up, ff), nfu),
                                             _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(up, 8), ff), fu));
        const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(down, 16), ff), nfu),
                                                _mm256_mullo_epi32(_mm256_srli_epi32(down, 24), fu));
        const __m256i cov = _mm256_add_epi32(_mm256_mullo_epi32(top, nfv), _mm256_mullo_epi32(bottom, fv));
        // (cov * scale + 2^31) >> 32 in 64-bit lanes, even and odd.
        const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(cov, scale), roundBit), 32);
        const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(cov, 32), scale), roundBit);
        const __m256i a = _mm256_blend_epi32(even, odd, 0xAA);  // odd's high half is the odd lane's result
        if (_mm256_testz_si256(a, a)) continue;
        const __m256i sA = Div255(_mm256_add_epi32(_mm256_mullo_epi32(cA, a), r127));
        const __m256i sR = Div255(_mm256_add_epi32(_mm256_mullo_epi32(cR, a), r127));
        const __m256i sG = Div255(_mm256_add_epi32(_mm256_mullo_epi32(cG, a), r127));
        const __m256i sB = Div255(_mm256_add_epi32(_mm256_mullo_epi32(cB, a), r127));
        int* at = reinterpret_cast<int*>(row + i);
        // Loading and storing by `active` keeps the pixels after the run untouched. They may lie
        // past the row's end, where another thread could be painting the next row.
        const __m256i d = _mm256_maskload_epi32(at, active);
        // A lane with a = 0 has sA = 0 and k = 255, so OverChannel returns its old pixel and the
        // store needs no separate mask for the inside of the brush.
        const __m256i k = _mm256_sub_epi32(ff, sA);
        const __m256i out = _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi32(OverChannel(sA, _mm256_srli_epi32(d, 24), k), 24),
                            _mm256_slli_epi32(OverChannel(sR, _mm256_srli_epi32(d, 16), k), 16)),
            _mm256_or_si256(_mm256_slli_epi32(OverChannel(sG, _mm256_srli_epi32(d, 8), k), 8),
                            OverChannel(sB, d, k)));
        _mm256_maskstore_epi32(at, active, out);
    }
}


// x / 255 for 0 <= x <= 65535, in 16 lanes.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Div255x16(__m512i v) {
    return _mm512_srli_epi32(_mm512_mullo_epi32(v, _mm512_set1_epi32(0x8081)), 23);
}

// OverChannel in 16 lanes. The two must keep the same formula, or the result would depend on the
// processor.
__attribute__((target("avx512f,avx512bw"))) inline __m512i OverChannel16(__m512i s, __m512i d, __m512i k) {
    const __m512i ff = _mm512_set1_epi32(255);
    const __m512i v = _mm512_mullo_epi32(_mm512_and_si512(d, ff), k);
    return _mm512_and_si512(_mm512_add_epi32(s, _mm512_srli_epi32(_mm512_add_epi32(v, _mm512_srli_epi32(v, 7)), 8)), ff);
}

// PaintRunAvx2 16 pixels at a time, with AVX-512's masks.
__attribute__((target("avx512f,avx512bw"))) void PaintRunAvx512(uint32_t* row, const PreparedStamp& s, int i0, int i1,
                                                              int32_t uF, int32_t vF) {
    const int ms = s.texelSide, pitch = s.pitch;
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i duF16 = _mm512_set1_epi32(s.duF * 16), dvF16 = _mm512_set1_epi32(s.dvF * 16);
    __m512i u = _mm512_add_epi32(_mm512_set1_epi32(uF), _mm512_mullo_epi32(lane, _mm512_set1_epi32(s.duF)));
    __m512i v = _mm512_add_epi32(_mm512_set1_epi32(vF), _mm512_mullo_epi32(lane, _mm512_set1_epi32(s.dvF)));
    const __m512i minusOne = _mm512_set1_epi32(-1), edge = _mm512_set1_epi32(ms + 1);
    const __m512i ff = _mm512_set1_epi32(255), n256 = _mm512_set1_epi32(256), pitchV = _mm512_set1_epi32(pitch);
    const __m512i scale = _mm512_set1_epi32(static_cast<int>(s.alphaScale));
    const __m512i roundBit = _mm512_set1_epi64(1ll << 31), r127 = _mm512_set1_epi32(127);
    const __m512i cA = _mm512_set1_epi32(PixA(s.colour)), cR = _mm512_set1_epi32(PixR(s.colour)),
                  cG = _mm512_set1_epi32(PixG(s.colour)), cB = _mm512_set1_epi32(PixB(s.colour));
    const __m512i zero = _mm512_setzero_si512();
    // Starts two bytes early for the same reason as in PaintRunAvx2: the four bytes read for the
    // last texel must end inside the copy.
    const uint8_t* below = s.texels + pitch - 2;  // bytes 2 and 3: t[pitch], t[pitch + 1]
    for (int i = i0; i <= i1; i += 16, u = _mm512_add_epi32(u, duF16), v = _mm512_add_epi32(v, dvF16)) {
        const __mmask16 active = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(i1 - i + 1), lane);
        const __m512i iu = _mm512_srai_epi32(u, 16), iv = _mm512_srai_epi32(v, 16);
        // Each masked compare can only clear bits of the mask it is given, so `inside` ends up as
        // the active lanes that pass all four limits.
        __mmask16 inside = _mm512_mask_cmpgt_epi32_mask(active, iu, minusOne);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, edge, iu);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, iv, minusOne);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, edge, iv);
        if (inside == 0) continue;
        const __m512i fu = _mm512_and_si512(_mm512_srli_epi32(u, 8), ff), fv = _mm512_and_si512(_mm512_srli_epi32(v, 8), ff);
        const __m512i t = _mm512_add_epi32(_mm512_mullo_epi32(iv, pitchV), iu);
        const __m512i up = _mm512_mask_i32gather_epi32(zero, inside, t, s.texels, 1);
        const __m512i down = _mm512_mask_i32gather_epi32(zero, inside, t, below, 1);
        const __m512i nfu = _mm512_sub_epi32(n256, fu), nfv = _mm512_sub_epi32(n256, fv);
        const __m512i top = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(up, ff), nfu),
                                             _mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(up, 8), ff), fu));
        const __m512i bottom = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(down, 16), ff), nfu),
                                                _mm512_mullo_epi32(_mm512_srli_epi32(down, 24), fu));
        const __m512i cov = _mm512_add_epi32(_mm512_mullo_epi32(top, nfv), _mm512_mullo_epi32(bottom, fv));
        // (cov * scale + 2^31) >> 32 in 64-bit lanes, even and odd.
        const __m512i even = _mm512_srli_epi64(_mm512_add_epi64(_mm512_mul_epu32(cov, scale), roundBit), 32);
        const __m512i odd = _mm512_add_epi64(_mm512_mul_epu32(_mm512_srli_epi64(cov, 32), scale), roundBit);
        const __m512i a = _mm512_mask_blend_epi32(0xAAAA, even, odd);  // odd's high half is the odd lane's result
        // Used only to skip a group in which nothing is painted. Single lanes with alpha 0 go
        // through the blend and keep their value.
        const __mmask16 painted = _mm512_test_epi32_mask(a, a);
        if (painted == 0) continue;
        const __m512i sA = Div255x16(_mm512_add_epi32(_mm512_mullo_epi32(cA, a), r127));
        const __m512i sR = Div255x16(_mm512_add_epi32(_mm512_mullo_epi32(cR, a), r127));
        const __m512i sG = Div255x16(_mm512_add_epi32(_mm512_mullo_epi32(cG, a), r127));
        const __m512i sB = Div255x16(_mm512_add_epi32(_mm512_mullo_epi32(cB, a), r127));
        const __m512i d = _mm512_maskz_loadu_epi32(active, row + i);
        const __m512i k = _mm512_sub_epi32(ff, sA);
        const __m512i out = _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi32(OverChannel16(sA, _mm512_srli_epi32(d, 24), k), 24),
                            _mm512_slli_epi32(OverChannel16(sR, _mm512_srli_epi32(d, 16), k), 16)),
            _mm512_or_si512(_mm512_slli_epi32(OverChannel16(sG, _mm512_srli_epi32(d, 8), k), 8),
                            OverChannel16(sB, d, k)));
        // Stores the run's lanes only, as the masked store in PaintRunAvx2 does.
        _mm512_mask_storeu_epi32(row + i, active, out);
    }
}

#endif

// The run painter of at most `lanes` lanes (16, 8, or 1) the processor allows.
RunPainter RunPainterFor(int lanes) {
#ifdef TQ_STAMP_ROWS_AVX2
    // A wider request falls through to what the processor has: 16 lanes on one with AVX2 but no
    // AVX-512 gives the 8-lane painter, and fewer than 8 always gives the plain loop.
    if (lanes >= 16 && ProcessorHasAvx512Bw()) return PaintRunAvx512;
    if (lanes >= 8 && ProcessorHasAvx2()) return PaintRunAvx2;
#endif
    return PaintRunOneByOne;
}

} // namespace

// Scans each copy for its non-zero texels, halving the side from one level to the next with
// integer division. Each level must therefore be stored with that side plus two as its row length.
std::vector<QRect> CoveredTexels(const BrushStamp& stamp) {
    std::vector<QRect> covered;
    int ms = stamp.side;
    for (const std::vector<uint8_t>& level : stamp.levels) {
        const int pitch = ms + 2;
        // An inverted rectangle to start with: x1 stays -1 if no texel is set, which marks the
        // copy as clear below.
        int x0 = ms, x1 = -1, y0 = ms, y1 = -1;
        for (int y = 0; y < ms; ++y)
            for (int x = 0; x < ms; ++x)
                if (level[static_cast<size_t>(y + 1) * pitch + x + 1] != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        // A clear copy still adds an empty rectangle, so that the index here stays the level's
        // index in PrepareStamp.
        covered.push_back(x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1)));
        ms /= 2;
    }
    return covered;
}

// Returns a stamp with null texels whenever there is nothing to lay, and the painting functions
// and Add test for that. Otherwise the result points into the brush's own levels and holds no copy
// of them.
PreparedStamp PrepareStamp(int width, int height, const BrushStamp& stamp, double cx, double cy, double angle,
                           double size, double opacity, uint32_t colour, const std::vector<QRect>* covered) {
    PreparedStamp s;
    const QRect box = StampOverBox(width, height, cx, cy, size);
    // Written as !(size > 0) rather than size <= 0, so that a NaN is turned away too.
    if (stamp.side <= 0 || !(size > 0) || !(opacity > 0) || box.isEmpty()) return s;
    size_t level = 0;
    int ms = stamp.side;
    // Takes the smallest copy still at least as large as the stamp, so the brush is not enlarged
    // unless its full size is too small. With side 256 and size 50 it goes 128, 64 and stops, as
    // 32 is below 50.
    while (level + 1 < stamp.levels.size() && ms / 2 >= size) {
        ++level;
        ms /= 2;
    }
    if (covered && level < covered->size()) {
        if ((*covered)[level].isEmpty()) return s;  // a clear copy lays nothing
        s.clipped = true;
        s.covered = (*covered)[level];
    }
    s.texels = stamp.levels[level].data();
    s.texelSide = ms;
    s.pitch = ms + 2;
    // Texels per pixel: 64 / 50 = 1.28 in that example.
    s.k = ms / size;
    s.half = size / 2.0;
    s.cs = std::cos(angle);
    s.sn = std::sin(angle);
    // Opacity as a fraction of 65536: 0.5 becomes 32768. The cap at 1 keeps the painters' alpha
    // within 255.
    s.alphaScale = static_cast<uint32_t>(RoundHalfAway(std::min(1.0, opacity) * 65536.0));
    // One pixel to the right moves the brush position by (cos, -sin) * k, as the turn is undone on
    // the way from pixels to texels.
    s.du = s.cs * s.k;
    s.dv = -s.sn * s.k;
    s.duF = static_cast<int32_t>(RoundHalfAway(s.du * 65536.0));
    s.dvF = static_cast<int32_t>(RoundHalfAway(s.dv * 65536.0));
    s.cx = cx;
    s.cy = cy;
    s.colour = colour;
    s.box = box;
    s.firstRow = box.top();
    s.lastRow = box.bottom();
    if (s.clipped) {
        // The rows the covered texels (a texel and a half more each way, as the runs are
        // cut) reach: their rectangle's corners turned back into pixels, a row more each way.
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        // The vertical offset is linear in u and v, so its extremes over the rectangle lie at the
        // corners, and four values are enough.
        for (const double u : {s.covered.left() - 1.5, s.covered.right() + 1.5})
            for (const double v : {s.covered.top() - 1.5, s.covered.bottom() + 1.5}) {
                // The inverse of the mapping in RowRun: texel position to brush pixels, then
                // turned forward by the angle. A change to one must be made to the other.
                const double dy = s.sn * ((u + 0.5) / s.k - s.half) + s.cs * ((v + 0.5) / s.k - s.half);
                lo = std::min(lo, dy);
                hi = std::max(hi, dy);
            }
        // Row y has its centre at y + 0.5, hence cy - 0.5 + offset. The clamp keeps the value
        // within int before the cast, and the box still limits the rows, so firstRow may end up
        // above lastRow, meaning no rows.
        s.firstRow = std::max(box.top(), static_cast<int>(std::floor(std::clamp(cy - 0.5 + lo, -1e9, 1e9))) - 1);
        s.lastRow = std::min(box.bottom(), static_cast<int>(std::ceil(std::clamp(cy - 0.5 + hi, -1e9, 1e9))) + 1);
    }
    return s;
}

namespace {

// The run of row y that the stamp may cover: the pixels x0 + i for i in *first..*last,
// the brush position of the first in 16.16 texels (bordered) in *uF, *vF. False when
// the row has none.
bool RowRun(const PreparedStamp& s, int y, int* first, int* last, int32_t* uF, int32_t* vF) {
    const int x0 = s.box.left(), x1 = s.box.right();
    const int ms = s.texelSide;
    const double last0 = static_cast<double>(x1 - x0);
    const double dy = y + 0.5 - s.cy;
    const double dx0 = x0 + 0.5 - s.cx;
    // Back into the brush: undo the turn, then the scale.
    const double u0 = (s.cs * dx0 + s.sn * dy + s.half) * s.k - 0.5;
    const double v0 = (-s.sn * dx0 + s.cs * dy + s.half) * s.k - 0.5;
    // The run of this row whose brush position lies inside (-1, ms) both ways.
    double tLo = 0, tHi = last0;
    // With the border added, (-1, ms) becomes (0, ms + 1), whose whole parts are the 0..ms the run
    // painters accept.
    NarrowStepsWithin(u0, s.du, -1.0, ms, tLo, tHi);
    NarrowStepsWithin(v0, s.dv, -1.0, ms, tLo, tHi);
    if (tHi < tLo) return false;
    const int i0 = static_cast<int>(std::ceil(tLo));
    const int i1 = static_cast<int>(std::floor(tHi));
    *uF = static_cast<int32_t>(RoundHalfAway((u0 + i0 * s.du) * 65536.0)) + 65536;
    *vF = static_cast<int32_t>(RoundHalfAway((v0 + i0 * s.dv) * 65536.0)) + 65536;
    // The range can be valid and still hold no whole step: 3.2 to 3.8 gives i0 = 4 and i1 = 3. uF
    // and vF have been written by then, so callers may use the outputs only when true is returned.
    if (i0 > i1) return false;
    *first = i0;
    *last = i1;
    if (!s.clipped) return true;
    // Only where the brush position comes within a texel and a half of the covered
    // texels can the coverage be above 0; a pixel more each way.
    tLo = i0;
    // The cut starts from the whole steps already found, so it can only shorten the run.
    tHi = i1;
    // A bilinear sample can draw on a texel less than one away. The other half texel is slack for
    // the rounded fixed-point steps.
    NarrowStepsWithin(u0, s.du, s.covered.left() - 1.5, s.covered.right() + 1.5, tLo, tHi);
    NarrowStepsWithin(v0, s.dv, s.covered.top() - 1.5, s.covered.bottom() + 1.5, tLo, tHi);
    if (tHi < tLo) return false;
    // With i0 = 0 and tLo = 9.4 the run starts at 8. Its position is then moved on by eight steps
    // of duF instead of being worked out afresh, so the remaining pixels get the very positions
    // they have in the uncut run.
    const int j0 = std::max(i0, static_cast<int>(std::floor(tLo)) - 1);
    const int j1 = std::min(i1, static_cast<int>(std::ceil(tHi)) + 1);
    if (j0 > j1) return false;
    *uF += (j0 - i0) * s.duF;
    *vF += (j0 - i0) * s.dvF;
    *first = j0;
    *last = j1;
    return true;
}

// The runs of four rows, as RowRun finds them (bit k of `has` set when row k has one).
struct FourRuns {
    // Entries of a row whose bit is not set may be unset or half worked out and must not be read.
    int first[4], last[4];
    int32_t uF[4], vF[4];
    unsigned has = 0;
};

#ifdef TQ_STAMP_ROWS_AVX2

// NarrowStepsWithin in four lanes: the same operations on each lane's position.
__attribute__((target("avx2"))) inline void NarrowStepsWithin4(__m256d a, double b, double low, double high, __m256d& tLo,
                                                               __m256d& tHi) {
    // A position that hardly changes along the row is inside for all steps or for none, and
    // dividing by b would give useless limits. Outside lanes get tHi = -1, which is below any tLo
    // and so means an empty run.
    if (std::abs(b) < 1e-12) {
        const __m256d outside = _mm256_or_pd(_mm256_cmp_pd(a, _mm256_set1_pd(low), _CMP_LE_OQ),
                                             _mm256_cmp_pd(a, _mm256_set1_pd(high), _CMP_GE_OQ));
        tHi = _mm256_blendv_pd(tHi, _mm256_set1_pd(-1), outside);
        return;
    }
    const __m256d bV = _mm256_set1_pd(b);
    const __m256d t1 = _mm256_div_pd(_mm256_sub_pd(_mm256_set1_pd(low), a), bV);
    const __m256d t2 = _mm256_div_pd(_mm256_sub_pd(_mm256_set1_pd(high), a), bV);
    // With a negative slope the position meets the high limit first, so the two crossings are
    // exchanged. For a = -3, b = 0.5 and limits -1 and 64 they are already in order: 4 and 134.
    const __m256d swap = _mm256_cmp_pd(t2, t1, _CMP_LT_OQ);
    const __m256d lo = _mm256_blendv_pd(t1, t2, swap), hi = _mm256_blendv_pd(t2, t1, swap);
    tLo = _mm256_blendv_pd(tLo, lo, _mm256_cmp_pd(tLo, lo, _CMP_LT_OQ));
    tHi = _mm256_blendv_pd(tHi, hi, _mm256_cmp_pd(hi, tHi, _CMP_LT_OQ));
}

// RoundHalfAway in four lanes (as doubles).
__attribute__((target("avx2"))) inline __m256d RoundHalfAway4(__m256d v) {
    // Truncates first and then looks at the fraction: -2.5 gives -2 and -0.5, so -3. The
    // processor's nearest mode would give the even -2, and adding 0.5 before truncating can round
    // a value just below one half up.
    const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d f = _mm256_sub_pd(v, whole);
    const __m256d one = _mm256_set1_pd(1);
    const __m256d up = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
    const __m256d down = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
    return _mm256_sub_pd(_mm256_add_pd(whole, up), down);
}

__attribute__((target("avx2"))) inline __m256d Clamp4(__m256d v, __m256d low, __m256d high) {
    return _mm256_min_pd(_mm256_max_pd(v, low), high);
}

// RowRun for the rows y[0..3] at once: the divisions and roundings in four lanes, each
// lane's the same operations as RowRun's, so the runs are the same.
__attribute__((target("avx2"))) void RowRuns4(const PreparedStamp& s, const int y[4], FourRuns& out) {
    const int x0 = s.box.left(), x1 = s.box.right();
    const int ms = s.texelSide;
    const double last0 = static_cast<double>(x1 - x0);
    const __m256d dy = _mm256_sub_pd(_mm256_add_pd(_mm256_setr_pd(y[0], y[1], y[2], y[3]), _mm256_set1_pd(0.5)),
                                     _mm256_set1_pd(s.cy));
    const double dx0 = x0 + 0.5 - s.cx;
    const __m256d half = _mm256_set1_pd(s.half), k = _mm256_set1_pd(s.k), pointFive = _mm256_set1_pd(0.5);
    // Grouped exactly as in RowRun: floating-point sums can round differently in another order,
    // and a run could then start or end one pixel elsewhere.
    const __m256d u0 = _mm256_sub_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(s.cs * dx0), _mm256_mul_pd(_mm256_set1_pd(s.sn), dy)), half),
                      k),
        pointFive);
    const __m256d v0 = _mm256_sub_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(-s.sn * dx0), _mm256_mul_pd(_mm256_set1_pd(s.cs), dy)), half),
                      k),
        pointFive);
    __m256d tLo = _mm256_setzero_pd(), tHi = _mm256_set1_pd(last0);
    NarrowStepsWithin4(u0, s.du, -1.0, ms, tLo, tHi);
    NarrowStepsWithin4(v0, s.dv, -1.0, ms, tLo, tHi);
    const __m256d i0 = _mm256_ceil_pd(tLo), i1 = _mm256_floor_pd(tHi);
    const __m256d scale = _mm256_set1_pd(65536.0);
    const __m256d uF = RoundHalfAway4(_mm256_mul_pd(_mm256_add_pd(u0, _mm256_mul_pd(i0, _mm256_set1_pd(s.du))), scale));
    const __m256d vF = RoundHalfAway4(_mm256_mul_pd(_mm256_add_pd(v0, _mm256_mul_pd(i0, _mm256_set1_pd(s.dv))), scale));
    // Inverting "tHi < tLo" marks the lanes that have a range; & 15 drops the upper bits that the
    // inversion sets.
    const unsigned some = ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(tHi, tLo, _CMP_LT_OQ))) & 15u;
    // Lanes without a run may hold any value: they are clamped before the conversions.
    const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(last0);
    alignas(32) double from[4], to[4];
    _mm256_store_pd(from, Clamp4(i0, zero, top));
    _mm256_store_pd(to, Clamp4(i1, zero, top));
    alignas(16) int32_t us[4], vs[4];
    // The values are already whole, so truncation loses nothing. A lane too large for int32 gets
    // the instruction's fixed out-of-range value, and for a lane without a run it is never used.
    _mm_store_si128(reinterpret_cast<__m128i*>(us), _mm256_cvttpd_epi32(uF));
    _mm_store_si128(reinterpret_cast<__m128i*>(vs), _mm256_cvttpd_epi32(vF));
    alignas(32) double cutFrom[4], cutTo[4];
    unsigned cut = 15u;
    if (s.clipped) {
        // Only where the brush position comes within a texel and a half of the covered
        // texels can the coverage be above 0; a pixel more each way.
        __m256d cLo = i0, cHi = i1;
        // Starts from i0 and i1, as RowRun does, not from the unrounded tLo and tHi.
        NarrowStepsWithin4(u0, s.du, s.covered.left() - 1.5, s.covered.right() + 1.5, cLo, cHi);
        NarrowStepsWithin4(v0, s.dv, s.covered.top() - 1.5, s.covered.bottom() + 1.5, cLo, cHi);
        cut = ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(cHi, cLo, _CMP_LT_OQ))) & 15u;
        _mm256_store_pd(cutFrom, Clamp4(_mm256_floor_pd(cLo), zero, top));
        _mm256_store_pd(cutTo, Clamp4(_mm256_ceil_pd(cHi), _mm256_set1_pd(-2), top));
    }
    out.has = 0;
    for (int j = 0; j < 4; ++j) {
        if (!(some >> j & 1)) continue;
        const int first = static_cast<int>(from[j]), last = static_cast<int>(to[j]);
        // RowRun's test for a range that holds no whole step.
        if (first > last) continue;
        out.uF[j] = us[j] + 65536;
        out.vF[j] = vs[j] + 65536;
        out.first[j] = first;
        out.last[j] = last;
        if (s.clipped) {
            // Leaves the bit in `has` clear, so the uncut run stored just above is ignored.
            if (!(cut >> j & 1)) continue;
            const int j0 = std::max(first, static_cast<int>(cutFrom[j]) - 1);
            const int j1 = std::min(last, static_cast<int>(cutTo[j]) + 1);
            if (j0 > j1) continue;
            out.uF[j] += (j0 - first) * s.duF;
            out.vF[j] += (j0 - first) * s.dvF;
            out.first[j] = j0;
            out.last[j] = j1;
        }
        // Set last, once every test has passed.
        out.has |= 1u << j;
    }
}

#endif

// The runs of four rows, four at a time where the processor has AVX2 and `together`.
void FindFourRuns(const PreparedStamp& s, const int y[4], bool together, FourRuns& out) {
#ifdef TQ_STAMP_ROWS_AVX2
    // The processor is not checked here: `together` may be true only if RunsTogether said so, or
    // the AVX2 code would run where it cannot.
    if (together) {
        RowRuns4(s, y, out);
        return;
    }
#endif
    out.has = 0;
    for (int j = 0; j < 4; ++j)
        if (RowRun(s, y[j], &out.first[j], &out.last[j], &out.uF[j], &out.vF[j])) out.has |= 1u << j;
}

// Tied to `lanes`, so that asking for one lane uses the plain code for finding the runs as well as
// for painting them.
bool RunsTogether(int lanes) {
#ifdef TQ_STAMP_ROWS_AVX2
    return lanes >= 8 && ProcessorHasAvx2();
#else
    (void)lanes;
    return false;
#endif
}

} // namespace

namespace {

void LayRows(const RowWriter& rows, const PreparedStamp& s, int rowLo, int rowHi, RunPainter paintRun, bool together) {
    if (!s.texels) return;
    // Both ends are inclusive. A stamp that misses the rows gives y0 > y1 and the loop does not
    // start.
    const int y0 = std::max(s.firstRow, rowLo), y1 = std::min(s.lastRow, rowHi);
    for (int y = y0; y <= y1; y += 4) {
        const int n = std::min(4, y1 - y + 1);
        // The last group may be short: its spare entries repeat the final row, so n = 2 gives y, y
        // + 1, y + 1, y + 1. Their runs are worked out but not painted, as the loop below stops at
        // n.
        const int ys[4] = {y, y + std::min(1, n - 1), y + std::min(2, n - 1), y + std::min(3, n - 1)};
        FourRuns runs;
        FindFourRuns(s, ys, together, runs);
        for (int j = 0; j < n; ++j)
            if (runs.has >> j & 1)
                paintRun(rows(ys[j]) + s.box.left(), s, runs.first[j], runs.last[j], runs.uF[j], runs.vF[j]);
    }
}

} // namespace

void PaintPreparedStampRows(const RowWriter& rows, const PreparedStamp& s, int rowLo, int rowHi) {
    // Chosen once and kept, as this is called for every stamp in every band. Initialising a local
    // static is thread-safe, so bands may get here at the same time.
    static const RunPainter widest = RunPainterFor(16);
    static const bool together = RunsTogether(16);
    LayRows(rows, s, rowLo, rowHi, widest, together);
}

// Looks up the painter on each call, because `lanes` can differ from one call to the next.
void PaintPreparedStampRowsInLanes(const RowWriter& rows, const PreparedStamp& s, int rowLo, int rowHi, int lanes) {
    LayRows(rows, s, rowLo, rowHi, RunPainterFor(lanes), RunsTogether(lanes));
}

void PaintPreparedStampLattice(uint32_t* points, int pointsPerRow, int lattice, const PreparedStamp& s) {
    if (!s.texels) return;
    // A lattice row's run has a few dozen points at most: 8 lanes suit it best.
    static const RunPainter paintRun = RunPainterFor(8);
    // Keeps the divisions and remainders below from dividing by zero.
    lattice = std::max(1, lattice);
    // The run painter steps one lattice point, `lattice` pixels, at a time.
    PreparedStamp wide = s;
    // Only the copy has the long steps. The runs are still found with s, in single pixels, and are
    // then thinned out to lattice points.
    wide.duF = s.duF * lattice;
    wide.dvF = s.dvF * lattice;
    static const bool together = RunsTogether(8);
    const int x0 = s.box.left();
    // Starts at the first multiple of `lattice` not above the stamp's first row: with lattice 4,
    // row 10 gives 10 + 2 = 12, while row 8 stays 8 thanks to the outer remainder.
    for (int y = s.firstRow + (lattice - s.firstRow % lattice) % lattice; y <= s.lastRow; y += 4 * lattice) {
        // With y = 12, lastRow = 21 and lattice 4, n is 9 / 4 + 1 = 3: rows 12, 16 and 20. The
        // fourth entry repeats 20 and is not painted.
        const int n = std::min(4, (s.lastRow - y) / lattice + 1);
        const int ys[4] = {y, y + std::min(1, n - 1) * lattice, y + std::min(2, n - 1) * lattice,
                           y + std::min(3, n - 1) * lattice};
        FourRuns runs;
        FindFourRuns(s, ys, together, runs);
        for (int j = 0; j < n; ++j) {
            if (!(runs.has >> j & 1)) continue;
            const int i0 = runs.first[j], i1 = runs.last[j];
            // If the run starts at x = 13 and lattice is 4, skip is 3 and the first point is at
            // 16.
            const int skip = (lattice - (x0 + i0) % lattice) % lattice;  // to the first lattice column
            if (i0 + skip > i1) continue;
            // Moves on by single-pixel steps, so it must use s and not `wide`.
            const int32_t uF = runs.uF[j] + skip * s.duF, vF = runs.vF[j] + skip * s.dvF;
            // Continuing that example, a run ending at x = 33 has i1 - i0 = 20, so (20 - 3) / 4 +
            // 1 = 5 points: 16, 20, 24, 28 and 32.
            const int count = (i1 - i0 - skip) / lattice + 1;
            // The pointer already stands at the first lattice point, so the painter counts from 0
            // and each of its steps is one point.
            paintRun(points + static_cast<size_t>(ys[j] / lattice) * pointsPerRow + (x0 + i0 + skip) / lattice, wide, 0,
                     count - 1, uF, vF);
        }
    }
}

StampRowBands::StampRowBands(const RowWriter& rows, int height) : rows_(rows), height_(height) {}

StampRowBands::~StampRowBands() {
    // The pass uses laying_ and layingDone_ through `this`. layingDone_ is declared after helper_
    // and would be destroyed before it, so the pass has to be ended here, while all members still
    // exist.
    if (helper_) helper_.reset();  // waits for the pass that runs
}

// Stores the stamp's constants but not its texels, so the brush must live until the stamp has been
// laid. While a pass runs, the list simply grows past kBatch.
void StampRowBands::Add(const PreparedStamp& stamp) {
    if (!stamp.texels) return;
    pending_.push_back(stamp);
    if (pending_.size() < kBatch) return;
    // The acquire pairs with the release at the end of the pass.
    if (layingDone_.load(std::memory_order_acquire) || pending_.size() >= kMaxPending) Launch();
}

// Launch waits for the running pass before it hands over the remaining stamps, and Join then waits
// for those, so both lists are laid when this returns.
void StampRowBands::Finish() {
    if (!pending_.empty()) Launch();
    Join();
}

void StampRowBands::Join() {
    if (!helper_) return;
    helper_->Join();
    helper_.reset();
    // A pass the pool never started was taken back: lay it here.
    if (!layingDone_.load(std::memory_order_acquire)) {
        // Runs on the calling thread; laying_ still holds the stamps, since only Launch replaces
        // them.
        Lay(rows_, height_, laying_);
        layingDone_.store(true, std::memory_order_relaxed);
    }
}

// Waiting first does two things: laying_ is not changed while a pass reads it, and batches are
// laid one after another, which keeps the stamps in the order they were added.
void StampRowBands::Launch() {
    Join();
    // Swapping lets both lists keep their memory from one batch to the next.
    laying_.swap(pending_);
    pending_.clear();
    // Must come before the helper is created: set afterwards, it could overwrite the `true` of a
    // pass that has already finished.
    layingDone_.store(false, std::memory_order_relaxed);
    helper_ = std::make_unique<PoolHelpers>(1, [this] {
        Lay(rows_, height_, laying_);
        layingDone_.store(true, std::memory_order_release);
    });
}

void StampRowBands::Lay(const RowWriter& rows, int height, const std::vector<PreparedStamp>& stamps) {
    // Each band goes through the whole list in order and writes only its own rows, so no two
    // threads touch the same pixel.
    ParallelForBands(0, height, kBandRows, [&](int lo, int hi) {
        // hi is exclusive here and rowHi inclusive, hence hi - 1. A stamp on rows 10..16 is laid
        // partly by the band 0..15 and partly by the band 16..31.
        for (const PreparedStamp& s : stamps)
            if (s.firstRow < hi && s.lastRow >= lo) PaintPreparedStampRows(rows, s, lo, hi - 1);
    });
}

} // namespace tq
