// Effect 306, Smooth painting: the picture repainted with rotated copies of a brush
// shape. Every visible pixel tries up to seven rotations of the brush and keeps the
// one under which the source is most uniform in colour; strokes at the matched
// pixels are then sorted so that the best-fitting ones come last, the worst 5 %
// dropped, and blended onto the canvas in their mean colour. Each round runs four
// such passes with two brush shapes, fills light gaps after the first pass and
// removes light specks at the end; later rounds repaint the result of the one before.
#include "effects/painting/smooth_painting.h"

#include "core/picture_repository.h"
#include "effects/painting/exact_divider.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/painting_support.h"
#include "effects/painting/smooth_cost_memo.h"
#include "effects/painting/source_alpha.h"
#include "effects/painting/template_cost.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/processor_features.h"
#include "gfx/random.h"
#include "gfx/rounding.h"
#include "gfx/vector_state.h"

#include <QPainter>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tq {

SmoothPaintingSettings SmoothPaintingSettingsFor(int p1, int p2) {
    SmoothPaintingSettings s;
    s.rounds = std::clamp(p2 / 20, 1, 5);
    s.size = std::clamp(p1 / 2, 8, 50);
    s.halfSize = s.size / 2;
    s.gridStep = std::max(1, s.size / 10);
    return s;
}

size_t SmoothPaintingKeepCount(size_t n) {
    return static_cast<size_t>(RoundHalfEven(static_cast<double>(n) * static_cast<double>(0.95f)));
}

void SortSmoothStrokes(std::vector<SmoothStroke>& strokes) {
    // Stable radix sort on the complemented score, low 16 bits first.
    const size_t n = strokes.size();
    if (n < 2) return;
    std::vector<SmoothStroke> tmp(n);
    std::vector<uint32_t> count(65536);
    auto key = [](const SmoothStroke& s) { return s.score < 0xFFFFFFFFu ? ~s.score : 0u; };
    SmoothStroke* from = strokes.data();
    SmoothStroke* to = tmp.data();
    for (int shift = 0; shift <= 16; shift += 16) {
        std::fill(count.begin(), count.end(), 0u);
        for (size_t i = 0; i < n; ++i) ++count[(key(from[i]) >> shift) & 0xFFFF];
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            const uint32_t k = c;
            c = sum;
            sum += k;
        }
        for (size_t i = 0; i < n; ++i) to[count[(key(from[i]) >> shift) & 0xFFFF]++] = from[i];
        std::swap(from, to);
    }
    // Two passes: the result is back in `strokes`.
}

namespace {

// One template pixel of opacity a in the opaque colour (cr, cg, cb) over d.
inline uint32_t SmoothBlend(uint32_t d, int a, int cr, int cg, int cb) {
    const int ia = 255 - a;
    return MakePix((255 * a + PixA(d) * ia + 127) / 255, (cr * a + PixR(d) * ia + 127) / 255,
                   (cg * a + PixG(d) * ia + 127) / 255, (cb * a + PixB(d) * ia + 127) / 255);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TM_SMOOTH_WIDE_BLEND 1
// The blend of colour words c over canvas words dw under opacities aw, rounded:
// (c a + d (255 - a) + 127) div 255 per 16-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i BlendWords(__m256i dw, __m256i aw, __m256i c, __m256i full,
                                                                         __m256i bias) {
    const __m256i v = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(c, aw), _mm256_mullo_epi16(dw, _mm256_sub_epi16(full, aw))), bias);
    // v div 255 for any 16-bit v: (v x 32897) >> 23, the high word of the product
    // shifted by 7.
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(32897))), 7);
}

// SmoothBlend of eight pixels at a time, for processors with 256-bit integer vectors;
// returns how many pixels it laid (a multiple of eight).
__attribute__((target("avx2"))) int SmoothBlendEight(uint32_t* d, const uint8_t* alpha, int len, int cr, int cg,
                                                      int cb) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    const __m256i bias = _mm256_set1_epi16(127);
    const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(MakePix(255, cr, cg, cb))), zero);
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        int64_t a8;
        std::memcpy(&a8, alpha + i, 8);
        // Each pixel's opacity in its four bytes.
        __m256i a = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(a8));
        a = _mm256_or_si256(a, _mm256_slli_epi32(a, 8));
        a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        // Within each 128-bit half, the low and the high two pixels in 16-bit lanes;
        // the pack below puts them back in their places.
        const __m256i lo = BlendWords(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(a, zero), c, full, bias);
        const __m256i hi = BlendWords(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(a, zero), c, full, bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

const bool kWideBlend = ProcessorHasAvx2();

// A template laid out as chunks of eight side-by-side pixels of one row, placed
// inside the template square, with opacity 0 in the lanes outside the template: a
// blend under opacity 0 gives the canvas pixel back unchanged, so a chunk is one
// eight-lane step with no tail. Chunks go row by row, as the template's pixels do.
struct BlendChunks {
    std::vector<int> dy, dx;        // per chunk: its row and first column from the centre
    // Per chunk, 32 16-bit words: the opacities as the blend's two halves take them
    // (each pixel's in its four channel words; pixels 0, 1, 4, 5, then 2, 3, 6, 7).
    std::vector<uint16_t> words;
};

// Lays out a row-ordered template whose pixels lie in the square of side `size`
// (columns from -size / 2 on); false when it does not fit that way.
bool LayOutBlendChunks(const BrushTemplate& t, int size, BlendChunks& out) {
    constexpr int kLanes = 8;
    const int half = size / 2, squareEnd = size - half;
    if (size < kLanes) return false;
    for (size_t k = 0; k < t.alpha.size(); ++k)
        if (t.dx[k] < -half || t.dx[k] >= squareEnd || (k > 0 && t.dy[k] < t.dy[k - 1])) return false;
    const size_t m = t.alpha.size();
    size_t k = 0;
    while (k < m) {
        // A run: list entries side by side on one row.
        size_t e = k + 1;
        while (e < m && t.dy[e] == t.dy[k] && t.dx[e] == t.dx[k] + static_cast<int>(e - k)) ++e;
        const int dx0 = t.dx[k], end = dx0 + static_cast<int>(e - k);
        for (int p = dx0; p < end;) {
            const int start = std::min(p, squareEnd - kLanes);
            const int covered = std::min(start + kLanes, end);
            uint64_t a8 = 0;
            for (int j = 0; j < kLanes; ++j) {
                const int col = start + j;
                if (col >= p && col < covered) a8 |= uint64_t(t.alpha[k + (col - dx0)]) << (8 * j);
            }
            out.dy.push_back(t.dy[k]);
            out.dx.push_back(start);
            for (const int pixel : {0, 1, 4, 5, 2, 3, 6, 7})
                for (int channel = 0; channel < 4; ++channel)
                    out.words.push_back(static_cast<uint16_t>((a8 >> (8 * pixel)) & 0xFF));
            p = covered;
        }
        k = e;
    }
    return true;
}

// Blends chunks [first, last) of a stroke centred at `centre` (a canvas word) on
// canvas rows of stride w, in the opaque colour (cr, cg, cb).
__attribute__((target("avx2"))) void BlendChunksEight(uint32_t* centre, int w, const BlendChunks& chunks, size_t first,
                                                       size_t last, int cr, int cg, int cb) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    const __m256i bias = _mm256_set1_epi16(127);
    const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(MakePix(255, cr, cg, cb))), zero);
    for (size_t i = first; i < last; ++i) {
        uint32_t* d = centre + static_cast<ptrdiff_t>(chunks.dy[i]) * w + chunks.dx[i];
        const uint16_t* a = chunks.words.data() + i * 32;
        const __m256i aLo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
        const __m256i aHi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 16));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i lo = BlendWords(_mm256_unpacklo_epi8(dv, zero), aLo, c, full, bias);
        const __m256i hi = BlendWords(_mm256_unpackhi_epi8(dv, zero), aHi, c, full, bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
    }
}
#endif

// SmoothBlend along a row: len pixels of `d` under the opacities `alpha`.
void SmoothBlendSpan(uint32_t* d, const uint8_t* alpha, int len, int cr, int cg, int cb) {
    int i = 0;
#if defined(TM_SMOOTH_WIDE_BLEND)
    if (kWideBlend && len >= 8) i = SmoothBlendEight(d, alpha, len, cr, cg, cb);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
    const __m128i bias = _mm_set1_epi16(127);
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(MakePix(255, cr, cg, cb))), zero);
    // v div 255 for 0 <= v <= 65152: (v + 1 + (v >> 8)) >> 8, in 16-bit lanes.
    auto div255 = [one](__m128i v) { return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8); };
    auto blend = [&](__m128i dv, __m128i a) {
        return div255(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(dv, _mm_sub_epi16(full, a))),
                                    bias));
    };
    for (; i + 4 <= len; i += 4) {
        int32_t a4;
        std::memcpy(&a4, alpha + i, 4);
        __m128i a = _mm_cvtsi32_si128(a4);
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);  // each pixel's opacity in its four bytes
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i lo = blend(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(a, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < len; ++i) d[i] = SmoothBlend(d[i], alpha[i], cr, cg, cb);
}

// A stretch of a row-ordered template's pixels on one row, side by side.
struct SmoothRun {
    int dy, dx0, first, len;
};

} // namespace

// What the painter lays out once: each template as runs (and as chunks of eight
// where it fits), each stroke's row, column, template and colour, and each band's
// strokes in stroke order.
struct SmoothStrokePainter::Layout {
    const std::vector<BrushTemplate>* templates = nullptr;
    int w = 0, h = 0, size = 0, half = 0, T = 1, bandH = 1;
    std::vector<uint8_t> rowOrdered;
    std::vector<std::vector<SmoothRun>> runs;
#if defined(TM_SMOOTH_WIDE_BLEND)
    std::vector<BlendChunks> chunks;
    std::vector<uint8_t> chunked;
#endif
    struct StrokeLook {
        int cx;
        uint32_t colour;
        uint8_t angle;
    };
    std::vector<int> rowOf;
    std::vector<StrokeLook> look;
    // Strokes go in groups; a group lists its strokes band by band (at
    // count[g * T + b] entries from first[g * T + b] in bandStrokes).
    static constexpr size_t kGroup = 8192;
    size_t n = 0, groups = 0;
    std::vector<uint32_t> count, first, bandStrokes;
};

SmoothStrokePainter::SmoothStrokePainter(int w, int h, const SmoothStroke* strokes, size_t n, const uint8_t* angles,
                                         const uint32_t* colours, const std::vector<BrushTemplate>& templates,
                                         int size, int bands)
    : layout_(std::make_unique<Layout>()) {
    Layout& L = *layout_;
    if (n == 0 || w <= 0 || h <= 0) return;
    L.templates = &templates;
    L.w = w;
    L.h = h;
    L.size = size;
    L.half = size / 2;
    L.n = n;
    const int T = L.T = std::max(1, std::min(h, bands));
    const int bandH = L.bandH = (h + T - 1) / T;
    const int half = L.half;
    // Templates whose pixels go row by row (as the brush templates do) are laid a
    // run of side-by-side pixels at a time, and a band visits only the runs on its
    // own rows; any other template is laid pixel by pixel.
    L.rowOrdered.assign(templates.size(), 0);
    L.runs.resize(templates.size());
    for (size_t t = 0; t < templates.size(); ++t) {
        const BrushTemplate& bt = templates[t];
        L.rowOrdered[t] = std::is_sorted(bt.dy.begin(), bt.dy.end());
        if (!L.rowOrdered[t]) continue;
        for (size_t k = 0; k < bt.alpha.size(); ++k) {
            if (!L.runs[t].empty()) {
                SmoothRun& r = L.runs[t].back();
                if (bt.dy[k] == r.dy && bt.dx[k] == r.dx0 + r.len) {
                    ++r.len;
                    continue;
                }
            }
            L.runs[t].push_back({bt.dy[k], bt.dx[k], static_cast<int>(k), 1});
        }
    }
#if defined(TM_SMOOTH_WIDE_BLEND)
    // Chunks of eight for strokes whose square lies within the picture's columns.
    L.chunks.resize(templates.size());
    L.chunked.assign(templates.size(), 0);
    if (kWideBlend)
        for (size_t t = 0; t < templates.size(); ++t) L.chunked[t] = LayOutBlendChunks(templates[t], size, L.chunks[t]);
#endif
    // Each stroke's row, column, template and colour, gathered once in stroke order
    // for the bands it meets, and each band's strokes: those whose rows top .. top +
    // size - 1 meet the band's.
    L.rowOf.resize(n);
    L.look.resize(n);
    const size_t groups = L.groups = (n + Layout::kGroup - 1) / Layout::kGroup;
    L.count.assign(groups * T, 0);
    L.first.resize(groups * T);
    auto bandsOf = [&](size_t i, int& b0, int& b1) {
        const int top = L.rowOf[i] - half;
        const int r0 = std::max(0, top), r1 = std::min(h - 1, top + size - 1);
        b0 = r0 / bandH;
        b1 = r0 <= r1 ? r1 / bandH : b0 - 1;
    };
    ParallelFor(0, static_cast<int>(groups), [&](int g) {
        const size_t i0 = g * Layout::kGroup, i1 = std::min(n, i0 + Layout::kGroup);
        uint32_t* c = L.count.data() + static_cast<size_t>(g) * T;
        for (size_t i = i0; i < i1; ++i) {
            const uint32_t pix = strokes[i].pixel;
            const int cy = static_cast<int>(pix / static_cast<uint32_t>(w));
            L.rowOf[i] = cy;
            L.look[i] = {static_cast<int>(pix - static_cast<uint32_t>(cy) * static_cast<uint32_t>(w)), colours[pix],
                         angles[pix]};
            int b0, b1;
            bandsOf(i, b0, b1);
            for (int b = b0; b <= b1; ++b) ++c[b];
        }
    });
    uint32_t total = 0;
    for (size_t k = 0; k < L.count.size(); ++k) {
        L.first[k] = total;
        total += L.count[k];
    }
    L.bandStrokes.resize(total);
    ParallelFor(0, static_cast<int>(groups), [&](int g) {
        const size_t i0 = g * Layout::kGroup, i1 = std::min(n, i0 + Layout::kGroup);
        std::vector<uint32_t> at(L.first.begin() + static_cast<ptrdiff_t>(g) * T,
                                 L.first.begin() + static_cast<ptrdiff_t>(g + 1) * T);
        for (size_t i = i0; i < i1; ++i) {
            int b0, b1;
            bandsOf(i, b0, b1);
            for (int b = b0; b <= b1; ++b) L.bandStrokes[at[b]++] = static_cast<uint32_t>(i);
        }
    });
}

SmoothStrokePainter::~SmoothStrokePainter() = default;

void SmoothStrokePainter::Paint(uint32_t* canvas, size_t from, size_t to) const {
    const Layout& L = *layout_;
    to = std::min(to, L.n);
    if (from >= to) return;
    const std::vector<BrushTemplate>& templates = *L.templates;
    const int w = L.w, h = L.h, size = L.size, half = L.half, bandH = L.bandH;
    ParallelFor(0, L.T, [&](int b) {
        const int y0 = b * bandH, y1 = std::min(h - 1, y0 + bandH - 1);
        if (y0 > y1) return;
        for (size_t g = from / Layout::kGroup; g <= (to - 1) / Layout::kGroup; ++g) {
            // The band's strokes of the group, in stroke order: those from `from` on,
            // before `to`.
            const uint32_t* const listStart = L.bandStrokes.data() + L.first[g * L.T + b];
            const uint32_t* const listEnd = listStart + L.count[g * L.T + b];
            for (const uint32_t* s = std::lower_bound(listStart, listEnd, static_cast<uint32_t>(from));
                 s != listEnd && *s < to; ++s) {
                const size_t i = *s;
                const int cy = L.rowOf[i];
                const int cx = L.look[i].cx;
                const uint8_t o = L.look[i].angle;
                const BrushTemplate& t = templates[o];
                const uint32_t col = L.look[i].colour;
                const int cr = PixR(col), cg = PixG(col), cb = PixB(col);
#if defined(TM_SMOOTH_WIDE_BLEND)
                if (L.chunked[o] && cx - half >= 0 && cx - half + size <= w) {
                    const BlendChunks& ch = L.chunks[o];
                    const size_t first = static_cast<size_t>(
                        std::lower_bound(ch.dy.begin(), ch.dy.end(), y0 - cy) - ch.dy.begin());
                    const size_t last = static_cast<size_t>(
                        std::upper_bound(ch.dy.begin() + first, ch.dy.end(), y1 - cy) - ch.dy.begin());
                    if (first < last)
                        BlendChunksEight(canvas + static_cast<size_t>(cy) * w + cx, w, ch, first, last, cr, cg, cb);
                    continue;
                }
#endif
                if (L.rowOrdered[o]) {
                    const std::vector<SmoothRun>& rs = L.runs[o];
                    auto first = std::lower_bound(rs.begin(), rs.end(), y0 - cy,
                                                  [](const SmoothRun& r, int dy) { return r.dy < dy; });
                    for (auto r = first; r != rs.end() && cy + r->dy <= y1; ++r) {
                        const int xa = cx + r->dx0;
                        const int a = std::max(0, xa), e = std::min(w, xa + r->len);
                        if (a >= e) continue;
                        SmoothBlendSpan(canvas + static_cast<size_t>(cy + r->dy) * w + a,
                                        t.alpha.data() + r->first + (a - xa), e - a, cr, cg, cb);
                    }
                    continue;
                }
                for (size_t k = 0; k < t.alpha.size(); ++k) {
                    const int py = cy + t.dy[k];
                    if (py < y0 || py > y1) continue;
                    const int px = cx + t.dx[k];
                    if (px < 0 || px >= w) continue;
                    uint32_t& d = canvas[static_cast<size_t>(py) * w + px];
                    d = SmoothBlend(d, t.alpha[k], cr, cg, cb);
                }
            }
        }
    });
}

void PaintSmoothStrokes(uint32_t* canvas, int w, int h, const SmoothStroke* strokes, size_t n,
                        const uint8_t* angles, const uint32_t* colours, const std::vector<BrushTemplate>& templates,
                        int size, int bands) {
    SmoothStrokePainter(w, h, strokes, n, angles, colours, templates, size, bands).Paint(canvas, 0, n);
}

namespace {

// The first place of the least of keys[0 .. n) (n >= 1), and that key. Without
// branches on the keys: which place wins is unforeseeable.
int FirstLeastKeyPlain(const uint64_t* keys, int n, uint64_t& least) {
    uint64_t bestKey = UINT64_MAX;
    int best = 0;
    for (int x = 0; x < n; ++x) {
        const uint64_t k = keys[x];
        const bool less = k < bestKey;
        bestKey = less ? k : bestKey;
        best = less ? x : best;
    }
    least = bestKey;
    return best;
}

#if defined(TM_SMOOTH_WIDE_BLEND)
// Four keys from `keys` with the top bit flipped: their unsigned order is then the
// signed order the vector compare takes.
__attribute__((target("avx2"), always_inline)) inline __m256i FlippedKeys(const uint64_t* keys) {
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys)),
                            _mm256_set1_epi64x(INT64_MIN));
}
__attribute__((target("avx2"), always_inline)) inline __m256i Lesser(__m256i a, __m256i b) {
    return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
}

// The same, four keys a step: the least first, then its first place.
__attribute__((target("avx2"))) int FirstLeastKeyWide(const uint64_t* keys, int n, uint64_t& least) {
    if (n < 8) return FirstLeastKeyPlain(keys, n, least);
    __m256i m = FlippedKeys(keys);
    int i = 4;
    for (; i + 4 <= n; i += 4) m = Lesser(m, FlippedKeys(keys + i));
    m = Lesser(m, _mm256_permute4x64_epi64(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = Lesser(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    uint64_t bestKey = static_cast<uint64_t>(_mm256_extract_epi64(m, 0)) ^ (uint64_t(1) << 63);
    for (; i < n; ++i) bestKey = std::min(bestKey, keys[i]);
    least = bestKey;
    const __m256i target = _mm256_set1_epi64x(static_cast<long long>(bestKey));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const int equal = _mm256_movemask_pd(_mm256_castsi256_pd(
            _mm256_cmpeq_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + x)), target)));
        if (equal) return x + __builtin_ctz(static_cast<unsigned>(equal));
    }
    while (keys[x] != bestKey) ++x;
    return x;
}
#endif

const bool kWideKeys = ProcessorHasAvx2();

int FirstLeastKey(const uint64_t* keys, int n, uint64_t& least) {
#if defined(TM_SMOOTH_WIDE_BLEND)
    if (kWideKeys) return FirstLeastKeyWide(keys, n, least);
#endif
    return FirstLeastKeyPlain(keys, n, least);
}

} // namespace

std::vector<SmoothStroke> CollectGridStrokes(int32_t* score, const uint32_t* colours, int w, int h, int half, int g,
                                            const std::function<bool()>& cancelled,
                                            const std::function<void(int)>& waitForRows) {
    constexpr int32_t kNone = 999999999;
    std::vector<SmoothStroke> strokes;
    if (w <= 0 || h <= 0 || g <= 0) return strokes;
    const size_t area = static_cast<size_t>(w) * h;
    const size_t cells = static_cast<size_t>((h + half) / g + half / g + 1) * ((w + half) / g + half / g + 1);
    strokes.reserve(std::min(cells, area));
    // An entry of a column as one key that orders by score, then row: the score in
    // the high half, the row in the low. The score's sign bit is flipped so that the
    // key orders negative scores (rows a cancelled matching skipped) first, as a
    // signed comparison does. Entries of score kNone or more never count.
    constexpr uint32_t kSign = 0x80000000u;
    constexpr uint64_t kAll = UINT64_MAX;
    const uint64_t noneKey = (static_cast<uint64_t>(static_cast<uint32_t>(kNone) ^ kSign) << 32) | 0xFFFFFFFFu;
    auto key = [](int32_t v, int row) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(v) ^ kSign) << 32) | static_cast<uint32_t>(row);
    };
    auto rowOf = [](uint64_t k) { return static_cast<int>(static_cast<uint32_t>(k)); };
    // Per column of the grid row's window: its least entries, ascending (up to
    // kKeep), and a bound: every entry of the window not in the list has a key of at
    // least the bound (kAll: the list holds every entry). colKey holds each column's
    // least (noneKey when it has none), side by side for the window scan.
    constexpr int kKeep = 4;
    std::vector<uint64_t> colKey(w), list(static_cast<size_t>(w) * kKeep), bound(w);
    std::vector<uint8_t> count(w);
    auto push = [&](int x, uint64_t k) {
        // k below the bound joins the list in order; the list's largest beyond
        // kKeep leaves it and becomes the bound.
        uint64_t* l = list.data() + static_cast<size_t>(x) * kKeep;
        int n = count[x];
        if (n == kKeep) {
            if (k >= l[kKeep - 1]) {
                bound[x] = k;
                return;
            }
            bound[x] = l[kKeep - 1];
            --n;
        }
        int i = n;
        while (i > 0 && l[i - 1] > k) {
            l[i] = l[i - 1];
            --i;
        }
        l[i] = k;
        count[x] = static_cast<uint8_t>(n + 1);
    };
    auto head = [&](int x) { return count[x] ? list[static_cast<size_t>(x) * kKeep] : noneKey; };
    // The column's list over rows [ry0, ry1], looked over whole.
    auto columnScan = [&](int x, int ry0, int ry1) {
        count[x] = 0;
        bound[x] = kAll;
        for (int y = ry0; y <= ry1; ++y) {
            const int32_t v = score[static_cast<size_t>(y) * w + x];
            if (v < kNone) {
                const uint64_t k = key(v, y);
                if (k < bound[x]) push(x, k);
            }
        }
        colKey[x] = head(x);
    };
    // The rows of the last grid row's window, whose lists the columns hold (none
    // before the first).
    int prevRy0 = h, prevRy1 = h;
    for (int i = -(half / g); i <= (h + half) / g; ++i) {
        if (cancelled()) break;
        const int cy = i * g;
        const int ry0 = std::max(0, cy - half), ry1 = std::min(h - 1, cy + half);
        if (ry0 > ry1) continue;
        if (waitForRows) waitForRows(ry1);
        if (prevRy0 <= ry0 && ry0 <= prevRy1 + 1 && prevRy1 <= ry1) {
            // The window's rows moved down: the entries of rows that left go, those
            // of rows that came in join below the bound. A column whose list runs
            // out while entries may remain beyond the bound is looked over again.
            for (int x = 0; x < w; ++x) {
                uint64_t* l = list.data() + static_cast<size_t>(x) * kKeep;
                int n = 0;
                for (int k = 0; k < count[x]; ++k)
                    if (rowOf(l[k]) >= ry0) l[n++] = l[k];
                count[x] = static_cast<uint8_t>(n);
                if (n == 0 && bound[x] != kAll) {
                    columnScan(x, ry0, ry1);
                    continue;
                }
                for (int y = prevRy1 + 1; y <= ry1; ++y) {
                    const int32_t v = score[static_cast<size_t>(y) * w + x];
                    if (v < kNone) {
                        const uint64_t k = key(v, y);
                        if (k < bound[x]) push(x, k);
                    }
                }
                colKey[x] = head(x);
            }
        } else {
            // Bands of some 32768 looks: a small picture's grid row is quicker on
            // this thread than handed out.
            ParallelForBands(0, w, std::max(128, 32768 / (ry1 - ry0 + 1)), [&](int x0, int x1) {
                for (int x = x0; x < x1; ++x) columnScan(x, ry0, ry1);
            });
        }
        prevRy0 = ry0;
        prevRy1 = ry1;
        for (int j = -(half / g); j <= (w + half) / g; ++j) {
            const int cx = j * g;
            const int rx0 = std::max(0, cx - half), rx1 = std::min(w - 1, cx + half);
            // The first entry in row-major order among the least: least score, then
            // the upper row (the least key), then the left column (the first of
            // equal keys).
            if (rx0 > rx1) continue;
            uint64_t bestKey;
            const int bestCol = rx0 + FirstLeastKey(colKey.data() + rx0, rx1 - rx0 + 1, bestKey);
            if (bestKey == noneKey) continue;
            const int32_t bestScore = static_cast<int32_t>(static_cast<uint32_t>(bestKey >> 32) ^ kSign);
            const int bestRow = rowOf(bestKey);
            const size_t bestIdx = static_cast<size_t>(bestRow) * w + bestCol;
            if (!colours || PixA(colours[bestIdx]) > 4) {
                strokes.push_back({static_cast<uint32_t>(bestIdx), static_cast<uint32_t>(bestScore)});
                score[bestIdx] = kNone;
                // The column's least leaves its list.
                uint64_t* l = list.data() + static_cast<size_t>(bestCol) * kKeep;
                const int n = count[bestCol] - 1;
                for (int k = 0; k < n; ++k) l[k] = l[k + 1];
                count[bestCol] = static_cast<uint8_t>(n);
                if (n == 0 && bound[bestCol] != kAll) columnScan(bestCol, ry0, ry1);
                else colKey[bestCol] = head(bestCol);
            }
        }
    }
    return strokes;
}

namespace {

// Whether the speck rule replaces the pixel at (x, y) of `px`, and with what.
inline bool SpeckReplacement(const uint32_t* px, int w, int x, int y, uint32_t& out) {
    const uint32_t p = px[static_cast<size_t>(y) * w + x];
    if (PixA(p) <= 9) return false;
    const int g = (PixB(p) + PixG(p) + PixR(p)) / 3;
    int n = 0, L = 0, sr = 0, sg = 0, sb = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        const uint32_t* nr = px + static_cast<size_t>(y + dy) * w;
        for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            const uint32_t q = nr[x + dx];
            if (PixA(q) < 10) continue;
            ++n;
            sr += PixR(q);
            sg += PixG(q);
            sb += PixB(q);
            L += static_cast<int>(PixB(q) + PixG(q) + PixR(q)) / 3 < g - 30;
        }
    }
    if (n == 0 || L < 6) return false;
    out = MakePix(255, sr / n, sg / n, sb / n);
    return true;
}

} // namespace

void RemoveLightSpecks(uint32_t* px, int w, int h) {
    if (w < 3 || h < 3) return;
    // The rule works in place, row by row: a pixel sees the replacements of the four
    // neighbours before it. Every pixel is first judged on the picture as it was, in
    // parallel; then, in order, only the pixels judged to change and those with a
    // changed neighbour before them are judged again. Any other pixel sees what it
    // saw the first time and stays.
    const size_t area = static_cast<size_t>(w) * h;
    std::vector<uint8_t> candidate(area, 0), changed(area, 0);
    ParallelForBands(1, h - 1, 16, [&](int y0, int y1) {
        uint32_t unused;
        for (int y = y0; y < y1; ++y)
            for (int x = 1; x <= w - 2; ++x)
                candidate[static_cast<size_t>(y) * w + x] = SpeckReplacement(px, w, x, y, unused);
    });
    for (int y = 1; y <= h - 2; ++y) {
        const uint8_t* cand = candidate.data() + static_cast<size_t>(y) * w;
        const uint8_t* above = changed.data() + static_cast<size_t>(y - 1) * w;
        uint8_t* mine = changed.data() + static_cast<size_t>(y) * w;
        for (int x = 1; x <= w - 2; ++x) {
            if (!cand[x] && !mine[x - 1] && !above[x - 1] && !above[x] && !above[x + 1]) continue;
            uint32_t out;
            if (SpeckReplacement(px, w, x, y, out)) {
                px[static_cast<size_t>(y) * w + x] = out;
                mine[x] = 1;
            }
        }
    }
}

namespace {

// Which row bands of a matching are done, for a collection that follows it.
class BandProgress {
public:
    void Reset(int bands) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.assign(static_cast<size_t>(bands), 0);
        prefix_ = 0;
        stopped_ = false;
    }
    void Done(int band) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[static_cast<size_t>(band)] = 1;
            while (prefix_ < static_cast<int>(done_.size()) && done_[static_cast<size_t>(prefix_)]) ++prefix_;
        }
        changed_.notify_all();
    }
    // Lets every wait go (the matching ended early or the run leaves).
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    bool Stopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }
    // Waits until bands 0 .. band are done or Stop is called.
    void WaitFor(int band) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || prefix_ > band; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> done_;
    int prefix_ = 0;
    bool stopped_ = false;
};

constexpr int kOrientations = 7;
constexpr int32_t kNoMatch = 999999999;
// The template of a kept matching whose visible pixel found no candidate.
constexpr uint8_t kNoWinner = 0xFE;

inline int Gray(uint32_t p) { return (PixB(p) + PixG(p) + PixR(p)) / 3; }
inline int Sum3(uint32_t p) { return PixB(p) + PixG(p) + PixR(p); }

// The edge direction at an inner pixel from its four neighbours, as a template index;
// -1 where the picture is too flat for one.
int EdgeOrientation(uint32_t left, uint32_t right, uint32_t above, uint32_t below) {
    const int gx = Sum3(right) - Sum3(left);
    const int gy = Sum3(below) - Sum3(above);
    if (std::abs(gx) <= 5 && std::abs(gy) <= 5) return -1;
    float th = std::atan2(static_cast<float>(gy), static_cast<float>(gx)) + static_cast<float>(M_PI / 2);
    if (th < 0) th += static_cast<float>(2 * M_PI);
    if (th >= static_cast<float>(2 * M_PI)) th -= static_cast<float>(2 * M_PI);
    return RoundI(th * kOrientations / M_PI) % kOrientations;
}

// A pixel's candidate templates, in the order they are tried, by set: sets 0..6 are
// the five around that orientation (edges of contrast 31 or more), set 7 the four
// even ones (contrast 16 or more), set 8 all seven.
constexpr uint8_t kAroundEdge = 0, kEvenFour = 7, kAllSeven = 8;
constexpr uint8_t kCandidates[9][7] = {{5, 6, 0, 1, 2}, {6, 0, 1, 2, 3}, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5},
                                       {2, 3, 4, 5, 6}, {3, 4, 5, 6, 0}, {4, 5, 6, 0, 1}, {0, 2, 4, 6},
                                       {0, 1, 2, 3, 4, 5, 6}};
constexpr int kCandidateCount[9] = {5, 5, 5, 5, 5, 5, 5, 4, 7};

// The set of a pixel of contrast c and orientation o (-1: none).
inline int CandidateSetOf(int o, int c) {
    if (c >= 31 && o >= 0) return kAroundEdge + o;
    return c >= 16 ? kEvenFour : kAllSeven;
}

// A stretch of a template's pixels on one row, side by side in the source.
struct TemplateRun {
    int first;  // index of its first pixel in the template's lists
    int len;
    int dy, dx0;
    int sumsOffset = 0;  // of its first sums from the centre's in the row sums (RowSums::Offset)
};

std::vector<TemplateRun> TemplateRuns(const BrushTemplate& t) {
    std::vector<TemplateRun> runs;
    for (size_t k = 0; k < t.alpha.size(); ++k) {
        if (!runs.empty()) {
            TemplateRun& r = runs.back();
            if (t.dy[k] == r.dy && t.dx[k] == r.dx0 + r.len) {
                ++r.len;
                continue;
            }
        }
        runs.push_back({static_cast<int>(k), 1, t.dy[k], t.dx[k]});
    }
    return runs;
}

// Running sums of red, green and blue along each of a band of source rows, so that a
// run's sums are two looks. The three sums share one 64-bit word, blue in bits 0-20,
// green in 21-41, red from 42 on: the word is the running sum of the pixels' words
// packed the same way, so a difference of two words is the packed sums of the pixels
// between (the running word may wrap and carry from field to field: a difference
// comes out right all the same), and a field holds the sums of up to 8224 pixels
// exactly, far more than a template has (50 x 50 at most).
class RowSums {
public:
    static constexpr int kFieldBits = 21;
    static constexpr uint64_t kFieldMask = (uint64_t(1) << kFieldBits) - 1;
    static uint64_t Pack(uint32_t p) {
        return uint64_t(PixB(p)) | (uint64_t(PixG(p)) << kFieldBits) | (uint64_t(PixR(p)) << (2 * kFieldBits));
    }

    // Rows [r0, r1) clipped to the picture.
    void Fill(const uint32_t* pix, int stride, int w, int h, int r0, int r1) {
        r0_ = std::max(0, r0);
        r1 = std::min(h, r1);
        w1_ = w + 1;
        data_.resize(static_cast<size_t>(std::max(0, r1 - r0_)) * w1_);
        for (int y = r0_; y < r1; ++y) {
            const uint32_t* row = pix + static_cast<size_t>(y) * stride;
            uint64_t* out = data_.data() + static_cast<size_t>(y - r0_) * w1_;
            uint64_t sum = 0;
            out[0] = 0;
            for (int x = 0; x < w; ++x) {
                sum += Pack(row[x]);
                out[x + 1] = sum;
            }
        }
    }
    // The packed sums of row y over the columns before x.
    const uint64_t* At(int x, int y) const { return data_.data() + static_cast<size_t>(y - r0_) * w1_ + x; }
    // At(x + dx, y + dy) - At(x, y) for a picture w wide.
    static int Offset(int w, int dx, int dy) { return dy * (w + 1) + dx; }

private:
    std::vector<uint64_t> data_;
    int r0_ = 0, w1_ = 0;
};

// The cost of one run of template pixels over the source pixels q: per pixel
// ((|G - mG| + |R - mR| + |B - mB|) x alpha) >> 5.
inline int64_t RunCostFour(const uint32_t* q, const uint8_t* alpha, int len, int mR, int mG, int mB) {
    int32_t c = 0;
    int k = 0;
#if defined(__SSE2__)
    if (len >= 4) {
        const __m128i mean = _mm_set1_epi32(static_cast<int>(MakePix(0, mR, mG, mB)));
        const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF), low = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
        // The costs of four pixels from p under the four alphas of a4, in four lanes.
        auto fourCosts = [&](const uint32_t* p, uint32_t a4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // |v - mean| per byte, the alpha byte dropped.
            const __m128i d8 =
                _mm_and_si128(_mm_or_si128(_mm_subs_epu8(v, mean), _mm_subs_epu8(mean, v)), colourBytes);
            const __m128i d = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(d8, low), _mm_and_si128(_mm_srli_epi32(d8, 8), low)),
                                            _mm_srli_epi32(d8, 16));
            const __m128i a =
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a4)), zero), zero);
            // d and a are below 2^16 in each 32-bit lane: one 16-bit multiply-add is d x a.
            return _mm_srai_epi32(_mm_madd_epi16(d, a), 5);
        };
        __m128i acc = zero;
        uint32_t a4;
        for (; k + 4 <= len; k += 4) {
            std::memcpy(&a4, alpha + k, 4);
            acc = _mm_add_epi32(acc, fourCosts(q + k, a4));
        }
        if (k < len) {
            // The run's last four pixels, those already counted under alpha 0.
            const int counted = 4 - (len - k);
            std::memcpy(&a4, alpha + len - 4, 4);
            acc = _mm_add_epi32(acc, fourCosts(q + len - 4, a4 & (0xFFFFFFFFu << (8 * counted))));
            k = len;
        }
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
        c = _mm_cvtsi128_si32(acc);
    }
#endif
    for (; k < len; ++k) {
        const uint32_t v = q[k];
        const int d = std::abs(static_cast<int>(PixG(v)) - mG) + std::abs(static_cast<int>(PixR(v)) - mR) +
                      std::abs(static_cast<int>(PixB(v)) - mB);
        c += (d * alpha[k]) >> 5;
    }
    return c;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TM_SMOOTH_WIDE_RUNS 1
// The costs of eight pixels from p under the eight alphas of a8, in eight lanes.
__attribute__((target("avx2"))) inline __m256i EightCosts(const uint32_t* p, uint64_t a8, __m256i mean) {
    const __m256i colourBytes = _mm256_set1_epi32(0x00FFFFFF), low = _mm256_set1_epi32(0xFF);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i d8 =
        _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(v, mean), _mm256_subs_epu8(mean, v)), colourBytes);
    const __m256i d = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_and_si256(d8, low), _mm256_and_si256(_mm256_srli_epi32(d8, 8), low)),
        _mm256_srli_epi32(d8, 16));
    const __m256i a = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(a8)));
    return _mm256_srai_epi32(_mm256_madd_epi16(d, a), 5);
}

// RunCostFour eight pixels at a time, for processors with 256-bit integer vectors.
__attribute__((target("avx2"))) int64_t RunCostEight(const uint32_t* q, const uint8_t* alpha, int len, int mR, int mG,
                                                      int mB) {
    if (len < 8) return RunCostFour(q, alpha, len, mR, mG, mB);
    const __m256i mean = _mm256_set1_epi32(static_cast<int>(MakePix(0, mR, mG, mB)));
    __m256i acc = _mm256_setzero_si256();
    uint64_t a8;
    int k = 0;
    for (; k + 8 <= len; k += 8) {
        std::memcpy(&a8, alpha + k, 8);
        acc = _mm256_add_epi32(acc, EightCosts(q + k, a8, mean));
    }
    if (k < len) {
        // The run's last eight pixels, those already counted under alpha 0.
        const int counted = 8 - (len - k);
        std::memcpy(&a8, alpha + len - 8, 8);
        acc = _mm256_add_epi32(acc, EightCosts(q + len - 8, a8 & (~0ull << (8 * counted)), mean));
    }
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
}
#endif

const bool kWideRuns = ProcessorHasAvx2();

// The cost of a run, eight pixels at a time where the processor can.
inline int64_t RunCost(const uint32_t* q, const uint8_t* alpha, int len, int mR, int mG, int mB) {
#if defined(TM_SMOOTH_WIDE_RUNS)
    if (kWideRuns) return RunCostEight(q, alpha, len, mR, mG, mB);
#endif
    return RunCostFour(q, alpha, len, mR, mG, mB);
}

// For every column x in [x0, x1): the sum over the runs r of
// base[x + offsets[r] + lens[r]] - base[x + offsets[r]], into out[x - x0] (wrapping
// 64-bit arithmetic, as the packed row sums take it).
inline void RunSumsAlongRowPlain(const uint64_t* base, const int32_t* offsets, const int32_t* lens, size_t runs,
                                 int x0, int x1, uint64_t* out) {
    for (int x = x0; x < x1; ++x) {
        uint64_t s = 0;
        for (size_t r = 0; r < runs; ++r) s += base[x + offsets[r] + lens[r]] - base[x + offsets[r]];
        out[x - x0] = s;
    }
}

#if defined(TM_SMOOTH_WIDE_RUNS)
// The same, sixteen columns a step in four vectors of four.
__attribute__((target("avx2"))) void RunSumsAlongRowWide(const uint64_t* base, const int32_t* offsets,
                                                         const int32_t* lens, size_t runs, int x0, int x1,
                                                         uint64_t* out) {
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
        for (size_t r = 0; r < runs; ++r) {
            const uint64_t* lo = base + x + offsets[r];
            const uint64_t* hi = lo + lens[r];
            const __m256i* l = reinterpret_cast<const __m256i*>(lo);
            const __m256i* u = reinterpret_cast<const __m256i*>(hi);
            a0 = _mm256_add_epi64(a0, _mm256_sub_epi64(_mm256_loadu_si256(u), _mm256_loadu_si256(l)));
            a1 = _mm256_add_epi64(a1, _mm256_sub_epi64(_mm256_loadu_si256(u + 1), _mm256_loadu_si256(l + 1)));
            a2 = _mm256_add_epi64(a2, _mm256_sub_epi64(_mm256_loadu_si256(u + 2), _mm256_loadu_si256(l + 2)));
            a3 = _mm256_add_epi64(a3, _mm256_sub_epi64(_mm256_loadu_si256(u + 3), _mm256_loadu_si256(l + 3)));
        }
        __m256i* o = reinterpret_cast<__m256i*>(out + (x - x0));
        _mm256_storeu_si256(o, a0);
        _mm256_storeu_si256(o + 1, a1);
        _mm256_storeu_si256(o + 2, a2);
        _mm256_storeu_si256(o + 3, a3);
    }
    RunSumsAlongRowPlain(base, offsets, lens, runs, x, x1, out + (x - x0));
}
#endif

inline void RunSumsAlongRow(const uint64_t* base, const int32_t* offsets, const int32_t* lens, size_t runs, int x0,
                            int x1, uint64_t* out) {
#if defined(TM_SMOOTH_WIDE_RUNS)
    if (kWideRuns) return RunSumsAlongRowWide(base, offsets, lens, runs, x0, x1, out);
#endif
    RunSumsAlongRowPlain(base, offsets, lens, runs, x0, x1, out);
}

// The mean colour under a template and its pixel count.
struct TemplateMean {
    int r = 0, g = 0, b = 0;
    int64_t n = 0;
};

// What the matching needs of each template of a pass: its runs (with their place in
// the source and in the row sums), the division of its colour sums by its size, the
// outside costs of its first k pixels and its chunks for inner pixels.
struct MatchGeometry {
    const std::vector<BrushTemplate>* templates = nullptr;
    int w = 0;
    std::vector<std::vector<TemplateRun>> runs;
    std::vector<ExactDivider> bySize;
    std::vector<std::vector<int64_t>> outsideCost;
    std::vector<TemplateCost> chunked;
    // Each template's runs as two lists: their sums offsets and their lengths.
    std::vector<std::vector<int32_t>> runOffsets, runLens;

    // The packed sums of every template at the columns [half, w - half) of a row
    // whose templates lie within the picture's rows, into out[t * w + x].
    void InteriorRowSums(const RowSums& sums, int y, int half, uint64_t* out) const {
        const uint64_t* base = sums.At(0, y);
        for (size_t t = 0; t < runs.size(); ++t) {
            if (runs[t].empty()) continue;
            RunSumsAlongRow(base, runOffsets[t].data(), runLens[t].data(), runs[t].size(), half, w - half,
                            out + t * static_cast<size_t>(w) + half);
        }
    }

    // The mean of template t inside the picture from its packed sums.
    void InteriorMean(uint64_t packed, int t, TemplateMean& out) const {
        const int64_t m = static_cast<int64_t>((*templates)[t].alpha.size());
        const uint32_t sb = static_cast<uint32_t>(packed & RowSums::kFieldMask);
        const uint32_t sg = static_cast<uint32_t>((packed >> RowSums::kFieldBits) & RowSums::kFieldMask);
        const uint32_t sr = static_cast<uint32_t>((packed >> (2 * RowSums::kFieldBits)) & RowSums::kFieldMask);
        if (m >= 2) {
            const ExactDivider& div = bySize[t];
            out.r = static_cast<int>(div(sr));
            out.g = static_cast<int>(div(sg));
            out.b = static_cast<int>(div(sb));
        } else {
            out.r = static_cast<int>(sr);
            out.g = static_cast<int>(sg);
            out.b = static_cast<int>(sb);
        }
        out.n = m;
    }

    // The mean colour under template t at (x, y); false when no pixel of it lies in
    // the picture.
    bool Mean(const RowSums& sums, int x, int y, int h, int t, bool interior, TemplateMean& out) const {
        const size_t m = (*templates)[t].alpha.size();
        // The packed sums of the template's pixels: each field stays below
        // 2500 x 255 < 2^21.
        uint64_t packed = 0;
        int64_t n = 0;
        if (interior) {
            const uint64_t* const centreSums = sums.At(x, y);
            for (const TemplateRun& r : runs[t]) {
                const uint64_t* lo = centreSums + r.sumsOffset;
                packed += lo[r.len] - lo[0];
            }
            n = static_cast<int64_t>(m);
        } else {
            // The runs clipped to the picture.
            for (const TemplateRun& r : runs[t]) {
                const int py = y + r.dy;
                if (py < 0 || py >= h) continue;
                const int a = std::max(0, x + r.dx0), b = std::min(w, x + r.dx0 + r.len);
                if (a >= b) continue;
                const uint64_t* lo = sums.At(a, py);
                packed += lo[b - a] - lo[0];
                n += b - a;
            }
            if (n == 0) return false;
        }
        const int64_t sb = static_cast<int64_t>(packed & RowSums::kFieldMask);
        const int64_t sg = static_cast<int64_t>((packed >> RowSums::kFieldBits) & RowSums::kFieldMask);
        const int64_t sr = static_cast<int64_t>((packed >> (2 * RowSums::kFieldBits)) & RowSums::kFieldMask);
        // Sums and counts fit 32 bits; inside, the template's own divider.
        if (interior && m >= 2) {
            const ExactDivider& div = bySize[t];
            out.r = static_cast<int>(div(static_cast<uint32_t>(sr)));
            out.g = static_cast<int>(div(static_cast<uint32_t>(sg)));
            out.b = static_cast<int>(div(static_cast<uint32_t>(sb)));
        } else {
            const int32_t n32 = static_cast<int32_t>(n);
            out.r = static_cast<int32_t>(sr) / n32;
            out.g = static_cast<int32_t>(sg) / n32;
            out.b = static_cast<int32_t>(sb) / n32;
        }
        out.n = n;
        return true;
    }

    // The cost of template t at (x, y) near the border, summed until it passes `bar`:
    // pixels outside the picture cost (alpha x 255) >> 5 each, the rest as inside.
    int64_t BorderCost(const uint32_t* pix, int stride, int h, int x, int y, int t, const TemplateMean& mean,
                       int64_t bar) const {
        const uint8_t* alpha = (*templates)[t].alpha.data();
        const int64_t* outside = outsideCost[t].data();
        int64_t cost = 0;
        for (const TemplateRun& r : runs[t]) {
            const int py = y + r.dy, xa = x + r.dx0;
            const int a = std::clamp(0, xa, xa + r.len), b = std::clamp(w, a, xa + r.len);
            if (py < 0 || py >= h || a == b) {
                cost += outside[r.first + r.len] - outside[r.first];
            } else {
                const int ka = r.first + (a - xa), kb = r.first + (b - xa);
                cost += outside[ka] - outside[r.first] + outside[r.first + r.len] - outside[kb];
                cost += RunCost(pix + static_cast<size_t>(py) * stride + a, alpha + ka, b - a, mean.r, mean.g, mean.b);
            }
            if (cost > bar) break;
        }
        return cost;
    }
};

MatchGeometry MatchGeometryFor(const std::vector<BrushTemplate>& templates, int size, int stride, int w) {
    MatchGeometry g;
    g.templates = &templates;
    g.w = w;
    const size_t count = templates.size();
    g.runs.resize(count);
    g.bySize.resize(count);
    g.outsideCost.resize(count);
    g.chunked.resize(count);
    g.runOffsets.resize(count);
    g.runLens.resize(count);
    for (size_t t = 0; t < count; ++t) {
        g.runs[t] = TemplateRuns(templates[t]);
        for (TemplateRun& r : g.runs[t]) r.sumsOffset = RowSums::Offset(w, r.dx0, r.dy);
        for (const TemplateRun& r : g.runs[t]) {
            g.runOffsets[t].push_back(r.sumsOffset);
            g.runLens[t].push_back(r.len);
        }
        g.bySize[t] = ExactDivider(static_cast<uint32_t>(std::max<size_t>(2, templates[t].alpha.size())));
        const std::vector<uint8_t>& a = templates[t].alpha;
        g.outsideCost[t].assign(a.size() + 1, 0);
        for (size_t k = 0; k < a.size(); ++k) g.outsideCost[t][k + 1] = g.outsideCost[t][k] + ((a[k] * 255) >> 5);
        g.chunked[t] = TemplateCost(templates[t], size, stride);
    }
    return g;
}

std::atomic<bool> g_sharedMatching{true};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The seven rotations of the sheet's cell in row k, as templates of size x size.
std::vector<BrushTemplate> BuildBrushTemplates(const QImage& atlas, int k, int size) {
    const QImage cell = atlas.copy(250, 250 * k, 250, 250).convertToFormat(QImage::Format_ARGB32);
    // White paint whose opacity is the darkness of the cell.
    QImage paint(250, 250, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 250; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(cell.constScanLine(y));
        uint32_t* out = reinterpret_cast<uint32_t*>(paint.scanLine(y));
        for (int x = 0; x < 250; ++x) {
            const double a = 1.0 - (0.299 * qRed(in[x]) + 0.587 * qGreen(in[x]) + 0.114 * qBlue(in[x])) / 255.0;
            const int ab = ClampByteRound(a * 255.0);
            out[x] = MakePix(ab, ab, ab, ab);
        }
    }
    const QImage scaled = paint.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const float step = 180.0f / kOrientations;
    const int half = size / 2;
    std::vector<BrushTemplate> templates(kOrientations);
    for (int o = 0; o < kOrientations; ++o) {
        QImage t(size, size, QImage::Format_ARGB32_Premultiplied);
        t.fill(0u);
        {
            QPainter p(&t);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.translate(size / 2.0, size / 2.0);
            p.rotate(o * step + 90.0f);
            p.translate(-size / 2.0, -size / 2.0);
            p.drawImage(QRectF(0, 0, size, size), scaled);
        }
        BrushTemplate& bt = templates[o];
        for (int y = 0; y < size; ++y) {
            const uint32_t* row = ConstRow(t, y);
            for (int x = 0; x < size; ++x) {
                const int a = PixA(row[x]);
                if (a < 10) continue;
                bt.dx.push_back(static_cast<int16_t>(x - half));
                bt.dy.push_back(static_cast<int16_t>(y - half));
                bt.alpha.push_back(static_cast<uint8_t>(a));
            }
        }
    }
    return templates;
}

} // namespace

int64_t SmoothRunCost(const uint32_t* pixels, const uint8_t* alpha, int len, int mR, int mG, int mB, bool wide) {
#if defined(TM_SMOOTH_WIDE_RUNS)
    if (wide && kWideRuns) return RunCostEight(pixels, alpha, len, mR, mG, mB);
#endif
    (void)wide;
    return RunCostFour(pixels, alpha, len, mR, mG, mB);
}

bool SmoothRunCostHasWideForm() { return kWideRuns; }

void SmoothRunSumsAlongRow(const uint64_t* base, const int32_t* offsets, const int32_t* lens, size_t runs, int x0,
                           int x1, uint64_t* out, bool wide) {
#if defined(TM_SMOOTH_WIDE_RUNS)
    if (wide && kWideRuns) return RunSumsAlongRowWide(base, offsets, lens, runs, x0, x1, out);
#endif
    (void)wide;
    RunSumsAlongRowPlain(base, offsets, lens, runs, x0, x1, out);
}

void SetSmoothPaintingSharedMatching(bool on) { g_sharedMatching = on; }

void TemplateMatching(const SharedPicture& source, QImage& dest, int P1, int P2, int /*P3*/, int /*P4*/, int /*P5*/,
                      bool preview) {
    auto cancelled = [] { return IsEffectCancelled(); };
    if (HasEffectHost() && cancelled()) return;
    if (!source || source->isNull() || dest.isNull()) return;
    const std::shared_ptr<PictureRepository> repository = Repository();
    const SharedPicture atlas = repository ? repository->TemplateMatchingBrushes.Get() : nullptr;
    if (!atlas || atlas->isNull()) return;

    const SmoothPaintingSettings cfg = SmoothPaintingSettingsFor(P1, P2);
    const int R = cfg.rounds, size = cfg.size, half = cfg.halfSize;
    const int w = source->width(), h = source->height();
    if (dest.width() != w || dest.height() != h) return;
    const size_t area = static_cast<size_t>(w) * h;
    const double total = 430.0 * R;
    double done = 0;
    bool silhouetteOnly = false, silhouetteShown = false;
    int64_t lastDisplay = NowMs();

    auto updateProgress = [&](int percent) {
        const int p = std::clamp(percent, 0, 101);
        if (preview) {
            SafeUpdatePreview(&dest, p);
        } else if (HasEffectHost() && !cancelled()) {
            Synchronize([p] { HostDo([p](IEffectHost& host) { host.UpdateProgressBar(p); }); });
        }
    };
    auto report = [&] { updateProgress(RoundI(done / total * 100.0)); };
    auto updateDisplay = [&](bool force, bool silhouette) {
        if (preview || !HasEffectHost()) return;
        if (silhouetteOnly && !silhouette) return;
        if (!force && NowMs() - lastDisplay < 1001) return;
        lastDisplay = NowMs();
        const SharedPicture snapshot = MakeImage(dest.copy());
        if (snapshot && !cancelled()) Synchronize([&] { ShowEffectImage(snapshot, -1); });
        lastDisplay = NowMs();
    };
    updateProgress(0);

    std::vector<int32_t> score(area);
    std::vector<uint32_t> colour(area);
    std::vector<uint8_t> angle(area);
    std::vector<uint8_t> candidateSet(area);
    // The scores and templates of passes 3 and 4, matched in pass 2's sweep, and on
    // pictures of up to kKeepLaterColours pixels their colours (4 bytes a pixel each;
    // larger pictures find them again when their pass comes).
    std::vector<int32_t> laterScore[2];
    std::vector<uint8_t> laterAngle[2];
    std::vector<uint32_t> laterColour[2];
    constexpr size_t kKeepLaterColours = size_t(4) << 20;
    const bool keepLaterColours = area <= kKeepLaterColours;
    // The strokes of passes 3 and 4 (laterStrokes[pass - 3]), collected and sorted on
    // threads of their own ahead of their passes; stopped (and waited for) when the
    // run leaves early.
    std::atomic<bool> stopLater{false};
    std::future<std::vector<SmoothStroke>> laterStrokes[2];
    struct StopOnLeave {
        std::atomic<bool>& stop;
        ~StopOnLeave() { stop = true; }
    } stopOnLeave{stopLater};
    // Collects and sorts the strokes of pass 3 + k from its kept matching. Every entry
    // below kNoMatch of a kept matching has a colour.
    auto collectAhead = [&](int k) {
        laterStrokes[k] = std::async(std::launch::async, [&, k, step = cfg.gridStep] {
            ClearUpperVectorState();  // a new thread has its creator's registers
            std::vector<SmoothStroke> s =
                CollectGridStrokes(laterScore[k].data(), nullptr, w, h, half, step, [&] { return stopLater.load(); });
            SortSmoothStrokes(s);
            return s;
        });
    };
    // Up to this many pixels, passes 3 and 4 collect beside pass 2 (their stroke
    // lists then live beside pass 2's: 2 bytes a pixel more at a grid step of 2);
    // above, pass 4 collects beside pass 3.
    constexpr size_t kCollectBesidePass2 = size_t(4) << 20;
    // Up to this many pixels, pass 2 matches beside pass 1's collection and painting.
    constexpr size_t kSweepBesidePass1 = size_t(4) << 20;
    std::vector<SmoothStroke> collected;
    bool haveCollected = false;
    std::vector<BrushTemplate> templates;
    LcgRandom& rng = CurrentRandom();
    // The first round's costs, kept from the last preview of this picture at this
    // brush size (previews of up to kCostMemoUpTo pixels: 56 bytes a pixel; made from
    // the second preview on), and kept for the next one when the run ends, however it
    // ends.
    constexpr size_t kCostMemoUpTo = size_t(1) << 20;
    const bool keepsCosts = preview && area <= kCostMemoUpTo;
    std::shared_ptr<SmoothCostMemo> memo;
    if (keepsCosts) {
        bool seen = false;
        memo = TakeSmoothCostMemo(source, atlas, size, seen);
        if (!memo && seen) memo = std::make_shared<SmoothCostMemo>(size, area);
    }
    struct KeepMemoOnLeave {
        bool keep;
        const SharedPicture& source;
        const SharedPicture& sheet;
        int size;
        std::shared_ptr<SmoothCostMemo>& memo;
        ~KeepMemoOnLeave() {
            if (keep) KeepSmoothCostMemo(source, sheet, size, std::move(memo));
        }
    } const keepMemo{keepsCosts, source, atlas, size, memo};

    QImage src = source->format() == kPixelFormat ? *source : ConvertToPixelFormat(*source);
    for (int round = 1; round <= R; ++round) {
        if (cancelled()) break;
        if (src.isNull()) return;
        const uint32_t* pix = ConstRow(src, 0);
        const int stride = static_cast<int>(src.bytesPerLine() / 4);
        auto srcAt = [pix, stride](int x, int y) { return pix[static_cast<size_t>(y) * stride + x]; };

        // White silhouette of the round's source.
        {
            RowWriter out(dest);
            ParallelForBands(0, h, 32, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uint32_t* s = ConstRow(src, y);
                    uint32_t* d = out(y);
                    for (int x = 0; x < w; ++x) {
                        const uint32_t a = PixA(s[x]);
                        d[x] = MakePix(a, a, a, a);
                    }
                }
            });
        }
        silhouetteOnly = true;
        if (!preview && !silhouetteShown) {
            silhouetteShown = true;
            updateDisplay(true, true);
        }

        // Rows in bands of a few, each band with the row sums of the rows its
        // templates reach.
        // With `progress`, every finished band is told.
        constexpr int kBandRows = 8;
        const int bandCount = (h + kBandRows - 1) / kBandRows;
        const auto inRowBands = [&](const auto& row, BandProgress* progress) {
            ParallelFor(0, bandCount, [&](int band) {
                const int by0 = band * kBandRows, by1 = std::min(h, by0 + kBandRows);
                thread_local RowSums sums;
                sums.Fill(pix, stride, w, h, by0 - half, by1 + half);
                for (int y = by0; y < by1; ++y) row(y, sums);
                if (progress) progress->Done(band);
            });
        };
        // Matching: per-row generators, so rows may run on any thread. `sweeps`
        // matchings of the templates `tmpl` with the generators from `rowSeedBase`,
        // the first into sc, co and an, the others (passes 3 and 4) into laterScore
        // and laterAngle; a row is skipped once `stop` answers true. The candidate
        // sets must be made. With `memo` (the memo's entries for `tmpl` over this
        // round's source), costs are looked up there first and kept there.
        const auto matchInto = [&](int sweeps, const uint32_t* rowSeedBase, const std::vector<BrushTemplate>& tmpl,
                                   int32_t* sc, uint32_t* co, uint8_t* an, const auto& stop,
                                   BandProgress* progress, int32_t* memo) {
            std::memset(sc, 0xFF, area * sizeof(int32_t));
            std::memset(co, 0xFF, area * sizeof(uint32_t));
            std::memset(an, 0xFF, area);
            if (sweeps == 3) {
                for (int k = 0; k < 2; ++k) {
                    laterScore[k].assign(area, -1);
                    laterAngle[k].assign(area, 0xFF);
                    if (keepLaterColours) laterColour[k].assign(area, 0xFFFFFFFFu);
                }
            }
            const MatchGeometry geo = MatchGeometryFor(tmpl, size, stride, w);
            auto matchRow = [&](int y, const RowSums& sums) {
                if (stop()) return;
                LcgRandom rowRng[3];
                for (int k = 0; k < sweeps; ++k) rowRng[k].seed = rowSeedBase[k] ^ (static_cast<uint32_t>(y) * 2654435761u);
                // In rows whose templates lie within the picture's rows, the packed
                // sums of every template at every inner column, worked out at once.
                thread_local std::vector<uint64_t> rowPacked;
                const bool interiorRow = y >= half && y < h - half && half < w - half;
                if (interiorRow) {
                    rowPacked.resize(tmpl.size() * static_cast<size_t>(w));
                    geo.InteriorRowSums(sums, y, half, rowPacked.data());
                }
                for (int x = 0; x < w; ++x) {
                    const size_t idx = static_cast<size_t>(y) * w + x;
                    const uint32_t p = srcAt(x, y);
                    if (PixA(p) <= 9) {
                        sc[idx] = kNoMatch;
                        co[idx] = 0;
                        for (int k = 1; k < sweeps; ++k) {
                            laterScore[k - 1][idx] = kNoMatch;
                            if (keepLaterColours) laterColour[k - 1][idx] = 0;
                        }
                        continue;
                    }
                    const uint8_t* const cand = kCandidates[candidateSet[idx]];
                    const int nc = kCandidateCount[candidateSet[idx]];
                    // Per matching: its best cost, template and colour, and whether
                    // it still tries candidates.
                    int64_t best[3] = {kNoMatch, kNoMatch, kNoMatch};
                    int bestT[3] = {0, 0, 0};
                    uint32_t bestColour[3] = {0, 0, 0};
                    bool open[3] = {true, sweeps > 1, sweeps > 2};
                    const bool interior = x >= half && x < w - half && y >= half && y < h - half;
                    const uint32_t* centre = pix + static_cast<size_t>(y) * stride + x;
                    for (int ci = 0; ci < nc; ++ci) {
                        const int t = cand[ci];
                        if (tmpl[t].alpha.empty()) continue;
                        // The cost is summed until it passes the highest best of the
                        // matchings still open: past it, it loses in every one, and
                        // where it stops does not matter. With none open, no later
                        // candidate is tried (nor its mean found).
                        int64_t bar = -1;
                        for (int k = 0; k < sweeps; ++k)
                            if (open[k]) bar = std::max(bar, best[k]);
                        if (bar < 0) break;
                        TemplateMean mean;
                        if (interior) {
                            geo.InteriorMean(rowPacked[static_cast<size_t>(t) * w + x], t, mean);
                        } else if (!geo.Mean(sums, x, y, h, t, interior, mean)) {
                            continue;
                        }
                        // A kept whole cost, or a kept part that passes the bar (it
                        // loses as the whole would), stands for the sum.
                        int32_t* const kept = memo ? memo + idx * SmoothCostMemo::kTemplates + t : nullptr;
                        const int32_t keptCost = kept ? (*kept & ~SmoothCostMemo::kPassed) - 1 : -1;
                        int64_t cost;
                        if (keptCost >= 0 && (!(*kept & SmoothCostMemo::kPassed) || keptCost > bar)) {
                            cost = keptCost;
                        } else {
                            bool whole;
                            if (interior) {
                                const TemplateCost::Result r = geo.chunked[t].Cost(centre, mean.r, mean.g, mean.b, bar);
                                cost = r.cost;
                                whole = r.whole;
                            } else {
                                cost = geo.BorderCost(pix, stride, h, x, y, t, mean, bar);
                                whole = cost <= bar;
                            }
                            if (kept)
                                *kept = static_cast<int32_t>(cost + 1) | (whole ? 0 : SmoothCostMemo::kPassed);
                        }
                        for (int k = 0; k < sweeps; ++k) {
                            if (!open[k]) continue;
                            const int64_t drawn =
                                cost + rowRng[k].Next(static_cast<int32_t>(std::max<int64_t>(1, cost >> 4)));
                            if (drawn < best[k]) {
                                best[k] = drawn;
                                bestT[k] = t;
                                bestColour[k] = MakePix(255, mean.r, mean.g, mean.b);
                                if (drawn < 12 * mean.n) open[k] = false;
                            }
                        }
                    }
                    sc[idx] = static_cast<int32_t>(best[0]);
                    an[idx] = static_cast<uint8_t>(bestT[0]);
                    co[idx] = bestColour[0];
                    for (int k = 1; k < sweeps; ++k) {
                        laterScore[k - 1][idx] = static_cast<int32_t>(best[k]);
                        laterAngle[k - 1][idx] = best[k] == kNoMatch ? kNoWinner : static_cast<uint8_t>(bestT[k]);
                        if (keepLaterColours) laterColour[k - 1][idx] = bestColour[k];
                    }
                }
            };
            // Every row draws from its own generator.
            inRowBands(matchRow, progress);
        };
        // Pass 2's sweep (and, for grid steps above 1, pass 2's strokes collected and
        // sorted after it), made while pass 1 collects and paints (small pictures: its
        // own score, colour and template planes, 9 bytes a pixel, and its stroke list),
        // with pass 2's templates; stopped and waited for when the round leaves early.
        std::vector<BrushTemplate> nextTemplates;
        std::vector<int32_t> aheadScore;
        std::vector<uint32_t> aheadColour;
        std::vector<uint8_t> aheadAngle;
        uint32_t aheadSeeds[3] = {0, 0, 0};
        std::vector<SmoothStroke> aheadStrokes;
        std::atomic<bool> aheadStop{false};
        std::future<void> sweepAhead;
        const StopOnLeave aheadGuard{aheadStop};
        // The strokes of a pass that matches here (grid steps above 1: pass 1, and
        // pass 2 when it did not match ahead), collected and sorted on a thread of
        // their own that follows the matching band by band; let go and waited for when
        // the round leaves early.
        BandProgress followBands;
        std::future<std::vector<SmoothStroke>> followedStrokes;
        struct StopBandsOnLeave {
            BandProgress& progress;
            ~StopBandsOnLeave() { progress.Stop(); }
        } const followGuard{followBands};

        for (int pass = 1; pass <= 4; ++pass) {
            if (cancelled()) break;
            if (pass == 2) {
                // Fill the places the first pass left lighter than the source.
                std::vector<uint8_t> light(area, 0), visited(area, 0);
                {
                    RowWriter out(dest);
                    ParallelForBands(0, h, 32, [&](int y0, int y1) {
                        for (int y = y0; y < y1; ++y) {
                            const uint32_t* d = out(y);
                            for (int x = 0; x < w; ++x) {
                                const uint32_t s = srcAt(x, y);
                                light[static_cast<size_t>(y) * w + x] = PixA(s) >= 10 && Gray(d[x]) - Gray(s) > 15;
                            }
                        }
                    });
                    done += 10;
                    report();
                    std::vector<int> region, stack;
                    for (int sy = 0; sy < h; ++sy)
                        for (int sx = 0; sx < w; ++sx) {
                            const size_t si = static_cast<size_t>(sy) * w + sx;
                            if (!light[si] || visited[si]) continue;
                            region.clear();
                            stack.clear();
                            stack.push_back(static_cast<int>(si));
                            visited[si] = 1;
                            while (!stack.empty()) {
                                const int p = stack.back();
                                stack.pop_back();
                                region.push_back(p);
                                const int x = p % w, y = p / w;
                                const int nx[4] = {x - 1, x + 1, x, x};
                                const int ny[4] = {y, y, y - 1, y + 1};
                                for (int k = 0; k < 4; ++k) {
                                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                                    const size_t ni = static_cast<size_t>(ny[k]) * w + nx[k];
                                    if (!light[ni] || visited[ni]) continue;
                                    if ((nx[k] - sx) * (nx[k] - sx) + (ny[k] - sy) * (ny[k] - sy) > 625) continue;
                                    visited[ni] = 1;
                                    stack.push_back(static_cast<int>(ni));
                                }
                            }
                            int64_t sr = 0, sg = 0, sb = 0, cnt = 0;
                            for (const int p : region) {
                                const uint32_t s = srcAt(p % w, p / w);
                                if (PixA(s) < 11) continue;
                                sr += PixR(s);
                                sg += PixG(s);
                                sb += PixB(s);
                                ++cnt;
                            }
                            if (cnt == 0) continue;
                            const uint32_t fill = MakePix(255, sr / cnt, sg / cnt, sb / cnt);
                            for (const int p : region) out(p / w)[p % w] = fill;
                        }
                }
                done += 10;
                report();
                updateDisplay(true, false);
            }
            // Pass 2's matching made beside pass 1.
            const bool aheadDone = pass == 2 && sweepAhead.valid();
            if (aheadDone) {
                sweepAhead.wait();  // it reads the templates to the end
                templates = std::move(nextTemplates);
            } else if (pass <= 2) {
                templates = BuildBrushTemplates(*atlas, pass == 1 ? 5 : 7, size);
            }

            // Matching: per-row generators, so rows may run on any thread. Passes 2 to
            // 4 of a round match the same source with the same templates and differ
            // only in their generators: pass 2 makes the three matchings in one sweep,
            // each candidate's cost summed once for the three, and keeps those of
            // passes 3 and 4 (score and template; the colour is the template's mean,
            // found again when their turn comes).
            const int sweeps = !g_sharedMatching.load() ? 1 : pass == 2 ? 3 : pass == 1 ? 1 : 0;

            // Each pixel's candidate set, from the round's source alone (its contrast and
            // edge direction): made at pass 1, the same for the round's other passes.
            if (pass == 1) {
                std::fill(candidateSet.begin(), candidateSet.end(), kAllSeven);
                ParallelFor(1, std::max(1, h - 1), [&](int y) {
                    for (int x = 1; x <= w - 2; ++x) {
                        const uint32_t p = srcAt(x, y);
                        if (PixA(p) <= 9) continue;
                        int sr = 0, sg = 0, sb = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                if (!dx && !dy) continue;
                                const uint32_t q = srcAt(x + dx, y + dy);
                                sr += PixR(q);
                                sg += PixG(q);
                                sb += PixB(q);
                            }
                        const int c = std::min(255, (std::abs(PixR(p) - (sr >> 3)) + std::abs(PixG(p) - (sg >> 3)) +
                                                     std::abs(PixB(p) - (sb >> 3))) / 3);
                        candidateSet[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(
                            c >= 31 ? CandidateSetOf(EdgeOrientation(srcAt(x - 1, y), srcAt(x + 1, y), srcAt(x, y - 1),
                                                                     srcAt(x, y + 1)),
                                                     c)
                                    : CandidateSetOf(-1, c));
                    }
                });
            }
            done += 8;
            report();

            if (sweeps > 0) {
                if (aheadDone) {
                    // Made beside pass 1.
                    sweepAhead.get();
                    score.swap(aheadScore);
                    colour.swap(aheadColour);
                    angle.swap(aheadAngle);
                    aheadScore = {};
                    aheadColour = {};
                    aheadAngle = {};
                    if (cfg.gridStep > 1) {
                        collected = std::move(aheadStrokes);
                        aheadStrokes = {};
                        haveCollected = true;
                    }
                } else {
                    uint32_t rowSeedBase[3];
                    for (int k = 0; k < sweeps; ++k) rowSeedBase[k] = rng.Step();
                    BandProgress* follow = nullptr;
                    if (cfg.gridStep > 1) {
                        followBands.Reset(bandCount);
                        follow = &followBands;
                        followedStrokes = std::async(std::launch::async, [&, step = cfg.gridStep] {
                            ClearUpperVectorState();  // a new thread has its creator's registers
                            std::vector<SmoothStroke> s = CollectGridStrokes(
                                score.data(), colour.data(), w, h, half, step,
                                [&] { return followBands.Stopped() || cancelled(); },
                                [&](int lastRow) { followBands.WaitFor(lastRow / kBandRows); });
                            SortSmoothStrokes(s);
                            return s;
                        });
                    }
                    matchInto(sweeps, rowSeedBase, templates, score.data(), colour.data(), angle.data(), cancelled,
                              follow, round == 1 && memo ? memo->Entries(pass == 1 ? 0 : 1) : nullptr);
                    if (pass == 1 && g_sharedMatching.load() && area <= kSweepBesidePass1 && !cancelled()) {
                        // Pass 2's generators are the next draws: nothing draws between.
                        for (uint32_t& seed : aheadSeeds) seed = rng.Step();
                        nextTemplates = BuildBrushTemplates(*atlas, 7, size);
                        aheadScore.resize(area);
                        aheadColour.resize(area);
                        aheadAngle.resize(area);
                        int32_t* const aheadMemo = round == 1 && memo ? memo->Entries(1) : nullptr;
                        sweepAhead = std::async(std::launch::async, [&, aheadMemo] {
                            ClearUpperVectorState();  // a new thread has its creator's registers
                            matchInto(3, aheadSeeds, nextTemplates, aheadScore.data(), aheadColour.data(),
                                      aheadAngle.data(), [&] { return aheadStop.load(); }, nullptr, aheadMemo);
                            if (cfg.gridStep > 1) {
                                aheadStrokes = CollectGridStrokes(aheadScore.data(), aheadColour.data(), w, h, half,
                                                                  cfg.gridStep, [&] { return aheadStop.load(); });
                                SortSmoothStrokes(aheadStrokes);
                            }
                        });
                    }
                }
                if (sweeps == 3 && cfg.gridStep > 1 && area <= kCollectBesidePass2 && !cancelled()) {
                    collectAhead(0);
                    collectAhead(1);
                }
            } else {
                // Pass 3 or 4: the matching pass 2 made for it, with the colours of
                // its templates' means (kept by the sweep, or found again).
                std::vector<int32_t>& kept = laterScore[pass - 3];
                std::vector<uint8_t>& keptAngle = laterAngle[pass - 3];
                if (laterStrokes[pass - 3].valid()) {
                    // Collected ahead: only its templates are still needed.
                    collected = laterStrokes[pass - 3].get();
                    haveCollected = true;
                } else {
                    score.swap(kept);
                }
                angle.swap(keptAngle);
                if (pass == 3 && cfg.gridStep > 1 && !laterScore[1].empty() && !laterStrokes[1].valid()) {
                    // Pass 4's strokes depend on its matching alone: collected
                    // while pass 3 collects and paints.
                    collectAhead(1);
                }
                if (!laterColour[pass - 3].empty()) {
                    colour.swap(laterColour[pass - 3]);
                    laterColour[pass - 3] = std::vector<uint32_t>();
                } else {
                    const MatchGeometry geo = MatchGeometryFor(templates, size, stride, w);
                    inRowBands([&](int y, const RowSums& sums) {
                        for (int x = 0; x < w; ++x) {
                            const size_t idx = static_cast<size_t>(y) * w + x;
                            const uint8_t t = angle[idx];
                            // Unmatched (transparent, or no candidate had a pixel in
                            // the picture): no colour, as the sweep leaves it. The
                            // template tells, the score may be collected already.
                            if (t >= kOrientations) {
                                const bool none = t == kNoWinner || PixA(srcAt(x, y)) <= 9;
                                colour[idx] = none ? 0u : 0xFFFFFFFFu;  // else a row the sweep skipped
                                continue;
                            }
                            TemplateMean mean;
                            const bool interior = x >= half && x < w - half && y >= half && y < h - half;
                            colour[idx] = geo.Mean(sums, x, y, h, t, interior, mean) ? MakePix(255, mean.r, mean.g, mean.b)
                                                                                   : 0u;
                        }
                    }, nullptr);
                }
                kept = std::vector<int32_t>();
                keptAngle = std::vector<uint8_t>();
            }
            done += 40;
            report();

            // Stroke collection.
            std::vector<SmoothStroke> strokes;
            if (followedStrokes.valid()) {
                strokes = followedStrokes.get();
                haveCollected = true;
            } else if (haveCollected) {
                strokes = std::move(collected);
                collected = {};
            } else if (cfg.gridStep == 1) {
                size_t count = 0;
                for (size_t i = 0; i < area; ++i) count += PixA(colour[i]) > 4;
                strokes.reserve(count);
                for (size_t i = 0; i < area; ++i)
                    if (PixA(colour[i]) > 4) strokes.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(score[i])});
            } else {
                strokes = CollectGridStrokes(score.data(), colour.data(), w, h, half, cfg.gridStep, cancelled);
            }
            done += 20;
            report();
            if (!haveCollected) SortSmoothStrokes(strokes);
            haveCollected = false;
            done += 8;
            report();
            const size_t keep = SmoothPaintingKeepCount(strokes.size());
            if (keep < strokes.size()) strokes.erase(strokes.begin(), strokes.begin() + (strokes.size() - keep));
            const size_t n = strokes.size();

            // Painting in ten slices of the sorted strokes.
            // Bands no lower than the brush: a stroke then meets two bands at most.
            const int bands = std::max(1, std::min(h / size, LimitedCPUCount() * 4));
            // The strokes laid out for the bands once for the ten slices (up to
            // kLayOutPassUpTo strokes: the layout takes some 24 bytes a stroke), or
            // slice by slice.
            constexpr size_t kLayOutPassUpTo = size_t(1) << 20;
            std::unique_ptr<SmoothStrokePainter> painter;
            for (int k = 0; k <= 9; ++k) {
                if (cancelled() || n == 0) break;
                const size_t c0 = static_cast<size_t>(k) * n / 10, c1 = static_cast<size_t>(k + 1) * n / 10;
                size_t from = c0, to = c1;
                if (n <= kLayOutPassUpTo) {
                    if (!painter)
                        painter = std::make_unique<SmoothStrokePainter>(w, h, strokes.data(), n, angle.data(),
                                                                        colour.data(), templates, size, bands);
                } else {
                    painter.reset();  // the last slice's layout goes first
                    painter = std::make_unique<SmoothStrokePainter>(w, h, strokes.data() + c0, c1 - c0, angle.data(),
                                                                    colour.data(), templates, size, bands);
                    from = 0;
                    to = c1 - c0;
                }
                {
                    RowWriter out(dest);
                    uint32_t* canvas = out(0);
                    if (dest.bytesPerLine() != w * 4) return;
                    painter->Paint(canvas, from, to);
                }
                silhouetteOnly = false;
                if (k <= 8) {
                    updateProgress(RoundI((done + static_cast<double>(c1) / n * 24) / total * 100.0));
                    updateDisplay(false, false);
                }
            }
            done += 24;
            report();
            updateDisplay(true, false);
        }
        if (sweepAhead.valid()) {
            // The passes ended before pass 2 took it: it reads this round's source.
            aheadStop = true;
            sweepAhead.wait();
        }

        // Remove light specks.
        {
            RowWriter out(dest);
            if (dest.bytesPerLine() != static_cast<qsizetype>(w) * 4) return;
            RemoveLightSpecks(out(0), w, h);
        }
        done += 10;
        report();
        if (round < R) {
            src = dest.copy();
            RequireAllocated(src);
        }
    }
    src = QImage();
    KeepSourceAlpha(dest, *source);
    if (HasEffectHost()) {
        if (!preview) updateDisplay(true, false);
        updateProgress(101);
    } else if (preview) {
        updateProgress(101);
    }
}

} // namespace tq
