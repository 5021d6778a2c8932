/*
 * Checks GaussianBlur on pictures and GaussianBlurPlane on float planes, with sigmas small enough
 * for the exact kernel and large enough for boxes. Some tests look at properties: the sum,
 * symmetry and spread of a blurred spot, flat areas, and edges that clamp or fade. Others ask for
 * bit-equal results however the work is split: in place or into other memory, rows alone or
 * together, whole planes or single lines, and against a per-pixel reference. For those, the order
 * of float operations in the expected result matters.
 */
#include "gfx/blur.h"
#include "fixture_rows.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {
// Standard deviation of a 1-D profile through the centre row of a plane.
double MeasuredSigma(const std::vector<float>& p, int w, int h) {
    // One row is enough because a Gaussian separates: the centre row of a blurred spot has the
    // same spread as the whole. The moments are divided by the row's sum, so the row must not be
    // all zeros.
    const int cy = h / 2;
    double sum = 0, mean = 0, var = 0;
    for (int x = 0; x < w; ++x) { sum += p[cy * w + x]; mean += x * p[cy * w + x]; }
    mean /= sum;
    for (int x = 0; x < w; ++x) var += (x - mean) * (x - mean) * p[cy * w + x];
    return std::sqrt(var / sum);
}
} // namespace

TEST(Blur, ImpulseKeepsSumSymmetryAndSigma) {
    for (float sigma : {1.0f, 1.5f, 3.0f, 8.0f, 20.0f}) {
        // Setting the low bit makes the side odd, so the spot has a true centre: sigma 1.5 gives
        // 18 and then 19. That leaves about six sigma on each side, so next to nothing is lost
        // over the transparent edge.
        const int n = static_cast<int>(sigma * 12) | 1;
        std::vector<float> p(n * n, 0.0f);
        p[(n / 2) * n + n / 2] = 1000.0f;
        GaussianBlurPlane(p, n, n, sigma, BlurEdge::Transparent);
        double total = 0;
        for (float v : p) total += v;
        EXPECT_NEAR(total, 1000.0, 0.5) << sigma;
        for (int d = 1; d < n / 2; ++d) {
            EXPECT_NEAR(p[(n / 2) * n + n / 2 - d], p[(n / 2) * n + n / 2 + d], 1e-3) << sigma;
            EXPECT_NEAR(p[(n / 2 - d) * n + n / 2], p[(n / 2 + d) * n + n / 2], 1e-3) << sigma;
        }
        // Two per cent leaves room for a kernel cut off at a finite radius, which measures
        // slightly narrow.
        EXPECT_NEAR(MeasuredSigma(p, n, n), sigma, sigma * 0.02) << sigma;
    }
}

TEST(Blur, PictureImpulseSumPreservedAndValid) {
    // The opaque 5x5 block is centred on (30, 30), 28 pixels from the border. Red equals alpha, so
    // both totals should stay at 25 * 255 = 6375; the 2% allows for rounding each pixel to a byte.
    // Columns 20 and 40 are both ten away from the centre.
    QImage img = MakeSurface(61, 61);
    for (int y = 28; y <= 32; ++y)
        for (int x = 28; x <= 32; ++x) FixtureRow(img, y)[x] = MakePix(255, 255, 128, 0);
    QImage out = GaussianBlur(img, 3.0f, 3.0f, BlurEdge::Transparent);
    double a = 0, r = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x) { a += PixA(ConstRow(out, y)[x]); r += PixR(ConstRow(out, y)[x]); }
    EXPECT_NEAR(a, 25 * 255.0, 25 * 255.0 * 0.02);
    EXPECT_NEAR(r, 25 * 255.0, 25 * 255.0 * 0.02);
    EXPECT_TRUE(IsValidPremultiplied(out));
    EXPECT_EQ(ConstRow(out, 30)[20], ConstRow(out, 30)[40]);
}

TEST(Blur, ClampEdgeKeepsFlatPictureAndTransparentEdgeFades) {
    QImage img = MakeSurface(40, 30);
    img.fill(QColor(200, 100, 50));
    const QImage clamped = GaussianBlur(img, 5.0f, 5.0f, BlurEdge::Clamp);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(ConstRow(clamped, y)[x], ConstRow(img, y)[x]);
    // At the corner nearly half the weight falls outside on each axis, leaving well under half of
    // full alpha. The pixel (20, 15) is at least three sigma from what lies outside, so its loss
    // rounds away.
    const QImage faded = GaussianBlur(img, 5.0f, 5.0f, BlurEdge::Transparent);
    EXPECT_LT(PixA(ConstRow(faded, 0)[0]), 128);
    EXPECT_EQ(PixA(ConstRow(faded, 15)[20]), 255);
}

TEST(Blur, BoxShapeMatchesVariance) {
    for (float sigma : {2.0f, 2.3f, 5.0f, 20.0f, 160.0f}) {
        // Three equal boxes in a row add their variances, hence the factor 3. For sigma 2 each box
        // needs 4 / 3: radius 1 and end weight 0.375 give (2 + 2 * 0.375 * 4) / (3 + 0.75) = 5 /
        // 3.75.
        const BoxShape b = BoxShapeForSigma(sigma);
        double num = 0;
        for (int i = -b.radius; i <= b.radius; ++i) num += double(i) * i;
        num += 2 * b.endWeight * (b.radius + 1.0) * (b.radius + 1.0);
        const double var = 3 * num / (2 * b.radius + 1 + 2 * b.endWeight);
        EXPECT_NEAR(std::sqrt(var), sigma, 1e-4) << sigma;
        // An end weight of 1 would just be a box of the next radius, so staying below 1 makes the
        // shape unique.
        EXPECT_GE(b.endWeight, 0.0);
        EXPECT_LT(b.endWeight, 1.0);
    }
}

TEST(Blur, PlaneIntoOtherMemoryMatchesInPlaceAndKeepsSource) {
    struct Case {
        int w, h;
        float sigma;
    };
    // Small and box kernels, single rows and columns, and no blur at all.
    const Case cases[] = {{37, 23, 1.2f}, {50, 41, 6.5f}, {1, 30, 3.0f}, {30, 1, 3.0f}, {9, 7, 0.0f}};
    for (const Case& c : cases) {
        const size_t n = static_cast<size_t>(c.w) * c.h;
        std::vector<float> src(n);
        for (size_t i = 0; i < n; ++i) src[i] = static_cast<float>((i * 7919u) % 101u) / 100.0f;
        for (BlurEdge edge : {BlurEdge::Clamp, BlurEdge::Transparent}) {
            std::vector<float> inPlace = src;
            GaussianBlurPlane(inPlace, c.w, c.h, c.sigma, edge);
            // Samples lie between 0 and 1, so -1 gives away an element the call fails to write,
            // also at sigma 0, where the values must still be copied.
            std::vector<float> out(n, -1.0f);
            const std::vector<float> before = src;
            GaussianBlurPlane(src.data(), out.data(), c.w, c.h, c.sigma, edge);
            EXPECT_EQ(src, before) << c.w << "x" << c.h << " sigma " << c.sigma;
            EXPECT_EQ(out, inPlace) << c.w << "x" << c.h << " sigma " << c.sigma;
            std::vector<float> same = src;
            GaussianBlurPlane(same.data(), same.data(), c.w, c.h, c.sigma, edge);
            EXPECT_EQ(same, inPlace) << c.w << "x" << c.h << " sigma " << c.sigma;
        }
    }
}

TEST(Blur, PictureRowsFilteredTogetherComeOutAsAlone) {
    // Every row the same: whatever rows are filtered together, each comes out as the
    // rows of a picture of two, bit for bit (small kernel and boxes).
    const int w = 53;
    QImage two = MakeSurface(w, 2), seven = MakeSurface(w, 7);
    for (int x = 0; x < w; ++x) {
        // Alpha runs from 40 to 255 and each colour is taken modulo alpha + 1, so no colour
        // exceeds alpha.
        const uint32_t a = 40 + (x * 37) % 216;
        const uint32_t px = MakePix(a, (x * 91) % (a + 1), (x * 13) % (a + 1), (x * 57) % (a + 1));
        for (int y = 0; y < 2; ++y) FixtureRow(two, y)[x] = px;
        for (int y = 0; y < 7; ++y) FixtureRow(seven, y)[x] = px;
    }
    for (float sigma : {1.0f, 3.5f}) {
        const QImage a = GaussianBlur(two, sigma, sigma, BlurEdge::Clamp);
        const QImage b = GaussianBlur(seven, sigma, sigma, BlurEdge::Clamp);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(ConstRow(b, y)[x], ConstRow(a, 0)[x]) << sigma << " " << x << "," << y;
    }
}

// The plane blur filters rows in bundles: every row must come out exactly as a
// plane of that one row followed by each column alone would give it, however the
// lines are grouped (sizes that are no multiple of any grouping).
TEST(Blur, PlaneMatchesRowByRowThenColumnByColumn) {
    struct Case {
        int w, h;
        float sigma;
        BlurEdge edge;
    };
    const Case cases[] = {
        {37, 21, 1.1f, BlurEdge::Clamp},  {53, 40, 1.96f, BlurEdge::Transparent},
        {29, 35, 3.1f, BlurEdge::Clamp},  {70, 17, 7.5f, BlurEdge::Transparent},
        {5, 33, 1.5f, BlurEdge::Clamp},   {45, 37, 0.8f, BlurEdge::Clamp},
        {45, 37, 9.0f, BlurEdge::Clamp},
    };
    for (const Case& c : cases) {
        std::vector<float> plane(static_cast<size_t>(c.w) * c.h);
        uint32_t s = 12345u + static_cast<uint32_t>(c.w);
        for (float& v : plane) {
            s = s * 1664525u + 1013904223u;
            v = static_cast<float>(s >> 8) / 16777216.0f;
        }
        std::vector<float> expected = plane;
        // Rows go first, then columns, as float rounding can make the other order differ. The
        // expected values also rest on an axis of length 1 passing through unfiltered: otherwise a
        // transparent edge would fade each single line a second time.
        for (int y = 0; y < c.h; ++y) {
            std::vector<float> row(expected.begin() + static_cast<size_t>(y) * c.w,
                                   expected.begin() + static_cast<size_t>(y + 1) * c.w);
            GaussianBlurPlane(row, c.w, 1, c.sigma, c.edge);
            std::copy(row.begin(), row.end(), expected.begin() + static_cast<size_t>(y) * c.w);
        }
        for (int x = 0; x < c.w; ++x) {
            // The column is laid out as a one-row plane, so it runs through the filter along the
            // width.
            std::vector<float> column(c.h);
            for (int y = 0; y < c.h; ++y) column[y] = expected[static_cast<size_t>(y) * c.w + x];
            GaussianBlurPlane(column, c.h, 1, c.sigma, c.edge);
            for (int y = 0; y < c.h; ++y) expected[static_cast<size_t>(y) * c.w + x] = column[y];
        }
        GaussianBlurPlane(plane.data(), c.w, c.h, c.sigma, c.edge);
        for (size_t i = 0; i < plane.size(); ++i)
            ASSERT_EQ(plane[i], expected[i]) << c.w << "x" << c.h << " sigma " << c.sigma << " at " << i;
    }
}

// A picture blurred with a small sigma against a plain per-pixel version of the same
// filter: the exact kernel along each row into 8.8 fixed point, then down each
// column, rounded to the nearest (ties to even) and clamped.
TEST(Blur, SmallSigmaMatchesPlainPerPixelFilter) {
    const int w = 45, h = 38;
    QImage img = MakeSurface(w, h);
    uint32_t s = 987654321u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            // Every seventh diagonal is fully transparent; elsewhere alpha is at least 64. Scaling
            // a colour by a / 255 and truncating keeps it at or below alpha.
            const int a = (x + y) % 7 == 0 ? 0 : static_cast<int>((s >> 24) | 0x40);
            const int r = static_cast<int>((s >> 16) & 0xFF) * a / 255, g = static_cast<int>((s >> 8) & 0xFF) * a / 255,
                      b = static_cast<int>(s & 0xFF) * a / 255;
            FixtureRow(img, y)[x] = MakePix(a, r, g, b);
        }
    for (const float sigma : {0.6f, 1.0f, 1.9f}) {
        for (const BlurEdge edge : {BlurEdge::Clamp, BlurEdge::Transparent}) {
            const int r = std::max(1, static_cast<int>(std::ceil(3.0f * sigma)));
            std::vector<float> kernel(2 * r + 1);
            double sum = 0;
            for (int i = -r; i <= r; ++i) {
                const double v = std::exp(-(double(i) * i) / (2.0 * double(sigma) * sigma));
                kernel[i + r] = static_cast<float>(v);
                sum += v;
            }
            for (float& k : kernel) k = static_cast<float>(k / sum);
            // Only x is checked against the edges, since the first pass stays within its row; the
            // second pass deals with rows outside the picture.
            auto sample = [&](int x, int y, int c) -> float {
                if (x < 0 || x >= w) {
                    if (edge == BlurEdge::Transparent) return 0.0f;
                    x = std::clamp(x, 0, w - 1);
                }
                return static_cast<float>(img.constScanLine(y)[x * 4 + c]);
            };
            std::vector<uint16_t> mid(static_cast<size_t>(w) * h * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c) {
                        float acc = 0.0f;
                        for (int k = 0; k <= 2 * r; ++k) acc += kernel[k] * sample(x - r + k, y, c);
                        // Adding a half before truncating rounds to the nearest 1/256: 200.5 is
                        // stored as 200.5 * 256 = 51328.
                        mid[(static_cast<size_t>(y) * w + x) * 4 + c] =
                            static_cast<uint16_t>(std::clamp(acc * 256.0f + 0.5f, 0.0f, 65535.0f));
                    }
            const QImage out = GaussianBlur(img, sigma, sigma, edge);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int q[4];
                    for (int c = 0; c < 4; ++c) {
                        float acc = 0.0f;
                        for (int k = 0; k <= 2 * r; ++k) {
                            int yy = y - r + k;
                            if (yy < 0 || yy >= h) {
                                // Skipping the tap equals adding zero. The remaining weights are
                                // not rescaled, and that is what makes the edge fade.
                                if (edge == BlurEdge::Transparent) continue;
                                yy = std::clamp(yy, 0, h - 1);
                            }
                            acc += kernel[k] * (mid[(static_cast<size_t>(yy) * w + x) * 4 + c] * (1.0f / 256.0f));
                        }
                        q[c] = static_cast<int>(std::clamp(std::nearbyint(acc), 0.0f, 255.0f));
                    }
                    const uint32_t expected = ClampPremul(MakePix(q[3], q[2], q[1], q[0]));
                    ASSERT_EQ(ConstRow(out, y)[x], expected) << "sigma " << sigma << " at " << x << "," << y;
                }
        }
    }
}
