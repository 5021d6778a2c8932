#include "effects/classic/cubist_stage.h"

#include "effects/classic/cp_style.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

using namespace tq::classic;

namespace {

// A w x h picture painted plane by plane (label -> colour), run through the cubist
// stage at unit 1 as the full picture.
struct Cubist {
    int w, h;
    std::array<FloatPlane, 3> src, scene;
    std::vector<int32_t> labels;
    CPStyle st = CPStylePreset("abstract");
    std::unique_ptr<CubistStage> stage;
    std::vector<CPShape> shapes;

    Cubist(int w_, int h_, const std::function<int32_t(int, int)>& labelAt,
           const std::function<uint32_t(int32_t)>& colourOf)
        : w(w_), h(h_) {
        for (FloatPlane& p : src) p.assign(size_t(w) * h, 0);
        for (FloatPlane& p : scene) p.assign(size_t(w) * h, 0);
        labels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                labels[i] = labelAt(x, y);
                const uint32_t c = colourOf(labels[i]);
                src[0][i] = float((c >> 16) & 255) / 255, src[1][i] = float((c >> 8) & 255) / 255,
                src[2][i] = float(c & 255) / 255;
            }
        st.Seed = 11;
        st.Facets = 0;
        st.LocalCuts = 0;
        st.CubistRound = 0;
        st.CubistTol = 0.5f;
    }
    int32_t Count() const {
        int32_t n = 0;
        for (int32_t l : labels) n = std::max(n, l + 1);
        return n;
    }
    void Run(const std::vector<int32_t>& fine = {}, bool wantShapes = false) {
        stage = std::make_unique<CubistStage>(src, w, h, 1.0f, st, 0.0f, 0.0f, float(w), float(h), nullptr);
        stage->Run(labels, Count(), fine, scene, wantShapes ? &shapes : nullptr);
    }
    uint32_t SceneAt(int x, int y) const {
        const size_t i = size_t(y) * w + x;
        auto b = [&](int c) { return uint32_t(std::lround(scene[c][i] * 255)); };
        return b(0) << 16 | b(1) << 8 | b(2);
    }
    int32_t PieceAt(int x, int y) const { return stage->PieceOf[size_t(y) * w + x]; }
};

uint32_t Grey(int32_t) { return 0x808080; }

} // namespace

TEST(CubistStage, WithoutFacetsAndCutsThePiecesAreThePlanes) {
    // Three planes: left, right top, right bottom.
    Cubist c(
        60, 40, [](int x, int y) { return x < 30 ? 0 : (y < 20 ? 1 : 2); },
        [](int32_t l) { return l == 0 ? 0xD03020u : l == 1 ? 0x2040A0u : 0x30A050u; });
    c.Run();
    ASSERT_EQ(c.stage->Keys.size(), 3u);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(c.PieceAt(x, y), c.labels[size_t(y) * 60 + x]);
    // Each a single palette colour, the three different (neighbours avoid a used one).
    std::set<int32_t> colours(c.stage->PieceColor.begin(), c.stage->PieceColor.end());
    EXPECT_EQ(colours.size(), 3u);
    for (int32_t l = 0; l < 3; ++l) {
        const uint32_t want = c.st.Palette[c.stage->PieceColor[size_t(l)]];
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                if (c.labels[size_t(y) * 60 + x] == l) ASSERT_EQ(c.SceneAt(x, y), want) << x << "," << y;
    }
}

TEST(CubistStage, DisconnectedPartsWithOneKeyAreOnePiece) {
    // Plane 0 left and right of a middle band (plane 1): without facet lines its two
    // parts have one key, one piece and one colour.
    auto band = [](int x, int) { return x >= 40 && x < 60 ? 1 : 0; };
    auto colour = [](int32_t l) { return l == 0 ? 0xE0C020u : 0x203080u; };
    Cubist c(100, 40, band, colour);
    c.Run();
    ASSERT_EQ(c.stage->Keys.size(), 2u);
    EXPECT_EQ(c.PieceAt(5, 5), c.PieceAt(95, 30));
    EXPECT_EQ(c.SceneAt(5, 5), c.SceneAt(95, 30));
    // The first facet line is near vertical close to the centre (inside the band):
    // the two parts of plane 0 lie on its two sides and become two pieces; plane 1
    // is cut in two as well.
    Cubist f(100, 40, band, colour);
    f.st.Facets = 1;
    f.Run();
    ASSERT_EQ(f.stage->Facets.size(), 1u);
    EXPECT_EQ(f.stage->Keys.size(), 4u);
    EXPECT_NE(f.PieceAt(5, 5), f.PieceAt(95, 30));
}

TEST(CubistStage, WithOnePaletteColourEveryPieceTakesIt) {
    Cubist c(
        50, 50, [](int x, int y) { return (x / 10 + y / 10) % 3; },
        [](int32_t l) { return l == 0 ? 0xFF0000u : l == 1 ? 0x00FF00u : 0x0000FFu; });
    c.st.PaletteCount = 1;
    c.st.Palette[0] = 0x336699;
    c.st.Facets = 3;
    c.Run();
    for (const int32_t k : c.stage->PieceColor) EXPECT_EQ(k, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(c.SceneAt(x, y), 0x336699u);
}

TEST(CubistStage, FeaturesBeyondThreeTenthsOfTheDiagonalAreNeverDrawn) {
    // A grey picture with two dark 6 x 6 details in the finer map: one at the centre,
    // one in the corner (farther than 0.3 of the diagonal from the centre).
    const int w = 120, h = 80;
    auto dark = [](int x, int y) {
        if (x >= 57 && x < 63 && y >= 37 && y < 43) return 1;
        if (x >= 2 && x < 8 && y >= 2 && y < 8) return 2;
        return 0;
    };
    Cubist c(
        w, h, [](int, int) { return 0; }, Grey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(x, y))
                for (FloatPlane& p : c.src) p[size_t(y) * w + x] = 0.05f;
    std::vector<int32_t> fine(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) fine[size_t(y) * w + x] = dark(x, y);
    c.Run(fine);
    int features = 0;
    for (const CubistPoly& p : c.stage->Polys) {
        if (p.Lab >= 0) continue;
        ++features;
        for (const PointF& q : p.Pts) EXPECT_TRUE(q.X >= 56 && q.X <= 64 && q.Y >= 36 && q.Y <= 44);
    }
    EXPECT_EQ(features, 1);
    // The corner keeps the plane's colour; the centre detail is painted in another.
    EXPECT_EQ(c.SceneAt(4, 4), c.SceneAt(30, 60));
    EXPECT_NE(c.SceneAt(60, 40), c.SceneAt(30, 60));
}

TEST(CubistStage, TheShapesFilledInOrderGiveTheScene) {
    // Planes of a disc, quadrants and a stripe, cut by three facet lines and local
    // cuts, with rounded outlines.
    const int w = 160, h = 120;
    auto labelAt = [](int x, int y) {
        const int dx = x - 90, dy = y - 55;
        if (dx * dx + dy * dy < 900) return 4;
        if (y >= 100) return 5;
        return (x < 70 ? 0 : 1) + (y < 50 ? 0 : 2);
    };
    auto colour = [](int32_t l) {
        constexpr uint32_t c[] = {0xC02020, 0x20A040, 0x2040C0, 0xE0D040, 0x602080, 0x303030};
        return c[l];
    };
    Cubist c(w, h, labelAt, colour);
    c.st.Facets = 3;
    c.st.LocalCuts = 2;
    c.st.PlaneMin = 5;
    c.st.CubistRound = 1;
    c.st.CubistTol = 2;
    c.Run({}, true);
    ASSERT_FALSE(c.shapes.empty());
    std::vector<uint32_t> drawn(size_t(w) * h, 0xFFFFFFFFu);
    for (const CPShape& s : c.shapes)
        ScanlineFill(s.Pts, w, h, [&](int32_t y, int32_t x0, int32_t x1) {
            for (int32_t x = x0; x <= x1; ++x) drawn[size_t(y) * w + x] = s.Color;
        });
    // Edge pixels: those with a differently coloured scene pixel within 2 pixels.
    int interior = 0, wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool edge = false;
            for (int dy = -2; dy <= 2 && !edge; ++dy)
                for (int dx = -2; dx <= 2 && !edge; ++dx) {
                    const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
                    edge = c.SceneAt(xx, yy) != c.SceneAt(x, y);
                }
            if (edge) continue;
            ++interior;
            if (drawn[size_t(y) * w + x] != c.SceneAt(x, y)) ++wrong;
        }
    EXPECT_GT(interior, w * h / 2);
    EXPECT_EQ(wrong, 0);
}

TEST(CubistStage, WithoutShapesAskedNoneAreMade) {
    Cubist c(
        30, 20, [](int x, int) { return x < 15 ? 0 : 1; }, Grey);
    c.shapes.push_back({});
    c.Run({}, false);
    EXPECT_EQ(c.shapes.size(), 1u);
}
