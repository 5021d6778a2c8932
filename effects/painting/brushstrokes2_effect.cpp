// Effect 305, Brushstrokes 2: stamped strokes of grey bristle tips that follow the
// picture's edge directions. On a blank canvas a coarse, faint underpainting comes
// first. Then 501 iterations place strokes mostly in the 32-pixel cells where the
// painting still differs most from the picture; a stroke stays only when it brings
// the pixels it touched closer to the picture. The three tips take turns (the second
// from iteration 50, the third, with twelve times as many attempts, from 400). A
// light sharpening, a saturation change and the picture's alpha finish the result.
#include "effects/painting/brushstrokes2_effect.h"

#include "effects/painting/box_ordered_paint_queue.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/painting_support.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/processor_features.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QPainter>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include "gfx/intrinsics.h"
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tq {

BrushStrokes2Settings BrushStrokes2SettingsFor(int p1, int p2, int p3, int p4) {
    BrushStrokes2Settings s;
    s.lengthDivisor = std::max(1, 28 - p1 / 10);
    s.threshold = 255 - 2 * p2;
    s.iterStep = 2 * p2 / 25 + 1;
    s.abstraction = static_cast<float>(p3) / 256.0f + 1.0f;
    s.saturation = std::clamp(2 * p4 - 100, -100, 100);
    return s;
}

namespace {

struct VectorInfo {
    int length = 0;   // edge strength
    float angle = 0;  // stroke direction, radians
};

struct Tip {
    std::vector<uint8_t> alpha;
    int w = 0, h = 0;
};

struct TouchedPixel {
    int x, y;
    uint32_t oldColor;
};

inline int ColourDiff(uint32_t a, uint32_t b) {
    return std::abs(static_cast<int>(PixB(a)) - PixB(b)) + std::abs(static_cast<int>(PixG(a)) - PixG(b)) +
           std::abs(static_cast<int>(PixR(a)) - PixR(b));
}

// (colour * ba + old * (255 - ba)) / 255, then laid over old with opacity op.
inline uint32_t StampBlend(uint32_t colour, uint32_t old, int ba, int op) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = (colour >> shift) & 0xFF, d = (old >> shift) & 0xFF;
        const int c1 = (c * ba + d * (255 - ba)) / 255;
        out |= static_cast<uint32_t>((d * (255 - op) + op * c1) / 255) << shift;
    }
    return out;
}

inline uint32_t OffsetColour(uint32_t c, int j) {
    return MakePix(255, ClampByte(PixR(c) + j), ClampByte(PixG(c) + j), ClampByte(PixB(c) + j));
}

#if defined(__x86_64__) && defined(__GNUC__)
// v div 255 for 0 <= v <= 65025, in 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i Div255Words(__m256i v) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(1)), _mm256_srli_epi16(v, 8)), 8);
}
// StampBlend on 16-bit lanes: old d, colour c, tip alpha a, opacity op (keep = 255 - op).
__attribute__((target("avx2"), always_inline)) inline __m256i StampBlendWords(__m256i d, __m256i c, __m256i a,
                                                                            __m256i opv, __m256i keepv) {
    const __m256i c1 = Div255Words(_mm256_add_epi16(_mm256_mullo_epi16(c, a),
                                                    _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a))));
    return Div255Words(_mm256_add_epi16(_mm256_mullo_epi16(d, keepv), _mm256_mullo_epi16(c1, opv)));
}
// BlendStampRow over the whole blocks of eight pixels of the row; returns how many
// pixels it did.
__attribute__((target("avx2"))) int BlendStampEights(uint32_t* dest, const uint32_t* colours, const uint8_t* alpha,
                                                     int n, int op) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opv = _mm256_set1_epi16(static_cast<int16_t>(op));
    const __m256i keepv = _mm256_set1_epi16(static_cast<int16_t>(255 - op));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        int64_t a8;
        std::memcpy(&a8, alpha + i, 8);
        if (a8 == 0) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + i));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + i));
        // Each pixel's alpha in all four of its bytes.
        const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(a8), _mm_cvtsi64_si128(a8));
        const __m256i a = _mm256_set_m128i(_mm_unpackhi_epi16(a16, a16), _mm_unpacklo_epi16(a16, a16));
        const __m256i lo = StampBlendWords(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(c, zero),
                                           _mm256_unpacklo_epi8(a, zero), opv, keepv);
        const __m256i hi = StampBlendWords(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(c, zero),
                                           _mm256_unpackhi_epi8(a, zero), opv, keepv);
        const __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
        const __m256i untouched = _mm256_cmpeq_epi32(a, zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), _mm256_blendv_epi8(out, d, untouched));
    }
    return i;
}
const bool kEightBlend = ProcessorHasAvx2();

// v div 255 for 0 <= v <= 65025, in 16-bit lanes.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i Div255Words512(__m512i v) {
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(v, _mm512_set1_epi16(1)), _mm512_srli_epi16(v, 8)), 8);
}
// StampBlend on 16-bit lanes, 32 at a time.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i StampBlendWords512(__m512i d, __m512i c,
                                                                                             __m512i a, __m512i opv,
                                                                                             __m512i keepv) {
    const __m512i c1 = Div255Words512(_mm512_add_epi16(
        _mm512_mullo_epi16(c, a), _mm512_mullo_epi16(d, _mm512_sub_epi16(_mm512_set1_epi16(255), a))));
    return Div255Words512(_mm512_add_epi16(_mm512_mullo_epi16(d, keepv), _mm512_mullo_epi16(c1, opv)));
}
// BlendStampRow over the whole blocks of sixteen pixels of the row; returns how many
// pixels it did.
__attribute__((target("avx512f,avx512bw"))) int BlendStampSixteens(uint32_t* dest, const uint32_t* colours,
                                                                   const uint8_t* alpha, int n, int op) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i opv = _mm512_set1_epi16(static_cast<int16_t>(op));
    const __m512i keepv = _mm512_set1_epi16(static_cast<int16_t>(255 - op));
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(a16, _mm_setzero_si128())) == 0xFFFF) continue;
        const __m512i d = _mm512_loadu_si512(dest + i);
        const __m512i c = _mm512_loadu_si512(colours + i);
        // Each pixel's alpha in all four of its bytes.
        const __m512i a32 = _mm512_cvtepu8_epi32(a16);
        const __m512i a2 = _mm512_or_si512(a32, _mm512_slli_epi32(a32, 8));
        const __m512i a = _mm512_or_si512(a2, _mm512_slli_epi32(a2, 16));
        const __m512i lo = StampBlendWords512(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(c, zero),
                                              _mm512_unpacklo_epi8(a, zero), opv, keepv);
        const __m512i hi = StampBlendWords512(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(c, zero),
                                              _mm512_unpackhi_epi8(a, zero), opv, keepv);
        const __m512i out = _mm512_or_si512(_mm512_packus_epi16(lo, hi), opaque);
        const __mmask16 untouched = _mm512_cmpeq_epi32_mask(a32, zero);
        _mm512_storeu_si512(dest + i, _mm512_mask_blend_epi32(untouched, out, d));
    }
    return i;
}
const bool kSixteenBlend = ProcessorHasAvx512Bw();
#endif

// Buffers for the generator's states of the strokes' colour draws: a buffer comes back
// when the last stroke that reads it lets go of it, for the loop to fill again (fresh
// memory for every stroke costs the loop more than its draws).
class StateBuffers {
public:
    explicit StateBuffers(size_t area) : area_(area) {}
    ~StateBuffers() {
        for (uint32_t* b : spare_) delete[] b;
    }
    StateBuffers(const StateBuffers&) = delete;
    StateBuffers& operator=(const StateBuffers&) = delete;

    // Outlives every buffer it hands out.
    std::shared_ptr<uint32_t[]> Take() {
        uint32_t* b = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                b = spare_.back();
                spare_.pop_back();
            }
        }
        if (!b) b = new uint32_t[area_];
        return std::shared_ptr<uint32_t[]>(b, [this](uint32_t* p) { Give(p); });
    }

private:
    void Give(uint32_t* b) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            spare_.push_back(b);
        } catch (...) {
            delete[] b;
        }
    }

    size_t area_;
    std::mutex mutex_;
    std::vector<uint32_t*> spare_;
};

} // namespace

void BlendStampRow(uint32_t* dest, const uint32_t* colours, const uint8_t* alpha, int n, int op) {
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kSixteenBlend) i = BlendStampSixteens(dest, colours, alpha, n, op);
    if (kEightBlend) i += BlendStampEights(dest + i, colours + i, alpha + i, n - i, op);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
    const __m128i opv = _mm_set1_epi16(static_cast<int16_t>(op)), keepv = _mm_set1_epi16(static_cast<int16_t>(255 - op));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // v div 255 for 0 <= v <= 65025, in 16-bit lanes.
    auto div255 = [one](__m128i v) { return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8); };
    auto blend = [&](__m128i d, __m128i c, __m128i a) {
        const __m128i c1 = div255(_mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a))));
        return div255(_mm_add_epi16(_mm_mullo_epi16(d, keepv), _mm_mullo_epi16(c1, opv)));
    };
    for (; i + 4 <= n; i += 4) {
        int32_t a4;
        std::memcpy(&a4, alpha + i, 4);
        if (a4 == 0) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i));
        // Each pixel's alpha in all four of its bytes.
        __m128i a = _mm_cvtsi32_si128(a4);
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);
        const __m128i lo = blend(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(a, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(a, zero));
        const __m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
        const __m128i untouched = _mm_cmpeq_epi32(a, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i),
                         _mm_or_si128(_mm_and_si128(untouched, d), _mm_andnot_si128(untouched, out)));
    }
#endif
    for (; i < n; ++i)
        if (alpha[i] != 0) dest[i] = StampBlend(colours[i], dest[i], alpha[i], op);
}

void MarkStampTouches(uint8_t* touched, const uint8_t* alpha, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(touched + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(touched + i), _mm_or_si128(t, a));
    }
#endif
    for (; i < n; ++i) touched[i] |= alpha[i];
}

StampErrorSums SumStampErrors(const uint32_t* before, const uint32_t* after, const uint32_t* source,
                              const uint8_t* touched, int n) {
    StampErrorSums sums;
    int i = 0;
#if defined(__SSE2__)
    // Four pixels a step: untouched pixels and the alpha bytes are cleared on all three
    // sides, then the byte differences are summed.
    const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
    __m128i sumBefore = zero, sumAfter = zero, touchedLanes = zero;
    for (; i + 4 <= n; i += 4) {
        int32_t t4;
        std::memcpy(&t4, touched + i, 4);
        if (t4 == 0) continue;
        __m128i t = _mm_cvtsi32_si128(t4);
        t = _mm_unpacklo_epi8(t, t);
        t = _mm_unpacklo_epi16(t, t);
        const __m128i untouched = _mm_cmpeq_epi32(t, zero);
        const __m128i keep = _mm_andnot_si128(untouched, colour);
        touchedLanes = _mm_sub_epi32(touchedLanes, _mm_cmpeq_epi32(untouched, zero));  // +1 per touched pixel
        const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)), keep);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(before + i)), keep);
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(after + i)), keep);
        sumBefore = _mm_add_epi64(sumBefore, _mm_sad_epu8(b, s));
        sumAfter = _mm_add_epi64(sumAfter, _mm_sad_epu8(a, s));
    }
    auto total = [](__m128i v) { return _mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)); };
    sums.before = total(sumBefore);
    sums.after = total(sumAfter);
    const __m128i lanes2 = _mm_add_epi32(touchedLanes, _mm_unpackhi_epi64(touchedLanes, touchedLanes));
    sums.count = _mm_cvtsi128_si32(_mm_add_epi32(lanes2, _mm_srli_si128(lanes2, 4)));
#endif
    for (; i < n; ++i)
        if (touched[i] != 0) {
            sums.before += ColourDiff(before[i], source[i]);
            sums.after += ColourDiff(after[i], source[i]);
            ++sums.count;
        }
    return sums;
}

namespace {

template <bool Record>
uint32_t StepPastStampColourDraws(uint32_t seed, int x0, int y0, int x1, int y1, int centreBelow, uint32_t* states,
                                  int stride) {
    // Both ways on from a pixel's first draw, each with its choice, are worked out
    // before the first draw picks one, so no branch waits on the generator and only
    // the first draw's test lies on the chain from pixel to pixel.
    constexpr uint32_t a = 134775813u, a2 = a * a, c2 = a + 1u, a3 = a2 * a, c3 = a2 + a + 1u;
    // A choice (pick * 150) >> 32 falls below the centre's share exactly when pick falls
    // below this.
    const uint64_t centreLimit = (static_cast<uint64_t>(std::clamp(centreBelow, 0, 150)) << 32) / 150u +
                                 ((static_cast<uint64_t>(std::clamp(centreBelow, 0, 150)) << 32) % 150u != 0);
    uint32_t s = seed;
    for (int by = y0; by < y1; ++by) {
        uint32_t* row = Record ? states + static_cast<ptrdiff_t>(by) * stride : nullptr;
        for (int bx = x0; bx < x1; ++bx) {
            if constexpr (Record) row[bx] = s;
            const uint32_t first = s * a + 1u;
            const uint32_t pickShort = s * a2 + c2, pickLong = s * a3 + c3;
            const uint32_t afterShort = pickShort < centreLimit ? pickShort : pickShort * a3 + c3;
            const uint32_t afterLong = pickLong < centreLimit ? pickLong : pickLong * a3 + c3;
            const uint32_t offset =
                static_cast<uint32_t>((static_cast<uint64_t>(first) * static_cast<uint32_t>(bx + by + 1)) >> 32);
            // A multiple of 3 times the inverse of 3 (mod 2^32) stays at or below 0x55555555.
            s = offset * 0xAAAAAAABu <= 0x55555555u ? afterLong : afterShort;
        }
    }
    return s;
}

} // namespace

uint32_t SkipStampColourDraws(uint32_t seed, int x0, int y0, int x1, int y1, int centreBelow) {
    return StepPastStampColourDraws<false>(seed, x0, y0, x1, y1, centreBelow, nullptr, 0);
}

uint32_t RecordStampColourDraws(uint32_t seed, int x0, int y0, int x1, int y1, int centreBelow, uint32_t* states,
                                int stride) {
    return StepPastStampColourDraws<true>(seed, x0, y0, x1, y1, centreBelow, states, stride);
}

namespace {

constexpr uint32_t kStep = 134775813u;
// The generator's multiplier and increment over k steps: s -> s * kStepMul[k] + kStepAdd[k].
constexpr uint32_t kStepMul[7] = {1u, kStep, kStep * kStep, kStep * kStep * kStep, kStep * kStep * kStep * kStep,
                                  kStep * kStep * kStep * kStep * kStep, kStep * kStep * kStep * kStep * kStep * kStep};
constexpr uint32_t kStepAdd[7] = {0u,
                                  1u,
                                  kStepMul[1] + 1u,
                                  kStepMul[2] + kStepMul[1] + 1u,
                                  kStepMul[3] + kStepMul[2] + kStepMul[1] + 1u,
                                  kStepMul[4] + kStepMul[3] + kStepMul[2] + kStepMul[1] + 1u,
                                  kStepMul[5] + kStepMul[4] + kStepMul[3] + kStepMul[2] + kStepMul[1] + 1u};

// One tip pixel's colour from the generator's state before its draws.
inline uint32_t StampColourFromState(uint32_t s, int x, int y, const uchar* bits, qsizetype bytesPerLine, int W, int H,
                                     int X, int Y, int centreBelow, int wideBelow, uint32_t centre) {
    auto below = [](uint32_t v, uint32_t n) { return static_cast<int>((static_cast<uint64_t>(v) * n) >> 32); };
    uint32_t st[7];
    for (int k = 1; k <= 6; ++k) st[k] = s * kStepMul[k] + kStepAdd[k];
    const bool extra = below(st[1], static_cast<uint32_t>(x + y + 1)) % 3 == 0;
    const int j = extra ? -below(st[2], 20u) : 25;
    const int e = extra ? 1 : 0;
    const uint32_t pick = st[2 + e], wide = st[3 + e], sx = st[4 + e], sy = st[5 + e];
    const bool far = below(wide, 100u) < wideBelow;
    const int dx = far ? below(sx, 7u) - 3 : below(sx, 3u) - 1;
    const int dy = far ? below(sy, 7u) - 3 : below(sy, 3u) - 1;
    const uint32_t near = reinterpret_cast<const uint32_t*>(bits + bytesPerLine * std::clamp(Y + dy, 0, H - 1))
        [std::clamp(X + dx, 0, W - 1)];
    return OffsetColour(below(pick, 150u) < centreBelow ? centre : near, j);
}

#if defined(__x86_64__) && defined(__GNUC__)
// (v * n) >> 32 in each 32-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i DrawBelow(__m256i v, __m256i n) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, n), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(v, 32), _mm256_srli_epi64(n, 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}
// n in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256i Lanes(int n) { return _mm256_set1_epi32(n); }
// The generator k steps on in each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i StepsOn(__m256i s, int k) {
    return _mm256_add_epi32(_mm256_mullo_epi32(s, _mm256_set1_epi32(static_cast<int>(kStepMul[k]))),
                            _mm256_set1_epi32(static_cast<int>(kStepAdd[k])));
}
// StampColoursFromStates over a row's whole blocks of eight pixels from x (blocks with
// no pixel in `need`, when given, are passed over); returns where it stopped.
__attribute__((target("avx2"))) int StampColourEights(const uint32_t* states, int x, int x1, int y, const uchar* bits,
                                                      qsizetype bytesPerLine, int W, int H, int left, int top,
                                                      int centreBelow, int wideBelow, uint32_t centre, uint32_t* out,
                                                      const uint8_t* need) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i third = Lanes(static_cast<int>(0xAAAAAAABu)), thirdLimit = Lanes(0x55555555);
    const __m256i centreV = Lanes(static_cast<int>(centre)), opaque = Lanes(static_cast<int>(0xFF000000u));
    // A draw (v * n) >> 32 falls below m exactly when v falls below ceil(m * 2^32 / n):
    // all-ones lanes where v does (unsigned), as 0, some or all of 2^32 allow.
    auto threshold = [](int m, int n) {
        const uint64_t scaled = static_cast<uint64_t>(std::clamp(m, 0, n)) << 32;
        return scaled / static_cast<uint64_t>(n) + (scaled % static_cast<uint64_t>(n) != 0);
    };
    const uint64_t centreLimit = threshold(centreBelow, 150), wideLimit = threshold(wideBelow, 100);
    const __m256i sign = Lanes(static_cast<int>(0x80000000u));
    const __m256i centreLimitV = Lanes(static_cast<int>(static_cast<uint32_t>(centreLimit) ^ 0x80000000u));
    const __m256i wideLimitV = Lanes(static_cast<int>(static_cast<uint32_t>(wideLimit) ^ 0x80000000u));
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256i zero = _mm256_setzero_si256(), maxX = Lanes(W - 1), maxY = Lanes(H - 1);
    const __m256i Yv = Lanes(top + y), rowPixels = Lanes(static_cast<int>(bytesPerLine / 4));
    const int* base = reinterpret_cast<const int*>(bits);
    for (; x + 8 <= x1; x += 8) {
        if (need) {
            int64_t n8;
            std::memcpy(&n8, need + x, 8);
            if (n8 == 0) continue;
        }
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + x));
        const __m256i s1 = StepsOn(s, 1), s2 = StepsOn(s, 2), s3 = StepsOn(s, 3), s4 = StepsOn(s, 4),
                      s5 = StepsOn(s, 5), s6 = StepsOn(s, 6);
        const __m256i xv = _mm256_add_epi32(Lanes(x), lanes);
        const __m256i offset = DrawBelow(s1, _mm256_add_epi32(xv, Lanes(y + 1)));
        // A multiple of 3 times the inverse of 3 (mod 2^32) stays at or below 0x55555555.
        const __m256i m3 = _mm256_mullo_epi32(offset, third);
        const __m256i extra = _mm256_cmpeq_epi32(_mm256_min_epu32(m3, thirdLimit), m3);
        const __m256i pick = _mm256_blendv_epi8(s2, s3, extra), wide = _mm256_blendv_epi8(s3, s4, extra);
        const __m256i sx = _mm256_blendv_epi8(s4, s5, extra), sy = _mm256_blendv_epi8(s5, s6, extra);
        const __m256i far = wideLimit >= (uint64_t{1} << 32) ? all
                            : wideLimit == 0                ? zero
                                                            : _mm256_cmpgt_epi32(wideLimitV, _mm256_xor_si256(wide, sign));
        // Shifts below 7 minus 3 or below 3 minus 1.
        const __m256i span = _mm256_blendv_epi8(Lanes(3), Lanes(7), far), half = _mm256_blendv_epi8(Lanes(1), Lanes(3), far);
        const __m256i dx = _mm256_sub_epi32(DrawBelow(sx, span), half);
        const __m256i dy = _mm256_sub_epi32(DrawBelow(sy, span), half);
        const __m256i X = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(_mm256_add_epi32(xv, Lanes(left)), dx), zero), maxX);
        const __m256i Y = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(Yv, dy), zero), maxY);
        const __m256i near = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(Y, rowPixels), X), 4);
        const __m256i takeCentre = centreLimit >= (uint64_t{1} << 32) ? all
                                   : centreLimit == 0                ? zero
                                       : _mm256_cmpgt_epi32(centreLimitV, _mm256_xor_si256(pick, sign));
        const __m256i c = _mm256_blendv_epi8(near, centreV, takeCentre);
        // The offset: +25, or minus a draw below 20; into red, green and blue.
        const __m256i down = _mm256_and_si256(extra, DrawBelow(s2, Lanes(20)));
        const __m256i down2 = _mm256_or_si256(down, _mm256_slli_epi32(down, 8));
        const __m256i raised = _mm256_adds_epu8(c, _mm256_andnot_si256(extra, Lanes(0x00191919)));
        const __m256i lowered = _mm256_subs_epu8(raised, _mm256_or_si256(down2, _mm256_slli_epi32(down, 16)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_or_si256(lowered, opaque));
    }
    return x;
}
const bool kEightColours = ProcessorHasAvx2();
#endif

} // namespace

void StampColoursFromStates(const uint32_t* states, int x0, int y0, int x1, int y1, int stride, const QImage& source,
                            int left, int top, int centreBelow, int wideBelow, uint32_t centre, uint32_t* colours,
                            const uint8_t* need, size_t needCount) {
    // Every draw of a pixel is a fixed step from its state, so each pixel is worked out
    // on its own, every way at once and the draws' values picking among them.
    const uchar* const bits = source.constBits();
    const qsizetype bytesPerLine = source.bytesPerLine();
    const int W = source.width(), H = source.height();
    for (int y = y0; y < y1; ++y) {
        const ptrdiff_t rowStart = static_cast<ptrdiff_t>(y) * stride;
        const uint32_t* srow = states + rowStart;
        uint32_t* out = colours + rowStart;
        const uint8_t* needRow = need ? need + rowStart : nullptr;
        int end = x1;
        if (need) end = static_cast<int>(std::clamp<ptrdiff_t>(static_cast<ptrdiff_t>(needCount) - rowStart, x0, x1));
        int x = x0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (kEightColours)
            x = StampColourEights(srow, x, end, y, bits, bytesPerLine, W, H, left, top, centreBelow, wideBelow, centre,
                                  out, needRow);
#endif
        for (; x < end; ++x)
            if (!needRow || needRow[x] != 0)
                out[x] = StampColourFromState(srow[x], x, y, bits, bytesPerLine, W, H, left + x, top + y, centreBelow,
                                              wideBelow, centre);
    }
}

namespace {
std::atomic<int> firstTouchesWay{static_cast<int>(BrushStrokes2FirstTouches::Chosen)};
std::atomic<int64_t> listStrokes{0};
} // namespace

void SetBrushStrokes2FirstTouchesForTesting(BrushStrokes2FirstTouches way) {
    firstTouchesWay.store(static_cast<int>(way));
}

int64_t BrushStrokes2ListStrokesForTesting() { return listStrokes.load(); }

void Ollivander(const SharedPicture& source, QImage& dest, int P1, int P2, int P3, int P4, int P5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    const QImage src = source->format() == kPixelFormat ? *source : ConvertToPixelFormat(*source);
    if (src.isNull()) return;
    const int W = src.width(), H = src.height();
    if (W < 10 || H < 10 || dest.width() != W || dest.height() != H) return;
    const uchar* const srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    auto S = [srcBits, srcStride](int x, int y) {
        return reinterpret_cast<const uint32_t*>(srcBits + srcStride * y)[x];
    };

    bool hasAlpha = false;
    for (int y = 0; y < H && !hasAlpha; ++y) {
        const uint32_t* row = ConstRow(src, y);
        for (int x = 0; x < W; ++x)
            if (PixA(row[x]) != 255) {
                hasAlpha = true;
                break;
            }
    }
    CheckCancellation();

    // Starting canvas.
    bool doClear = false;
    const QRect PR = CurrentPreviewRect();
    const SharedPicture brushBase = BrushBasePicture();
    auto background = [&] {
        doClear = HostGet(true, [](IEffectHost& h) { return h.EraseBackground(); });
        if (doClear) {
            dest.fill(hasAlpha ? 0u : 0xFFFFFFFFu);
            return;
        }
        if (!HostGet(false, [](IEffectHost& h) { return h.CurrentImage() != nullptr; })) return;
        const SharedPicture base = brushBase ? brushBase : CurrentPictureFor(preview, PR);
        dest.fill(0u);
        if (base) {
            QPainter p(&dest);
            p.drawImage(0, 0, *base);
        }
    };
    if (!HasEffectHost()) {
        if (preview) {
            dest.fill(0u);
            doClear = true;
        } else {
            background();
        }
    } else {
        Synchronize([&] {
            if (!preview || PreviewKeepsPicture(preview)) {
                background();
            } else {
                dest.fill(0u);
                doClear = true;
            }
        });
    }
    RowWriter rows(dest);
    CheckCancellation();

    const BrushStrokes2Settings cfg = BrushStrokes2SettingsFor(P1, P2, P3, P4);
    bool notCleared = !doClear;
    const int D = cfg.lengthDivisor;
    const int Thr = cfg.threshold;
    const int iterStep = cfg.iterStep;
    const float absF = cfg.abstraction;
    const int cols = (W + 31) / 32, rowsN = (H + 31) / 32, N = cols * rowsN;
    std::vector<int64_t> cellError(N, 0), cumWeight(N, 0);
    std::vector<int> hits(N, 0);
    int64_t totalWeight = 0;
    CheckCancellation();
    MarkPhase(QStringLiteral("setup"));

    auto push = [&](int p) {
        if (preview) SafeUpdatePreview(&dest, p);
        else SafeUpdateProgress(p);
    };
    LcgRandom& rng = CurrentRandom();

    // Direction field (Scharr on the strongest channel per axis). The rows' responses
    // are worked out in bands at once; the random angles of the weak pixels are then
    // drawn in row order.
    std::vector<VectorInfo> field(static_cast<size_t>(W) * H);
    ParallelForBands(1, H - 1, 16, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            const uint32_t* up = ConstRow(src, y - 1);
            const uint32_t* mid = ConstRow(src, y);
            const uint32_t* dn = ConstRow(src, y + 1);
            for (int x = 1; x <= W - 2; ++x) {
                int bestGY = 0, bestGX = 0;
                for (int k = 0; k < 3; ++k) {
                    const int shift = 16 - 8 * k;  // red, green, blue
                    auto c = [shift](uint32_t p) { return static_cast<int>((p >> shift) & 0xFF); };
                    const int TL = c(up[x - 1]), T = c(up[x]), TR = c(up[x + 1]);
                    const int L = c(mid[x - 1]), R = c(mid[x + 1]);
                    const int BL = c(dn[x - 1]), B = c(dn[x]), BR = c(dn[x + 1]);
                    const int gy = 3 * TL + 10 * T + 3 * TR - 3 * BL - 10 * B - 3 * BR;
                    const int gx = 3 * TL + 10 * L + 3 * BL - 3 * TR - 10 * R - 3 * BR;
                    if (k == 0 || std::abs(gy) > std::abs(bestGY)) bestGY = gy;
                    if (k == 0 || std::abs(gx) > std::abs(bestGX)) bestGX = gx;
                }
                VectorInfo& v = field[static_cast<size_t>(y) * W + x];
                v.length = (std::abs(bestGY) + std::abs(bestGX)) / 32;
                if (v.length > 4) v.angle = std::atan2(static_cast<float>(bestGY), static_cast<float>(bestGX)) + 1.5707f;
            }
        }
    });
    for (int y = 1; y <= H - 2; ++y) {
        if (y % 64 == 0) {
            CheckCancellation();
            push(RoundI(5.0 * y / H));
        }
        VectorInfo* row = field.data() + static_cast<size_t>(y) * W;
        for (int x = 1; x <= W - 2; ++x)
            if (row[x].length <= 4) row[x].angle = static_cast<float>(rng.NextReal() * 6.28);
    }
    CheckCancellation();
    MarkPhase(QStringLiteral("sobel"));

    // Brush tips.
    Tip tips[3];
    LoadBrushAlpha(nullptr, tips[0].alpha, tips[0].w, tips[0].h, QStringLiteral("PaintBrushSim.png"));
    LoadBrushAlpha(nullptr, tips[1].alpha, tips[1].w, tips[1].h, QStringLiteral("PaintBrushSim2.png"));
    LoadBrushAlpha(nullptr, tips[2].alpha, tips[2].w, tips[2].h, QStringLiteral("PaintBrushSim3.png"));
    const Tip* tip = &tips[0];
    CheckCancellation();
    MarkPhase(QStringLiteral("brushes"));

    // A few runners: a stroke's box is large beside the picture a preview paints, and the
    // strokes of one iteration crowd where the error is.
    const int runners = std::clamp(EffectThreadCount() - 1, 1, 3);

    // Underpainting on a blank canvas: coarse faint strokes at half size.
    if (doClear) {
        int uw = W / 2, uh = H / 2;
        if (uw < 10 || uh < 10) {
            uw = W;
            uh = H;
        }
        QImage U = MakeSurface(uw, uh);
        if (U.isNull()) return;
        U.fill(0xFFFFFFFFu);
        {
            RowWriter urows(U);
            const int BW = tip->w, BH = tip->h;
            const uint8_t* A = tip->alpha.data();
            // The tip pixels of a stamp at (px, py) that take paint, each with its draws.
            auto forEachPaintedPixel = [&](int px, int py, auto&& pixel) {
                const int by0 = std::max(0, -py), by1 = std::min(BH, uh - py);
                const int bx0 = std::max(0, -px), bx1 = std::min(BW, uw - px);
                for (int by = by0; by < by1; ++by) {
                    const int Y = py + by;
                    const uint8_t* arow = A + by * BW;
                    for (int bx = bx0; bx < bx1; ++bx) {
                        const int X = px + bx;
                        if (hasAlpha && PixA(S(std::clamp(2 * X, 0, W - 1), std::clamp(2 * Y, 0, H - 1))) == 0) continue;
                        if (arow[bx] != 0) pixel(bx, by, X, Y, arow[bx]);
                    }
                }
            };
            // A stroke of the underpainting: its colour, opacity, and per stamp where it
            // goes and the colour offset each painted tip pixel drew (a tip's area per
            // stamp). The strokes are laid in order wherever their boxes meet, beside the
            // loop, which makes the draws.
            const size_t tipArea = static_cast<size_t>(BW) * BH;
            // The tip's painted pixels: their columns row by row, row by starting at
            // paintedFrom[by].
            std::vector<int> paintedColumns, paintedFrom(static_cast<size_t>(BH) + 1, 0);
            for (int by = 0; by < BH; ++by) {
                paintedFrom[by] = static_cast<int>(paintedColumns.size());
                for (int bx = 0; bx < BW; ++bx)
                    if (A[by * BW + bx] != 0) paintedColumns.push_back(bx);
            }
            paintedFrom[BH] = static_cast<int>(paintedColumns.size());
            struct UnderStroke {
                uint32_t colour = 0;
                int op = 0;
                std::vector<std::pair<int, int>> at;
                std::vector<int8_t> offsets;
            };
            // Offset buffers come back from laid strokes for the next ones; at most
            // kUnderAhead strokes wait or run at once.
            constexpr int64_t kUnderAhead = 48;
            std::mutex spareMutex;
            std::vector<std::vector<int8_t>> spareOffsets;
            auto layUnderStroke = [&](UnderStroke& u) {
                // The stroke's colour with every offset a draw can give (-9..0 and 15).
                uint32_t shades[25];
                for (int j = -9; j <= 15; ++j) shades[j + 9] = OffsetColour(u.colour, j);
                std::vector<uint32_t> colours(static_cast<size_t>(BW));
                for (size_t k = 0; k < u.at.size(); ++k) {
                    const int px = u.at[k].first, py = u.at[k].second;
                    const int8_t* offs = u.offsets.data() + k * tipArea;
                    if (hasAlpha) {
                        forEachPaintedPixel(px, py, [&](int bx, int by, int X, int Y, int ba) {
                            uint32_t& d = urows(Y)[X];
                            d = StampBlend(shades[offs[by * BW + bx] + 9], d, ba, u.op);
                        });
                        continue;
                    }
                    const int by0 = std::max(0, -py), by1 = std::min(BH, uh - py);
                    const int bx0 = std::max(0, -px), bx1 = std::min(BW, uw - px);
                    if (bx1 <= bx0) continue;
                    for (int by = by0; by < by1; ++by) {
                        const int8_t* orow = offs + by * BW;
                        for (int bx = bx0; bx < bx1; ++bx) colours[bx] = shades[orow[bx] + 9];
                        BlendStampRow(urows(py + by) + (px + bx0), colours.data() + bx0, A + by * BW + bx0, bx1 - bx0,
                                      u.op);
                    }
                }
                std::lock_guard<std::mutex> lock(spareMutex);
                spareOffsets.push_back(std::move(u.offsets));
            };
            BoxOrderedPaintQueue underInOrder(runners);
            for (int gy = 0; gy <= uh / 40; ++gy) {
                if (gy % 4 == 0) {
                    CheckCancellation();
                    push(RoundI(15.0 * gy / (uh / 40 + 1)) + 5);
                }
                for (int gx = 0; gx <= uw / 40; ++gx) {
                    CheckCancellation();
                    const int cx = 40 * gx, cy = 40 * gy;
                    float a = field[static_cast<size_t>(std::clamp(BH / 2 + cy / 2, 1, H - 2)) * W +
                                    std::clamp(BW / 2 + cx / 2, 1, W - 2)]
                                  .angle;
                    float drift = static_cast<float>(rng.NextReal() * 0.005 - 0.0025);
                    auto stroke = std::make_shared<UnderStroke>();
                    stroke->op = std::clamp(rng.Next(P5 / 10) + 15, 0, 255);
                    stroke->colour = S(std::clamp((BW / 2 + cx) * 2, 0, W - 1), std::clamp((BH / 2 + cy) * 2, 0, H - 1));
                    if (hasAlpha && PixA(stroke->colour) == 0) continue;
                    const int steps = rng.Next((uw + uh) / 128) + 10 + rng.Next(20);
                    if (underInOrder.AddedCount() >= kUnderAhead)
                        underInOrder.SettleFirst(underInOrder.AddedCount() - kUnderAhead + 1);
                    {
                        std::lock_guard<std::mutex> lock(spareMutex);
                        if (!spareOffsets.empty()) {
                            stroke->offsets = std::move(spareOffsets.back());
                            spareOffsets.pop_back();
                        }
                    }
                    stroke->offsets.resize(static_cast<size_t>(steps + 1) * tipArea);
                    int left = cx, top = cy, right = cx, bottom = cy;
                    for (int t = 0; t <= steps; ++t) {
                        const int px = cx + static_cast<int>(std::floor(t * std::cos(a)));
                        const int py = cy + static_cast<int>(std::floor(t * std::sin(a)));
                        if (rng.Next(100) >= 75) drift += static_cast<float>(rng.NextReal() * 0.003 - 0.0015);
                        a += drift;
                        stroke->at.push_back({px, py});
                        // Each painted pixel draws below bx + by + 1, and once more, below
                        // 10, when that draw is a multiple of 3: its offset is then minus
                        // that draw, else 15.
                        constexpr uint32_t mul = 134775813u;
                        uint32_t seed = rng.seed;
                        int8_t* offs = stroke->offsets.data() + static_cast<size_t>(t) * tipArea;
                        auto draw = [&seed, offs, BW](int bx, int by) {
                            const uint32_t first = seed * mul + 1u, second = first * mul + 1u;
                            const uint32_t offset = static_cast<uint32_t>(
                                (static_cast<uint64_t>(first) * static_cast<uint32_t>(bx + by + 1)) >> 32);
                            const bool extra = offset % 3 == 0;
                            offs[by * BW + bx] = static_cast<int8_t>(
                                extra ? -static_cast<int>((static_cast<uint64_t>(second) * 10u) >> 32) : 15);
                            seed = extra ? second : first;
                        };
                        if (hasAlpha) {
                            forEachPaintedPixel(px, py, [&draw](int bx, int by, int, int, int) { draw(bx, by); });
                        } else {
                            // The painted columns of each row, with no test on the tip's alpha.
                            const int by0 = std::max(0, -py), by1 = std::min(BH, uh - py);
                            const int bx0 = std::max(0, -px), bx1 = std::min(BW, uw - px);
                            for (int by = by0; by < by1; ++by)
                                for (int k = paintedFrom[by]; k < paintedFrom[by + 1]; ++k) {
                                    const int bx = paintedColumns[k];
                                    if (bx >= bx0 && bx < bx1) draw(bx, by);
                                }
                        }
                        rng.seed = seed;
                        left = std::min(left, px);
                        top = std::min(top, py);
                        right = std::max(right, px);
                        bottom = std::max(bottom, py);
                    }
                    const QRect box =
                        QRect(QPoint(left, top), QPoint(right + BW - 1, bottom + BH - 1)).intersected(QRect(0, 0, uw, uh));
                    if (box.isEmpty()) continue;
                    underInOrder.Add(box, [&layUnderStroke, stroke] { layUnderStroke(*stroke); });
                }
            }
            underInOrder.Finish();
        }
        CheckCancellation();
        {
            QPainter p(&dest);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRect(0, 0, W, H), U, QRect(0, 0, uw, uh));
        }
        if (!preview && HasEffectHost()) {
            const SharedPicture feedback = MakeImage(dest.copy());
            if (feedback) Queue([feedback] { ShowEffectImage(feedback, -1); });
        }
    }
    rows = RowWriter(dest);
    auto Dst = [&rows](int x, int y) -> uint32_t& { return rows(y)[x]; };

    // Error map per 32-pixel cell.
    CheckCancellation();
    MarkPhase(QStringLiteral("underpaint"));
    // Rows of cells at once; nothing paints meanwhile.
    auto computeErrors = [&] {
        std::fill(cellError.begin(), cellError.end(), 0);
        std::fill(hits.begin(), hits.end(), 0);
        ParallelForBands(0, rowsN, 1, [&](int lo, int hi) {
            for (int y = 32 * lo; y < std::min(H, 32 * hi); ++y) {
                const uint32_t* s = ConstRow(src, y);
                const uint32_t* d = rows(y);
                int64_t* errRow = &cellError[static_cast<size_t>(y / 32) * cols];
                for (int x = 0; x < W; ++x) errRow[x / 32] += ColourDiff(d[x], s[x]);
            }
        });
    };
    computeErrors();

    // Brush work: only cells near the manual brush's path.
    const BrushWork work = GetBrushWork();
    const bool hasWork = !work.Dist.empty() && work.Cols > 0 && work.Rows > 0;
    std::vector<uint8_t> mask;
    double maskFrac = 1.0;
    int margin = 0;
    auto workDist = [&](int cx, int cy) {
        const int bx = std::clamp(cx / 16, 0, work.Cols - 1), by = std::clamp(cy / 16, 0, work.Rows - 1);
        return work.Dist[static_cast<size_t>(by) * work.Cols + bx];
    };
    if (hasWork) {
        int maxLen = 0;
        for (const VectorInfo& v : field) maxLen = std::max(maxLen, v.length);
        const int reach = std::clamp(500 / D + 2 * maxLen / D, 8, 150);
        int maxDim = 0;
        for (const Tip& t : tips) maxDim = std::max({maxDim, t.w, t.h});
        margin = reach + maxDim + 32;
        mask.assign(N, 0);
        double inSum = 0, allSum = 0;
        for (int c = 0; c < N; ++c) {
            const int cx = 32 * (c % cols) + 16, cy = 32 * (c / cols) + 16;
            mask[c] = workDist(cx, cy) <= margin + 32;
            const double e = static_cast<double>(std::max<int64_t>(cellError[c], 1));
            allSum += e;
            if (mask[c]) inSum += e;
        }
        maskFrac = allSum > 0 ? inSum / allSum : 1.0;
    }
    auto rebuildWeights = [&] {
        int64_t total = 0;
        for (int c = 0; c < N; ++c) {
            int64_t w = cellError[c];
            if (hits[c] > 20) w /= hits[c] / 20 + 1;
            if (hasWork) w = mask[c] ? std::max<int64_t>(w, 1) : 0;
            else w = std::max<int64_t>(w, 1);
            total += w;
            cumWeight[c] = total;
        }
        totalWeight = total;
    };
    rebuildWeights();

    int maxTipW = 0, maxTipH = 0;
    for (const Tip& t : tips) {
        maxTipW = std::max(maxTipW, t.w);
        maxTipH = std::max(maxTipH, t.h);
    }
    const size_t stampArea = static_cast<size_t>(maxTipW) * maxTipH;
    const size_t capacity = std::min<size_t>(static_cast<size_t>(W) * H, static_cast<size_t>(200) * maxTipW * maxTipH);
    // The touched list with its marks over the picture serves strokes whose box may
    // hold more pixels than the list (a path reaches at most 150 pixels either way).
    const auto touchesWay = static_cast<BrushStrokes2FirstTouches>(firstTouchesWay.load());
    const bool listTouches =
        touchesWay == BrushStrokes2FirstTouches::List ||
        (touchesWay == BrushStrokes2FirstTouches::Chosen &&
         std::min(static_cast<size_t>(W) * H, static_cast<size_t>(301 + maxTipW) * (301 + maxTipH)) > capacity);
    std::vector<uint8_t> marked(listTouches ? static_cast<size_t>(W) * H : 0, 0);
    MarkPhase(QStringLiteral("errmap"));

    // The colour draws of one stroke, for the tip pixels inside the picture with the
    // tip at (X0, Y0): the generator's state before each pixel's draws, in the tip's rows.
    struct ColourDraws {
        const Tip* tip = nullptr;
        int X0 = 0, Y0 = 0, bias = 0;
        std::shared_ptr<const uint32_t[]> states;
        uint32_t centreColour = 0;
    };
    StateBuffers stateBuffers(stampArea);
    // A stroke as the loop hands it over: where its stamps go and in what colours.
    // The colours are drawn from the generator where the tip lies at the stroke's
    // start; tip pixels outside the picture there keep the colours an earlier stroke
    // left. The stroke makes them itself while it is painted: `base` (when given) as
    // the colours were before `draws`, then each of `draws` in turn, the last its own.
    // The loop only steps the generator past them.
    struct StrokeJob {
        std::shared_ptr<const std::vector<uint32_t>> base;
        std::vector<ColourDraws> draws;
        std::vector<std::pair<int, int>> path;
        const Tip* tip = nullptr;
        int op = 0, Cx = 0, Cy = 0;
        bool notCleared = false, centreIn = false;
        // What the keep test found, for the loop to take into the error map and the
        // cells' miss counts in stroke order once the iteration's strokes have run.
        enum class Outcome { Untested, Kept, TakenBack } outcome = Outcome::Untested;
        std::vector<std::pair<int, int64_t>> cellChanges;  // cell, error change
    };
    // The colours of the tip pixels inside the picture that `d` draws, in the tip's rows;
    // with `need`, only those whose entry there (same place in the buffer) is nonzero.
    const int P3Share = P3 / 5 + 80;
    auto drawColours = [&](const ColourDraws& d, uint32_t* out, const uint8_t* need, size_t needCount) {
        const int BW = d.tip->w, BH = d.tip->h;
        StampColoursFromStates(d.states.get(), std::max(0, -d.X0), std::max(0, -d.Y0), std::min(BW, W - d.X0),
                               std::min(BH, H - d.Y0), BW, src, d.X0, d.Y0, P3Share - d.bias, P3, d.centreColour, out,
                               need, needCount);
    };
    // What a running stroke needs for itself; kept for the next stroke on any runner.
    struct StrokeScratch {
        std::vector<TouchedPixel> touched;
        std::vector<uint32_t> colours;
        std::vector<int64_t> cellSums;
        std::vector<uint32_t> before;  // the box's pixels before the stroke
        std::vector<uint8_t> touches;  // a mark per box pixel the stroke touched
    };
    std::mutex scratchMutex;
    std::vector<std::unique_ptr<StrokeScratch>> spareScratch;
    auto takeScratch = [&] {
        std::lock_guard<std::mutex> lock(scratchMutex);
        if (spareScratch.empty()) return std::make_unique<StrokeScratch>();
        std::unique_ptr<StrokeScratch> s = std::move(spareScratch.back());
        spareScratch.pop_back();
        return s;
    };
    auto giveScratch = [&](std::unique_ptr<StrokeScratch> s) {
        std::lock_guard<std::mutex> lock(scratchMutex);
        spareScratch.push_back(std::move(s));
    };

    // Lays a stroke and keeps it or takes it back. The strokes run in order wherever
    // their boxes meet, on helpers while the loop draws the next ones (their places,
    // colours and paths never depend on the painting). A stroke reads and writes the
    // painting and the first-touch marks only inside its box; the error map and the
    // miss counts it changes are read only between iterations, after all have run.
    auto paintStroke = [&](StrokeJob& j, const QRect& box) {
        const int BW = j.tip->w, BH = j.tip->h;
        const uint8_t* A = j.tip->alpha.data();
        const int op = j.op;
        const bool notCleared = j.notCleared;
        std::unique_ptr<StrokeScratch> scratch = takeScratch();
        std::vector<TouchedPixel>& touched = scratch->touched;
        touched.clear();
        if (j.base) scratch->colours.assign(j.base->begin(), j.base->end());
        else scratch->colours.resize(stampArea);
        // The stamps read the colours only where the tip lays paint.
        for (const ColourDraws& d : j.draws) drawColours(d, scratch->colours.data(), A, j.tip->alpha.size());
        const uint32_t* colours = scratch->colours.data();
        // A stroke's first touches: where the touched list cannot fill up inside the
        // box (it holds each pixel once), the box's pixels as they were before the
        // stroke and a mark per box pixel; otherwise the list and the picture's marks.
        const int boxLeft = box.left(), boxTop = box.top(), boxW = box.width(), boxH = box.height();
        const bool boxed = notCleared && (touchesWay == BrushStrokes2FirstTouches::Box ||
                                          (touchesWay == BrushStrokes2FirstTouches::Chosen &&
                                           static_cast<size_t>(boxW) * boxH <= capacity));
        if (notCleared && !boxed) listStrokes.fetch_add(1, std::memory_order_relaxed);
        std::vector<uint32_t>& before = scratch->before;
        std::vector<uint8_t>& touches = scratch->touches;
        if (boxed) {
            before.resize(static_cast<size_t>(boxW) * boxH);
            touches.assign(static_cast<size_t>(boxW) * boxH, 0);
            for (int r = 0; r < boxH; ++r)
                std::memcpy(before.data() + static_cast<size_t>(r) * boxW, rows(boxTop + r) + boxLeft,
                            static_cast<size_t>(boxW) * sizeof(uint32_t));
        }
        for (const std::pair<int, int>& at : j.path) {
            // Named copies: the row's touch lambda below captures px.
            const int px = at.first, py = at.second;
            const int by0 = std::max(0, -py), by1 = std::min(BH, H - py);
            const int bx0 = std::max(0, -px), bx1 = std::min(BW, W - px);
            for (int by = by0; by < by1; ++by) {
                const int Y = py + by;
                uint32_t* drow = rows(Y);
                const uint32_t* srow = ConstRow(src, Y);
                const uint8_t* arow = A + by * BW;
                const uint32_t* crow = colours + static_cast<size_t>(by) * BW;
                // The marks of the box's row Y, from the box's left edge.
                uint8_t* touchRow = boxed ? touches.data() + static_cast<size_t>(Y - boxTop) * boxW : nullptr;
                if (!hasAlpha) {
                    // The first touch of a pixel keeps its colour before the blend.
                    if (boxed) {
                        if (bx1 > bx0) MarkStampTouches(touchRow + (px + bx0 - boxLeft), arow + bx0, bx1 - bx0);
                    } else if (notCleared) {
                        // Mostly every pixel of a stamp was touched by the one before.
                        uint8_t* mrow = marked.data() + static_cast<size_t>(Y) * W + px;
                        auto touch = [&](int bx) {
                            if (arow[bx] == 0 || mrow[bx] != 0 || touched.size() >= capacity) return;
                            mrow[bx] = 1;
                            touched.push_back({px + bx, Y, drow[px + bx]});
                        };
                        int bx = bx0;
#if defined(__SSE2__)
                        const __m128i zero = _mm_setzero_si128();
                        for (; bx + 16 <= bx1; bx += 16) {
                            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(arow + bx));
                            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mrow + bx));
                            // Tip pixels that lay paint where no mark is yet.
                            unsigned fresh = static_cast<unsigned>(
                                _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(m, zero))));
                            while (fresh != 0) {
                                touch(bx + __builtin_ctz(fresh));
                                fresh &= fresh - 1;
                            }
                        }
#endif
                        for (; bx < bx1; ++bx) touch(bx);
                    }
                    if (bx1 > bx0) BlendStampRow(drow + (px + bx0), crow + bx0, arow + bx0, bx1 - bx0, op);
                    continue;
                }
                for (int bx = bx0; bx < bx1; ++bx) {
                    const int ba = arow[bx];
                    if (ba == 0) continue;
                    const int X = px + bx;
                    if (hasAlpha && PixA(srow[X]) == 0) continue;
                    if (boxed) {
                        touchRow[X - boxLeft] = 1;
                    } else if (notCleared) {
                        uint8_t& m = marked[static_cast<size_t>(Y) * W + X];
                        if (!m && touched.size() < capacity) {
                            m = 1;
                            touched.push_back({X, Y, drow[X]});
                        }
                    }
                    drow[X] = StampBlend(crow[bx], drow[X], ba, op);
                }
            }
        }

        // Keep test.
        const int cx0 = box.left() / 32, cy0 = box.top() / 32;
        const int bcols = box.right() / 32 - cx0 + 1, brows = box.bottom() / 32 - cy0 + 1;
        std::vector<int64_t>& sums = scratch->cellSums;  // the error change per cell of the box
        int64_t eb = 0, ea = 0, count = 0;
        if (boxed) {
            sums.assign(static_cast<size_t>(bcols) * brows, 0);
            for (int r = 0; r < boxH; ++r) {
                const int Y = boxTop + r;
                const uint32_t* drow = rows(Y);
                const uint32_t* srow = ConstRow(src, Y);
                const uint32_t* brow = before.data() + static_cast<size_t>(r) * boxW;  // from the box's left edge
                const uint8_t* trow = touches.data() + static_cast<size_t>(r) * boxW;
                int64_t* cellRow = sums.data() + static_cast<size_t>(Y / 32 - cy0) * bcols;
                for (int x = boxLeft; x < boxLeft + boxW;) {
                    const int end = std::min(boxLeft + boxW, (x / 32 + 1) * 32);
                    const StampErrorSums e =
                        SumStampErrors(brow + (x - boxLeft), drow + x, srow + x, trow + (x - boxLeft), end - x);
                    eb += e.before;
                    ea += e.after;
                    count += e.count;
                    cellRow[x / 32 - cx0] += e.after - e.before;
                    x = end;
                }
            }
        } else if (notCleared) {
            for (const TouchedPixel& p : touched) {
                const uint32_t sp = S(p.x, p.y);
                eb += ColourDiff(p.oldColor, sp);
                ea += ColourDiff(Dst(p.x, p.y), sp);
            }
            count = static_cast<int64_t>(touched.size());
        }
        if (notCleared && count > 0) {
            const bool keep = static_cast<double>(ea) * absF < static_cast<double>(eb) || (!doClear && ea <= 18 * count);
            if (keep) {
                if (!boxed) {
                    sums.assign(static_cast<size_t>(bcols) * brows, 0);
                    for (const TouchedPixel& p : touched) {
                        const uint32_t sp = S(p.x, p.y);
                        sums[static_cast<size_t>(p.y / 32 - cy0) * bcols + p.x / 32 - cx0] +=
                            ColourDiff(Dst(p.x, p.y), sp) - ColourDiff(p.oldColor, sp);
                    }
                }
                j.cellChanges.clear();
                for (int cy = 0; cy < brows; ++cy)
                    for (int cx = 0; cx < bcols; ++cx)
                        if (const int64_t d = sums[static_cast<size_t>(cy) * bcols + cx]; d != 0)
                            j.cellChanges.push_back({(cy0 + cy) * cols + cx0 + cx, d});
                j.outcome = StrokeJob::Outcome::Kept;
            } else {
                // Only touched pixels changed: the whole box goes back.
                if (boxed)
                    for (int r = 0; r < boxH; ++r)
                        std::memcpy(rows(boxTop + r) + boxLeft, before.data() + static_cast<size_t>(r) * boxW,
                                    static_cast<size_t>(boxW) * sizeof(uint32_t));
                else
                    for (const TouchedPixel& p : touched) Dst(p.x, p.y) = p.oldColor;
                j.outcome = StrokeJob::Outcome::TakenBack;
            }
        }
        for (const TouchedPixel& p : touched) marked[static_cast<size_t>(p.y) * W + p.x] = 0;
        giveScratch(std::move(scratch));
        j.path = {};
        j.base = nullptr;
        j.draws = {};
    };
    // Takes the tested strokes' findings into the error map and the miss counts, in
    // stroke order. The map holds each cell's exact sum of differences (every pixel a
    // stroke changes is counted), so a cell's sum never falls below zero on the way
    // and the strokes' changes may be added cell by cell.
    std::vector<std::shared_ptr<StrokeJob>> ranStrokes;
    auto takeFindings = [&] {
        for (const std::shared_ptr<StrokeJob>& j : ranStrokes) {
            if (j->outcome == StrokeJob::Outcome::Untested) continue;
            const int centreCell = j->centreIn ? (j->Cy / 32) * cols + j->Cx / 32 : -1;
            if (j->outcome == StrokeJob::Outcome::Kept) {
                for (const auto& [cell, d] : j->cellChanges) cellError[cell] = std::max<int64_t>(0, cellError[cell] + d);
                if (centreCell >= 0) hits[centreCell] = 0;
            } else if (centreCell >= 0) {
                ++hits[centreCell];
            }
        }
        ranStrokes.clear();
    };
    // The colours left in the tip's place by the strokes so far are `stampColours`
    // followed by `drawsSince`. A stroke whose tip lies wholly inside the picture covers
    // all a later tip reads when the tips shrink in turn, as they do, and starts the
    // list afresh. The list is folded into `stampColours` when it grows long.
    std::shared_ptr<const std::vector<uint32_t>> stampColours =
        std::make_shared<const std::vector<uint32_t>>(stampArea, 0u);
    std::vector<ColourDraws> drawsSince;
    bool drawsSinceWhole = false;  // the list starts with a whole tip inside the picture
    constexpr size_t kMaxDrawsSince = 8;
    const bool tipsShrink = tips[1].w * tips[1].h <= tips[0].w * tips[0].h && tips[2].w * tips[2].h <= tips[1].w * tips[1].h;
    BoxOrderedPaintQueue strokesInOrder(runners);

    // Stroke loop.
    int mult = 1;
    auto inPicture = [W, H](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H; };
    for (int it = 0; it <= 500; ++it) {
        if (it == 15 || it == 50 || it == 200 || it == 400) MarkPhase(QStringLiteral("loop<%1").arg(it));
        if (it == 50) tip = &tips[1];
        if (it == 400) {
            tip = &tips[2];
            mult = 12;
        }
        // Strokes that were not tested leave the error map and the miss counts as they
        // were: the next ones are placed while they are still being laid, unless the
        // painting itself is read first.
        const bool errorsAnew = it == 5 || it == 10 || it == 15 || it == 50 || it == 200 || it == 400;
        if (notCleared || errorsAnew || (!preview && it % 10 == 0 && HasEffectHost())) {
            strokesInOrder.Finish();
            takeFindings();
        }
        if (doClear && it == 15) notCleared = true;
        if (errorsAnew) computeErrors();
        rebuildWeights();
        const int BW = tip->w, BH = tip->h;
        const int64_t strokes = (static_cast<int64_t>(W) * H * iterStep / 48400) * mult;
        for (int64_t s = 0; s <= strokes; ++s) {
            if (s % 25 == 0) CheckCancellation();
            if (it % 5 == 0 && s == 0) {
                push(RoundI(80.0 * it / 500) + 20);
                if (!preview && it % 10 == 0 && HasEffectHost()) {
                    const SharedPicture temp = MakeImage(dest.copy());
                    if (temp) Queue([temp] { ShowEffectImage(temp, -1); });
                }
            }
            // Place.
            const bool ed = rng.Next(100) < 90;
            if (hasWork && ed && rng.NextReal() >= maskFrac) continue;
            int X0, Y0;
            if (ed) {
                int cell;
                if (totalWeight < 1) {
                    cell = rng.Next(N);
                } else {
                    const int64_t r = static_cast<int64_t>(rng.NextReal() * static_cast<double>(totalWeight));
                    cell = static_cast<int>(std::lower_bound(cumWeight.begin(), cumWeight.end(), r) - cumWeight.begin());
                    cell = std::min(cell, N - 1);
                }
                X0 = 32 * (cell % cols) + rng.Next(32) - BW / 2;
                Y0 = 32 * (cell / cols) + rng.Next(32) - BH / 2;
            } else {
                X0 = rng.Next(W - 1) - BW / 2;
                Y0 = rng.Next(H - 1) - BH / 2;
                if (hasWork && workDist(X0 + BW / 2, Y0 + BH / 2) > margin) continue;
            }
            const int Cx = X0 + BW / 2, Cy = Y0 + BH / 2;
            const bool centreIn = inPicture(Cx, Cy);
            const VectorInfo* centre = centreIn ? &field[static_cast<size_t>(Cy) * W + Cx] : nullptr;
            // Filters.
            if (ed) {
                if (it >= 51 && centreIn && centre->length < rng.Next(it / 8)) continue;
            } else {
                if (rng.Next(290) < Thr) continue;
                if (it >= 51 && (!centreIn || centre->length < rng.Next(it / 4))) continue;
            }
            // Stroke settings.
            float a = (Cx >= 1 && Cx <= W - 2 && Cy >= 1 && Cy <= H - 2) ? centre->angle
                                                                         : static_cast<float>(rng.NextReal() * 6.28);
            const int bias = rng.Next(100) >= 70 ? 100 : -50;
            float drift = static_cast<float>(rng.NextReal() * 0.009 - 0.0045);
            const int L = centreIn ? std::clamp(rng.Next((500 - it) / D) + 2 * centre->length / D, 8, 150) : 10;
            const int op = std::clamp(P5 / 8 + rng.Next(P5 / 2 + it / 30), 1, 255);

            // Stamp colours, fixed for the whole stroke.
            auto job = std::make_shared<StrokeJob>();
            std::shared_ptr<uint32_t[]> states = stateBuffers.Take();
            rng.seed = RecordStampColourDraws(rng.seed, std::max(0, -X0), std::max(0, -Y0), std::min(BW, W - X0),
                                              std::min(BH, H - Y0), P3Share - bias, states.get(), BW);
            const ColourDraws own{tip, X0, Y0, bias, std::move(states),
                                  S(std::clamp(Cx, 0, W - 1), std::clamp(Cy, 0, H - 1))};
            const bool whole = X0 >= 0 && Y0 >= 0 && X0 + BW <= W && Y0 + BH <= H;
            if (whole && tipsShrink) {
                drawsSince.clear();
                drawsSinceWhole = true;
            } else if (drawsSince.size() >= kMaxDrawsSince) {
                auto folded = std::make_shared<std::vector<uint32_t>>(*stampColours);
                for (const ColourDraws& d : drawsSince) drawColours(d, folded->data(), nullptr, 0);
                stampColours = std::move(folded);
                drawsSince.clear();
                drawsSinceWhole = false;
            }
            drawsSince.push_back(own);
            if (!drawsSinceWhole) job->base = stampColours;
            job->draws = drawsSince;

            // Path: the stamp positions (the painting draws nothing at random).
            job->path.reserve(static_cast<size_t>(L) + 1);
            int left = X0, top = Y0, right = X0, bottom = Y0;
            for (int t = 0; t <= L; ++t) {
                const int px = X0 + static_cast<int>(std::floor(t * std::cos(a)));
                const int py = Y0 + static_cast<int>(std::floor(t * std::sin(a)));
                if (notCleared) {
                    if (rng.Next(100) >= 81) drift += static_cast<float>(rng.NextReal() * 0.003 - 0.0015);
                } else {
                    if (rng.Next(100) >= 86) drift += static_cast<float>(rng.NextReal() * 0.002 - 0.001);
                }
                a += drift;
                job->path.push_back({px, py});
                left = std::min(left, px);
                top = std::min(top, py);
                right = std::max(right, px);
                bottom = std::max(bottom, py);
            }
            job->tip = tip;
            job->op = op;
            job->notCleared = notCleared;
            job->centreIn = centreIn;
            job->Cx = Cx;
            job->Cy = Cy;
            // Where its stamps reach inside the picture.
            const QRect box = QRect(QPoint(left, top), QPoint(right + BW - 1, bottom + BH - 1)).intersected(QRect(0, 0, W, H));
            if (box.isEmpty()) continue;
            ranStrokes.push_back(job);
            strokesInOrder.Add(box, [&paintStroke, job, box] { paintStroke(*job, box); });
        }
    }
    strokesInOrder.Finish();
    takeFindings();
    field = {};
    marked = {};

    // Finish.
    CheckCancellation();
    SharpenImage(nullptr, &dest, doClear ? 40 : 10);
    if (cfg.saturation != 0) VibrancePop(Snapshot(dest), dest, 0, cfg.saturation, 0, 0, 100, preview);
    if (hasAlpha) {
        RowWriter out(dest);
        for (int y = 0; y < H; ++y) {
            const uint32_t* s = ConstRow(src, y);
            uint32_t* d = out(y);
            for (int x = 0; x < W; ++x) {
                const uint32_t a = PixA(s[x]);
                const uint32_t p = d[x];
                d[x] = a == 0 ? 0u : MakePix(a, PixR(p) * a / 255, PixG(p) * a / 255, PixB(p) * a / 255);
            }
        }
    }
}

} // namespace tq
