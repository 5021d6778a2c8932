#include "blur.h"

#include "image.h"
#include "large_buffer.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tq {

namespace {

// The exact kernel of a small sigma (< 2): radius ceil(3 sigma), at least 1, weights
// normalised to sum 1.
std::vector<float> SmallKernel(float sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0f * sigma)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(double(i) * i) / (2.0 * double(sigma) * sigma));
        kernel[i + radius] = static_cast<float>(w);
        sum += w;
    }
    for (auto& k : kernel) k = static_cast<float>(k / sum);
    return kernel;
}

// Filters a bundle of lines at once. The bundle is L cells of `width` interleaved
// floats (one cell = one pixel of every line in the bundle): a row of a picture is a
// bundle of 4 channels, a strip of 16 columns a bundle of 64. The caller lays the
// lines into the padded input (pad cells each side, filled per the edge mode), runs
// the filter and reads the middle back.
class BundleFilter {
public:
    BundleFilter(float sigma, int length, int width) : n_(length), width_(width) {
        if (sigma < 2.0f) {
            kernel_ = SmallKernel(sigma);
            radius_ = static_cast<int>(kernel_.size() / 2);
            pad_ = radius_;
        } else {
            box_ = BoxShapeForSigma(sigma);
            pad_ = 3 * (box_.radius + 1) + 1;
        }
        // Scratch is kept per thread and only grows: no allocation or zero-filling per line.
        const size_t need = static_cast<size_t>(n_ + 2 * pad_) * width_;
        thread_local std::vector<float> ta, tb;
        thread_local std::vector<float> ts;
        if (ta.size() < need) { ta.resize(need); tb.resize(need); }
        if (ts.size() < static_cast<size_t>(width_)) ts.resize(width_);
        a_ = ta.data();
        b_ = tb.data();
        sum_ = ts.data();
    }
    int pad() const { return pad_; }
    // Cell i of the line starts at input() + (pad + i) * width.
    float* input() { return a_; }
    float* cell(int i) { return a_ + static_cast<size_t>(pad_ + i) * width_; }

    void FillPads(BlurEdge edge) {
        const size_t W = width_;
        for (int p = 0; p < pad_; ++p) {
            float* lo = a_ + p * W;
            float* hi = a_ + (pad_ + n_ + p) * W;
            if (edge == BlurEdge::Clamp) {
                std::copy_n(a_ + pad_ * W, W, lo);
                std::copy_n(a_ + (pad_ + n_ - 1) * W, W, hi);
            } else {
                std::fill_n(lo, W, 0.0f);
                std::fill_n(hi, W, 0.0f);
            }
        }
    }

    // Runs the filter; returns a pointer to the filtered cell 0.
    const float* Run() {
        const size_t W = width_;
        const int L = n_ + 2 * pad_;
        if (!kernel_.empty()) {
            // Every output cell sums its taps in kernel order from 0; the taps run as
            // whole passes over the line, one per kernel weight.
            const int r = radius_;
            const size_t cells = static_cast<size_t>(n_) * W;
            float* const out = b_ + pad_ * W;
            std::fill_n(out, cells, 0.0f);
            for (int k = 0; k <= 2 * r; ++k) {
                const float w = kernel_[k];
                const float* const src = a_ + (pad_ - r + k) * W;
                for (size_t j = 0; j < cells; ++j) out[j] += w * src[j];
            }
            return out;
        }
        float* in = a_;
        float* out = b_;
        for (int pass = 0; pass < 3; ++pass) {
            Box(in, out, L);
            std::swap(in, out);
        }
        return in + pad_ * W;
    }

private:
    // Box of 2r + 1 taps plus an end tap of fractional weight at each side.
    void Box(const float* in, float* out, int L) const {
        const size_t W = width_;
        const int r = box_.radius;
        const float end = static_cast<float>(box_.endWeight);
        const float inv = static_cast<float>(1.0 / (2 * r + 1 + 2 * box_.endWeight));
        auto at = [&](int i) { return in + std::clamp(i, 0, L - 1) * W; };
        std::fill_n(sum_, W, 0.0f);
        for (int j = -r; j <= r; ++j) {
            const float* p = at(j);
            for (size_t c = 0; c < W; ++c) sum_[c] += p[c];
        }
        for (int i = 0; i < L; ++i) {
            const float* lo = at(i - r - 1);
            const float* hi = at(i + r + 1);
            const float* sub = at(i - r);
            float* o = out + i * W;
            for (size_t c = 0; c < W; ++c) {
                o[c] = (sum_[c] + end * (lo[c] + hi[c])) * inv;
                sum_[c] += hi[c] - sub[c];
            }
        }
    }

    int n_;
    int width_;
    int pad_ = 0;
    int radius_ = 0;
    std::vector<float> kernel_;
    BoxShape box_{};
    float* a_ = nullptr;
    float* b_ = nullptr;
    float* sum_ = nullptr;
};

constexpr int kStrip = 64;  // columns filtered together in the vertical pass

// std::clamp(std::nearbyint(v), 0, 255) under the default rounding (to nearest,
// ties to even), without a library call per channel.
inline uint32_t RoundToByte(float v) {
#if defined(__SSE__) || defined(__x86_64__)
    const int i = _mm_cvtss_si32(_mm_set_ss(std::clamp(v, -1.0f, 256.0f)));
    return static_cast<uint32_t>(std::clamp(i, 0, 255));
#else
    return static_cast<uint32_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
#endif
}

inline uint32_t PackPixel(const float* p) {
    auto q = [](float v) { return RoundToByte(v); };
    return ClampPremul(MakePix(q(p[3]), q(p[2]), q(p[1]), q(p[0])));
}

} // namespace

BoxShape BoxShapeForSigma(float sigma) {
    // Each of the three boxes carries a third of the variance. A box of radius r has
    // variance r(r + 1)/3; the end taps make up the rest exactly.
    const double v = double(sigma) * sigma / 3.0;
    int r = 0;
    while (double(r + 1) * (r + 2) / 3.0 <= v) ++r;
    const double end = (v * (2 * r + 1) - r * (r + 1.0) * (2 * r + 1) / 3.0) / (2.0 * (r + 1) * (r + 1) - 2.0 * v);
    return {r, std::clamp(end, 0.0, 1.0)};
}

QImage GaussianBlur(const QImage& srcIn, float sigmaX, float sigmaY, BlurEdge edge) {
    if (srcIn.isNull()) return QImage();
    const QImage src = srcIn.format() == kPixelFormat ? srcIn : srcIn.convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int w = src.width(), h = src.height();
    const bool doX = sigmaX > 0 && w > 1, doY = sigmaY > 0 && h > 1;
    if (!doX && !doY) return src;
    QImage dst = MakeSurface(w, h);
    if (dst.isNull()) return dst;
    const RowWriter dstRow(dst);

    // Horizontal pass of one row. Without a vertical pass the floats are rounded into
    // the result; otherwise they go to a 16-bit intermediate (8.8 fixed point) that
    // the vertical pass reads.
    auto horizontalRow = [&](int y, uint16_t* m) {
        const uint8_t* row = src.constScanLine(y);
        if (!doX) {
            for (int i = 0; i < w * 4; ++i) m[i] = static_cast<uint16_t>(row[i] << 8);
            return;
        }
        BundleFilter f(sigmaX, w, 4);
        float* in = f.cell(0);
        for (int i = 0; i < w * 4; ++i) in[i] = row[i];
        f.FillPads(edge);
        const float* out = f.Run();
        if (m) {
            for (int i = 0; i < w * 4; ++i)
                m[i] = static_cast<uint16_t>(std::clamp(out[i] * 256.0f + 0.5f, 0.0f, 65535.0f));
        } else {
            uint32_t* d = dstRow(y);
            for (int x = 0; x < w; ++x) d[x] = PackPixel(out + x * 4);
        }
    };
    // The horizontal pass of up to four rows at once into the 16-bit intermediate,
    // row r at m + r * stride: their pixels interleaved, one bundle, so the filter
    // loops run over sixteen channels; every row comes out as horizontalRow makes it.
    auto horizontalRows = [&](int y, int n, uint16_t* m, size_t stride) {
        if (!doX || n == 1) {
            for (int r = 0; r < n; ++r) horizontalRow(y + r, m + r * stride);
            return;
        }
        const int cells = 4 * n;
        BundleFilter f(sigmaX, w, cells);
        float* in = f.cell(0);
        for (int r = 0; r < n; ++r) {
            const uint8_t* row = src.constScanLine(y + r);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) in[static_cast<size_t>(x) * cells + r * 4 + c] = row[x * 4 + c];
        }
        f.FillPads(edge);
        const float* out = f.Run();
        for (int r = 0; r < n; ++r) {
            uint16_t* mr = m + r * stride;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    mr[x * 4 + c] = static_cast<uint16_t>(
                        std::clamp(out[static_cast<size_t>(x) * cells + r * 4 + c] * 256.0f + 0.5f, 0.0f, 65535.0f));
        }
    };
    if (!doY) {
        ParallelForBands(0, h, 16, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) horizontalRow(y, nullptr);
        });
        return dst;
    }

    if (sigmaY < 2.0f) {
        // A small vertical kernel: each band of rows filters the horizontal results of
        // its own rows and `radius` rows each side, kept in scratch of its own, so no
        // full-size intermediate is needed. Every output sums the same terms in the
        // same order as the whole-column filter.
        const std::vector<float> kernel = SmallKernel(sigmaY);
        const int r = static_cast<int>(kernel.size() / 2);
        constexpr int kBandRows = 64;
        ParallelForBands(0, h, kBandRows, [&](int y0, int y1) {
            const int lo = std::max(0, y0 - r), hi = std::min(h, y1 + r);
            const size_t rowCells = static_cast<size_t>(w) * 4;
            thread_local std::vector<uint16_t> band;
            thread_local std::vector<float> acc;
            if (band.size() < rowCells * (hi - lo)) band.resize(rowCells * (hi - lo));
            if (acc.size() < rowCells) acc.resize(rowCells);
            for (int y = lo; y < hi; y += 4)
                horizontalRows(y, std::min(4, hi - y), band.data() + (y - lo) * rowCells, rowCells);
            const float k = 1.0f / 256.0f;
            for (int y = y0; y < y1; ++y) {
                std::fill_n(acc.data(), rowCells, 0.0f);
                for (int t = 0; t <= 2 * r; ++t) {
                    int yy = y - r + t;
                    if (yy < 0 || yy >= h) {
                        if (edge != BlurEdge::Clamp) continue;  // transparent beyond the border: adds 0
                        yy = std::clamp(yy, 0, h - 1);
                    }
                    const float wt = kernel[t];
                    const uint16_t* m = band.data() + (yy - lo) * rowCells;
                    for (size_t i = 0; i < rowCells; ++i) acc[i] += wt * (m[i] * k);
                }
                uint32_t* d = dstRow(y);
                for (int x = 0; x < w; ++x) d[x] = PackPixel(acc.data() + x * 4);
            }
        });
        return dst;
    }

    LargeArray<uint16_t> mid = MakeLargeArray<uint16_t>(static_cast<size_t>(w) * h * 4);
    if (!mid) return QImage();
    ParallelForBands(0, h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; y += 4)
            horizontalRows(y, std::min(4, y1 - y), mid.get() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
    });

    // Vertical pass over strips of columns, each strip one bundle.
    ParallelForBands(0, w, kStrip, [&](int x0, int x1) {
        const int sw = x1 - x0;
        BundleFilter f(sigmaY, h, sw * 4);
        const float k = 1.0f / 256.0f;
        for (int y = 0; y < h; ++y) {
            const uint16_t* m = mid.get() + (static_cast<size_t>(y) * w + x0) * 4;
            float* c = f.cell(y);
            for (int i = 0; i < sw * 4; ++i) c[i] = m[i] * k;
        }
        f.FillPads(edge);
        const float* out = f.Run();
        for (int y = 0; y < h; ++y) {
            uint32_t* d = dstRow(y) + x0;
            const float* c = out + static_cast<size_t>(y) * sw * 4;
            for (int i = 0; i < sw; ++i) d[i] = PackPixel(c + i * 4);
        }
    });
    return dst;
}

void GaussianBlurPlane(std::vector<float>& plane, int width, int height, float sigma, BlurEdge edge) {
    if (width <= 0 || height <= 0) return;
    if (plane.size() < static_cast<size_t>(width) * height) return;
    GaussianBlurPlane(plane.data(), plane.data(), width, height, sigma, edge);
}

void GaussianBlurPlane(float* plane, int width, int height, float sigma, BlurEdge edge) {
    if (plane) GaussianBlurPlane(plane, plane, width, height, sigma, edge);
}

void GaussianBlurPlane(const float* src, float* data, int width, int height, float sigma, BlurEdge edge) {
    if (width <= 0 || height <= 0) return;
    const bool horizontal = width > 1 && sigma > 0;
    if (!horizontal && src != data) {
        ParallelForBands(0, height, 16, [&](int y0, int y1) {
            std::copy_n(src + static_cast<size_t>(y0) * width, static_cast<size_t>(y1 - y0) * width,
                        data + static_cast<size_t>(y0) * width);
        });
    }
    if (!(sigma > 0)) return;
    if (horizontal) {
        // Rows go through the filter a bundle at a time, interleaved, so that its
        // loops run over several rows at once; every row is filtered exactly as alone.
        constexpr int kRowBundle = 16;
        ParallelForBands(0, height, kRowBundle, [&](int y0, int y1) {
            const int n = y1 - y0;
            BundleFilter f(sigma, width, n);
            float* in = f.cell(0);
            for (int r = 0; r < n; ++r) {
                const float* row = src + static_cast<size_t>(y0 + r) * width;
                for (int x = 0; x < width; ++x) in[static_cast<size_t>(x) * n + r] = row[x];
            }
            f.FillPads(edge);
            const float* out = f.Run();
            for (int r = 0; r < n; ++r) {
                float* row = data + static_cast<size_t>(y0 + r) * width;
                for (int x = 0; x < width; ++x) row[x] = out[static_cast<size_t>(x) * n + r];
            }
        });
    }
    if (height > 1) {
        constexpr int kPlaneStrip = 64;
        ParallelForBands(0, width, kPlaneStrip, [&](int x0, int x1) {
            const int sw = x1 - x0;
            BundleFilter f(sigma, height, sw);
            for (int y = 0; y < height; ++y) std::copy_n(data + static_cast<size_t>(y) * width + x0, sw, f.cell(y));
            f.FillPads(edge);
            const float* out = f.Run();
            for (int y = 0; y < height; ++y)
                std::copy_n(out + static_cast<size_t>(y) * sw, sw, data + static_cast<size_t>(y) * width + x0);
        });
    }
}

} // namespace tq
