#include "vector/patch_mask.h"

#include "gfx/image.h"
#include "gfx/large_buffer.h"
#include "gfx/parallel.h"
#include "gfx/resample.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace tq {

namespace {

// One channel's sum as a byte, rounded to nearest and clamped, as the resampler
// stores it.
inline uint32_t SumByte(float v) { return static_cast<uint32_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f)); }

// The coverage of a premultiplied picture stretched to W x H over opaque black: the
// red byte of each pixel of ResizeImage(picture, W, H, Mitchell), that is its red sum
// clamped to its alpha sum. Only those two sums are worked out, each with the same
// weights in the same order as the resampler's (so with the same rounding); a mask
// of the largest accepted size is far more pixels than the patch, and the other two
// channels were half of the work. Empty when the memory cannot be had.
std::vector<uint8_t> StretchedCoverage(const QImage& picture, int W, int H) {
    const int sw = picture.width(), sh = picture.height();
    const ResampleTaps across = ResampleAxisTaps(sw, W, ResampleFilter::Mitchell);
    const ResampleTaps down = ResampleAxisTaps(sh, H, ResampleFilter::Mitchell);
    // Across every source row first: red and alpha sums side by side.
    LargeArray<float> sums = MakeLargeArray<float>(static_cast<size_t>(sh) * static_cast<size_t>(W) * 2);
    if (!sums) return {};
    float* const rowSums = sums.get();
    // A pixel's red and alpha as the resampler reads them from its bytes in memory.
    const auto red = [](uint32_t word) { return static_cast<int>((word >> 16) & 0xFF); };
    const auto alpha = [](uint32_t word) { return static_cast<int>(word >> 24); };
    const auto word = [](const uint8_t* row, int at) {
        uint32_t v;
        std::memcpy(&v, row + static_cast<size_t>(at) * 4, 4);
        return v;
    };
    ParallelForBands(0, sh, 16, [&](int y0, int y1) {
        // Four rows side by side, then the rest one by one: every sum still adds its
        // taps one after the other from the first.
        int y = y0;
        for (; y + 4 <= y1; y += 4) {
            const uint8_t* r0 = picture.constScanLine(y);
            const uint8_t* r1 = picture.constScanLine(y + 1);
            const uint8_t* r2 = picture.constScanLine(y + 2);
            const uint8_t* r3 = picture.constScanLine(y + 3);
            float* out = rowSums + static_cast<size_t>(y) * W * 2;
            const size_t next = static_cast<size_t>(W) * 2;
            for (int x = 0; x < W; ++x) {
                const float* w = across.weights.data() + across.offset[x];
                const int from = across.start[x], n = across.count[x];
                float red0 = 0, red1 = 0, red2 = 0, red3 = 0, alpha0 = 0, alpha1 = 0, alpha2 = 0, alpha3 = 0;
                for (int k = 0; k < n; ++k) {
                    const float wk = w[k];
                    const uint32_t p0 = word(r0, from + k), p1 = word(r1, from + k);
                    const uint32_t p2 = word(r2, from + k), p3 = word(r3, from + k);
                    red0 += wk * red(p0);
                    alpha0 += wk * alpha(p0);
                    red1 += wk * red(p1);
                    alpha1 += wk * alpha(p1);
                    red2 += wk * red(p2);
                    alpha2 += wk * alpha(p2);
                    red3 += wk * red(p3);
                    alpha3 += wk * alpha(p3);
                }
                out[2 * x] = red0;
                out[2 * x + 1] = alpha0;
                out[next + 2 * x] = red1;
                out[next + 2 * x + 1] = alpha1;
                out[2 * next + 2 * x] = red2;
                out[2 * next + 2 * x + 1] = alpha2;
                out[3 * next + 2 * x] = red3;
                out[3 * next + 2 * x + 1] = alpha3;
            }
        }
        for (; y < y1; ++y) {
            const uint8_t* row = picture.constScanLine(y);
            float* out = rowSums + static_cast<size_t>(y) * W * 2;
            for (int x = 0; x < W; ++x) {
                const float* w = across.weights.data() + across.offset[x];
                const int from = across.start[x], n = across.count[x];
                float redSum = 0, alphaSum = 0;
                for (int k = 0; k < n; ++k) {
                    const uint32_t p = word(row, from + k);
                    redSum += w[k] * red(p);
                    alphaSum += w[k] * alpha(p);
                }
                out[2 * x] = redSum;
                out[2 * x + 1] = alphaSum;
            }
        }
    });
    // Then down every column of sums.
    std::vector<uint8_t> coverage(static_cast<size_t>(W) * static_cast<size_t>(H));
    ParallelForBands(0, H, 16, [&](int y0, int y1) {
        std::vector<float> acc(static_cast<size_t>(W) * 2);
        for (int y = y0; y < y1; ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = down.weights.data() + down.offset[y];
            for (int k = 0; k < down.count[y]; ++k) {
                const float* in = rowSums + static_cast<size_t>(down.start[y] + k) * W * 2;
                const float wk = w[k];
                for (int i = 0; i < W * 2; ++i) acc[static_cast<size_t>(i)] += wk * in[i];
            }
            uint8_t* out = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(W);
            for (int x = 0; x < W; ++x) out[x] = static_cast<uint8_t>(std::min(SumByte(acc[2 * x]), SumByte(acc[2 * x + 1])));
        }
    });
    return coverage;
}

} // namespace

std::vector<uint8_t> DecodePatchMask(const QByteArray& maskBase64, int W, int H) {
    if (W <= 0 || H <= 0) return {};
    try {
        QByteArray bytes = QByteArray::fromBase64(maskBase64);
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly)) return {};
        QImageReader reader(&buffer);
        // The size from the header decides before any pixel memory is taken.
        const QSize declared = reader.size();
        if (!declared.isValid() || declared.isEmpty()) return {};
        if (static_cast<int64_t>(declared.width()) * declared.height() > kMaxMaskPixels) return {};
        reader.setAllocationLimit(static_cast<int>(kMaxMaskPixels * 4 / (1024 * 1024)) + 1);
        QImage image = reader.read();
        if (image.isNull()) return {};
        image = ConvertToPixelFormat(std::move(image));
        if (image.isNull()) return {};
        // Stretched over opaque black: the red byte of a premultiplied pixel is what it
        // is over black, so the stretched picture's red is read directly.
        if (image.width() != W || image.height() != H) return StretchedCoverage(image, W, H);
        std::vector<uint8_t> coverage(static_cast<size_t>(W) * static_cast<size_t>(H));
        for (int y = 0; y < H; ++y) {
            const uint32_t* row = ConstRow(image, y);
            uint8_t* out = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(W);
            for (int x = 0; x < W; ++x) out[x] = PixR(row[x]);
        }
        return coverage;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool CoverRectFull(const std::vector<uint8_t>& mask, int W, int H, int x, int y, int rw, int rh) {
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + rw > W || static_cast<int64_t>(y) + rh > H) return false;
    if (static_cast<int64_t>(W) * H > static_cast<int64_t>(mask.size())) return false;
    for (int row = y; row < y + rh; ++row) {
        const uint8_t* p = mask.data() + static_cast<size_t>(row) * static_cast<size_t>(W) + x;
        for (int col = 0; col < rw; ++col)
            if (p[col] != 255) return false;
    }
    return true;
}

QByteArray EncodePatchMask(const std::vector<uint8_t>& coverage, int W, int H) {
    if (W <= 0 || H <= 0 || coverage.size() != static_cast<size_t>(W) * static_cast<size_t>(H)) return {};
    try {
        QImage grey(W, H, QImage::Format_Grayscale8);
        if (grey.isNull()) return {};
        for (int y = 0; y < H; ++y)
            std::copy_n(coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(W), W, grey.scanLine(y));
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly)) return {};
        QImageWriter writer(&buffer, "png");
        if (!writer.write(grey)) return {};
        return png.toBase64();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace tq
