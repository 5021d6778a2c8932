/*
 * Resizes pictures and draws them through a transform, weighting source pixels by a chosen filter.
 * ResizeImage builds a table of taps for each axis, then runs a horizontal pass into a float
 * buffer and a vertical pass from it into the result. DrawImageTransformed goes the other way
 * round: it visits destination pixels, maps each back into the source, samples there and
 * composites over what the destination holds. Both split their rows into parallel bands and finish
 * pixels in PackClamped.
 */
#include "resample.h"

#include "image.h"
#include "large_buffer.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>

namespace tq {

namespace {

struct FilterShape {
    float support;  // radius at scale 1
    // Parameters of the cubic family; read only for the cubic kinds.
    float B, C;
    ResampleFilter kind;
};

FilterShape ShapeOf(ResampleFilter f) {
    switch (f) {
    case ResampleFilter::Nearest: return {0.5f, 0, 0, f};
    case ResampleFilter::Bilinear: return {1.0f, 0, 0, f};
    case ResampleFilter::Mitchell: return {2.0f, 1.0f / 3, 1.0f / 3, f};
    case ResampleFilter::CatmullRom: return {2.0f, 0.0f, 0.5f, f};
    }
    return {1.0f, 0, 0, f};
}

float Weight(const FilterShape& s, float x) {
    x = std::fabs(x);
    switch (s.kind) {
    case ResampleFilter::Nearest: return x < 0.5f ? 1.0f : 0.0f;
    case ResampleFilter::Bilinear: return x < 1.0f ? 1.0f - x : 0.0f;
    default: return CubicWeight(x, s.B, s.C);
    }
}

// Contribution table of one axis: for every output cell, the first source index and
// normalised weights.
using Contrib = ResampleTaps;

// Fills start, count and offset per output cell, with the weights of all cells laid end to end in
// one array. Needs both lengths above zero, as it divides by dstLen and clamps to srcLen - 1.
Contrib BuildContrib(int srcLen, int dstLen, const FilterShape& s) {
    Contrib c;
    c.start.resize(dstLen);
    c.count.resize(dstLen);
    c.offset.resize(dstLen);
    const double scale = double(srcLen) / dstLen;
    // When shrinking, the filter is stretched by the scale so that it covers the source pixels a
    // cell spans; when enlarging it keeps its own radius.
    const double widen = std::max(1.0, scale);
    for (int i = 0; i < dstLen; ++i) {
        // Maps the middle of output cell i to source coordinates where pixel centres are integers:
        // going from 4 pixels to 2, cell 0 lands at 0.5, midway between pixels 0 and 1.
        const double center = (i + 0.5) * scale - 0.5;
        c.offset[i] = static_cast<int>(c.weights.size());
        if (s.kind == ResampleFilter::Nearest) {
            // Here the coordinate counts from pixel corners, so the floor alone names the pixel:
            // from 4 to 2, cells 0 and 1 take pixels 1 and 3.
            int idx = std::clamp(static_cast<int>(std::floor((i + 0.5) * scale)), 0, srcLen - 1);
            c.start[i] = idx;
            c.count[i] = 1;
            c.weights.push_back(1.0f);
            continue;
        }
        const double support = s.support * widen;
        // The +1 here and the -1 below leave out taps exactly at the radius, where the filter is
        // zero.
        int lo = static_cast<int>(std::floor(center - support)) + 1;
        int hi = static_cast<int>(std::ceil(center + support)) - 1;
        if (hi < lo) hi = lo;
        // Weights over clamped indices, merged where clamping folds them together.
        int first = std::clamp(lo, 0, srcLen - 1), last = std::clamp(hi, 0, srcLen - 1);
        std::vector<float> w(last - first + 1, 0.0f);
        double total = 0;
        for (int j = lo; j <= hi; ++j) {
            float wt = Weight(s, static_cast<float>((j - center) / widen));
            // Taps beyond an edge add their weight to the edge pixel. Bilinear from 4 to 2, cell
            // 0: taps -1 to 2 weigh 0.25, 0.75, 0.75, 0.25 with total 2, which folds to 1, 0.75,
            // 0.25 and normalises to 0.5, 0.375, 0.125 for pixels 0 to 2.
            w[std::clamp(j, 0, srcLen - 1) - first] += wt;
            total += wt;
        }
        // Guards the division below against weights that cancel out.
        if (std::fabs(total) < 1e-9) total = 1;
        for (auto& x : w) x = static_cast<float>(x / total);
        c.start[i] = first;
        c.count[i] = static_cast<int>(w.size());
        c.weights.insert(c.weights.end(), w.begin(), w.end());
    }
    return c;
}

// Takes channels in memory order (blue, green, red, alpha), while MakePix wants alpha first. The
// clamp comes before the cast because cubic filters have negative lobes, and converting a negative
// float to unsigned is undefined.
inline uint32_t PackClamped(const float* p) {
    auto q = [](float v) { return static_cast<uint32_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f)); };
    return ClampPremul(MakePix(q(p[3]), q(p[2]), q(p[1]), q(p[0])));
}

inline float BilinearWeight(float x) {
    x = std::fabs(x);
    return x < 1.0f ? 1.0f - x : 0.0f;
}

// CubicWeight with its coefficients worked out once; the same arithmetic, so the
// same weights.
struct CubicCoefficients {
    // Named by the power of x they multiply, a for |x| < 1 and b for 1 <= |x| < 2; the inner piece
    // has no linear term. With B = 0 and C = 0.5, a3 = 9, a2 = -15 and a0 = 6, giving weight 1 at
    // x = 0 and 0 at x = 1.
    float a3, a2, a0, b3, b2, b1, b0;
    static CubicCoefficients Of(float B, float C) {
        return {12 - 9 * B - 6 * C, -18 + 12 * B + 6 * C, 6 - 2 * B,     -B - 6 * C,
                6 * B + 30 * C,     -12 * B - 48 * C,     8 * B + 24 * C};
    }
    float Weight(float x) const {
        x = std::fabs(x);
        // Keep the multiplications and additions in CubicWeight's order: a nested form would round
        // differently and break the match between the two.
        if (x < 1.0f) return (a3 * x * x * x + a2 * x * x + a0) / 6.0f;
        if (x < 2.0f) return (b3 * x * x * x + b2 * x * x + b1 * x + b0) / 6.0f;
        return 0.0f;
    }
};

// The four bytes of a pixel as floats, in memory order.
inline __m128 PixelFloats(const uint8_t* p) {
    uint32_t word;
    // Copies exactly four bytes, so the last pixel of a row is not overrun and no alignment is
    // needed.
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(word));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// The filtered sample at source position (u, v) (pixel centres at integers) over
// 2R x 2R taps, edges clamped, normalised by the weights' sums: the four channels of
// a pixel are summed side by side, each with the same steps as one at a time.
template <int R, typename WeightFn>
inline void SampleFiltered(const uint8_t* bits, size_t stride, int sw, int sh, double u, double v,
                           const WeightFn& weight, float acc[4]) {
    // Floor rather than a plain cast, since u and v can be negative near the left and top edges.
    // With R = 2 and u = 5.3 the taps are columns 4 to 7, at distances 1.3, 0.3, -0.7 and -1.7.
    const int ix = static_cast<int>(std::floor(u)), iy = static_cast<int>(std::floor(v));
    float wx[2 * R], wy[2 * R];
    float sx = 0, sy = 0;
    for (int k = 0; k < 2 * R; ++k) {
        wx[k] = weight(static_cast<float>(u - (ix - R + 1 + k)));
        wy[k] = weight(static_cast<float>(v - (iy - R + 1 + k)));
        sx += wx[k];
        sy += wy[k];
    }
    const int x0 = ix - R + 1, y0 = iy - R + 1;
    int cols[2 * R];
    // When all columns lie within the picture the clamp is skipped; otherwise columns outside
    // repeat the edge pixel. The entries of cols are byte offsets, hence the factor 4.
    const bool inside = x0 >= 0 && x0 + 2 * R - 1 < sw;
    for (int k = 0; k < 2 * R; ++k) cols[k] = (inside ? x0 + k : std::clamp(x0 + k, 0, sw - 1)) * 4;
    __m128 sum = _mm_setzero_ps();
    for (int j = 0; j < 2 * R; ++j) {
        const uint8_t* line = bits + static_cast<size_t>(std::clamp(y0 + j, 0, sh - 1)) * stride;
        __m128 racc = _mm_setzero_ps();
        for (int k = 0; k < 2 * R; ++k)
            racc = _mm_add_ps(racc, _mm_mul_ps(_mm_set1_ps(wx[k]), PixelFloats(line + cols[k])));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(wy[j]), racc));
    }
    // Dividing by the sums keeps flat colour unchanged; if either sum is zero the result is left
    // unscaled rather than divided by zero.
    const float norm = (sx != 0 && sy != 0) ? 1.0f / (sx * sy) : 1.0f;
    _mm_storeu_ps(acc, _mm_mul_ps(sum, _mm_set1_ps(norm)));
}

} // namespace

ResampleTaps ResampleAxisTaps(int srcLen, int dstLen, ResampleFilter filter) {
    // Empty tables for an empty axis; BuildContrib cannot take a zero length.
    if (srcLen <= 0 || dstLen <= 0) return {};
    return BuildContrib(srcLen, dstLen, ShapeOf(filter));
}

// Two cubic pieces, even in x, that meet at |x| = 1 and end at 2. With B = C = 1/3 the weight is
// 8/9 at 0 and 1/18 at 1, so even a sample on a pixel centre takes a little from its neighbours;
// with B = 0 it takes none.
float CubicWeight(float x, float B, float C) {
    x = std::fabs(x);
    if (x < 1.0f)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6.0f;
    if (x < 2.0f)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0f;
    return 0.0f;
}

// Returns a null image for a null source, an empty size or memory that could not be had, so
// callers must check the result.
QImage ResizeImage(const QImage& srcIn, int width, int height, ResampleFilter filter) {
    if (srcIn.isNull() || width <= 0 || height <= 0) return QImage();
    // The passes below read four bytes per pixel, so other formats are converted first.
    const QImage src = srcIn.format() == kPixelFormat ? srcIn : srcIn.convertToFormat(kPixelFormat);
    if (src.isNull()) return QImage();
    const int sw = src.width(), sh = src.height();
    const FilterShape shape = ShapeOf(filter);
    const Contrib cx = BuildContrib(sw, width, shape);
    const Contrib cy = BuildContrib(sh, height, shape);

    // Horizontal pass into floats (sh rows x width), then vertical into the result.
    // Not zero-filled: every cell is written by the horizontal pass.
    LargeArray<float> midBuf = MakeLargeArray<float>(static_cast<size_t>(sh) * width * 4);
    if (!midBuf) return QImage();
    float* const midData = midBuf.get();
    // Each band writes only its own rows of the buffer, so no lock is needed. The call returns
    // after all bands are done, which the vertical pass relies on: an output row can read rows
    // from several bands.
    ParallelForBands(0, sh, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = src.constScanLine(y);
            float* out = midData + static_cast<size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                float acc[4] = {};
                const float* w = cx.weights.data() + cx.offset[x];
                const uint8_t* p = row + static_cast<size_t>(cx.start[x]) * 4;
                for (int k = 0; k < cx.count[x]; ++k)
                    for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[k * 4 + c];
                std::copy_n(acc, 4, out + x * 4);
            }
        }
    });
    QImage dst = MakeSurface(width, height);
    if (dst.isNull()) return dst;
    const RowWriter dstRow(dst);
    ParallelForBands(0, height, 16, [&](int y0, int y1) {
        // One accumulator per band, cleared for each row, so threads share nothing they write.
        std::vector<float> acc(static_cast<size_t>(width) * 4);
        for (int y = y0; y < y1; ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = cy.weights.data() + cy.offset[y];
            for (int k = 0; k < cy.count[y]; ++k) {
                // Adds whole rows of the buffer, one per vertical tap, so memory is read in order
                // instead of column by column.
                const float* in = midData + static_cast<size_t>(cy.start[y] + k) * width * 4;
                const float wk = w[k];
                for (int i = 0; i < width * 4; ++i) acc[i] += wk * in[i];
            }
            uint32_t* out = dstRow(y);
            // The only rounding to bytes: fractions and out-of-range values from the horizontal
            // pass survive until here.
            for (int x = 0; x < width; ++x) out[x] = PackClamped(&acc[x * 4]);
        }
    });
    return dst;
}

// Draws srcIn over dst, in place. Null pictures, an opacity of zero or less and a transform
// without an inverse draw nothing. Coverage comes from the distance to the transformed outline,
// colour from sampling the source at the inverse-mapped pixel centre. The filter keeps its scale-1
// radius here, whereas BuildContrib widens it when shrinking.
void DrawImageTransformed(QImage& dst, const QImage& srcIn, const QTransform& srcToDst,
                          ResampleFilter filter, float opacity, bool antialias) {
    if (dst.isNull() || srcIn.isNull() || opacity <= 0) return;
    // Replaces the caller's image with a converted one, so its format may differ afterwards.
    if (dst.format() != kPixelFormat) dst = dst.convertToFormat(kPixelFormat);
    RequireAllocated(dst);
    bool invertible = false;
    const QTransform inv = srcToDst.inverted(&invertible);
    if (!invertible) return;
    const QImage src = srcIn.format() == kPixelFormat ? srcIn : srcIn.convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int sw = src.width(), sh = src.height();
    const FilterShape shape = ShapeOf(filter);

    // Outline of the picture in destination space, for coverage and bounds.
    const QPolygonF quad = srcToDst.map(QPolygonF(QRectF(0, 0, sw, sh)));
    // The extra pixel on each side makes room for antialiased edges, which reach past the outline;
    // the intersection keeps row writes inside dst.
    const QRect bounds = quad.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(dst.rect());
    if (bounds.isEmpty()) return;
    // Edge lines as a*x + b*y + c >= 0 inside, normalised so the value is a distance.
    struct Edge { double a, b, c; };
    Edge edges[4];
    // Twice the signed area of the outline. Its sign gives the winding, which a mirroring
    // transform reverses.
    double orient = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF p = quad[i], q = quad[(i + 1) % 4];
        orient += p.x() * q.y() - q.x() * p.y();
    }
    for (int i = 0; i < 4; ++i) {
        const QPointF p = quad[i], q = quad[(i + 1) % 4];
        double a = -(q.y() - p.y()), b = q.x() - p.x();
        // Turns the normals inward for either winding, so that positive means inside. For an
        // unmoved picture the top edge becomes a = 0, b = 1, c = 0, and its value is simply y.
        if (orient < 0) { a = -a; b = -b; }
        const double len = std::hypot(a, b);
        // An edge of zero length keeps a zero normal instead of dividing by zero.
        if (len > 0) { a /= len; b /= len; }
        edges[i] = {a, b, -(a * p.x() + b * p.y())};
    }

    auto at = [&](int x, int y) -> const uint8_t* {
        x = std::clamp(x, 0, sw - 1);
        y = std::clamp(y, 0, sh - 1);
        return src.constScanLine(y) + static_cast<size_t>(x) * 4;
    };

    const bool affine = inv.isAffine();
    const RowWriter dstRow(dst);
    // Under an affine map the filtered taps take a faster route with the same arithmetic.
    const bool fast = affine && shape.kind != ResampleFilter::Nearest;
    const CubicCoefficients cubic = CubicCoefficients::Of(shape.B, shape.C);
    const uint8_t* const srcBits = src.constBits();
    const size_t srcStride = static_cast<size_t>(src.bytesPerLine());
    ParallelForBands(bounds.top(), bounds.bottom() + 1, 8, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = dstRow(y);
            // The inverse map is affine: step along the row instead of mapping every pixel.
            const QPointF rowStart = inv.map(QPointF(bounds.left() + 0.5, y + 0.5));
            const double stepX = inv.m11(), stepY = inv.m12();
            for (int x = bounds.left(); x <= bounds.right(); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double dmin = 1e9;
                // The smallest of the four values is the distance to the nearest edge line,
                // negative once the point is outside one of them.
                for (const Edge& e : edges) dmin = std::min(dmin, e.a * px + e.b * py + e.c);
                // Antialiasing ramps over one pixel across the edge: a centre 0.2 inside gets 0.7,
                // one on the edge 0.5, one 0.5 or more outside nothing. Without it a centre on the
                // edge counts as inside.
                double cover = antialias ? std::clamp(dmin + 0.5, 0.0, 1.0) : (dmin >= 0 ? 1.0 : 0.0);
                if (cover <= 0) continue;
                // Multiplying by the column offset, rather than adding the step each time, keeps
                // rounding errors from building up along the row.
                const int dx = x - bounds.left();
                const QPointF s = affine ? QPointF(rowStart.x() + stepX * dx, rowStart.y() + stepY * dx)
                                         : inv.map(QPointF(px, py));
                // Moves to coordinates with pixel centres at integers, as the filtered routes
                // expect; the nearest route floors s itself.
                const double u = s.x() - 0.5, v = s.y() - 0.5;
                float acc[4] = {};
                if (fast) {
                    if (shape.kind == ResampleFilter::Bilinear)
                        SampleFiltered<1>(srcBits, srcStride, sw, sh, u, v, [](float t) { return BilinearWeight(t); },
                                          acc);
                    else
                        SampleFiltered<2>(srcBits, srcStride, sw, sh, u, v,
                                          [&cubic](float t) { return cubic.Weight(t); }, acc);
                } else if (shape.kind == ResampleFilter::Nearest) {
                    const uint8_t* p = at(static_cast<int>(std::floor(s.x())), static_cast<int>(std::floor(s.y())));
                    for (int c = 0; c < 4; ++c) acc[c] = p[c];
                } else {
                    // The filtered route for maps with perspective: 2 x 2 taps for bilinear, 4 x 4
                    // for cubic, summed in the same order as SampleFiltered.
                    const int r = shape.kind == ResampleFilter::Bilinear ? 1 : 2;
                    const int ix = static_cast<int>(std::floor(u)), iy = static_cast<int>(std::floor(v));
                    float wx[4], wy[4];
                    float sx = 0, sy = 0;
                    for (int k = 0; k < 2 * r; ++k) {
                        wx[k] = Weight(shape, static_cast<float>(u - (ix - r + 1 + k)));
                        wy[k] = Weight(shape, static_cast<float>(v - (iy - r + 1 + k)));
                        sx += wx[k];
                        sy += wy[k];
                    }
                    for (int j = 0; j < 2 * r; ++j) {
                        float racc[4] = {};
                        for (int k = 0; k < 2 * r; ++k) {
                            const uint8_t* p = at(ix - r + 1 + k, iy - r + 1 + j);
                            for (int c = 0; c < 4; ++c) racc[c] += wx[k] * p[c];
                        }
                        for (int c = 0; c < 4; ++c) acc[c] += wy[j] * racc[c];
                    }
                    const float norm = (sx != 0 && sy != 0) ? 1.0f / (sx * sy) : 1.0f;
                    for (int c = 0; c < 4; ++c) acc[c] *= norm;
                }
                const float k = static_cast<float>(cover) * opacity;
                // Colour is premultiplied, so coverage and opacity scale all four channels alike.
                for (int c = 0; c < 4; ++c) acc[c] = std::clamp(acc[c] * k, 0.0f, 255.0f);
                // Keep colour within alpha before compositing.
                for (int c = 0; c < 3; ++c) acc[c] = std::min(acc[c], acc[3]);
                const uint32_t d = row[x];
                // The share of the destination that shows through: with acc[3] at 51, ia is 0.8.
                const float ia = 1.0f - acc[3] / 255.0f;
                float out[4] = {acc[0] + PixB(d) * ia, acc[1] + PixG(d) * ia, acc[2] + PixR(d) * ia, acc[3] + PixA(d) * ia};
                row[x] = PackClamped(out);
            }
        }
    });
}

} // namespace tq
