// Effect 401, adjustments: luminosity, contrast, saturation ("vibrance"), local
// contrast ("structure") and blur or sharpen.
#include "effects/photolab/adjustments_effect.h"

#include "effects/photolab/photolab_effects.h"
#include "effects/photolab/small_divider.h"
#include "engine/effect_context.h"
#include "gfx/blend.h"
#include "gfx/blur.h"
#include "gfx/image.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tq {

ToneSettings AdjustmentsToneSettings(int p1, int p2, int p3, int p5) {
    ToneSettings s;
    s.luminosity = static_cast<float>(p1 - 50) / 200.0f;
    s.contrast = static_cast<float>(p2) / 50.0f;
    s.saturation = static_cast<float>(p3) / 50.0f;
    s.blurSigma = p5 <= 49 ? static_cast<float>(50 - p5) / 5.0f : 0.0f;
    s.sharpen = p5 >= 51 ? static_cast<float>(p5 - 50) / 30.0f : 0.0f;
    return s;
}

namespace {

// Round half to even of a double below 2^51 in magnitude without a library call:
// adding and taking away 1.5 x 2^52 leaves it rounded in the default mode, as
// nearbyint does (strict floating point keeps the pair).
inline int RoundNear(double v) {
    constexpr double kShift = 6755399441055744.0;
    return static_cast<int>((v + kShift) - kShift);
}

void LumaRow(const uint32_t* row, int32_t* luma, int w) {
    for (int x = 0; x < w; ++x) luma[x] = (29 * PixB(row[x]) + 77 * PixR(row[x]) + 150 * PixG(row[x])) >> 8;
}

// The brightness ratio of the local-contrast step for luma l and blurred luma b. Every
// value rounded here is bounded (below 2^9), so RoundNear rounds as nearbyint would.
float StructureRatio(int l, int b, float k, float strength) {
    const float ln = static_cast<float>(l) / 255.0f;
    const float d = static_cast<float>(l - b) / 255.0f;
    const float g = d <= 0 ? k * d : 0.5f * k * d;
    const float v = std::clamp(g + 0.5f, 0.0f, 1.0f);
    const float t = ln < 0.5f ? 2 * ln * v : 1 - 2 * (1 - ln) * (1 - v);
    const int target = RoundNear(t * 255.0f);
    const int l2 = l + RoundNear(strength * static_cast<float>(target - l));
    return l >= 1 ? static_cast<float>(l2) / static_cast<float>(l) : 1.0f;
}

// The ratio for every pair of luma and blurred luma (both bytes), index l * 256 + b.
std::vector<float> StructureRatios(float k, float strength) {
    std::vector<float> table(256 * 256);
    for (int l = 0; l < 256; ++l)
        for (int b = 0; b < 256; ++b) table[static_cast<size_t>(l) * 256 + b] = StructureRatio(l, b, k, strength);
    return table;
}

// The local-contrast change of one row from its luma and blurred luma. The products
// are below 2^16, so RoundNear rounds as nearbyint would.
void StructureRow(const uint32_t* in, const int32_t* luma, const int32_t* blurred, uint32_t* o, int w,
                  const std::vector<float>& ratios) {
    for (int x = 0; x < w; ++x) {
        const float ratio = ratios[static_cast<size_t>(luma[x]) * 256 + static_cast<size_t>(blurred[x])];
        const uint32_t p = in[x];
        // Kept at most alpha, so semi-transparent pixels stay valid.
        o[x] = ClampPremul(MakePix(PixA(p), ClampByte(RoundNear(ratio * PixR(p))), ClampByte(RoundNear(ratio * PixG(p))),
                                   ClampByte(RoundNear(ratio * PixB(p)))));
    }
}

// BoxLine over one row of luma bytes, dividing with `divide`.
void BoxLumaRow(const int32_t* in, int32_t* out, int n, int r, SmallDivider divide) {
    uint32_t sum = 0;
    for (int k = -r; k <= r; ++k) sum += static_cast<uint32_t>(in[std::clamp(k, 0, n - 1)]);
    out[0] = static_cast<int32_t>(divide(sum));
    for (int i = 1; i < n; ++i) {
        sum += static_cast<uint32_t>(in[std::min(i + r, n - 1)]);
        sum -= static_cast<uint32_t>(in[std::max(i - r - 1, 0)]);
        out[i] = static_cast<int32_t>(divide(sum));
    }
}

// The sliding window over one line of `n` samples at `stride`.
void BoxLine(const int32_t* in, int32_t* out, int n, int stride, int r) {
    const int div = 2 * r + 1;
    int64_t sum = 0;
    for (int k = -r; k <= r; ++k) sum += in[static_cast<size_t>(std::clamp(k, 0, n - 1)) * stride];
    out[0] = static_cast<int32_t>(sum / div);
    for (int i = 1; i < n; ++i) {
        sum += in[static_cast<size_t>(std::min(i + r, n - 1)) * stride];
        sum -= in[static_cast<size_t>(std::max(i - r - 1, 0)) * stride];
        out[static_cast<size_t>(i) * stride] = static_cast<int32_t>(sum / div);
    }
}

} // namespace

namespace {

// The sliding box blurs over raw planes (the output planes are written in full).
void BoxRows(const int32_t* src, int32_t* dst, int r, int w, int h) {
    ParallelForBands(0, h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            BoxLine(src + static_cast<size_t>(y) * w, dst + static_cast<size_t>(y) * w, w, 1, r);
    });
}

// Columns in strips that walk down the rows with one running sum per column, so that
// every step reads and writes whole cache lines. The sums are those of BoxLine.
void BoxCols(const int32_t* src, int32_t* dst, int r, int w, int h) {
    constexpr int kStrip = 128;
    const int div = 2 * r + 1;
    ParallelForBands(0, w, kStrip, [&](int x0, int x1) {
        int64_t sums[kStrip];
        const int n = x1 - x0;
        auto row = [&](int y) { return src + static_cast<size_t>(y) * w + x0; };
        for (int i = 0; i < n; ++i) sums[i] = 0;
        for (int k = -r; k <= r; ++k) {
            const int32_t* s = row(std::clamp(k, 0, h - 1));
            for (int i = 0; i < n; ++i) sums[i] += s[i];
        }
        int32_t* d = dst + x0;
        for (int i = 0; i < n; ++i) d[i] = static_cast<int32_t>(sums[i] / div);
        for (int y = 1; y < h; ++y) {
            const int32_t* add = row(std::min(y + r, h - 1));
            const int32_t* sub = row(std::max(y - r - 1, 0));
            d = dst + static_cast<size_t>(y) * w + x0;
            for (int i = 0; i < n; ++i) {
                sums[i] += add[i];
                sums[i] -= sub[i];
                d[i] = static_cast<int32_t>(sums[i] / div);
            }
        }
    });
}

} // namespace

void BoxBlurRowsInt(const std::vector<int32_t>& src, std::vector<int32_t>& dst, int r, int w, int h) {
    dst.resize(src.size());
    if (w < 1 || h < 1) return;
    BoxRows(src.data(), dst.data(), r, w, h);
}

void BoxBlurColsInt(const std::vector<int32_t>& src, std::vector<int32_t>& dst, int r, int w, int h) {
    dst.resize(src.size());
    if (w < 1 || h < 1) return;
    BoxCols(src.data(), dst.data(), r, w, h);
}

QImage StructureStage(const QImage& source, int p4, bool preview) {
    if (source.isNull()) return QImage();
    const int w = source.width(), h = source.height();
    auto progress = [&](int percent) {
        if (!preview) SafeUpdateProgress(percent);
    };
    const float strength = std::min(static_cast<float>(p4) / 100.0f, 1.0f);
    const int radius = p4 / 10 + 5;
    const float k = static_cast<float>(p4) / 50.0f + 1.0f;

    const QImage src = source.format() == kPixelFormat ? source : source.convertToFormat(kPixelFormat);
    RequireAllocated(src);
    QImage out(w, h, kPixelFormat);
    RequireAllocated(out);
    const size_t count = static_cast<size_t>(w) * h;
    // Planes written in full by their passes: left uninitialised.
    const std::unique_ptr<int32_t[]> luma(new int32_t[count]), tmp(new int32_t[count]), blurred(new int32_t[count]);
    progress(5);
    ParallelForBands(0, h, 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            int32_t* l = luma.get() + static_cast<size_t>(y) * w;
            LumaRow(row, l, w);
        }
    });
    progress(15);
    BoxRows(luma.get(), tmp.get(), radius, w, h);
    progress(30);
    BoxCols(tmp.get(), blurred.get(), radius, w, h);
    progress(40);

    const std::vector<float> ratios = StructureRatios(k, strength);
    const RowWriter outRow(out);
    // Eight slices of rows so that a full run reports progress between them.
    constexpr int kSlices = 8;
    for (int s = 0; s < kSlices; ++s) {
        const int ys = h * s / kSlices, ye = h * (s + 1) / kSlices;
        ParallelForBands(ys, ye, 16, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* in = ConstRow(src, y);
                uint32_t* o = outRow(y);
                const size_t base = static_cast<size_t>(y) * w;
                StructureRow(in, luma.get() + base, blurred.get() + base, o, w, ratios);
            }
        });
        progress(40 + RoundI(50.0 * ye / h));
    }
    progress(90);
    return out;
}

namespace {

// The whole effect in one pass over row bands: structure, colour matrix and
// sharpening run row by row, so no picture-sized intermediate is made (the blur,
// when asked for, runs afterwards on the result). The row-blurred luma is kept for
// one slice of rows with its halo; each band slides its own column sums, and a band
// that sharpens works out one extra row above and below into its own buffer.
void AdjustInBands(const QImage& src, QImage& dest, int p4, const ToneSettings& tone, bool preview) {
    const int w = src.width(), h = src.height();
    auto progress = [&](int percent) {
        if (!preview) SafeUpdateProgress(percent);
    };
    const bool structure = p4 > 0;
    const float strength = std::min(static_cast<float>(p4) / 100.0f, 1.0f);
    const int r = p4 / 10 + 5;
    const int div = 2 * r + 1;
    const float k = static_cast<float>(p4) / 50.0f + 1.0f;
    // Window sums of luma bytes stay below 256 (2r + 1) <= 256 x 31.
    const SmallDivider divide(static_cast<uint32_t>(div));
    const std::vector<float> ratios = structure ? StructureRatios(k, strength) : std::vector<float>();

    const std::array<float, 20> m = ToneMatrix(tone);
    const bool matrix = !IsIdentityToneMatrix(m);
    const bool blur = tone.blurSigma > 0;
    const bool sharpen = !blur && tone.sharpen > 0;
    const float a = tone.sharpen;
    const std::array<float, 9> kernel{0, -a, 0, -a, 1 + 4 * a, -a, 0, -a, 0};
    const int halo = sharpen ? 1 : 0;

    constexpr int kSlices = 8;
    constexpr int kBandRows = 24;
    const RowWriter destRow(dest);
    std::vector<int32_t> rowBlurred;
    if (structure) progress(5);
    for (int s = 0; s < kSlices; ++s) {
        const int ys = static_cast<int>(static_cast<int64_t>(h) * s / kSlices);
        const int ye = static_cast<int>(static_cast<int64_t>(h) * (s + 1) / kSlices);
        if (ys == ye) continue;
        // Rows of the row-blurred luma that the slice's column windows reach.
        const int t0 = std::max(ys - halo - r, 0), t1 = std::min(ye + halo + r, h);
        if (structure) {
            rowBlurred.resize(static_cast<size_t>(t1 - t0) * w);
            ParallelForBands(t0, t1, 32, [&](int y0, int y1) {
                std::vector<int32_t> luma(static_cast<size_t>(w));
                for (int y = y0; y < y1; ++y) {
                    LumaRow(ConstRow(src, y), luma.data(), w);
                    BoxLumaRow(luma.data(), rowBlurred.data() + static_cast<size_t>(y - t0) * w, w, r, divide);
                }
            });
        }
        auto blurredRow = [&](int y) { return rowBlurred.data() + static_cast<size_t>(y - t0) * w; };
        ParallelForBands(ys, ye, kBandRows, [&](int y0, int y1) {
            const int m0 = std::max(y0 - halo, 0), m1 = std::min(y1 + halo, h);
            std::vector<uint32_t> band(sharpen ? static_cast<size_t>(m1 - m0) * w : 0);
            auto out = [&](int y) { return sharpen ? band.data() + static_cast<size_t>(y - m0) * w : destRow(y); };
            std::vector<int32_t> luma, sums, blurred;
            if (structure) {
                luma.resize(static_cast<size_t>(w));
                sums.assign(static_cast<size_t>(w), 0);
                blurred.resize(static_cast<size_t>(w));
                for (int j = -r; j <= r; ++j) {
                    const int32_t* t = blurredRow(std::clamp(m0 + j, 0, h - 1));
                    for (int x = 0; x < w; ++x) sums[x] += t[x];
                }
            }
            for (int y = m0; y < m1; ++y) {
                const uint32_t* in = ConstRow(src, y);
                uint32_t* o = out(y);
                if (structure) {
                    if (y > m0) {
                        const int32_t* add = blurredRow(std::min(y + r, h - 1));
                        const int32_t* sub = blurredRow(std::max(y - r - 1, 0));
                        for (int x = 0; x < w; ++x) sums[x] += add[x] - sub[x];
                    }
                    for (int x = 0; x < w; ++x) blurred[x] = static_cast<int32_t>(divide(static_cast<uint32_t>(sums[x])));
                    LumaRow(in, luma.data(), w);
                    StructureRow(in, luma.data(), blurred.data(), o, w, ratios);
                    if (matrix) ColorMatrixRow(o, o, w, m);
                } else if (matrix) {
                    ColorMatrixRow(in, o, w, m);
                } else {
                    std::memcpy(o, in, static_cast<size_t>(w) * 4);
                }
            }
            if (sharpen) {
                std::vector<float> scratch;
                for (int y = y0; y < y1; ++y) {
                    const uint32_t* rows[3] = {out(std::max(y - 1, 0)), out(y), out(std::min(y + 1, h - 1))};
                    Convolve3x3AlphaRow(rows, destRow(y), w, kernel, 1.0f, 0.0f, scratch);
                }
            }
        });
        if (structure) progress(5 + RoundI(85.0 * ye / h));
    }
    if (blur) {
        const QImage blurred = GaussianBlur(dest, tone.blurSigma, tone.blurSigma, BlurEdge::Clamp);
        RequireAllocated(blurred);
        CopyIntoSurface(dest, blurred);
    }
}

} // namespace

void AdjustmentsEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                       bool preview) {
    if (!source || dest.isNull()) return;
    const ToneSettings tone = AdjustmentsToneSettings(p1, p2, p3, p5);
    if (dest.size() == source->size() && dest.format() == kPixelFormat) {
        const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
        RequireAllocated(src);
        AdjustInBands(src, dest, p4, tone, preview);
        if (!preview) SafeUpdateProgress(92);
        return;
    }
    QImage working = *source;
    if (p4 > 0) working = StructureStage(*source, p4, preview);
    if (!preview) SafeUpdateProgress(92);
    // The stage's own picture is handed on, so the colour matrix works in it in place.
    const QImage result = ApplyToneFilter(std::move(working), tone, BlurEdge::Clamp);
    CopyIntoSurface(dest, result);
}

} // namespace tq
