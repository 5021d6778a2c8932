// The stochastic painting's stroke estimate, in 16, 8 and 1 lanes, against a plain loop over the samples.
#include "effects/painting/stochastic_scoring.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace tq;

namespace {

constexpr int kCell = 250;

// The estimate sample by sample: for every row and column of the box that is a
// multiple of the step, the mark texel under the pixel (the turn back by cs, sn and
// the scale, from the mark's centre; the position advanced one sampled column at a
// time and rounded to nearest); a covered sample (alpha 11 or more, the source's
// alpha 10 or more when transparency counts) compares the painting and the painting
// with the stroke's colour blended in at alpha * strokeAlpha / 255 with the source.
StrokeScore Plain(const StrokeScoring& s, const std::vector<uint32_t>& source, int sourceW,
                  const std::vector<uint32_t>& painting, int paintingW, int div) {
    auto dist = [](uint32_t a, uint32_t b) {
        return std::abs(int(PixR(a)) - int(PixR(b))) + std::abs(int(PixG(a)) - int(PixG(b))) +
               std::abs(int(PixB(a)) - int(PixB(b)));
    };
    StrokeScore out;
    const int g = s.step;
    for (int r = s.r0; r <= s.r1; ++r) {
        if (r % g) continue;
        int first = s.q0;
        while (first % g) ++first;
        double u = (s.cs * (first - s.x) - s.sn * (r - s.y)) * s.scale + 125;
        double v = (s.cs * (r - s.y) + s.sn * (first - s.x)) * s.scale + 125;
        for (int q = first; q <= s.q1; q += g, u += s.cs * g * s.scale, v += s.sn * g * s.scale) {
            const uint32_t o = source[static_cast<size_t>(r) * sourceW + q];
            if (s.transparency && PixA(o) < 10) continue;
            const int iu = static_cast<int>(std::nearbyint(u)), iv = static_cast<int>(std::nearbyint(v));
            if (iu < 0 || iv < 0 || iu >= kCell || iv >= kCell) continue;
            const int ba = s.alpha[iv * kCell + iu];
            if (ba < 11) continue;
            const uint32_t p = painting[static_cast<size_t>(r / div) * paintingW + q / div];
            const int a = ba * s.strokeAlpha / 255;
            auto mix = [&](int pc, int cc) { return (pc * (255 - a) + cc * a) / 255; };
            const uint32_t c = s.paintColour;
            const uint32_t nw = MakePix(255, mix(PixR(p), PixR(c)), mix(PixG(p), PixG(c)), mix(PixB(p), PixB(c)));
            out.gain += dist(p, o) - dist(nw, o);
            out.total += dist(nw, o);
            ++out.samples;
        }
    }
    return out;
}

} // namespace

// Strokes of every size and turn, on the lattice copies and on the whole pictures,
// with and without transparency, against the plain loop.
TEST(StochasticScoring, MatchesThePlainLoop) {
    const int W = 301, H = 257;
    LcgRandom r{11};
    std::vector<uint32_t> source(static_cast<size_t>(W) * H), painting(source.size());
    for (auto& p : source) {
        const int a = r.Next(256);
        p = MakePix(a, r.Next(a + 1), r.Next(a + 1), r.Next(a + 1));
    }
    for (auto& p : painting) p = MakePix(255, r.Next(256), r.Next(256), r.Next(256));
    std::vector<uint8_t> mark(static_cast<size_t>(kCell) * kCell + 4);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            const int d = (x - 125) * (x - 125) + (y - 125) * (y - 125) / 2;  // taller than wide
            mark[y * kCell + x] = d < 4000 ? static_cast<uint8_t>(r.Next(256)) : static_cast<uint8_t>(r.Next(11));
        }
    {
        // From 120 columns left of the centre at 0.1 the running sum reaches
        // 115.49999999999986 at the 25th step (rounding to 115, where 115.5 rounds to
        // 116), on a mark clear left of column 115 and cut there: the samples before
        // the mark are left out and the positions from the 5th on are worked out.
        std::vector<uint8_t> right = mark;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < 115; ++x) right[y * kCell + x] = 0;
        std::vector<uint8_t> rightCut;
        for (int y = 0; y < kCell; ++y) rightCut.insert(rightCut.end(), &right[y * kCell + 115], &right[y * kCell + kCell]);
        rightCut.resize(rightCut.size() + 4);
        StrokeScoring s;
        s.source = source.data();
        s.sourceStride = W;
        s.painting = painting.data();
        s.paintingStride = W;
        s.alpha = right.data();
        s.strokeAlpha = 255;
        s.paintColour = MakePix(255, 0, 0, 0);
        s.x = 200;
        s.y = 100;
        s.q0 = 80;
        s.q1 = 300;
        s.r0 = 95;
        s.r1 = 105;
        s.scale = 0.1;
        const StrokeScore expected = Plain(s, source, W, painting, W, 1);
        StrokeScoring cutMark = s;
        cutMark.alpha = rightCut.data();
        cutMark.alphaLeft = 115;
        cutMark.alphaWidth = kCell - 115;
        for (const StrokeScore& got : {ScoreStrokeInLanes(s, 16), ScoreStrokeInLanes(s, 8), ScoreStrokeOneByOne(s),
                                       ScoreStrokeInLanes(cutMark, 16), ScoreStrokeInLanes(cutMark, 8)}) {
            EXPECT_EQ(got.gain, expected.gain);
            EXPECT_EQ(got.total, expected.total);
            EXPECT_EQ(got.samples, expected.samples);
        }
    }
    // The same mark cut to the rectangle of its texels of 11 and more.
    // With the bounds of column + row and column - row of those texels too.
    int left = kCell, right = -1, top = kCell, bottom = -1;
    // And the bounds of 2 column + row, column + 2 row, 2 column - row, column - 2 row.
    int sumLow = 2 * kCell, sumHigh = -1, differenceLow = kCell, differenceHigh = -kCell;
    const int slantWeights[4][2] = {{2, 1}, {1, 2}, {2, -1}, {1, -2}};
    int slantLow[4] = {3 * kCell, 3 * kCell, 3 * kCell, 3 * kCell}, slantHigh[4] = {-3 * kCell, -3 * kCell, -3 * kCell, -3 * kCell};
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x)
            if (mark[y * kCell + x] >= 11) {
                for (int k = 0; k < 4; ++k) {
                    slantLow[k] = std::min(slantLow[k], slantWeights[k][0] * x + slantWeights[k][1] * y);
                    slantHigh[k] = std::max(slantHigh[k], slantWeights[k][0] * x + slantWeights[k][1] * y);
                }
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                sumLow = std::min(sumLow, x + y);
                sumHigh = std::max(sumHigh, x + y);
                differenceLow = std::min(differenceLow, x - y);
                differenceHigh = std::max(differenceHigh, x - y);
            }
    std::vector<uint8_t> cut;
    for (int y = top; y <= bottom; ++y) cut.insert(cut.end(), &mark[y * kCell + left], &mark[y * kCell + right + 1]);
    cut.resize(cut.size() + 4);
    ASSERT_LT(cut.size(), mark.size() * 3 / 4);
    // A mark off the cell's centre (its upper right corner only), cut the same way: the
    // rows and samples that can meet it lie on one side of the stroke's centre.
    std::vector<uint8_t> corner = mark;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x)
            if (x < 150 || y > 100) corner[y * kCell + x] = static_cast<uint8_t>(r.Next(11));
            else corner[y * kCell + x] = static_cast<uint8_t>(11 + r.Next(245));
    std::vector<uint8_t> cornerCut;
    for (int y = 0; y <= 100; ++y) cornerCut.insert(cornerCut.end(), &corner[y * kCell + 150], &corner[y * kCell + kCell]);
    cornerCut.resize(cornerCut.size() + 4);
    int compared = 0;
    {
        // Scaled by 0.1 from 60 columns left of the centre, the running sum of the
        // mark column reaches 119.49999999999997 at the fifth step: it rounds down,
        // where 119.5 would round up.
        StrokeScoring s;
        s.source = source.data();
        s.sourceStride = W;
        s.painting = painting.data();
        s.paintingStride = W;
        s.alpha = mark.data();
        s.strokeAlpha = 255;
        s.paintColour = MakePix(255, 0, 0, 0);
        s.x = 100;
        s.y = 100;
        s.q0 = 40;
        s.q1 = 160;
        s.r0 = 90;
        s.r1 = 110;
        s.scale = 0.1;
        for (const StrokeScore& got : {ScoreStrokeInLanes(s, 16), ScoreStrokeInLanes(s, 8), ScoreStrokeOneByOne(s)}) {
            const StrokeScore expected = Plain(s, source, W, painting, W, 1);
            EXPECT_EQ(got.gain, expected.gain);
            EXPECT_EQ(got.total, expected.total);
            EXPECT_EQ(got.samples, expected.samples);
        }
    }
    for (int step : {1, 2, 5})
        for (bool lattice : {false, true})
            for (bool transparency : {false, true})
                for (int k = 0; k < 40; ++k) {
                    if (lattice && step == 1) continue;
                    const int div = lattice ? step : 1;
                    const int lw = (W - 1) / div + 1, lh = (H - 1) / div + 1;
                    std::vector<uint32_t> src(static_cast<size_t>(lw) * lh), paint(src.size());
                    for (int j = 0; j < lh; ++j)
                        for (int i = 0; i < lw; ++i) {
                            src[static_cast<size_t>(j) * lw + i] = source[static_cast<size_t>(j * div) * W + i * div];
                            paint[static_cast<size_t>(j) * lw + i] = painting[static_cast<size_t>(j * div) * W + i * div];
                        }
                    StrokeScoring s;
                    s.source = src.data();
                    s.sourceStride = lw;
                    s.sourceDiv = div;
                    s.painting = paint.data();
                    s.paintingStride = lw;
                    s.paintingDiv = div;
                    s.transparency = transparency;
                    s.alpha = mark.data();
                    s.strokeAlpha = k % 3 == 0 ? 255 : 20 + r.Next(236);
                    s.paintColour = MakePix(255, r.Next(256), r.Next(256), r.Next(256));
                    s.x = r.Next(W);
                    s.y = r.Next(H);
                    const double size = 5 + r.NextReal() * 245;
                    const int reach = static_cast<int>(std::ceil(size * 0.5 * 1.414));
                    s.r0 = std::max(0, s.y - reach);
                    s.r1 = std::min(H - 1, s.y + reach);
                    s.q0 = std::max(0, s.x - reach);
                    s.q1 = std::min(W - 1, s.x + reach);
                    s.step = step;
                    // Every fourth stroke upright: positions fall on halves exactly.
                    const double angle = k % 4 == 0 ? 0.0 : r.NextReal() * 7;
                    s.cs = std::cos(angle);
                    s.sn = std::sin(angle);
                    s.scale = kCell / size;
                    // The plain loop reads the whole pictures.
                    const StrokeScore expected = Plain(s, source, W, painting, W, 1);
                    const std::string tag = "step " + std::to_string(step) + (lattice ? " lattice" : "") +
                                            (transparency ? " transparency" : "") + " stroke " + std::to_string(k);
                    StrokeScoring cutMark = s;
                    cutMark.alpha = cut.data();
                    cutMark.alphaLeft = left;
                    cutMark.alphaTop = top;
                    cutMark.alphaWidth = right - left + 1;
                    cutMark.alphaHeight = bottom - top + 1;
                    cutMark.sumLow = sumLow;
                    cutMark.sumHigh = sumHigh;
                    cutMark.differenceLow = differenceLow;
                    cutMark.differenceHigh = differenceHigh;
                    for (int j = 0; j < 4; ++j) {
                        cutMark.slantLow[j] = slantLow[j];
                        cutMark.slantHigh[j] = slantHigh[j];
                    }
                    for (const StrokeScore& got :
                         {ScoreStrokeInLanes(s, 16), ScoreStrokeInLanes(s, 8), ScoreStrokeOneByOne(s),
                          ScoreStrokeInLanes(cutMark, 16), ScoreStrokeInLanes(cutMark, 8), ScoreStrokeOneByOne(cutMark)}) {
                        EXPECT_EQ(got.gain, expected.gain) << tag;
                        EXPECT_EQ(got.total, expected.total) << tag;
                        EXPECT_EQ(got.samples, expected.samples) << tag;
                    }
                    compared += expected.samples > 0;
                    StrokeScoring cornerWhole = s;
                    cornerWhole.alpha = corner.data();
                    StrokeScoring cornerMark = cornerWhole;
                    cornerMark.alpha = cornerCut.data();
                    cornerMark.alphaLeft = 150;
                    cornerMark.alphaTop = 0;
                    cornerMark.alphaWidth = kCell - 150;
                    cornerMark.alphaHeight = 101;
                    cornerMark.sumLow = 150;
                    cornerMark.sumHigh = kCell - 1 + 100;
                    cornerMark.differenceLow = 150 - 100;
                    cornerMark.differenceHigh = kCell - 1;
                    // Columns 150..249, rows 0..100.
                    const int cornerSlantLow[4] = {300, 150, 200, -50}, cornerSlantHigh[4] = {598, 449, 498, 249};
                    for (int j = 0; j < 4; ++j) {
                        cornerMark.slantLow[j] = cornerSlantLow[j];
                        cornerMark.slantHigh[j] = cornerSlantHigh[j];
                    }
                    const StrokeScore cornerExpected = Plain(cornerWhole, source, W, painting, W, 1);
                    for (const StrokeScore& got : {ScoreStrokeInLanes(cornerMark, 16), ScoreStrokeInLanes(cornerMark, 8),
                                                   ScoreStrokeOneByOne(cornerMark)}) {
                        EXPECT_EQ(got.gain, cornerExpected.gain) << tag << " corner";
                        EXPECT_EQ(got.total, cornerExpected.total) << tag << " corner";
                        EXPECT_EQ(got.samples, cornerExpected.samples) << tag << " corner";
                    }
                    compared += cornerExpected.samples > 0;
                }
    EXPECT_GT(compared, 300);
}
