// The denoise plane filters and the denoise effect (405).
#include "effects/effect_test_pictures.h"
#include "effects/photolab/denoise_effect.h"
#include "effects/photolab/denoise_filters.h"
#include "effects/photolab/photolab_effects.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace tq;

namespace {

// Both sizes have lower limits set by the helpers below: LeftVariance averages x from 8 to W / 2 -
// 9 and y from 8 to H - 9, so W must exceed 32 and H 16 or it divides by zero. With 64 the bright
// half begins at column 32.
constexpr int W = 64, H = 48;

// A vertical edge (left 60, right 190) with Gaussian noise of sigma 12.
BytePlane NoisyEdge(uint32_t seed = 7) {
    // A fixed seed gives the same plane on every run of one build, so a failing limit can be
    // reproduced.
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0, 12);
    BytePlane p(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[y * W + x] = static_cast<uint8_t>(std::clamp(int(std::lround((x < W / 2 ? 60 : 190) + noise(rng))), 0, 255));
    return p;
}

// Variance inside the left half away from the edge and the picture border, and the
// difference of the two halves' means next to the edge.
double LeftVariance(const BytePlane& p) {
    // With these sizes 16 columns by 32 rows are summed, 512 samples; the variance is the mean of
    // the squares less the square of the mean.
    double s = 0, s2 = 0;
    int n = 0;
    for (int y = 8; y < H - 8; ++y)
        for (int x = 8; x < W / 2 - 8; ++x) s += p[y * W + x], s2 += double(p[y * W + x]) * p[y * W + x], ++n;
    return s2 / n - (s / n) * (s / n);
}
// Compares columns 30 and 33. Each lies one column back from the boundary between 31 and 32, so a
// blur that spreads the edge lowers the result. Without noise it would be 190 - 60 = 130.
double EdgeStep(const BytePlane& p) {
    double l = 0, r = 0;
    for (int y = 8; y < H - 8; ++y) l += p[y * W + W / 2 - 2], r += p[y * W + W / 2 + 1];
    return (r - l) / (H - 16);
}

// Weights by distance, starting at 1 for index 0 and not normalised. Gauss(4, 2) ends at exp(-9 /
// 8), about 0.32. Tables of 256 entries have one for each possible difference of two bytes.
std::vector<float> Gauss(int n, float sigma) {
    std::vector<float> t(n);
    for (int i = 0; i < n; ++i) t[i] = std::exp(-float(i * i) / (2 * sigma * sigma));
    return t;
}

struct Filter {
    const char* name;
    std::function<void(BytePlane&)> run;  // filters the plane in place
};

// Bilateral, guided and flow read from the copy c while they write p; box blur and low frequency
// are given p itself as the input. Each run makes its own DenoiseSpan, so no progress state passes
// between filters.
std::vector<Filter> Filters() {
    return {
        {"box blur", [](BytePlane& p) { DenoiseSpan s; BoxBlurPlane(s, p, p, W, H, 2); }},
        {"bilateral", [](BytePlane& p) { DenoiseSpan s; const BytePlane c = p; BilateralPlane(s, c, p, W, H, 3, Gauss(4, 2), Gauss(256, 30)); }},
        {"guided", [](BytePlane& p) { DenoiseSpan s; const BytePlane c = p; GuidedChromaPlane(s, c, p, c, W, H, 3, Gauss(256, 40)); }},
        {"flow", [](BytePlane& p) { DenoiseSpan s; const BytePlane c = p; FlowSmoothPlane(s, 8 * 30 * 30, c, p, W, H, 4, Gauss(256, 30), false, {}); }},
        {"low frequency", [](BytePlane& p) { DenoiseSpan s; LowFreqPlane(s, 1.0f, p, BytePlane(W * H, 255), W, H, 3); }},
    };
}

} // namespace

TEST(DenoiseFilters, FlatPlanesStayFlat) {
    for (const Filter& f : Filters()) {
        BytePlane p(W * H, 137);
        f.run(p);
        EXPECT_EQ(p, BytePlane(W * H, 137)) << f.name;
    }
    // Despeckle and unblur run one after the other on the same y, so the single check at the end
    // covers both.
    BytePlane y(W * H, 90), cb(W * H, 128), cr(W * H, 128);
    DenoiseSpan s;
    DespecklePlanes(s, y, cb, cr, W, H, 20);
    UnblurPlane(s, 0.8f, y, W, H, 2);
    EXPECT_EQ(y, BytePlane(W * H, 90));
}

TEST(DenoiseFilters, NoiseGoesEdgesStay) {
    const BytePlane noisy = NoisyEdge();
    const double v0 = LeftVariance(noisy), e0 = EdgeStep(noisy);
    // Sigma 12 gives a variance near 144. The floor makes sure there is real noise to remove,
    // since the limits below are relative to v0.
    ASSERT_GT(v0, 100);
    for (const Filter& f : Filters()) {
        BytePlane p = noisy;
        f.run(p);
        EXPECT_LT(LeftVariance(p), v0 * 0.6) << f.name;
        // The exemption goes by name: renaming either entry in Filters() would put a plain blur
        // under the edge check.
        if (std::string(f.name) != "box blur" && std::string(f.name) != "low frequency") {
            EXPECT_GT(EdgeStep(p), e0 * 0.85) << f.name;  // the edge-aware ones keep the step
        }
    }
}

// With the threshold 20, the dot at 200 stands 100 above its surroundings and is replaced, while
// the one at 115 stands only 15 above and must survive unchanged.
TEST(DenoiseFilters, DespeckleLowersALoneDotOnly) {
    BytePlane y(W * H, 100), cb(W * H, 128), cr(W * H, 128);
    y[10 * W + 10] = 200;  // a dot far above its neighbours
    y[20 * W + 20] = 115;  // within the threshold
    cb[10 * W + 10] = 200;
    DenoiseSpan s;
    DespecklePlanes(s, y, cb, cr, W, H, 20);
    EXPECT_EQ(y[10 * W + 10], 100);
    EXPECT_EQ(cb[10 * W + 10], 128);  // the neighbours' average
    EXPECT_EQ(y[20 * W + 20], 115);
}

TEST(DenoiseFilters, FlowKeepsMaskedFlatAreas) {
    const BytePlane noisy = NoisyEdge();
    // Passed in empty, so the filter has to size it; the comparison with noisy covers the size as
    // well as the bytes.
    BytePlane out;
    DenoiseSpan s;
    FlowSmoothPlane(s, 392.0f, noisy, out, W, H, 4, Gauss(256, 30), false, BytePlane(W * H, 255));
    EXPECT_EQ(out, noisy);
}

// Luma is the same flat 120 in both calls, so only chroma can change the answer: 128 / 128 is
// neutral, and 110 in both planes leans to green.
TEST(DenoiseFilters, FlatMaskIsZeroOnGreenAndHighOnFlatGrey) {
    BytePlane y(W * H, 120), grey(W * H, 128), green(W * H, 110);
    BytePlane mask;
    DenoiseSpan s;
    FlatMaskPlane(s, 392.0f, y, grey, grey, mask, W, H, 4);
    EXPECT_EQ(mask[20 * W + 30], 255);
    FlatMaskPlane(s, 392.0f, y, green, green, mask, W, H, 4);
    EXPECT_EQ(mask[20 * W + 30], 0);
}

TEST(DenoiseFilters, UnblurStaysInsideTheNeighbourhoodRange) {
    const BytePlane noisy = NoisyEdge(3);
    BytePlane p = noisy;
    DenoiseSpan s;
    UnblurPlane(s, 0.8f, p, W, H, 2);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The bounds come from the unfiltered copy, over 3 x 3 pixels with coordinates clamped
            // at the border. Sharpening may steepen an edge but not overshoot it, so no halo
            // brighter or darker than the neighbours can appear.
            int lo = 255, hi = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int v = noisy[std::clamp(y + dy, 0, H - 1) * W + std::clamp(x + dx, 0, W - 1)];
                    lo = std::min(lo, v), hi = std::max(hi, v);
                }
            ASSERT_GE(p[y * W + x], lo);
            ASSERT_LE(p[y * W + x], hi);
        }
}

TEST(DenoiseFilters, SingleRowAndColumnPlanes) {
    // The same nine values serve as a column and as a row. One dimension of 1 is smaller than
    // every radius used here, so neighbour access must cope at both ends.
    for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}}) {
        BytePlane p = {10, 200, 10, 10, 10, 200, 10, 10, 10};
        DenoiseSpan s;
        const BytePlane c = p;
        BilateralPlane(s, c, p, w, h, 2, Gauss(3, 1.5f), Gauss(256, 200));
        BoxBlurPlane(s, p, p, w, h, 3);
        // Each filter takes the previous one's result; the temporary copy keeps this one's input
        // apart from the plane it writes.
        FlowSmoothPlane(s, 392.0f, BytePlane(p), p, w, h, 2, Gauss(256, 50), false, {});
        UnblurPlane(s, 0.5f, p, w, h, 2);
        EXPECT_EQ(p.size(), 9u);
    }
}

TEST(DenoiseFilters, ProgressStaysInsideItsSpan) {
    std::vector<int> seen;
    DenoiseSpan s([&](int v) { seen.push_back(v); });
    // Both filters report through this one span, so the second has to carry on from the first.
    // Starting again at 20 would break the sorted check; repeated values are allowed. The upper
    // end, 35, is not reported.
    s.Span(20, 35);
    BytePlane p = NoisyEdge();
    BoxBlurPlane(s, p, p, W, H, 2);                                   // 8 steps
    BilateralPlane(s, BytePlane(p), p, W, H, 2, Gauss(3, 1), Gauss(256, 9));  // 16 more
    EXPECT_EQ(seen.front(), 20);
    EXPECT_EQ(seen.back(), 34);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(DenoiseEffect, ColourConversionRoundTrip) {
    // Black, white, the primaries, a grey and two mixed colours. Rounding to bytes in both
    // directions costs some precision, hence the tolerance of 3 levels.
    for (uint32_t rgb : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x808080u, 0x3A7FC2u, 0xC2883Au}) {
        uint8_t y, cb, cr;
        const uint32_t p = 0xFF000000u | rgb;
        DenoiseToYCbCr(p, y, cb, cr);
        const uint32_t back = DenoiseFromYCbCr(y, cb, cr, 255);
        EXPECT_NEAR(PixR(back), PixR(p), 3) << std::hex << rgb;
        EXPECT_NEAR(PixG(back), PixG(p), 3) << std::hex << rgb;
        EXPECT_NEAR(PixB(back), PixB(p), 3) << std::hex << rgb;
    }
    // Grey 128: Y = 128, Cb = Cr = 128, back exactly.
    uint8_t y, cb, cr;
    DenoiseToYCbCr(0xFF808080u, y, cb, cr);
    EXPECT_EQ(y, 128);
    EXPECT_EQ(cb, 128);
    EXPECT_EQ(cr, 128);
    EXPECT_EQ(DenoiseFromYCbCr(128, 128, 128, 255), 0xFF808080u);
    // Colour is limited to alpha.
    EXPECT_EQ(DenoiseFromYCbCr(255, 128, 128, 100), MakePix(100, 100, 100, 100));
}

TEST(DenoiseEffect, SlidersAtZeroOnlyConvert) {
    const SharedPicture src = tq::testing::Photo("chelsea.png", 80);
    QImage dest = MakeSurface(src->width(), src->height());
    // With the filters idle only the colour conversion remains, so the limit is the same 3 levels
    // as in the round trip above.
    Denoise(src, dest, 0, 0, 0, 0, 0, false);
    int worst = 0;
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) {
            const uint32_t a = ConstRow(dest, y)[x], b = ConstRow(*src, y)[x];
            // The shifts 0 to 24 take in the alpha byte too.
            for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
        }
    EXPECT_LE(worst, 3);
    EXPECT_TRUE(IsValidPremultiplied(dest));
}

TEST(DenoiseEffect, DefaultsSmoothAPhotograph) {
    const SharedPicture src = tq::testing::Photo("chelsea.png", 120);
    QImage dest = MakeSurface(src->width(), src->height());
    Denoise(src, dest, 20, 40, 60, 50, 25, false);
    EXPECT_TRUE(IsValidPremultiplied(dest));
    // Sum of absolute horizontal differences of green: the smoothed picture has less.
    auto roughness = [](const QImage& img) {
        // Starts at x = 1 because each pixel is compared with its left neighbour.
        int64_t s = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 1; x < img.width(); ++x) s += std::abs(int(PixG(ConstRow(img, y)[x])) - int(PixG(ConstRow(img, y)[x - 1])));
        return s;
    };
    EXPECT_LT(roughness(dest), roughness(*src) * 0.9);
}
