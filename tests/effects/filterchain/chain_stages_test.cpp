// The filter chain's stages on tiny planes, against values worked by hand or plain
// loops written out here.
#include "effects/filterchain/chain_bilateral.h"
#include "effects/filterchain/chain_dabs.h"
#include "effects/filterchain/chain_flow.h"
#include "effects/filterchain/chain_gauss.h"
#include "effects/filterchain/chain_lines.h"
#include "effects/filterchain/chain_sampling.h"
#include "effects/filterchain/chain_tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tq {
namespace {

// The empty callback means nobody hears progress from these runs. The width only sets the chunk
// size, about 400,000 pixels each, so a plane as small as the ones here runs as a single chunk.
ChainRows Rows(int32_t w) { return ChainRows(w, {}); }

// The fold bounces between 0 and n - 1 with a period of 2 (n - 1). For n = 5, -6 becomes 6, then 8
// - 6 = 2; 13 becomes -5, then 5, then 3, so one bounce is not enough for far indices. A length of
// 1 has a period of 0, so bouncing would never settle, and the last two cases expect index 0.
TEST(ChainSampling, MirroredIndicesDoNotRepeatTheEdgeSample) {
    const struct {
        int m, n, folded;
    } cases[] = {{-1, 5, 1}, {5, 5, 3}, {-6, 5, 2}, {9, 5, 1}, {13, 5, 3}, {2, 5, 2}, {-3, 1, 0}, {7, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(ReflectIndex(c.m, c.n), c.folded) << c.m << " of " << c.n;
}

TEST(ChainSampling, BilinearSamplesAreClampedToThePlane) {
    const std::vector<float> p = {0, 10, 20, 30};  // 2 x 2
    // Halfway between all four samples the result is their mean, (0 + 10 + 20 + 30) / 4 = 15.
    EXPECT_FLOAT_EQ(SampleBilinear(p.data(), 2, 2, 1, 0, 0.5f, 0.5f), 15.0f);
    EXPECT_FLOAT_EQ(SampleBilinear(p.data(), 2, 2, 1, 0, 0.25f, 0.0f), 2.5f);
    // The position (-3, 9) is pulled back to (0, 1), the lower left sample, instead of being
    // extrapolated.
    EXPECT_FLOAT_EQ(SampleBilinear(p.data(), 2, 2, 1, 0, -3.0f, 9.0f), 20.0f);
    // On the last sample the right and lower neighbours would lie outside the plane, so their
    // indices have to be held as well, even though their weight is 0.
    EXPECT_FLOAT_EQ(SampleBilinear(p.data(), 2, 2, 1, 0, 1.0f, 1.0f), 30.0f);
}

TEST(ChainGauss, KernelRadiiFollowEightSigmas) {
    const struct {
        float sigma;
        int radius;
    } cases[] = {{1.0f, 4}, {0.5f, 2}, {6.0f, 24}, {0.05f, 0}, {0.06f, 0}, {0.0625f, 1}};
    for (const auto& c : cases) {
        const ChainKernel k = ChainGaussKernel(c.sigma);
        EXPECT_EQ(k.R, c.radius) << c.sigma;
        EXPECT_EQ(k.K.size(), size_t(2 * c.radius + 1));
    }
    // Sigma 1: the nine taps exp(-k^2 / 2) over their sum 2.5066208.
    const ChainKernel one = ChainGaussKernel(1.0f);
    // The centre tap sits at index R = 4 and holds 1 / 2.5066208. Indices 3 and 5 are its
    // neighbours and must match, or the blur would shift the picture.
    EXPECT_NEAR(one.K[4], 0.39894347f, 1e-6);
    EXPECT_NEAR(one.K[3], 0.24197145f, 1e-6);
    EXPECT_NEAR(one.K[5], 0.24197145f, 1e-6);
}

TEST(ChainGauss, NoSigmaOrNoRadiusLeavesThePlane) {
    std::vector<float> p = {0, 1, 0, 1, 0, 1, 0, 1, 0};
    const std::vector<float> kept = p;
    ChainRows rows = Rows(3);
    for (float sigma : {0.0f, -1.0f, 0.05f}) {
        ChainGauss(p, 3, 3, 1, sigma, rows);
        EXPECT_EQ(p, kept) << sigma;
    }
}

TEST(ChainGauss, SmallSigmaIsTheMirroredSeparableSum) {
    // One row of three pixels, sigma 0.5 (radius 2): the taps reach past both ends.
    std::vector<float> p = {1, 0, 0};
    ChainRows rows = Rows(3);
    // With a height of 1, each vertical tap folds back to the same row. The normalised weights
    // then add up to 1, so the second pass changes nothing and the horizontal sums can be checked
    // alone.
    ChainGauss(p, 3, 1, 1, 0.5f, rows);
    double k[5], sum = 0;
    // For sigma 0.5 the factor 1 / (2 sigma^2) is 2. The normalised taps are about 0.7866 in the
    // centre, 0.1065 at one pixel and 0.0003 at two.
    for (int i = -2; i <= 2; ++i) sum += k[i + 2] = std::exp(-i * i * 2.0);
    for (double& v : k) v /= sum;
    // Pixel 0 reads x = -2..2 -> 2, 1, 0, 1, 2: the 1 only at its own place.
    EXPECT_NEAR(p[0], k[2], 1e-6);
    // Pixel 1 reads -1..3 -> 1, 0, 1, 2, 1: the 1 at offset -1.
    EXPECT_NEAR(p[1], k[1], 1e-6);
    // Pixel 2 reads 0..4 -> 0, 1, 2, 1, 0: at offsets -2 and +2.
    EXPECT_NEAR(p[2], k[0] + k[4], 1e-6);
}

// Plain blur of a w x h plane with mirrored indices.
std::vector<float> PlainGauss(const std::vector<float>& in, int w, int h, double sigma) {
    // The same size rule as the chain's kernel: sigma 3.5 gives 29 taps, radius 14.
    const int n = int(std::nearbyint(8 * sigma + 1)) | 1, r = n / 2;
    std::vector<double> k(static_cast<size_t>(n));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    // Loops because a radius of 14 overshoots a line of 5 several times: -14 goes to 14, -6, 6 and
    // then 2. The length must be at least 2, since with 1 an index outside would only change its
    // sign forever.
    auto mirror = [](int m, int len) {
        while (m < 0 || m >= len) m = m < 0 ? -m : 2 * (len - 1) - m;
        return m;
    };
    // The horizontal pass is kept in double, so rounding to float happens once, at the output, and
    // the reference stays more exact than the tolerance it is compared with.
    std::vector<double> tmp(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i) s += k[size_t(i + r)] / sum * in[size_t(y * w + mirror(x + i, w))];
            tmp[size_t(y * w + x)] = s;
        }
    std::vector<float> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            // Columns are summed from the finished horizontal pass, so all of tmp has to be filled
            // before this loop starts.
            for (int i = -r; i <= r; ++i) s += k[size_t(i + r)] / sum * tmp[size_t(mirror(y + i, h) * w + x)];
            out[size_t(y * w + x)] = float(s);
        }
    return out;
}

// A large sigma takes a shortcut: average blocks, blur the small plane with sigma divided by the
// block size, then sample it back up bilinearly. The expected values follow the same three steps,
// so an exact full-size blur would not match them.
TEST(ChainGauss, SigmaSevenBlursTheBlockMeansAndSamplesThemBack) {
    std::vector<float> p(100);
    for (int i = 0; i < 100; ++i) p[size_t(i)] = float((i * 37) % 11) / 10.0f;
    // Blocks of 2 x 2 (trunc(7 / 3)) into a 5 x 5 plane, blurred with sigma 3.5.
    std::vector<float> low(25);
    for (int ly = 0; ly < 5; ++ly)
        for (int lx = 0; lx < 5; ++lx)
            low[size_t(ly * 5 + lx)] = (p[size_t(2 * ly * 10 + 2 * lx)] + p[size_t(2 * ly * 10 + 2 * lx + 1)] +
                                        p[size_t((2 * ly + 1) * 10 + 2 * lx)] + p[size_t((2 * ly + 1) * 10 + 2 * lx + 1)]) /
                                       4.0f;
    const std::vector<float> blurred = PlainGauss(low, 5, 5, 3.5);
    ChainRows rows = Rows(10);
    ChainGauss(p, 10, 10, 1, 7.0f, rows);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Pixel centres at (x + 0.5) / 2 - 0.5 in the small plane.
            const float fx = std::clamp((x + 0.5f) / 2 - 0.5f, 0.0f, 4.0f), fy = std::clamp((y + 0.5f) / 2 - 0.5f, 0.0f, 4.0f);
            // Pixel 3 lands at 1.25, so it mixes columns 1 and 2 with weights 0.75 and 0.25. Pixel
            // 9 would land at 4.25 and is clamped to 4, where x1 has to stay at 4 too or the read
            // would leave the small plane.
            const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, 4), y1 = std::min(y0 + 1, 4);
            const float tx = fx - x0, ty = fy - y0;
            auto v = [&](int xx, int yy) { return blurred[size_t(yy * 5 + xx)]; };
            const float want = (1 - ty) * ((1 - tx) * v(x0, y0) + tx * v(x1, y0)) + ty * ((1 - tx) * v(x0, y1) + tx * v(x1, y1));
            EXPECT_NEAR(p[size_t(y * 10 + x)], want, 1e-5) << x << "," << y;
        }
}

// The product 3.65 * 0.274 is 1.0001, hence the sigma in the expected weights. The offsets with
// dx^2 + dy^2 <= 4 are 1 centre, 4 at distance 1, 4 diagonal and 4 at distance 2: 13 in all, a
// disc and not the 25 of the full square.
TEST(ChainBilateral, SpaceSigmaOneTakesTheThirteenTapsWithinTwo) {
    const ChainBilateralTaps taps = ChainBilateralTapsFor(3.65f * 0.274f);
    ASSERT_EQ(taps.dx.size(), 13u);
    for (size_t t = 0; t < taps.dx.size(); ++t) {
        const int d2 = taps.dx[t] * taps.dx[t] + taps.dy[t] * taps.dy[t];
        EXPECT_LE(d2, 4);
        EXPECT_NEAR(taps.weight[t], std::exp(-d2 / (2.0 * 1.0001 * 1.0001)), 1e-3);
    }
    // A wide sigma samples a sparse grid: radius 15, step 3, 5 steps each way.
    const ChainBilateralTaps wide = ChainBilateralTapsFor(10.0f);
    for (size_t t = 0; t < wide.dx.size(); ++t) {
        EXPECT_EQ(wide.dx[t] % 3, 0);
        // The sparse grid is cut to a disc as well: 225 is the radius 15 squared, so the corner
        // (15, 15) is left out.
        EXPECT_LE(wide.dx[t] * wide.dx[t] + wide.dy[t] * wide.dy[t], 225);
    }
}

TEST(ChainBilateral, KeepsAFlatPlaneAndAStrongEdge) {
    const int w = 6, h = 4;
    std::vector<float> flat(size_t(w * h * 3), 0.3f);
    ChainRows rows = Rows(w);
    // With equal colours the range weights have no effect, so whatever the spatial taps are, their
    // normalised sum must give 0.3 back.
    ChainBilateral(flat, w, h, 0.2f, 1.0f, rows);
    for (float v : flat) EXPECT_NEAR(v, 0.3f, 1e-6);
    // Black beside white with a small range sigma: the weight across is exp(-9 / 0.02) = 0.
    std::vector<float> edge(size_t(w * h * 3));
    // Columns 0 to 2 are black and 3 to 5 white. Across the edge the three channel differences add
    // up to 3, squared 9, over 2 * 0.1^2 = 0.02, so each side averages only its own pixels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) edge[size_t((y * w + x) * 3 + c)] = x < 3 ? 0.0f : 1.0f;
    const std::vector<float> kept = edge;
    ChainBilateral(edge, w, h, 0.1f, 1.0f, rows);
    for (size_t i = 0; i < edge.size(); ++i) EXPECT_NEAR(edge[i], kept[i], 1e-6);
}

TEST(ChainFlow, AFlatPlaneGivesTheVerticalTangentAndARowEdgeTheHorizontal) {
    const int w = 5, h = 5;
    std::vector<float> flat(size_t(w * h * 3), 0.5f);
    std::vector<float> tx, ty;
    ChainRows rows = Rows(w);
    // With no gradient there is no direction to follow. The tangent must then fall back to exactly
    // (0, 1), not to a zero vector or a division by zero.
    ChainFlow(flat, w, h, 1.0f, tx, ty, rows);
    for (size_t i = 0; i < tx.size(); ++i) {
        EXPECT_EQ(tx[i], 0.0f);
        EXPECT_EQ(ty[i], 1.0f);
    }
    // Dark rows above light rows: the gradient is vertical, the tangent horizontal.
    std::vector<float> rowsEdge(size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 3; ++i) rowsEdge[size_t(y * w * 3 + i)] = y < 2 ? 0.0f : 1.0f;
    // The vectors still hold the flat run's (0, 1), so the second call must overwrite them for the
    // checks below to hold.
    ChainFlow(rowsEdge, w, h, 0.5f, tx, ty, rows);
    for (int x = 0; x < w; ++x) {
        // Row 2 is the first light row, right at the edge. A tangent describes a line, so both (1,
        // 0) and (-1, 0) are correct and only the size of x is compared.
        EXPECT_NEAR(std::fabs(tx[size_t(2 * w + x)]), 1.0f, 1e-6);
        EXPECT_NEAR(ty[size_t(2 * w + x)], 0.0f, 1e-6);
    }
}

TEST(ChainFlow, AlongSmoothsOnTheTangentOnly) {
    // A vertical tangent everywhere: columns are smoothed, rows never mix.
    const int w = 4, h = 9;
    std::vector<float> p(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = x == 1 ? 1.0f : 0.0f;
    const std::vector<float> tx(p.size(), 0.0f), ty(p.size(), 1.0f);
    std::vector<float> q = p;
    ChainRows rows = Rows(w);
    // Each column holds one value, so averaging along it returns that value exactly, while any
    // sideways read would mix column 1 with its neighbours.
    ChainAlong(q, w, h, 1, tx, ty, 1.0f, rows);
    EXPECT_EQ(q, p);
    // A horizontal tangent, sigma 1: step 1, n = 3; pixel (1, y) = (1 + 0) / (1 + 2 sum wk).
    const std::vector<float> hx(p.size(), 1.0f), hy(p.size(), 0.0f);
    // The filter works in place, so the second direction starts again from the untouched plane.
    q = p;
    ChainAlong(q, w, h, 1, hx, hy, 1.0f, rows);
    const double w1 = std::exp(-0.5), w2 = std::exp(-2.0), w3 = std::exp(-4.5), ws = 1 + 2 * (w1 + w2 + w3);
    // The sum ws is about 2.506, so the three results are 0.399, 0.242 and 0.054. They also fix
    // the border rule: this filter clamps, unlike the mirrored Gauss. Mirroring would bring the
    // bright column in a second time and double the values at x = 0 and x = 3.
    EXPECT_NEAR(q[size_t(4 * w + 1)], 1.0 / ws, 1e-6);
    // Pixel (0, y): its right neighbour at k = 1, the left side clamps to itself (0).
    EXPECT_NEAR(q[size_t(4 * w + 0)], w1 / ws, 1e-6);
    // Pixel (3, y): the one at k = 2 to the left; the right clamps to itself.
    EXPECT_NEAR(q[size_t(4 * w + 3)], w2 / ws, 1e-6);
}

// The exact bits matter because the hashes must give the same result on each run and platform.
// Setting one argument at a time shows that each takes part, and the case with -1 fixes the result
// for negative input. The two functions differ even at the origin, where the first gives 0.
TEST(ChainDabs, HashesWorkedByHand) {
    EXPECT_EQ(ChainHash(0, 0, 0), 0u);
    EXPECT_EQ(ChainHash(1, 0, 0), 0xBCF51837u);
    EXPECT_EQ(ChainHash(0, 1, 0), 0x8C03471Fu);
    EXPECT_EQ(ChainHash(0, 0, 1), 0x9BB31115u);
    EXPECT_EQ(ChainHash(-1, 2, 7), 0x92DF4E34u);
    EXPECT_EQ(ChainHash2(0, 0, 0), 0xCD20337Eu);
    EXPECT_EQ(ChainHash2(123, 456, 1), 0xFE725686u);
}

TEST(ChainDabs, ACropGetsTheWholePicturesDabField) {
    const float s = 300.0f / 1138.0f;
    ChainParams params;
    ChainRows rows = Rows(300);
    const std::vector<float> whole = ChainSeeds(300, 200, 0, 0, params, s, rows);
    // The offset (75, 50) and the whole picture's scale are passed in, so crop pixel (x, y) must
    // match whole pixel (x + 75, y + 50). A field that counted from the crop's own corner would
    // fail here.
    const std::vector<float> crop = ChainSeeds(150, 100, 75, 50, params, s, rows);
    double worst = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            worst = std::max(worst, double(std::fabs(crop[size_t(y * 150 + x)] - whole[size_t((y + 50) * 300 + x + 75)])));
    EXPECT_LT(worst, 1e-5);
    // The field is not flat: dabs have somewhere to go.
    float lo = whole[0], hi = whole[0];
    for (float v : whole) lo = std::min(lo, v), hi = std::max(hi, v);
    // A constant field would pass the comparison above for any offset, so the spread is checked as
    // well.
    EXPECT_GT(hi - lo, 1.0f);
}

TEST(ChainDabs, WithoutPenaltiesEachPixelTakesTheBestSampleOnItsLine) {
    // Scale 1 (step 1, integer samples), vertical tangent, length 2: reach 4 each way.
    const int w = 3, h = 12;
    const float s = 1.0f;
    ChainParams params;
    // With both penalties at zero, distance and colour differences cost nothing and the highest
    // field value within reach wins.
    params.DabPen = 0.0f;
    params.DabEdge = 0.0f;
    params.DabLen = 2.0f;
    std::vector<float> a(size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) a[size_t((y * w + x) * 3 + c)] = float(y * 3 + x) / 64.0f + 0.01f * c;
    const std::vector<float> before = a;
    const std::vector<float> tx(size_t(w * h), 0.0f), ty(size_t(w * h), 1.0f);
    ChainRows rows = Rows(w);
    // Built with the same size, offset, parameters and scale as the call below, so the search in
    // this test ranks the samples by the same field.
    const std::vector<float> field = ChainSeeds(w, h, 0, 0, params, s, rows);
    ChainDabs(a, w, h, 0, 0, tx, ty, params, s, rows);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The best row of the column within four (clamped to the picture); the
            // pixel's own row wins ties, then the nearer rows below, then above.
            int bestRow = y;
            float best = field[size_t(y * w + x)];
            for (int dir : {1, -1})
                for (int k = 1; k <= 4; ++k) {
                    const int yy = std::clamp(y + dir * k, 0, h - 1);
                    // The strict comparison lets the first sample seen keep a tie. It also makes
                    // clamping harmless: from row 10, steps 2 to 4 all read row 11 again and
                    // change nothing.
                    if (field[size_t(yy * w + x)] > best) best = field[size_t(yy * w + x)], bestRow = yy;
                }
            // Compared with the copy, since the picture is overwritten. All three channels must
            // come from one row: the colour is taken over whole, not mixed.
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(a[size_t((y * w + x) * 3 + c)], before[size_t((bestRow * w + x) * 3 + c)])
                    << x << "," << y;
        }
}

// The result has one value per pixel, where 1 is bare paper and lower values are ink. Without any
// contrast no pixel may fall below 1.
TEST(ChainLines, AFlatPictureIsAllPaper) {
    const int w = 8, h = 6;
    std::vector<float> a(size_t(w * h * 3), 0.4f);
    ChainRows rows = Rows(w);
    const ChainParams params = ChainDefaults(true);
    const std::vector<float> ink = ChainLines(a, w, h, params, 1.0f, rows);
    for (float v : ink) EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST(ChainLines, ADarkLineOnLightPaperGetsInk) {
    const int w = 16, h = 16;
    std::vector<float> a(size_t(w * h * 3), 0.9f);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c) a[size_t((y * w + 8) * 3 + c)] = 0.1f;
    ChainRows rows = Rows(w);
    const std::vector<float> ink = ChainLines(a, w, h, ChainDefaults(true), 1.0f, rows);
    // The line is in column 8. Column 1, seven pixels away, must stay exactly paper, so the ink
    // may not spread that far.
    EXPECT_LT(ink[size_t(8 * w + 8)], 0.5f);
    EXPECT_FLOAT_EQ(ink[size_t(8 * w + 1)], 1.0f);
}

TEST(ChainTone, LabOfKnownColours) {
    double l, a, b;
    const float white[3] = {1, 1, 1};
    ChainToLab(white, l, a, b);
    EXPECT_NEAR(l, 100.0, 1e-3);
    EXPECT_NEAR(a, 0.0, 1e-3);
    EXPECT_NEAR(b, 0.0, 1e-3);
    // The channel order matters: read as red, green, blue, this would be pure blue and all three
    // numbers would be far off.
    const float red[3] = {0, 0, 1};  // blue, green, red
    ChainToLab(red, l, a, b);
    EXPECT_NEAR(l, 53.24, 0.01);
    EXPECT_NEAR(a, 80.09, 0.01);
    EXPECT_NEAR(b, 67.20, 0.01);
    const float over[3] = {-1, 2, 0.5f};  // clamped to (0, 1, 0.5) first
    const float held[3] = {0, 1, 0.5f};
    double l2, a2, b2;
    ChainToLab(over, l, a, b);
    ChainToLab(held, l2, a2, b2);
    // Exact equality holds because after clamping both inputs are the same three floats.
    EXPECT_EQ(l, l2);
    EXPECT_EQ(a, a2);
    // And back.
    float back[3];
    // The Lab values of pure red from above, with more digits, must lead back to (0, 0, 1) in
    // blue, green, red order.
    ChainFromLab(53.2408, 80.0925, 67.2032, back);
    EXPECT_NEAR(back[2], 1.0f, 1e-4);
    EXPECT_NEAR(back[1], 0.0f, 1e-4);
    EXPECT_NEAR(back[0], 0.0f, 1e-4);
}

TEST(ChainTone, NoSaturationIsGreyAndTheShiftLeansToGreen) {
    const int w = 3, h = 1;
    const std::vector<float> colours = {0.1f, 0.5f, 0.9f, 0.8f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f};
    ChainRows rows = Rows(w);
    std::vector<float> grey = colours;
    // Starts from plain parameters and not from ChainDefaults, whose a* shift would tint the greys
    // this check expects.
    ChainParams params;
    params.Sat = 0.0f;
    ChainTone(grey, w, h, params, false, rows);
    for (int x = 0; x < w; ++x) {
        EXPECT_NEAR(grey[size_t(x * 3)], grey[size_t(x * 3 + 1)], 1e-4) << x;
        EXPECT_NEAR(grey[size_t(x * 3 + 2)], grey[size_t(x * 3 + 1)], 1e-4) << x;
    }
    // A neutral grey with a* shifted by -4: green rises above red.
    std::vector<float> shifted = {0.5f, 0.5f, 0.5f};
    ChainTone(shifted, 1, 1, ChainDefaults(false), false, rows);
    // Index 1 is green and 2 is red. The input channels were equal, so the gap comes from the tone
    // step alone.
    EXPECT_GT(shifted[1], shifted[2] + 0.01f);
    // The illustration lifts a black: L* 0 becomes 14.8.
    std::vector<float> black = {0, 0, 0};
    ChainParams lift = ChainDefaults(true);
    // Takes the a* shift out, so the lifted black is not tinted as well.
    lift.ShiftA = 0.0f;
    ChainTone(black, 1, 1, lift, true, rows);
    double l, a, b;
    ChainToLab(black.data(), l, a, b);
    EXPECT_NEAR(l, 14.8, 0.05);
}

} // namespace
} // namespace tq
