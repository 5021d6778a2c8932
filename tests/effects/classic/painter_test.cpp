#include "effects/classic/paint_tiles.h"
#include "effects/classic/painter.h"
#include "effects/classic/rgb_to_hsv.h"
#include "classic_test_pictures.h"
#include "gfx/exceptions.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tq;
using namespace tq::classic;

namespace {

OPImage Flat(int w, int h, uint32_t rgb) {
    return DrawnPicture(w, h, [rgb](int, int) { return rgb; });
}

std::unique_ptr<Painter> Make(const OPImage& img, const CPStyle& style, int refLong = 0, float offX = 0,
                              float offY = 0, float fullW = 0, float fullH = 0) {
    return std::make_unique<Painter>(img, style, refLong, false, offX, offY, fullW, fullH, nullptr, false);
}

bool AllEqual(const BytePlane& p, uint8_t v) {
    return std::all_of(p.begin(), p.end(), [v](uint8_t b) { return b == v; });
}

} // namespace

TEST(Painter, AnalysisSizeAtTheLimit) {
    int32_t w2, h2;
    EXPECT_FALSE(Painter::AnalysisSize(2000, 1100, w2, h2));  // exactly 2,200,000
    EXPECT_EQ(w2, 2000);
    EXPECT_EQ(h2, 1100);
    // 1600 x 1376 = 2,201,600: f = sqrt(2,000,000 / 2,201,600) = 0.953116.
    EXPECT_TRUE(Painter::AnalysisSize(1600, 1376, w2, h2));
    EXPECT_EQ(w2, 1525);
    EXPECT_EQ(h2, 1311);
    EXPECT_TRUE(Painter::AnalysisSize(2200001, 1, w2, h2));
    EXPECT_EQ(h2, 2);  // at least 2
}

TEST(Painter, ExactlyTheLimitIsAnalysedDirectly) {
    CPStyle s = CPStylePreset("oil");
    s.Simplify = 0;  // keep the analysis of this large flat picture short
    const auto p = Make(Flat(2000, 1100, 0x708090), s);
    EXPECT_EQ(p->AnalysisW, 2000);
    EXPECT_EQ(p->AnalysisH, 1100);
    EXPECT_EQ(p->Dir->size(), size_t(2200000));
}

TEST(Painter, UnitScaleAndPlacement) {
    const CPStyle oil = CPStylePreset("oil");
    struct Case {
        int w, h, refLong;
        float u;
    };
    const Case cases[] = {{1600, 8, 0, 1.0f}, {800, 600, 0, 0.5f}, {600, 800, 0, 0.5f}, {100, 50, 3200, 2.0f}};
    for (const Case& c : cases) {
        const auto p = Make(Flat(c.w, c.h, 0x808080), oil, c.refLong);
        EXPECT_FLOAT_EQ(p->U, c.u) << c.w << "x" << c.h;
        EXPECT_EQ(p->N, c.w * c.h);
        // Without a full size the picture is the full picture.
        EXPECT_EQ(p->OffX, 0.0f);
        EXPECT_EQ(p->OffY, 0.0f);
        EXPECT_EQ(p->FullW, float(c.w));
        EXPECT_EQ(p->FullH, float(c.h));
    }
    const auto crop = Make(Flat(40, 30, 0x808080), oil, 400, -3.4f, 12.6f, 400, 300);
    EXPECT_EQ(crop->OffX, -3.4f);
    EXPECT_EQ(crop->FullW, 400.0f);
    EXPECT_EQ(crop->WOffX, 0);
    EXPECT_EQ(crop->WOffY, 13);
}

TEST(Painter, BadTilesRaiseBeforeAnythingIsBuilt) {
    QByteArray bad("CPPT", 4);
    bad.append(QByteArray(12, '\0'));
    UnloadPaintTilesForTesting();
    SetPaintTileBytesForTesting(bad);
    try {
        Make(Flat(20, 20, 0x808080), CPStylePreset("oil"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Classic Painters: bad paint tiles");
    }
    SetPaintTileBytesForTesting(std::nullopt);
    UnloadPaintTilesForTesting();
    EXPECT_NO_THROW(Make(Flat(20, 20, 0x808080), CPStylePreset("oil")));
}

TEST(Painter, GroundUnderpaintingAndSourceLuma) {
    CPStyle s = CPStylePreset("oil");
    s.GroundR = 0.25f, s.GroundG = 0.5f, s.GroundB = 0.75f;
    const OPImage img = Flat(30, 20, 0xC86432);  // red 200, green 100, blue 50
    {
        const auto p = Make(img, s);
        EXPECT_TRUE(std::all_of(p->Cv[1]->begin(), p->Cv[1]->end(), [](float v) { return v == 0.5f; }));
        EXPECT_TRUE(std::all_of(p->Cov->begin(), p->Cov->end(), [](float v) { return v == 0.0f; }));
        EXPECT_EQ(p->Hgt->size(), size_t(600));
        EXPECT_TRUE(p->SrcL.empty());
        EXPECT_TRUE(p->Src[0].empty());  // released after the analysis
    }
    s.RuledLines = 1;
    s.Underpaint = 5;
    s.UnderpaintMix = 0.25f;
    s.Contrast = 0, s.Saturation = 1, s.ShadowTint = 0, s.LightTint = 0;  // the scene is the picture
    const auto p = Make(img, s);
    // (29 * 50 + 150 * 100 + 77 * 200) shr 8 = 31850 shr 8 = 124.
    EXPECT_TRUE(AllEqual(p->SrcL, 124));
    // A flat scene blurs to itself; a quarter of the ground mixed in.
    EXPECT_NEAR((*p->Cv[0])[17], 200 / 255.0f + (0.25f - 200 / 255.0f) * 0.25f, 1e-6);
    EXPECT_NEAR((*p->Cv[2])[17], 50 / 255.0f + (0.75f - 50 / 255.0f) * 0.25f, 1e-6);
    EXPECT_TRUE(std::all_of(p->Cov->begin(), p->Cov->end(), [](float v) { return v == 1.0f; }));
}

TEST(Painter, WorkerTeamLeavesRoomForRelief) {
    struct Case {
        int limit, relief, size;
    };
    // Relief threads: EffectThreadCount div 4 held to 1..3 above 2 threads.
    const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 1, 2}, {8, 2, 6}, {12, 3, 9}, {16, 3, 13}};
    for (const Case& c : cases) {
        ThreadLimitPin pin(c.limit);
        const auto p = Make(Flat(16, 16, 0x404040), CPStylePreset("oil"));
        EXPECT_EQ(p->ReliefThreadCount, c.relief) << c.limit;
        ASSERT_NE(p->Team, nullptr);
        EXPECT_EQ(p->Team->Size(), c.size) << c.limit;
        EXPECT_EQ(p->Team->Spin.load(), 50);
    }
}

TEST(Painter, ShadowsShareTheBuffersAndRecordTiles) {
    const auto p = Make(Flat(20, 17, 0x808080), CPStylePreset("oil"));
    p->SetReference(1.5f);
    auto s = Painter::CreateShadow();
    EXPECT_TRUE(s->Track);
    p->SyncShadow(*s);
    EXPECT_EQ(s->W, 20);
    EXPECT_EQ(s->Cv[0].get(), p->Cv[0].get());
    EXPECT_EQ(s->Ref[2].get(), p->Ref[2].get());
    EXPECT_EQ(s->Dir.get(), p->Dir.get());
    EXPECT_EQ(s->Pal.get(), p->Pal.get());
    (*p->Cv[0])[5] = 0.125f;  // a canvas write the shadow sees
    EXPECT_EQ((*s->Cv[0])[5], 0.125f);
    EXPECT_EQ(s->TilesW, 3);
    ASSERT_EQ(s->TileMark.size(), size_t(9));
    // Generation 0 with zeroed marks records nothing.
    s->Touch(3, 3);
    EXPECT_EQ(s->NRd, 0);
    // A new generation: each tile once.
    s->TileN = 1, s->NRd = 0;
    s->Touch(3, 3);
    s->Touch(7, 0);
    s->Touch(8, 9);
    s->TouchTile(4);
    EXPECT_EQ(s->NRd, 2);
    EXPECT_EQ(s->RdTiles[0], 0);
    EXPECT_EQ(s->RdTiles[1], 4);
    EXPECT_GE(s->RdTiles.size(), size_t(256));
    s->TileN = 2, s->NRd = 0;
    s->TouchTile(4);
    EXPECT_EQ(s->NRd, 1);
    // The rows of a stroke box: columns 6..17 of rows 7..8 touch tiles 0..2 and 3..5.
    s->TileN = 3, s->NRd = 0;
    s->BY0 = 7, s->BH = 3;
    s->RowL = {6, 9, 5};
    s->RowR = {17, 8, 4};  // the second and third rows are empty
    s->TouchRows();
    EXPECT_EQ(s->NRd, 3);
    // A resync keeps the record when the size is the same.
    p->SyncShadow(*s);
    EXPECT_EQ(s->TileN, 3);
    // A main painter (no tracking) records nothing.
    p->TilesW = 3;
    p->TileMark.assign(9, 0);
    p->TileN = 1;
    p->Touch(1, 1);
    EXPECT_EQ(p->NRd, 0);
    p->Shadows.push_back(std::move(s));
}

TEST(Painter, PaintRowsGoToTheTeamFrom400Pixels) {
    struct Case {
        int limit;
        std::vector<int32_t> l, r;
        bool team;
    };
    // 399 = 200 + 199 (+ an empty row); 400 = 200 + 200.
    const Case cases[] = {{4, {0, 10, 5}, {199, 208, 4}, false},
                          {4, {0, 10, 5}, {199, 209, 4}, true},
                          {1, {0, 10, 5}, {199, 209, 4}, false}};
    for (const Case& c : cases) {
        ThreadLimitPin pin(c.limit);
        const auto p = Make(Flat(256, 8, 0x808080), CPStylePreset("oil"));
        p->BH = 3;
        p->RowL = c.l;
        p->RowR = c.r;
        EXPECT_EQ(p->RowsOnTeam(), c.team) << c.limit << " " << c.r[1];
    }
}

TEST(Painter, FlatPictureHasNoImportanceAndNoSkinMapWhenOff) {
    const auto p = Make(Flat(64, 48, 0x3080C0), CPStylePreset("oil"));
    EXPECT_TRUE(AllEqual(*p->ImpB, 0));
    EXPECT_TRUE(p->FleshB.empty());
    EXPECT_TRUE(p->Imp.empty());
    EXPECT_TRUE(p->Scene[0].empty());
    EXPECT_TRUE(p->FlowC.empty());
    ASSERT_EQ(p->SceneB[0]->size(), size_t(64 * 48));
    // The painter's generator advanced by exactly 4096 draws.
    CPRandom r;
    r.Init(1);
    for (int i = 0; i < 4096; ++i) r.Next();
    EXPECT_EQ(p->Rnd.S, r.S);
    // A skin style builds the map.
    const auto skin = Make(Flat(64, 48, 0xE0A090), CPStylePreset("floutine"));
    ASSERT_EQ(skin->FleshB.size(), size_t(64 * 48));
    EXPECT_GT(skin->FleshB[100], 0);
}

TEST(Painter, GradeOfAFlatPicture) {
    // Defaults with only a gamma: (0.5)^2 = 0.25 on every channel.
    CPStyle s;
    CPStyleDefaults(s);
    s.Contrast = 0, s.Saturation = 1, s.Simplify = 0, s.Gamma = 2;
    const auto p = Make(Flat(16, 16, 0x808080), s);
    EXPECT_TRUE(AllEqual(*p->SceneB[0], static_cast<uint8_t>(std::nearbyint(std::pow(128 / 255.0, 2) * 255))));
    // A vignette darkens the corners, not the centre of the full picture.
    s.Gamma = 1, s.Vignette = 1;
    const auto v = Make(Flat(41, 41, 0x808080), s);
    EXPECT_EQ((*v->SceneB[0])[20 * 41 + 20], 128);
    EXPECT_LT((*v->SceneB[0])[0], 60);
}

TEST(Painter, AnalysisPainterKeepsTheFloatMaps) {
    ThreadLimitPin pin(1);
    OPTeam team;
    const OPImage img = Flat(30, 20, 0x808080);
    Painter a(img, CPStylePreset("floutine"), 0, true, 0, 0, 0, 0, &team, false);
    EXPECT_EQ(a.Team, &team);
    EXPECT_EQ(a.Scene[0].size(), size_t(600));
    EXPECT_EQ(a.Imp.size(), size_t(600));
    EXPECT_EQ(a.Flesh.size(), size_t(600));
    EXPECT_EQ(a.FlowC.size(), size_t(600));
    EXPECT_FALSE(a.SceneB[0]);
    EXPECT_FALSE(a.Dir);
    EXPECT_FALSE(a.Cv[0]);  // no canvas
}

TEST(Painter, DirectionOfFlatPictures) {
    struct Case {
        float angle, weight;
        uint8_t dir;
    };
    // Counter-clockwise on screen with y downward: 45 degrees rises to the right,
    // the orientation 3 pi / 4 in picture coordinates (192).
    const Case cases[] = {{0, 0.05f, 0}, {90, 0.05f, 128}, {45, 1, 192}, {0, 0, 0}, {90, 0, 0}};
    for (const Case& c : cases) {
        CPStyle s = CPStylePreset("oil");
        s.DefaultAngle = c.angle, s.DefaultWeight = c.weight;
        s.Swirl = 0.5f;  // not applied where there is no direction
        const auto p = Make(Flat(40, 30, 0x608040), s);
        if (c.weight == 0) {
            // No direction at all: the doubled-angle pair is zero and no swirl turns it.
            EXPECT_TRUE(AllEqual(*p->Dir, 0)) << c.angle;
        } else {
            // The swirl turns every pixel a little; without it the default shows.
            s.Swirl = 0;
            const auto q = Make(Flat(40, 30, 0x608040), s);
            EXPECT_TRUE(AllEqual(*q->Dir, c.dir)) << c.angle;
        }
    }
}

TEST(Painter, DirectionsFollowContours) {
    // A vertical edge: strokes run along it (vertical, 128); a horizontal edge: 0.
    CPStyle s = CPStylePreset("oil");
    const auto v = Make(DrawnPicture(80, 60, [](int x, int) { return x < 40 ? 0x202020u : 0xE0E0E0u; }), s);
    EXPECT_EQ((*v->Dir)[30 * 80 + 40], 128);
    const auto [cx, cy] = v->FlowAt(40.5f, 30.2f);
    EXPECT_NEAR(cx, 0.0f, 1e-6);
    EXPECT_NEAR(cy, 1.0f, 1e-6);
    const auto h = Make(DrawnPicture(80, 60, [](int, int y) { return y < 30 ? 0x202020u : 0xE0E0E0u; }), s);
    EXPECT_EQ((*h->Dir)[30 * 80 + 40], 0);
    // Outside the picture: the nearest border pixel.
    EXPECT_EQ(h->FlowAt(-5, 30), h->Tan(30 * 80));
    EXPECT_EQ(h->FlowAt(500, 500), h->Tan(59 * 80 + 79));
}

TEST(Painter, ReferenceAndItsBounds) {
    const auto p = Make(Flat(10, 8, 0x336699), CPStylePreset("oil"));
    p->SetReference(2.0f);
    float r = -1, g = -1, b = -1;
    EXPECT_TRUE(p->RefAt(9.9f, 7.9f, r, g, b));
    EXPECT_FLOAT_EQ(r, p->SceneAt(0, 79));
    for (const auto& [x, y] : {std::pair{10.0f, 1.0f}, {1.0f, 8.0f}, {-0.5f, 1.0f}, {1.0f, -0.01f}}) {
        float rr = -7, gg = -7, bb = -7;
        EXPECT_FALSE(p->RefAt(x, y, rr, gg, bb));
        EXPECT_EQ(rr, -7.0f);
        EXPECT_EQ(bb, -7.0f);
    }
    // Field stays in -1..1.
    for (int i = 0; i < 50; ++i) {
        const float f = p->Field(i * 7.0f, i * 3.0f, 30, 5);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
    }
}

TEST(RGBToHSV, GreyBlackAndHues) {
    float h, s, v;
    RGBToHSV(0.5f, 0.5f, 0.5f, h, s, v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, 0.5f);
    RGBToHSV(0, 0, 0, h, s, v);
    EXPECT_EQ(s, 0.0f);
    RGBToHSV(1, 0, 0.5f, h, s, v);  // (0 - 0.5) / 1 / 6 + 1
    EXPECT_NEAR(h, 1 - 0.5f / 6, 1e-6);
    RGBToHSV(0, 1, 0, h, s, v);
    EXPECT_NEAR(h, 2.0f / 6, 1e-6);
    RGBToHSV(0.2f, 0.4f, 0.8f, h, s, v);
    EXPECT_NEAR(h, (4 + (0.2f - 0.4f) / 0.6f) / 6, 1e-6);
    EXPECT_NEAR(s, 0.75f, 1e-6);
}
