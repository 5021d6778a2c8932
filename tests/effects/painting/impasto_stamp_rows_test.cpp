// The impasto's stroke drawing in parts against the scratch's own drawing: rows drawn
// and shaded a band at a time, and candidates scored straight from the brush, give
// the pixels and sums of a whole draw followed by a plain walk over the scratch.
#include "effects/painting/impasto_stamp_rows.h"

#include "effects/painting/brush_stamps.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace tq;

namespace {

// A brush with a soft, lopsided blob and a hole, so turns and scales show.
BrushStamp Blob(int side) {
    std::vector<uint8_t> a(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = (x - side * 0.45) / side, dy = (y - side * 0.5) / (0.6 * side);
            const double r = std::sqrt(dx * dx + dy * dy);
            int v = r < 0.45 ? static_cast<int>(255 * (0.45 - r) / 0.45 * 1.6) : 0;
            if (std::abs(x - side / 3) < side / 16 && std::abs(y - side / 2) < side / 16) v = 0;
            a[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(std::min(255, v));
        }
    return MakeBrushStamp(std::move(a), side);
}

BrushStamp Filled(int side, const std::function<uint8_t(int, int)>& alpha) {
    std::vector<uint8_t> a(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) a[static_cast<size_t>(y) * side + x] = alpha(x, y);
    return MakeBrushStamp(std::move(a), side);
}

// A narrow, hard-edged stroke off the cell's centre: most of the cell is empty.
BrushStamp Bar(int side) {
    return Filled(side, [side](int x, int y) {
        return x > side / 5 && x < side * 4 / 5 && y > side / 3 && y < side / 2 ? static_cast<uint8_t>(120 + x % 100)
                                                                                : 0;
    });
}

// A scratch full of leftovers, as earlier strokes leave it.
void Litter(StampScratch& s, uint32_t seed) {
    LcgRandom rng{seed};
    for (int y = 0; y < s.Side(); ++y)
        for (int x = 0; x < s.Side(); ++x)
            s.Row(y)[x] = MakePix(rng.Next(256), rng.Next(256), rng.Next(256), rng.Next(256));
}

bool SameScratch(const StampScratch& a, const StampScratch& b) {
    for (int y = 0; y < a.Side(); ++y)
        for (int x = 0; x < a.Side(); ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

// The same brush without its boxes of alpha: every walk goes over the whole copy (the
// plain drawing the walks that skip the clear texels are held against).
BrushStamp Unbounded(BrushStamp stamp) {
    stamp.extents.clear();
    return stamp;
}

struct StrokeCase {
    double angle, size, opacity;
    int lo, hi;
};

// Sizes around the brush's coarser copies, turns off and on the axes, squares that
// clip the brush and squares that hold it whole.
const StrokeCase kStrokes[] = {
    {0.0, 40, 1.0, 20, 120},     {0.3, 64, 0.6, 0, 140},
    {1.2, 100, 0.9, 30, 110},    {-2.5, 129, 0.35, 10, 130},
    {M_PI / 2, 33, 1.0, 50, 90}, {2.9, 140, 0.05, 0, 140},
    {0.785398, 9, 1.0, 60, 80},  {-0.0872664626, 256, 0.7, 5, 135},
};

} // namespace

TEST(ImpastoStampRows, BandsOfRowsDrawAndShadeAsTheWholeSquare) {
    const BrushStamp blob = Blob(256), bar = Bar(256), wholeBlob = Unbounded(blob);
    const uint32_t colour = MakePix(230, 180, 90, 40);
    for (const StrokeCase& c : kStrokes)
        for (const BrushStamp* brush : {&blob, &wholeBlob, &bar})
            for (int bands : {1, 3, 7}) {
                LimitImpastoScoringLanes(bands == 3 ? 1 : 8);  // the point-by-point shading too
                StampScratch whole(141), parts(141);
                Litter(whole, 5);
                Litter(parts, 5);
                whole.Draw(Unbounded(*brush), c.angle, c.size, c.opacity, colour, c.lo, c.hi);
                ShadeStampRelief(whole, static_cast<int>(c.size), 30);
                // Every band drawn before any is shaded: the shading reads the alpha of the rows next to it.
                const int side = parts.Side(), rows = (side + bands - 1) / bands;
                for (int b = 0; b < bands; ++b)
                    DrawStampRows(parts, *brush, c.angle, c.size, c.opacity, colour, c.lo, c.hi, b * rows,
                                  b * rows + rows - 1);
                for (int b = bands - 1; b >= 0; --b)
                    ShadeStampReliefRows(parts, static_cast<int>(c.size), 30, b * rows, b * rows + rows - 1);
                EXPECT_TRUE(SameScratch(whole, parts)) << "angle " << c.angle << " size " << c.size << " bands "
                                                       << bands << (brush == &wholeBlob ? " unbounded" : "");
            }
}

TEST(ImpastoStampRows, BandsShadedFromCopiesOfTheirNeighboursEdgesAsTheWholeSquare) {
    // Each band is drawn and shaded before the next one is drawn (top down, or bottom
    // up): the rows past it still hold leftovers, so only the copies of the neighbours'
    // edge rows (taken from a drawing of every band) give the whole square's relief.
    const BrushStamp blob = Blob(256), bar = Bar(256);
    const uint32_t colour = MakePix(230, 180, 90, 40);
    for (const StrokeCase& c : kStrokes)
        for (const BrushStamp* brush : {&blob, &bar})
            for (int bands : {2, 5, 9}) {
                LimitImpastoScoringLanes(bands == 5 ? 1 : 8);
                StampScratch whole(141), drawn(141), parts(141);
                Litter(whole, 9);
                Litter(drawn, 9);
                Litter(parts, 9);
                whole.Draw(Unbounded(*brush), c.angle, c.size, c.opacity, colour, c.lo, c.hi);
                ShadeStampRelief(whole, static_cast<int>(c.size), 30);
                const int side = parts.Side(), rows = (side + bands - 1) / bands;
                auto first = [&](int b) { return b * rows; };
                auto last = [&](int b) { return std::min(side - 1, b * rows + rows - 1); };
                for (int b = 0; b < bands; ++b)
                    DrawStampRows(drawn, *brush, c.angle, c.size, c.opacity, colour, c.lo, c.hi, first(b),
                                  last(b));
                for (int k = 0; k < bands; ++k) {
                    const int b = bands == 5 ? bands - 1 - k : k;
                    DrawStampRows(parts, *brush, c.angle, c.size, c.opacity, colour, c.lo, c.hi, first(b),
                                  last(b));
                    const uint32_t* above = b > 0 ? drawn.Row(last(b - 1)) : nullptr;
                    const uint32_t* below = b + 1 < bands ? drawn.Row(first(b + 1)) : nullptr;
                    ShadeStampReliefRows(parts, static_cast<int>(c.size), 30, first(b), last(b), above, below);
                }
                EXPECT_TRUE(SameScratch(whole, parts)) << "angle " << c.angle << " size " << c.size << " bands "
                                                       << bands << (brush == &bar ? " bar" : "");
            }
    LimitImpastoScoringLanes(8);
}

TEST(ImpastoStampRows, ScoringFromTheBrushSumsAsAWalkOverTheDrawnScratch) {
    const BrushStamp blob = Blob(256), bar = Bar(256), wholeBlob = Unbounded(blob);
    // A source and a half-painted canvas, larger than the scratch, with alpha.
    QImage source = MakeSurface(300, 260), canvas = MakeSurface(300, 260);
    LcgRandom rng{77};
    const RowWriter sourceRows(source), canvasRows(canvas);
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint32_t a = 200 + rng.Next(56);
            sourceRows(y)[x] = MakePix(a, rng.Next(a + 1), (x + y) % (a + 1), rng.Next(a + 1));
            canvasRows(y)[x] = rng.Next(3) == 0 ? 0u : MakePix(255, rng.Next(256), rng.Next(256), y % 256);
        }
    const uint32_t colour = MakePix(255, 20, 140, 200), faint = MakePix(12, 6, 3, 1);
    for (const StrokeCase& c : kStrokes)
        for (const BrushStamp* brush : {&blob, &wholeBlob, &bar}) {
            for (int step : {1, 2, 3, 4, 5}) {
                for (uint32_t k : {colour, faint}) {
                    StampScratch scratch(141);
                    Litter(scratch, 9);
                    const int gridLo = (c.lo + step - 1) / step * step;
                    scratch.Draw(Unbounded(*brush), c.angle, c.size, c.opacity, k, gridLo, c.hi, step);
                    // A part of the square, its corner on the grid, as a stroke near the picture's edge reads it.
                    const int ex0 = (c.lo + 7 + step - 1) / step * step, ey0 = gridLo, sx1 = c.hi - 9, sy1 = c.hi - 4;
                    const int left = 80, top = 60;
                    CandidateScore plain;
                    for (int sy = ey0; sy <= sy1; sy += step)
                        for (int sx = ex0; sx <= sx1; sx += step) {
                            const uint32_t t = scratch.At(sx, sy);
                            if (PixA(t) == 0) continue;
                            const uint32_t q = ConstRow(source, top + sy)[left + sx],
                                           d = canvasRows(top + sy)[left + sx];
                            const int after = StampDistance(q, StampOver(t, d));
                            plain.gain += StampDistance(q, d) - after;
                            plain.sumAfter += after;
                            ++plain.n;
                        }
                    EXPECT_GT(plain.n, 0);
                    for (int lanes : {1, 8}) {
                        LimitImpastoScoringLanes(lanes);
                        const CandidateScore fused =
                            ScoreStampOnGrid(*brush, c.angle, c.size, c.opacity, k, 141, gridLo, c.hi, step,
                                             ex0, sx1, ey0, sy1, source, canvasRows, left, top);
                        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " size " << c.size << " step " << step
                                                        << " lanes " << lanes);
                        EXPECT_EQ(fused.gain, plain.gain);
                        EXPECT_EQ(fused.sumAfter, plain.sumAfter);
                        EXPECT_EQ(fused.n, plain.n);
                    }
                    LimitImpastoScoringLanes(8);
                }
            }
        }
}

TEST(ImpastoStampRows, LayingARowMatchesStampOverPixelByPixel) {
    // Stroke pixels clear, opaque, in between and with channels above their alpha,
    // over every kind of painting pixel, in rows of every length round the eight-pixel step.
    LcgRandom rng{3};
    auto pixel = [&rng] {
        switch (rng.Next(5)) {
            case 0: return 0u;
            case 1: return MakePix(255, rng.Next(256), rng.Next(256), rng.Next(256));
            case 2: return MakePix(0, 1 + rng.Next(255), rng.Next(256), rng.Next(256));
            default: return MakePix(rng.Next(256), rng.Next(256), rng.Next(256), rng.Next(256));
        }
    };
    for (int lanes : {1, 8}) {
        LimitImpastoScoringLanes(lanes);
        for (int n = 0; n <= 37; ++n) {
            std::vector<uint32_t> stroke(static_cast<size_t>(n)), dest(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                stroke[static_cast<size_t>(i)] = pixel();
                dest[static_cast<size_t>(i)] = pixel();
            }
            std::vector<uint32_t> expected = dest;
            for (int i = 0; i < n; ++i) {
                const uint32_t t = stroke[static_cast<size_t>(i)];
                if (PixA(t) != 0) expected[static_cast<size_t>(i)] = StampOver(t, expected[static_cast<size_t>(i)]);
            }
            LayStampRow(stroke.data(), dest.data(), n);
            EXPECT_EQ(dest, expected) << "lanes " << lanes << " length " << n;
        }
    }
    LimitImpastoScoringLanes(8);
}
