#include "effects/painting/brush_stamps.h"

#include "gfx/processor_features.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TM_STAMP_WIDE 1
#endif

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>

namespace tq {

namespace {
// Set by tests to compare the vector forms with the plain loops on the same processor.
std::atomic<bool> g_plainRaster{false};
} // namespace

void UsePlainStampRasterForTesting(bool plain) { g_plainRaster.store(plain, std::memory_order_relaxed); }

namespace {
// A copy with a transparent border of one texel.
std::vector<uint8_t> Bordered(const std::vector<uint8_t>& a, int side) {
    // Three bytes past the last texel: the eight-lane raster reads texel pairs as words.
    std::vector<uint8_t> out(static_cast<size_t>(side + 2) * (side + 2) + 3, 0);
    for (int y = 0; y < side; ++y)
        std::copy_n(a.data() + static_cast<size_t>(y) * side, side, out.data() + static_cast<size_t>(y + 1) * (side + 2) + 1);
    return out;
}
// The texels of a pitch x pitch copy with a nonzero alpha, as a box.
BrushStamp::Extent NonzeroExtent(const std::vector<uint8_t>& texels, int pitch) {
    BrushStamp::Extent e{pitch, pitch, -1, -1};
    for (int y = 0; y < pitch; ++y)
        for (int x = 0; x < pitch; ++x)
            if (texels[static_cast<size_t>(y) * pitch + x] != 0) {
                e.x0 = std::min(e.x0, x);
                e.x1 = std::max(e.x1, x);
                e.y0 = std::min(e.y0, y);
                e.y1 = std::max(e.y1, y);
            }
    return e;
}
} // namespace

BrushStamp MakeBrushStamp(std::vector<uint8_t> alpha, int side) {
    BrushStamp stamp;
    stamp.side = side;
    std::vector<uint8_t> level = alpha;
    stamp.levels.push_back(Bordered(level, side));
    stamp.alpha = std::move(alpha);
    for (int s = side; s >= 16 && s % 2 == 0; s /= 2) {
        const int half = s / 2;
        std::vector<uint8_t> down(static_cast<size_t>(half) * half);
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x) {
                const uint8_t* a = &level[static_cast<size_t>(2 * y) * s + 2 * x];
                down[static_cast<size_t>(y) * half + x] = static_cast<uint8_t>((a[0] + a[1] + a[s] + a[s + 1] + 2) / 4);
            }
        stamp.levels.push_back(Bordered(down, half));
        level = std::move(down);
    }
    for (size_t l = 0; l < stamp.levels.size(); ++l)
        stamp.extents.push_back(NonzeroExtent(stamp.levels[l], (side >> l) + 2));
    return stamp;
}

std::vector<BrushStamp> CutSheetStamps(const SharedPicture& sheet, int cell, int columns, int maxCount, bool skipEmpty) {
    std::vector<BrushStamp> stamps;
    if (!sheet || sheet->isNull() || cell <= 0 || columns <= 0) return stamps;
    const QImage img = sheet->format() == kPixelFormat ? *sheet : sheet->convertToFormat(kPixelFormat);
    const int count = (img.height() / cell) * columns;
    for (int i = 0; i < count && (maxCount < 0 || i < maxCount); ++i) {
        const int col = i % columns, row = i / columns;
        if ((col + 1) * cell > img.width() || (row + 1) * cell > img.height()) break;
        std::vector<uint8_t> alpha(static_cast<size_t>(cell) * cell);
        bool visible = false;
        for (int y = 0; y < cell; ++y) {
            const uint32_t* src = ConstRow(img, row * cell + y) + col * cell;
            for (int x = 0; x < cell; ++x) {
                const uint8_t a = PixA(src[x]);
                alpha[static_cast<size_t>(y) * cell + x] = a;
                visible = visible || a >= 11;
            }
        }
        if (skipEmpty && !visible) continue;
        stamps.push_back(MakeBrushStamp(std::move(alpha), cell));
    }
    return stamps;
}

SharedPicture StampPicture(const BrushStamp& stamp) {
    if (stamp.side <= 0) return nullptr;
    QImage img = MakeSurface(stamp.side, stamp.side);
    if (img.isNull()) return nullptr;
    for (int y = 0; y < stamp.side; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < stamp.side; ++x) {
            const uint32_t a = stamp.alpha[static_cast<size_t>(y) * stamp.side + x];
            row[x] = MakePix(a, a, a, a);
        }
    }
    return MakeImage(img);
}

float StampAxisAngle(const BrushStamp& stamp) {
    if (stamp.side <= 0) return 0.0f;
    const std::vector<uint8_t>& a = stamp.alpha;
    const int n = stamp.side;
    double S = 0, sx = 0, sy = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = a[static_cast<size_t>(y) * n + x];
            if (v < 21) continue;
            S += v;
            sx += static_cast<double>(x) * v;
            sy += static_cast<double>(y) * v;
        }
    if (S < 1000) return 0.0f;
    const double cx = sx / S, cy = sy / S;
    double sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = a[static_cast<size_t>(y) * n + x];
            if (v < 21) continue;
            sxx += (x - cx) * (x - cx) * v;
            syy += (y - cy) * (y - cy) * v;
            sxy += (x - cx) * (y - cy) * v;
        }
    return static_cast<float>(0.5 * std::atan2(2 * sxy, sxx - syy));
}

StampScratch::StampScratch(int side)
    : side_(std::max(1, side)), centre_(std::max(1, side) / 2),
      px_(static_cast<size_t>(std::max(1, side)) * std::max(1, side), 0u), runFirst_(static_cast<size_t>(side_), 0),
      runLast_(static_cast<size_t>(side_), -1), usedFirst_(static_cast<size_t>(side_), side_),
      usedLast_(static_cast<size_t>(side_), -1) {}

void StampScratch::RunOf(int y, int& first, int& last) const {
    first = runFirst_[static_cast<size_t>(y)];
    last = runLast_[static_cast<size_t>(y)];
}

namespace {

// Calls put(x, y, alpha) for the pixels x0 + i * step, y0 + j * step (up to x1, y1)
// that `stamp` covers when it is turned by `angle` about the point (cx, cy) and
// scaled to a square of `size` pixels centred there; alpha is the brush's alpha
// (bilinear, from the copy nearest above the drawn size) times `opacity`. With
// `lattice` above 1 (and a step of 1) only for the pixels whose x and y are
// multiples of it, each with the alpha the whole raster gives it.
// A run's end columns, for the callers that keep them.
struct IgnoreRuns {
    void operator()(int, int, int) const {}
};

// The pixels of a run a caller rasterises several at a time: given the row, the run's
// first column, its length, the step between its pixels and the run's start positions,
// it does a leading part and returns that part's length (0: none).
struct NoWideRuns {
    int operator()(int, int, int, int, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int, int, uint32_t) const {
        return 0;
    }
};

// ... and onRun(y, first, last) for each row's run of pixels that may get alpha.
template <class Put, class OnRun = IgnoreRuns, class Wide = NoWideRuns>
void RasterStamp(const BrushStamp& stamp, double angle, double size, double opacity, double cx, double cy, int x0,
                 int x1, int y0, int y1, int step, Put&& put, int lattice = 1, OnRun&& onRun = OnRun(),
                 Wide&& wide = Wide()) {
    if (stamp.side <= 0 || !(size > 0) || !(opacity > 0) || x1 < x0 || y1 < y0) return;
    size_t level = 0;
    int ms = stamp.side;
    while (level + 1 < stamp.levels.size() && ms / 2 >= size) {
        ++level;
        ms /= 2;
    }
    const uint8_t* m = stamp.levels[level].data();
    const BrushStamp::Extent* extent = level < stamp.extents.size() ? &stamp.extents[level] : nullptr;
    if (extent && extent->x1 < extent->x0) return;  // a transparent brush draws nothing
    const int pitch = ms + 2;  // the copies carry a transparent border of one texel
    const double k = ms / size;  // texels per pixel
    const double half = size / 2.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const uint32_t alphaScale = static_cast<uint32_t>(std::lround(std::min(1.0, opacity) * 65536.0));
    const double du = cs * k * step, dv = -sn * k * step;
    const int32_t duF = static_cast<int32_t>(std::lround(du * 65536.0));
    const int32_t dvF = static_cast<int32_t>(std::lround(dv * 65536.0));
    const double last = static_cast<double>((x1 - x0) / step);
    for (int y = y0; y <= y1; y += step) {
        if (lattice > 1 && y % lattice != 0) continue;
        const double dy = y + 0.5 - cy;
        const double dx0 = x0 + 0.5 - cx;
        // Back into the brush: undo the turn, then the scale.
        const double u0 = (cs * dx0 + sn * dy + half) * k - 0.5;
        const double v0 = (-sn * dx0 + cs * dy + half) * k - 0.5;
        // The run of this row whose brush position lies inside (-1, ms) both ways.
        double tLo = 0, tHi = last;
        NarrowStepsWithin(u0, du, -1.0, ms, tLo, tHi);
        NarrowStepsWithin(v0, dv, -1.0, ms, tLo, tHi);
        if (tHi < tLo) continue;
        int i0 = static_cast<int>(std::ceil(tLo));
        int i1 = static_cast<int>(std::floor(tHi));
        int32_t uF = static_cast<int32_t>(std::lround((u0 + i0 * du) * 65536.0)) + 65536;
        int32_t vF = static_cast<int32_t>(std::lround((v0 + i0 * dv) * 65536.0)) + 65536;
        if (extent) {
            // Only where the four texels read can hold a nonzero alpha. The positions
            // themselves are stepped on from the run's start, as for every pixel of the run.
            double sLo = tLo, sHi = tHi;
            NarrowStepsToExtent(*extent, u0, v0, du, dv, sLo, sHi);
            if (sHi < sLo) continue;
            const int j0 = std::max(i0, static_cast<int>(std::ceil(sLo)));
            i1 = std::min(i1, static_cast<int>(std::floor(sHi)));
            uF += (j0 - i0) * duF;
            vF += (j0 - i0) * dvF;
            i0 = j0;
        }
        if (i1 < i0) continue;
        onRun(y, x0 + i0 * step, x0 + i1 * step);
        int32_t uStep = duF, vStep = dvF;
        if (lattice > 1) {
            // The run's first lattice column, where the whole raster's sums stand.
            const int skip = (lattice - (x0 + i0 * step) % lattice) % lattice;
            uF += skip * duF;
            vF += skip * dvF;
            i0 += skip;
            uStep = lattice * duF;
            vStep = lattice * dvF;
        }
        const int inc = lattice > 1 ? lattice : 1;
        if (lattice == 1) {
            const int done = wide(y, x0 + i0 * step, i1 - i0 + 1, step, uF, vF, duF, dvF, m, pitch, ms, alphaScale);
            i0 += done;
            uF += done * duF;
            vF += done * dvF;
        }
        for (int i = i0; i <= i1; i += inc, uF += uStep, vF += vStep) {
            const int iu = uF >> 16, iv = vF >> 16;  // bordered coordinates
            if (static_cast<unsigned>(iu) > static_cast<unsigned>(ms) ||
                static_cast<unsigned>(iv) > static_cast<unsigned>(ms))
                continue;
            const uint32_t fu = (uF >> 8) & 0xFF, fv = (vF >> 8) & 0xFF;
            const uint8_t* t = m + static_cast<size_t>(iv) * pitch + iu;
            const uint32_t top = t[0] * (256 - fu) + t[1] * fu;
            const uint32_t bottom = t[pitch] * (256 - fu) + t[pitch + 1] * fu;
            const uint32_t cov = top * (256 - fv) + bottom * fv;  // alpha << 16
            const uint32_t a = static_cast<uint32_t>((static_cast<uint64_t>(cov) * alphaScale + (1ull << 31)) >> 32);
            if (a != 0) put(x0 + i * step, y, a);
        }
    }
}

#if defined(TM_STAMP_WIDE)
// The vector forms of the stamp routines, where the processor has AVX2.
const bool kStampWide = ProcessorHasAvx2();

// RasterStamp's pixels of a run (`stride` apart) eight at a time, each the tinted colour
// of its alpha (0 where the brush gives none: the square was cleared, so that is what it holds).
// The same whole-number steps per lane; returns the pixels done (a multiple of 8).
__attribute__((target("avx2"))) int TintRunEight(uint32_t* out, int count, int stride, int32_t uF, int32_t vF, int32_t du,
                                                 int32_t dv, const uint8_t* m, int pitch, int ms, uint32_t alphaScale,
                                                 const uint32_t* tinted) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(uF), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(vF), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv)));
    const __m256i u8 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(du) * 8u));
    const __m256i v8 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dv) * 8u));
    const __m256i minusOne = _mm256_set1_epi32(-1), past = _mm256_set1_epi32(ms + 1), pitchV = _mm256_set1_epi32(pitch);
    const __m256i byte = _mm256_set1_epi32(0xFF), k256 = _mm256_set1_epi32(256);
    const __m256i scale = _mm256_set1_epi64x(alphaScale), half = _mm256_set1_epi64x(1ll << 31);
    const __m256i highWords = _mm256_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000ull));
    const int* base = reinterpret_cast<const int*>(m);
    int done = 0;
    for (; done + 8 <= count; done += 8, u = _mm256_add_epi32(u, u8), v = _mm256_add_epi32(v, v8)) {
        const __m256i iu = _mm256_srai_epi32(u, 16), iv = _mm256_srai_epi32(v, 16);
        const __m256i valid = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(iu, minusOne), _mm256_cmpgt_epi32(past, iu)),
                                               _mm256_and_si256(_mm256_cmpgt_epi32(iv, minusOne), _mm256_cmpgt_epi32(past, iv)));
        const __m256i at = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(iv, pitchV), iu), valid);
        const __m256i upper = _mm256_i32gather_epi32(base, at, 1);
        const __m256i lower = _mm256_i32gather_epi32(base, _mm256_add_epi32(at, pitchV), 1);
        const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(u, 8), byte), fv = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
        const __m256i gu = _mm256_sub_epi32(k256, fu), gv = _mm256_sub_epi32(k256, fv);
        const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(upper, byte), gu),
                                             _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(upper, 8), byte), fu));
        const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(lower, byte), gu),
                                                _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(lower, 8), byte), fu));
        const __m256i cov = _mm256_add_epi32(_mm256_mullo_epi32(top, gv), _mm256_mullo_epi32(bottom, fv));
        const __m256i even = _mm256_add_epi64(_mm256_mul_epu32(cov, scale), half);
        const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(cov, 32), scale), half);
        const __m256i a = _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(even, 32), _mm256_and_si256(odd, highWords)), valid);
        const __m256i pixels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tinted), a, 4);
        if (stride == 1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), pixels);
        } else {
            alignas(32) uint32_t eight[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(eight), pixels);
            uint32_t* o = out + static_cast<size_t>(done) * stride;
            for (int l = 0; l < 8; ++l) o[l * stride] = eight[l];
        }
    }
    return done;
}
#endif

// Drawn samples from which a table of the tinted colour by alpha pays for itself.
constexpr int64_t kTintTableSamples = 1024;

inline uint32_t Tint(uint32_t colour, uint32_t a) {
    return MakePix((PixA(colour) * a + 127) / 255, (PixR(colour) * a + 127) / 255, (PixG(colour) * a + 127) / 255,
                   (PixB(colour) * a + 127) / 255);
}

} // namespace

namespace {

#if defined(TM_STAMP_WIDE)
// Per pixel: 2|dA| + |dR| + |dG| + |dB| of eight pixel pairs.
__attribute__((target("avx2"))) inline __m256i DistanceEight(__m256i x, __m256i y) {
    const __m256i bytes = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
    const __m256i pairs = _mm256_maddubs_epi16(bytes, _mm256_set1_epi32(0x02010101));  // B+G, R+2A
    return _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
}

// (v + (v >> 7)) >> 8 of v = d * k in 16-bit lanes (d * k <= 65025).
__attribute__((target("avx2"))) inline __m256i ScaleBytes(__m256i d, __m256i k) {
    const __m256i v = _mm256_mullo_epi16(d, k);
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 7)), 8);
}

// StampOver of eight pixels, byte by byte as the single-pixel form.
__attribute__((target("avx2"))) inline __m256i OverEight(__m256i s, __m256i d) {
    const __m256i k = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(s, 24)),
                                         _mm256_set1_epi32(0x01010101));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = ScaleBytes(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(k, zero));
    const __m256i hi = ScaleBytes(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(k, zero));
    return _mm256_add_epi8(s, _mm256_packus_epi16(lo, hi));
}

__attribute__((target("avx2"))) inline int64_t SumEight(__m256i v) {
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    int64_t sum = 0;
    for (const int32_t lane : lanes) sum += lane;
    return sum;
}

// LayStampRow eight pixels at a time (a clear stamp pixel leaves the painting's as it
// is through the same bytes); returns the first pixel not done.
__attribute__((target("avx2"))) int LayEight(const uint32_t* t, uint32_t* p, int x, int last) {
    for (; x + 7 <= last; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + x));
        if (_mm256_testz_si256(s, s)) continue;
        __m256i* at = reinterpret_cast<__m256i*>(p + x);
        _mm256_storeu_si256(at, OverEight(s, _mm256_loadu_si256(at)));
    }
    return x;
}

// AddStampRowSums eight pixels at a time; returns the first pixel not done.
__attribute__((target("avx2"))) int StampRowSumsEight(const uint32_t* t, const uint32_t* p, const uint32_t* q,
                                                      int offset, int x, int last, int step, StampRowSums& sums) {
    const __m256i stride = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    const __m256i zero = _mm256_setzero_si256();
    __m256i count = zero, before = zero, after = zero, zeroCount = zero, afterAtZero = zero;
    const int* ti = reinterpret_cast<const int*>(t);
    const int* pi = reinterpret_cast<const int*>(p + offset);  // callers keep x + offset inside the rows
    const int* qi = reinterpret_cast<const int*>(q + offset);
    // Lane sums stay far below 2^31 for rows of up to 2^20 pixels (each term at most 765).
    for (; x + 7 * step <= last; x += 8 * step) {
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(x), stride);
        __m256i sv, pv, qv;
        if (step == 1) {
            sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + x));
            pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + offset + x));
            qv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + offset + x));
        } else {
            sv = _mm256_i32gather_epi32(ti, at, 4);
            pv = _mm256_i32gather_epi32(pi, at, 4);
            qv = _mm256_i32gather_epi32(qi, at, 4);
        }
        const __m256i live = _mm256_cmpgt_epi32(_mm256_srli_epi32(sv, 24), zero);
        if (_mm256_testz_si256(live, live)) continue;
        const __m256i b = _mm256_and_si256(DistanceEight(pv, qv), live);
        const __m256i a = _mm256_and_si256(DistanceEight(OverEight(sv, pv), qv), live);
        const __m256i atZero = _mm256_and_si256(_mm256_cmpeq_epi32(b, zero), live);
        count = _mm256_sub_epi32(count, live);
        before = _mm256_add_epi32(before, b);
        after = _mm256_add_epi32(after, a);
        zeroCount = _mm256_sub_epi32(zeroCount, atZero);
        afterAtZero = _mm256_add_epi32(afterAtZero, _mm256_and_si256(a, atZero));
    }
    sums.count += SumEight(count);
    sums.before += SumEight(before);
    sums.after += SumEight(after);
    sums.zeroCount += SumEight(zeroCount);
    sums.afterAtZero += SumEight(afterAtZero);
    return x;
}
#endif

} // namespace

void LayStampRow(const uint32_t* stampRow, uint32_t* paintRow, int offset, int first, int last) {
    int x = first;
#if defined(TM_STAMP_WIDE)
    if (kStampWide && !g_plainRaster.load(std::memory_order_relaxed)) x = LayEight(stampRow, paintRow + offset, x, last);
#endif
    for (; x <= last; ++x) paintRow[x + offset] = StampOver(stampRow[x], paintRow[x + offset]);
}

void AddStampRowSums(const uint32_t* stampRow, const uint32_t* paintRow, const uint32_t* sourceRow, int offset,
                     int first, int last, int step, StampRowSums& sums) {
    step = std::max(1, step);
    int x = first;
#if defined(TM_STAMP_WIDE)
    if (kStampWide && !g_plainRaster.load(std::memory_order_relaxed) && last - first < (1 << 20))
        x = StampRowSumsEight(stampRow, paintRow, sourceRow, offset, x, last, step, sums);
#endif
    for (; x <= last; x += step) {
        const uint32_t t = stampRow[x];
        if (PixA(t) == 0) continue;
        const uint32_t p = paintRow[x + offset], q = sourceRow[x + offset];
        const int before = StampDistance(p, q), after = StampDistance(StampOver(t, p), q);
        ++sums.count;
        sums.before += before;
        sums.after += after;
        if (before == 0) {
            ++sums.zeroCount;
            sums.afterAtZero += after;
        }
    }
}

void StampScratch::Draw(const BrushStamp& stamp, double angle, double size, double opacity, uint32_t colour,
                        int lo, int hi, int step) {
    lo = std::max(0, lo);
    hi = std::min(side_ - 1, hi);
    step = std::max(1, step);
    if (clearDrawnOnly_) {
        // Outside its used columns a row is clear already.
        for (int y = lo; y <= hi; y += step) {
            int& used0 = usedFirst_[static_cast<size_t>(y)];
            int& used1 = usedLast_[static_cast<size_t>(y)];
            int first = std::max(lo, used0);
            const int last = std::min(hi, used1);
            uint32_t* row = Row(y);
            if (step == 1) {
                if (first <= last) std::fill(row + first, row + last + 1, 0u);
                if (used0 >= lo && used1 <= hi) {  // the whole row is clear now
                    used0 = side_;
                    used1 = -1;
                }
            } else {
                first += (step - (first - lo) % step) % step;  // onto the grid; the columns between keep theirs
                for (int x = first; x <= last; x += step) row[x] = 0;
            }
        }
    } else if (step == 1) {
        for (int y = lo; y <= hi; ++y) std::fill(Row(y) + lo, Row(y) + hi + 1, 0u);
    } else {
        for (int y = lo; y <= hi; y += step) {
            uint32_t* row = Row(y);
            for (int x = lo; x <= hi; x += step) row[x] = 0;
        }
    }
    for (int y = std::max(0, lo); y <= hi; y += step) {
        runFirst_[static_cast<size_t>(y)] = hi + 1;
        runLast_[static_cast<size_t>(y)] = lo - 1;
    }
    auto onRun = [&](int y, int first, int last) {
        runFirst_[static_cast<size_t>(y)] = first;
        runLast_[static_cast<size_t>(y)] = last;
        usedFirst_[static_cast<size_t>(y)] = std::min(usedFirst_[static_cast<size_t>(y)], first);
        usedLast_[static_cast<size_t>(y)] = std::max(usedLast_[static_cast<size_t>(y)], last);
    };
    const int reach = static_cast<int>(std::ceil(size / 2.0 * 1.41422)) + 2;
    int y0 = std::max(lo, centre_ - reach), x0 = std::max(lo, centre_ - reach);
    y0 += (step - (y0 - lo) % step) % step;  // onto the sampling grid
    x0 += (step - (x0 - lo) % step) % step;
    const int y1 = std::min(hi, centre_ + reach), x1 = std::min(hi, centre_ + reach);
    if (y1 < y0 || x1 < x0) return;
    const int64_t samples = static_cast<int64_t>((y1 - y0) / step + 1) * ((x1 - x0) / step + 1);
    if (samples < kTintTableSamples) {
        RasterStamp(
            stamp, angle, size, opacity, centre_, centre_, x0, x1, y0, y1, step,
            [&](int x, int y, uint32_t a) { Row(y)[x] = Tint(colour, a); }, 1, onRun);
        return;
    }
    // Large stamps look the tinted colour up by alpha instead of scaling it per pixel.
    std::array<uint32_t, 256> tinted;
    for (uint32_t a = 0; a < 256; ++a) tinted[a] = Tint(colour, a);
    auto put = [&](int x, int y, uint32_t a) { Row(y)[x] = tinted[a]; };
#if defined(TM_STAMP_WIDE)
    if (kStampWide && !g_plainRaster.load(std::memory_order_relaxed)) {
        RasterStamp(stamp, angle, size, opacity, centre_, centre_, x0, x1, y0, y1, step, put, 1, onRun,
                    [&](int y, int x, int count, int stride, int32_t uF, int32_t vF, int32_t du, int32_t dv,
                        const uint8_t* m, int pitch, int ms, uint32_t alphaScale) {
                        return TintRunEight(Row(y) + x, count, stride, uF, vF, du, dv, m, pitch, ms, alphaScale,
                                            tinted.data());
                    });
        return;
    }
#endif
    RasterStamp(stamp, angle, size, opacity, centre_, centre_, x0, x1, y0, y1, step, put, 1, onRun);
}

void PaintStampOverLattice(uint32_t* points, int pointsPerRow, int width, int height, int lattice,
                           const BrushStamp& stamp, double cx, double cy, double angle, double size, double opacity,
                           uint32_t colour) {
    lattice = std::max(1, lattice);
    const QRect box = StampOverBox(width, height, cx, cy, size);
    RasterStamp(
        stamp, angle, size, opacity, cx, cy, box.left(), box.right(), box.top(), box.bottom(), 1,
        [&](int x, int y, uint32_t a) {
            uint32_t* p = points + static_cast<size_t>(y / lattice) * pointsPerRow + x / lattice;
            *p = StampOver(Tint(colour, a), *p);
        },
        lattice);
}

QRect StampOverBox(int width, int height, double cx, double cy, double size) {
    const int reach = static_cast<int>(std::ceil(size / 2.0 * 1.41422)) + 2;
    const int x0 = std::max(0, static_cast<int>(std::floor(cx)) - reach);
    const int x1 = std::min(width - 1, static_cast<int>(std::floor(cx)) + reach);
    const int y0 = std::max(0, static_cast<int>(std::floor(cy)) - reach);
    const int y1 = std::min(height - 1, static_cast<int>(std::floor(cy)) + reach);
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

void PaintStampOver(const RowWriter& rows, int width, int height, const BrushStamp& stamp, double cx, double cy,
                    double angle, double size, double opacity, uint32_t colour) {
    const QRect box = StampOverBox(width, height, cx, cy, size);
    RasterStamp(stamp, angle, size, opacity, cx, cy, box.left(), box.right(), box.top(), box.bottom(), 1,
                [&](int x, int y, uint32_t a) {
                    uint32_t* p = rows(y) + x;
                    *p = StampOver(Tint(colour, a), *p);
                });
}

void PaintStampOver(QImage& surface, const BrushStamp& stamp, double cx, double cy, double angle, double size,
                    double opacity, uint32_t colour) {
    if (surface.isNull()) return;
    PaintStampOver(RowWriter(surface), surface.width(), surface.height(), stamp, cx, cy, angle, size, opacity, colour);
}

namespace {

#if defined(TM_STAMP_WIDE)
// Whole-number quotients truncated towards zero, as int division makes them, through
// float division: exact while |v| < 2^24 and |v / d| * 2^-24 < 1 / d (a quotient that
// is not whole lies at least 1 / d from the nearest whole number).
__attribute__((target("avx2"))) inline __m256i DivideTruncated(__m256i v, float d) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(d)));
}

// The alpha of eight pixels.
__attribute__((target("avx2"))) inline __m256i AlphaAt(const uint32_t* q) {
    return _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), 24);
}

// ShadeRelief's pixels x.. of one row, eight at a time, while all eight lie at or
// before xEnd; returns the first pixel not done. The same arithmetic per lane.
__attribute__((target("avx2"))) int ShadeEight(uint32_t* row, const uint32_t* up, const uint32_t* down, int x,
                                               int xEnd, int c, int dyc, const int* fade, int strength) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i byte = _mm256_set1_epi32(0xFF), five = _mm256_set1_epi32(5), zero = _mm256_setzero_si256();
    const __m256i limit40 = _mm256_set1_epi32(40), minus40 = _mm256_set1_epi32(-40);
    const __m256i limit50 = _mm256_set1_epi32(50), minus50 = _mm256_set1_epi32(-50);
    const __m256i limit180 = _mm256_set1_epi32(180), full = _mm256_set1_epi32(255);
    const __m256i strengthV = _mm256_set1_epi32(strength), centre = _mm256_set1_epi32(c), rowDistance = _mm256_set1_epi32(dyc);
    for (; x + 7 <= xEnd; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i a = _mm256_srli_epi32(p, 24);
        const __m256i live = _mm256_cmpgt_epi32(a, five);
        if (_mm256_testz_si256(live, live)) continue;
        const __m256i ax = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(AlphaAt(row + x + 1), AlphaAt(row + x - 1)), minus40), limit40);
        const __m256i ay = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(AlphaAt(down + x), AlphaAt(up + x)), minus40), limit40);
        __m256i s = DivideTruncated(_mm256_mullo_epi32(_mm256_sub_epi32(ax, ay), strengthV), 10.0f);
        s = DivideTruncated(_mm256_mullo_epi32(DivideTruncated(_mm256_mullo_epi32(a, a), 255.0f), s), 255.0f);
        const __m256i d = _mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(x)), centre)), rowDistance);
        const __m256i f = _mm256_i32gather_epi32(fade, d, 4);
        s = _mm256_min_epi32(_mm256_max_epi32(DivideTruncated(_mm256_mullo_epi32(f, s), 255.0f), minus50), limit50);
        const __m256i change = _mm256_andnot_si256(_mm256_cmpeq_epi32(s, zero), live);
        if (_mm256_testz_si256(change, change)) continue;
        const __m256i lit = _mm256_cmpgt_epi32(s, zero);
        const __m256i k = _mm256_min_epi32(s, limit180);
        const __m256i m = _mm256_sub_epi32(full, _mm256_srli_epi32(_mm256_min_epi32(_mm256_sub_epi32(zero, s), limit180), 1));
        __m256i out = _mm256_slli_epi32(a, 24);
        for (const int shift : {16, 8, 0}) {
            const __m256i v = _mm256_and_si256(_mm256_srli_epi32(p, shift), byte);
            const __m256i lighter = _mm256_min_epi32(
                _mm256_max_epi32(_mm256_add_epi32(v, DivideTruncated(_mm256_mullo_epi32(_mm256_sub_epi32(a, v), k), 512.0f)), zero), full);
            const __m256i darker = _mm256_srli_epi32(_mm256_mullo_epi32(v, m), 8);
            out = _mm256_or_si256(out, _mm256_sll_epi32(_mm256_blendv_epi8(darker, lighter, lit), _mm_cvtsi32_si128(shift)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_blendv_epi8(p, out, change));
    }
    return x;
}

#endif

} // namespace

std::vector<int> ReliefFade(int reach) {
    reach = std::max(1, reach);
    std::vector<int> fade(static_cast<size_t>(reach));
    for (int d = 0; d < reach; ++d) {
        const int f = 255 - (d * 255) / reach;
        fade[static_cast<size_t>(d)] = (f * f) / 255;
    }
    return fade;
}

void ShadeReliefRow(uint32_t* row, const uint32_t* up, const uint32_t* down, int xFirst, int xEnd, int c, int dyc,
                    const int* fade, int strength, bool plain) {
    int x = xFirst;
#if defined(TM_STAMP_WIDE)
    // Eight lanes where every product stays below 2^24 (strengths up to 1000).
    if (kStampWide && !plain && !g_plainRaster.load(std::memory_order_relaxed) && std::abs(strength) <= 1000)
        x = ShadeEight(row, up, down, x, xEnd, c, dyc, fade, strength);
#else
    (void)plain;
#endif
    for (; x <= xEnd; ++x) {
        const int a = PixA(row[x]);
        if (a < 6) continue;
        const int ax = std::clamp(static_cast<int>(PixA(row[x + 1])) - static_cast<int>(PixA(row[x - 1])), -40, 40);
        const int ay = std::clamp(static_cast<int>(PixA(down[x])) - static_cast<int>(PixA(up[x])), -40, 40);
        if (ax == ay) continue;  // no slope across: no shading
        int s = ((ax - ay) * strength) / 10;
        s = ((a * a / 255) * s) / 255;
        s = std::clamp((fade[std::abs(x - c) + dyc] * s) / 255, -50, 50);
        if (s == 0) continue;
        int ch[3] = {PixR(row[x]), PixG(row[x]), PixB(row[x])};
        if (s > 0) {
            const int k = std::min(s, 180);
            for (int& v : ch) v = std::clamp(v + ((a - v) * k) / 512, 0, 255);
        } else {
            const int m = 255 - std::min(-s, 180) / 2;
            for (int& v : ch) v = (v * m) >> 8;
        }
        row[x] = MakePix(a, ch[0], ch[1], ch[2]);
    }
}

void ShadeRelief(StampScratch& scratch, int lo, int hi, int reach, int strength, bool drawnRunsOnly) {
    lo = std::max(1, lo);
    hi = std::min(scratch.Side() - 2, hi);
    reach = std::max(1, reach);
    const int c = scratch.Centre();
    const std::vector<int> fade = ReliefFade(reach);
    for (int y = lo; y <= hi; ++y) {
        const int dyc = std::abs(y - c);
        if (dyc >= reach) continue;
        // Only the pixels nearer than `reach` (city-block) to the centre are shaded.
        const int span = reach - 1 - dyc;
        int xFirst = std::max(lo, c - span), xEnd = std::min(hi, c + span);
        if (drawnRunsOnly) {
            // Outside its run the row is clear (alpha 0): nothing to shade there.
            int first, last;
            scratch.RunOf(y, first, last);
            xFirst = std::max(xFirst, first);
            xEnd = std::min(xEnd, last);
        }
        ShadeReliefRow(scratch.Row(y), scratch.Row(y - 1), scratch.Row(y + 1), xFirst, xEnd, c, dyc, fade.data(),
                       strength);
    }
}

void ShadeStampRelief(StampScratch& scratch, int size, int strength, bool drawnRunsOnly) {
    const int c = scratch.Centre();
    ShadeRelief(scratch, c - size / 2 - 2, c + size / 2 + 2, std::max(1, size / 2 + size / 4), strength,
                drawnRunsOnly);
}

} // namespace tq
