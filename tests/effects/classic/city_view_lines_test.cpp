// The city view's ruled lines: the lines found along the source picture's straight
// edges (none without an edge, short ones in open sky dropped without blocking their
// pixels, a trace ending at its point limit, the same for every thread limit) and
// their drawing (near-horizontal lines only near steep ones, none over water, each
// hand-drawn line set by its index).
#include "classic_test_pictures.h"
#include "effects/classic/city_view_lines.h"
#include "effects/classic/city_view_map.h"
#include "effects/classic/painter.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tq {
namespace {

using namespace classic;

// A painter of `img` in the city-view style at scale unit 1 (as a crop of a picture
// 1600 pixels long), with the map of the picture itself.
struct CityPainter {
    explicit CityPainter(const OPImage& img) : map(img, false) {
        CPStyle st = CPStyleForEffect(611, 30, 60, 50, 50, 50);
        st.VMap = &map;
        painter = std::make_unique<Painter>(img, st, 1600, false, 0, 0, 0, 0, nullptr, false);
    }
    // The scene colour every pixel is taken to have (for the sky test).
    void SetScene(uint32_t rgb) {
        for (int c = 0; c < 3; ++c)
            painter->SceneB[size_t(c)] =
                std::make_shared<BytePlane>(size_t(painter->N), uint8_t((rgb >> (16 - 8 * c)) & 0xFF));
    }
    std::array<FloatPlane, 3> Canvas() const { return {*painter->Cv[0], *painter->Cv[1], *painter->Cv[2]}; }
    VedutaMap map;
    std::unique_ptr<Painter> painter;
};

bool ColumnChanged(const std::array<FloatPlane, 3>& a, const std::array<FloatPlane, 3>& b, int w, int x) {
    for (size_t i = size_t(x); i < a[0].size(); i += size_t(w))
        for (int c = 0; c < 3; ++c)
            if (a[size_t(c)][i] != b[size_t(c)][i]) return true;
    return false;
}

TEST(CityViewLines, NoEdgeNoLineAndAnUnchangedCanvas) {
    const ThreadLimitPin pin(4);
    CityPainter cp(DrawnPicture(120, 80, [](int, int) { return 0x8A6A4Au; }));
    EXPECT_TRUE(CityViewLines(*cp.painter).VeduteLines().empty());
    const auto before = cp.Canvas();
    CityViewLines(*cp.painter).PaintVedute();
    EXPECT_TRUE(cp.Canvas() == before);
}

TEST(CityViewLines, ShortLinesInOpenSkyAreDroppedLongOnesKept) {
    const ThreadLimitPin pin(4);
    // A square of 20 pixels and a bar of 70 x 20, a little darker than the ground.
    const OPImage img = DrawnPicture(160, 80, [](int x, int y) {
        const bool square = x >= 20 && x < 40 && y >= 30 && y < 50;
        const bool bar = x >= 70 && x < 140 && y >= 30 && y < 50;
        return square || bar ? 0x98AEC8u : 0xC8D7E6u;
    });
    CityPainter cp(img);
    // The scene around them is pale sky: the square's sides (under 30 units) go, the
    // bar's long sides stay; its short ends go.
    cp.SetScene(0xC8D7E6);
    const std::vector<CityLine> sky = CityViewLines(*cp.painter).VeduteLines();
    ASSERT_FALSE(sky.empty());
    for (const CityLine& l : sky) {
        EXPECT_GE(std::hypot(l.X2 - l.X1, l.Y2 - l.Y1), 30.0f) << l.X1 << "," << l.Y1;
        EXPECT_GE(std::min(l.X1, l.X2), 60.0f) << "a line of the square";
    }
    // Over brown walls the square's sides are lines too.
    cp.SetScene(0x8A6A4A);
    const std::vector<CityLine> walls = CityViewLines(*cp.painter).VeduteLines();
    int square = 0;
    for (const CityLine& l : walls)
        if (std::max(l.X1, l.X2) < 45) ++square;
    EXPECT_GE(square, 2);
    EXPECT_GT(walls.size(), sky.size());
}

TEST(CityViewLines, ATraceStopsAtItsPointLimitAndTheRestIsTracedAgain) {
    const ThreadLimitPin pin(4);
    // A vertical edge 4,298 rows long: the first trace, from the top, takes 4,096 points.
    const OPImage img = DrawnPicture(12, 4300, [](int x, int) { return x < 6 ? 0x403020u : 0xC0A080u; });
    CityPainter cp(img);
    const std::vector<CityLine> lines = CityViewLines(*cp.painter).VeduteLines();
    ASSERT_EQ(lines.size(), size_t(2));
    EXPECT_NEAR(std::min(lines[0].Y1, lines[0].Y2), 1.0f, 1e-2);
    EXPECT_NEAR(std::max(lines[0].Y1, lines[0].Y2), 4096.0f, 1e-2);
    EXPECT_NEAR(lines[0].X1, lines[0].X2, 1e-3);
    // The rest starts past the first line's marks and runs to the last edge row.
    EXPECT_GE(std::min(lines[1].Y1, lines[1].Y2), 4097.5f);
    EXPECT_NEAR(std::max(lines[1].Y1, lines[1].Y2), 4298.0f, 1e-2);
    // The normal points to the brighter side (right).
    EXPECT_NEAR(lines[0].NX, 1.0f, 1e-5);
}

// Dark above row 60, light below; with `steep`, a medium block from row 64 down
// right of column 100 adds a vertical edge next to the long line's midpoint.
OPImage Horizon(bool steep) {
    return DrawnPicture(200, 120, [steep](int x, int y) {
        if (y < 60) return 0x503C28u;
        if (steep && x >= 100 && y >= 64) return 0x8C7050u;
        return 0xD0B090u;
    });
}

TEST(CityViewLines, ANearHorizontalLineNeedsSteepLinesNearby) {
    const ThreadLimitPin pin(4);
    CityPainter alone(Horizon(false));
    const std::vector<CityLine> lines = CityViewLines(*alone.painter).VeduteLines();
    ASSERT_FALSE(lines.empty());
    for (const CityLine& l : lines) EXPECT_LT(std::fabs(l.Y2 - l.Y1), 0.3f * std::fabs(l.X2 - l.X1));
    auto before = alone.Canvas();
    CityViewLines(*alone.painter).PaintVedute();
    EXPECT_TRUE(alone.Canvas() == before);

    CityPainter near(Horizon(true));
    before = near.Canvas();
    CityViewLines(*near.painter).PaintVedute();
    EXPECT_TRUE(ColumnChanged(near.Canvas(), before, 200, 30));  // the horizon far left of the block
    EXPECT_TRUE(ColumnChanged(near.Canvas(), before, 200, 100));
}

TEST(CityViewLines, NothingIsDrawnOverWater) {
    const ThreadLimitPin pin(4);
    for (const uint8_t water : {uint8_t(255), uint8_t(77), uint8_t(76), uint8_t(0)}) {
        CityPainter cp(Horizon(true));
        cp.painter->WatB.assign(size_t(cp.painter->N), water);
        const auto before = cp.Canvas();
        CityViewLines(*cp.painter).PaintVedute();
        // 77 / 255 = 0.302 is above 0.3; 76 / 255 = 0.298 is not.
        EXPECT_EQ(cp.Canvas() == before, water >= 77) << int(water);
    }
}

TEST(CityViewLines, AHandRuledLineIsSetByItsSeed) {
    const ThreadLimitPin pin(1);
    CityPainter cp(DrawnPicture(100, 60, [](int, int) { return 0x808080u; }));
    Painter& p = *cp.painter;
    const auto ground = cp.Canvas();
    auto draw = [&](float x0, float y0, float x1, float y1, int32_t seed) {
        for (int c = 0; c < 3; ++c) *p.Cv[size_t(c)] = ground[size_t(c)];
        CityViewLines(p).VLine(x0, y0, x1, y1, 2, 0.2f, 0.2f, 0.2f, 1, seed, true);
        return cp.Canvas();
    };
    // Shorter than a pixel, or no whole column inside the major range: nothing.
    EXPECT_TRUE(draw(10.2f, 10, 10.9f, 10.5f, 1) == ground);
    EXPECT_TRUE(draw(3.1f, 5, 3.9f, 5.7f, 1) == ground);
    // A line along row 30 darkens near it only, the same way for the same seed.
    const auto a = draw(5, 30, 95, 30, 3);
    EXPECT_FALSE(a == ground);
    EXPECT_TRUE(draw(5, 30, 95, 30, 3) == a);
    EXPECT_TRUE(draw(95, 30, 5, 30, 3) == a);  // the ends swapped: the same line
    EXPECT_FALSE(draw(5, 30, 95, 30, 4) == a);
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(a[0][size_t(5 * 100 + x)], ground[0][size_t(5 * 100 + x)]);
        EXPECT_EQ(a[0][size_t(55 * 100 + x)], ground[0][size_t(55 * 100 + x)]);
        EXPECT_LE(a[0][size_t(30 * 100 + x)], ground[0][size_t(30 * 100 + x)]);
    }
}

} // namespace
} // namespace tq

namespace tq {
namespace {

using namespace classic;

TEST(CityViewLines, BothPassesOfALineUseTheDrawsOfItsIndex) {
    const ThreadLimitPin pin(2);
    CityPainter cp(DrawnPicture(100, 100, [](int, int) { return 0x808080u; }));
    Painter& p = *cp.painter;
    for (auto& plane : p.Cv) std::fill(plane->begin(), plane->end(), 0.8f);
    const auto bright = cp.Canvas();
    // A steep line of contrast 0.31: full strength, a light line beside the shadow one.
    CityLine line;
    line.X1 = 50, line.Y1 = 10, line.X2 = 50, line.Y2 = 90, line.NX = 1, line.NY = 0, line.Contrast = 0.31f;
    CityViewLines(p).DrawVedute({line});
    const auto drawn = cp.Canvas();

    // By hand: the draws of index 0 lengthen the shadow line by e1 and e2 and set its
    // width w; the light line lies 0.8 w + 0.5 to the bright side, 0.8 w wide, at
    // 0.45 of the strength, in the canvas colour lifted toward (1, 0.976, 0.904).
    for (int c = 0; c < 3; ++c) *p.Cv[size_t(c)] = bright[size_t(c)];
    CPRandom rnd;
    rnd.Init(p.St.Seed);
    const float e1 = 2.5f * rnd.Next(), e2 = 2.5f * rnd.Next();
    const float w = 1.2f * (0.85f + 0.4f * rnd.Next());
    CityViewLines(p).VLine(50 - 0.4f * w, 10 - e1, 50 - 0.4f * w, 90 + e2, w, 0.64f, 0.6f, 0.55f, 1, 0, true);
    const float o = 0.8f * w + 0.5f;
    CityViewLines(p).VLine(50 + o, 10, 50 + o, 90, 0.8f * w, 0.6f + 0.4f * 0.8f, 0.576f + 0.4f * 0.8f, 0.504f + 0.4f * 0.8f, 0.45f,
            0, false);
    EXPECT_TRUE(cp.Canvas() == drawn);

    // The same line as the second of two (the first lies outside the picture and is
    // skipped) takes the draws and the hand of index 1.
    for (int c = 0; c < 3; ++c) *p.Cv[size_t(c)] = bright[size_t(c)];
    CityLine outside = line;
    outside.X1 = outside.X2 = -500;
    CityViewLines(p).DrawVedute({outside, line});
    EXPECT_FALSE(cp.Canvas() == drawn);
    EXPECT_FALSE(cp.Canvas() == bright);
}

} // namespace
} // namespace tq

namespace tq {
namespace {

using namespace classic;

// Sky over two houses with rows of windows, water below.
OPImage Houses() {
    return DrawnPicture(300, 200, [](int x, int y) {
        if (y >= 170) return 0x4A6A70u;
        const bool left = x >= 20 && x < 130 && y >= 60, right = x >= 160 && x < 280 && y >= 90;
        if (!left && !right) return 0xB4CDE0u;
        const int wx = (x - (left ? 20 : 160)) % 30, wy = y % 28;
        if (wx >= 10 && wx < 20 && wy >= 8 && wy < 20) return 0x30241Cu;
        return left ? 0xC9A26Bu : 0xA4553Au;
    });
}

TEST(CityViewLines, TheSameLinesAndStrokesForEveryThreadLimit) {
    std::vector<CityLine> first;
    std::array<FloatPlane, 3> canvas;
    for (int limit : {1, 2, 3, 4, 8, 16}) {
        const ThreadLimitPin pin(limit);
        CityPainter cp(Houses());
        const std::vector<CityLine> lines = CityViewLines(*cp.painter).VeduteLines();
        CityViewLines(*cp.painter).PaintVedute();
        if (limit == 1) {
            first = lines, canvas = cp.Canvas();
            EXPECT_GE(lines.size(), size_t(10));
            continue;
        }
        ASSERT_EQ(lines.size(), first.size()) << limit;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].X1, first[i].X1) << limit << " line " << i;
            EXPECT_EQ(lines[i].Y2, first[i].Y2) << limit << " line " << i;
            EXPECT_EQ(lines[i].Contrast, first[i].Contrast) << limit << " line " << i;
        }
        EXPECT_TRUE(cp.Canvas() == canvas) << limit;
    }
}

} // namespace
} // namespace tq

namespace tq {
namespace {

using namespace classic;

TEST(CityViewLines, ADroppedSkyLineLeavesItsPixelsToLaterSeeds) {
    const ThreadLimitPin pin(4);
    // A vertical edge of 4,298 rows, brighter to the right, so that every trace runs
    // down from its seed and takes 4,096 points: the trace from row k covers rows
    // k..k + 4095, centred on row k + 2047.5. At a unit of 140 such a line is shorter
    // than 30 units and is tested for sky.
    const OPImage img = DrawnPicture(400, 4300, [](int x, int) { return x < 200 ? 0x303030u : 0xB0B0B0u; });
    CityPainter cp(img);
    Painter& p = *cp.painter;
    p.U = 140;
    // Sky above row 2100, walls below: the traces from rows 1..51 are centred in the
    // sky (row 51: 2098.5, rounded to 2098) and dropped; row 52's centre rounds to 2100.
    for (int c = 0; c < 3; ++c) {
        auto plane = std::make_shared<BytePlane>(size_t(p.N));
        const uint32_t sky = 0xC8D7E6, wall = 0x8A6A4A;
        for (int32_t y = 0; y < p.H; ++y) {
            const uint8_t v = uint8_t(((y < 2100 ? sky : wall) >> (16 - 8 * c)) & 0xFF);
            std::fill_n(plane->begin() + ptrdiff_t(y) * p.W, p.W, v);
        }
        p.SceneB[size_t(c)] = plane;
    }
    // Had the dropped lines marked their pixels, the first would have taken rows 0..4097
    // and the rest (201 rows, under 0.7 x 12 units) would make no line at all.
    const std::vector<CityLine> lines = CityViewLines(p).VeduteLines();
    ASSERT_EQ(lines.size(), size_t(1));
    EXPECT_NEAR(std::min(lines[0].Y1, lines[0].Y2), 52.0f, 1e-2);
    EXPECT_NEAR(std::max(lines[0].Y1, lines[0].Y2), 4147.0f, 1e-2);
}

} // namespace
} // namespace tq
