/*
 * Checks GaussianBlur with small vertical kernels against PlainSmallBlur, a reference that filters
 * the whole picture in one piece, and accepts no differing pixel. That works only while both sides
 * take equivalent float steps, so the reference's kernel rounding, tap order and fixed-point
 * middle stage must not be tidied. RandomPremultiplied supplies a new picture from a fixed seed
 * for each case.
 */
#include "gfx/blur.h"
#include "gfx/image.h"
#include "fixture_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace tq;

namespace {

// The small-sigma blur written out plainly over the whole picture: the exact kernel
// (radius ceil(3 sigma)) along the rows into 8.8 fixed point, then down the columns,
// rounded into valid premultiplied pixels.
QImage PlainSmallBlur(const QImage& src, float sigmaX, float sigmaY, BlurEdge edge) {
    auto kernelOf = [](float sigma) {
        // Sigma 0.6 gives radius 2 and five taps, 1.7 gives radius 6 and thirteen. Each weight is
        // rounded to float both before and after the division by the double sum, which decides its
        // last bits.
        const int r = std::max(1, static_cast<int>(std::ceil(3.0f * sigma)));
        std::vector<float> k(2 * r + 1);
        double sum = 0;
        for (int i = -r; i <= r; ++i) sum += std::exp(-(double(i) * i) / (2.0 * double(sigma) * sigma));
        for (int i = -r; i <= r; ++i)
            k[i + r] = static_cast<float>(static_cast<float>(std::exp(-(double(i) * i) / (2.0 * double(sigma) * sigma))) / sum);
        return k;
    };
    const int w = src.width(), h = src.height();
    auto byte = [&](int x, int y, int c) { return src.constScanLine(y)[x * 4 + c]; };
    // In 8.8 a full byte of 255 is 65280, which still fits 16 bits.
    std::vector<uint16_t> mid(size_t(w) * h * 4);
    const std::vector<float> kx = sigmaX > 0 ? kernelOf(sigmaX) : std::vector<float>{};
    const int rx = int(kx.size() / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                uint16_t& m = mid[(size_t(y) * w + x) * 4 + c];
                // Without horizontal blur the byte goes in unchanged, with eight zero fraction
                // bits.
                if (kx.empty()) {
                    m = uint16_t(byte(x, y, c) << 8);
                    continue;
                }
                float acc = 0.0f;
                for (int t = 0; t <= 2 * rx; ++t) {
                    const int xx = x - rx + t;
                    float v = 0.0f;
                    if (xx >= 0 && xx < w) v = byte(xx, y, c);
                    else if (edge == BlurEdge::Clamp) v = byte(std::clamp(xx, 0, w - 1), y, c);
                    acc += kx[t] * v;
                }
                m = uint16_t(std::clamp(acc * 256.0f + 0.5f, 0.0f, 65535.0f));
            }
    // The columns have no such copy branch, so sigmaY must be above 0; at 0 the kernel would
    // divide by zero.
    const std::vector<float> ky = kernelOf(sigmaY);
    const int ry = int(ky.size() / 2);
    QImage out(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t ch[4];
            for (int c = 0; c < 4; ++c) {
                float acc = 0.0f;
                for (int t = 0; t <= 2 * ry; ++t) {
                    int yy = y - ry + t;
                    float v = 0.0f;
                    if (yy < 0 || yy >= h) {
                        if (edge != BlurEdge::Clamp) {
                            acc += ky[t] * v;
                            continue;
                        }
                        yy = std::clamp(yy, 0, h - 1);
                    }
                    v = mid[(size_t(yy) * w + x) * 4 + c] * (1.0f / 256.0f);
                    acc += ky[t] * v;
                }
                // In the default rounding mode nearbyint sends ties to the even byte, 2.5 to 2,
                // whereas the first pass adds a half and truncates.
                ch[c] = uint32_t(std::clamp(std::nearbyint(acc), 0.0f, 255.0f));
            }
            // Bytes lie in memory as blue, green, red, alpha, so channel 3 is alpha.
            FixtureRow(out, y)[x] = ClampPremul(MakePix(ch[3], ch[2], ch[1], ch[0]));
        }
    return out;
}

QImage RandomPremultiplied(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    QImage img(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) FixtureRow(img, y)[x] = ClampPremul(rng());
    return img;
}

} // namespace

TEST(BlurBands, SmallVerticalKernelsGiveThePlainWholePictureResult) {
    // Two and three rows are fewer than the smallest kernel's five taps, so taps can run off the
    // top and bottom at once; 130 and 200 rows are mostly interior.
    const QSize sizes[] = {{5, 2}, {17, 3}, {40, 130}, {9, 200}};
    const float sigmas[] = {0.6f, 1.0f, 1.7f};
    uint32_t seed = 1;
    for (QSize size : sizes)
        for (float sigma : sigmas)
            for (BlurEdge edge : {BlurEdge::Clamp, BlurEdge::Transparent})
                for (float sigmaX : {sigma, 0.0f}) {
                    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << " sigma " << sigma
                                                      << " x " << sigmaX << " clamp " << (edge == BlurEdge::Clamp));
                    const QImage img = RandomPremultiplied(size.width(), size.height(), seed++);
                    const QImage got = GaussianBlur(img, sigmaX, sigma, edge);
                    const QImage want = PlainSmallBlur(img, sigmaX, sigma, edge);
                    ASSERT_EQ(got.size(), want.size());
                    int differing = 0;
                    for (int y = 0; y < got.height(); ++y)
                        for (int x = 0; x < got.width(); ++x) differing += ConstRow(got, y)[x] != ConstRow(want, y)[x];
                    EXPECT_EQ(differing, 0);
                }
}
