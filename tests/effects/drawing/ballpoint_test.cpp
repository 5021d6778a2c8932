#include "effects/drawing/ballpoint_sketch_effect.h"
#include "fixture_rows.h"
#include "effects/drawing/stroke_building_questions.h"
#include "effects/drawing/ballpoint_strokes.h"

#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/pen_hatch_effect.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"
#include "gfx/image.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>

using namespace tq;

namespace {

constexpr float kPiF = 3.14159265358979f;

SharedPicture FlatPicture(int w, int h, uint32_t argb) {
    QImage img = MakeSurface(w, h);
    img.fill(argb);
    return MakeImage(img);
}

QImage RunSketch(const SharedPicture& src, int p1, int p2, int p3, int p4, int p5) {
    QImage dest = MakeSurface(src->width(), src->height());
    PenSketch(src, dest, p1, p2, p3, p4, p5, false);
    return dest;
}

bool IsBarePaper(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int g = PaperTint(x, y, 1);
            if (ConstRow(img, y)[x] != MakePix(255, 245 + g, 244 + g, 240 + g)) return false;
        }
    return true;
}

// A builder over small maps: uniform tone, and optionally a horizontal line.
struct BuilderFixture {
    int w, h;
    std::vector<float> lum;
    std::vector<uint8_t> line, width;
    SketchBuilder b;
    BuilderFixture(int w_, int h_, float looseness, int lineRow = -1) : w(w_), h(h_) {
        lum.assign(static_cast<size_t>(w) * h, 0.3f);
        line.assign(lum.size(), 0);
        width.assign(lum.size(), 0);
        if (lineRow >= 0)
            for (int x = 5; x < w - 5; ++x) {
                line[static_cast<size_t>(lineRow) * w + x] = 200;
                width[static_cast<size_t>(lineRow) * w + x] = 1;  // thinner than the pen
            }
        b.state = 12345;
        b.Scale = 1;
        b.Looseness = looseness;
        b.T1 = 0.6f;
        b.P1 = 50;
        b.w = w;
        b.h = h;
        b.Lum = lum.data();
        b.LineMap = line.data();
        b.WidthMap = width.data();
        b.Setup();
    }
};

} // namespace

TEST(BallpointNoiseTest, HashReferenceValues) {
    struct Case {
        uint32_t seed;
        int ix, iy;
        uint32_t bits;  // the low 24 bits of the hash
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {13, 0, 0, 678955}, {13, 1, 0, 2117633}, {13, 0, 1, 11951837},
        {23, -1, -2, 10946834},  // negative lattice points wrap as 32-bit values
        {41, 100000, -7, 9709465},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(NoiseHash(c.seed, c.ix, c.iy), c.bits / 16777216.0f) << c.seed << " " << c.ix << "," << c.iy;
}

TEST(BallpointNoiseTest, ValueNoiseInterpolatesTheLattice) {
    // On a lattice point: the hash itself; half way along x: the mean (smoothstep
    // of 0.5 is 0.5); elsewhere the smoothstep blend of the four corners.
    EXPECT_FLOAT_EQ(ValueNoise(13, 0, 0, 21), NoiseHash(13, 0, 0));
    EXPECT_FLOAT_EQ(ValueNoise(13, 42, 21, 21), NoiseHash(13, 2, 1));
    EXPECT_NEAR(ValueNoise(13, 10.5f, 0, 21), (0.04046887f + 0.12622076f) / 2, 1e-6);
    EXPECT_NEAR(ValueNoise(13, 5.25f, 15.75f, 21), 0.57057044, 1e-5);
    EXPECT_NEAR(ValueNoise(23, -30, -30, 20), 0.45543508, 1e-5);  // floor, not truncation
    for (float x = -50; x < 50; x += 3.7f) {
        const float v = ValueNoise(37, x, 2 * x, 8);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST(BallpointNoiseTest, InkAlphaFollowsOpacity) {
    EXPECT_EQ(SketchInk(1.0f), MakePix(192, 48, 64, 152));
    EXPECT_EQ(PixA(SketchInk(1.2f)), 230);  // the largest opacity
    EXPECT_EQ(PixA(SketchInk(0.6f)), 115);  // its tails
    EXPECT_EQ(PixA(SketchInk(3.0f)), 255);
}

TEST(BallpointStrokesTest, ContoursFollowAStraightLineWithoutWobbleWhenPrecise) {
    BuilderFixture f(300, 60, 0.0f, 30);
    f.b.TraceContours();
    const PenStrokeList& c = f.b.lists[8];
    ASSERT_GE(c.Count, 3);  // the line is covered by several chains
    for (int i = 0; i < c.Count; ++i) {
        const PenStroke& s = c.Items[i];
        EXPECT_NEAR(s.Y0, 30.0f, 1e-3);
        EXPECT_NEAR(s.Y1, 30.0f, 1e-3);
        EXPECT_NEAR(s.CY, 30.0f, 1e-3);
        EXPECT_LE(std::fabs(s.X1 - s.X0), 60.0f * 1.0f + 1.5f);  // at most (15 + 45) * Scale
        EXPECT_FLOAT_EQ(s.W, 1.25f * 0.9f);                       // not jittered
        EXPECT_LE(s.A, 1.2f);
    }
}

TEST(BallpointStrokesTest, LooseContoursWobble) {
    BuilderFixture f(300, 60, 1.0f, 30);
    f.b.TraceContours();
    const PenStrokeList& c = f.b.lists[8];
    ASSERT_GE(c.Count, 1);
    float off = 0;
    for (int i = 0; i < c.Count; ++i) off = std::max({off, std::fabs(c.Items[i].Y0 - 30.0f), std::fabs(c.Items[i].Y1 - 30.0f)});
    EXPECT_GT(off, 0.2f);
}

TEST(BallpointStrokesTest, PreciseHatchingKeepsLengthWidthAndAngle) {
    // Uniform tone: no stroke is trimmed, none is jittered, and the angle stays
    // within the smooth +-12 degree field plus +-3 degrees.
    BuilderFixture f(200, 160, 0.0f);
    std::vector<uint8_t> map(f.lum.size(), 1);
    f.b.SketchLayer(2, map.data(), 0, 38.0f, 10.0f, f.b.TailUnit, 4.0f);
    const PenStrokeList& l = f.b.lists[2];
    ASSERT_GT(l.Count, 10);
    for (int i = 0; i < l.Count; ++i) {
        const PenStroke& s = l.Items[i];
        EXPECT_FLOAT_EQ(s.W, 0.9f);
        const float angle = std::atan2(s.Y1 - s.Y0, s.X1 - s.X0) * 180.0f / kPiF;
        EXPECT_NEAR(angle, 38.0f, 15.01f);
        // Bow at most 1 % of the length either way.
        const float len = std::hypot(s.X1 - s.X0, s.Y1 - s.Y0);
        const float bow = std::hypot(s.CX - (s.X0 + s.X1) / 2, s.CY - (s.Y0 + s.Y1) / 2);
        EXPECT_LE(bow, 0.01f * len + 1e-3f);
        EXPECT_LE(len, f.b.MaxLen + 1e-3f);
        // Tails stop where the tone changes: here never, so they run their full length.
        EXPECT_LE(s.E0, f.b.TailUnit * 70.0f + 1e-3f);
    }
}

TEST(BallpointStrokesTest, StrokeEndsStopBeforeADifferentTone) {
    // Left half dark, right half light: strokes centred in the dark half end
    // where the tone is still within 0.18 of their centre's.
    BuilderFixture f(200, 100, 0.0f);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) f.lum[static_cast<size_t>(y) * 200 + x] = 0.9f;
    std::vector<uint8_t> map(f.lum.size(), 1);
    f.b.SketchLayer(0, map.data(), 0, 0.0f, 8.0f, f.b.TailUnit, 4.0f);
    const PenStrokeList& l = f.b.lists[0];
    ASSERT_GT(l.Count, 0);
    for (int i = 0; i < l.Count; ++i) {
        const PenStroke& s = l.Items[i];
        const float mx = (s.X0 + s.X1) / 2;
        if (mx < 90) {
            EXPECT_LT(std::max(s.X0, s.X1), 100.5f) << i;
        }
        if (mx > 110) {
            EXPECT_GE(std::min(s.X0, s.X1), 99.0f) << i;
        }
    }
}

TEST(PenSketchTest, DarkeningZeroDrawsOnlyContours) {
    // A flat picture has no lines: without darkening nothing is drawn at all.
    const SharedPicture dark = FlatPicture(160, 120, 0xFF303030u);
    EXPECT_TRUE(IsBarePaper(RunSketch(dark, 50, 50, 0, 50, 50)));
    EXPECT_FALSE(IsBarePaper(RunSketch(dark, 50, 50, 60, 50, 50)));

    // A black bar on white: with darkening 0 the ink stays near the bar.
    QImage bar = MakeSurface(200, 120);
    bar.fill(0xFFFFFFFFu);
    for (int y = 50; y < 70; ++y)
        for (int x = 40; x < 160; ++x) FixtureRow(bar, y)[x] = 0xFF000000u;
    const QImage out = RunSketch(MakeImage(bar), 50, 50, 0, 50, 50);
    EXPECT_FALSE(IsBarePaper(out));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            if (y > 30 && y < 90 && x > 20 && x < 180) continue;
            const int g = PaperTint(x, y, 1);
            ASSERT_EQ(ConstRow(out, y)[x], MakePix(255, 245 + g, 244 + g, 240 + g)) << x << "," << y;
        }
}

TEST(PenSketchTest, InkIsBlueAndTwoRunsAreIdentical) {
    QImage img = MakeSurface(220, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 220; ++x) FixtureRow(img, y)[x] = MakePix(255, x, (x * y) % 256, y);
    const SharedPicture src = MakeImage(img);
    const QImage a = RunSketch(src, 50, 50, 50, 50, 50);
    EXPECT_EQ(a, RunSketch(src, 50, 50, 50, 50, 50));
    double r = 0, bl = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 220; ++x) {
            r += PixR(ConstRow(a, y)[x]);
            bl += PixB(ConstRow(a, y)[x]);
        }
    EXPECT_GT(bl, r * 1.05);  // blue ink takes more red than blue away
}

TEST(PenSketchTest, KeepsTheSourceTransparency) {
    QImage img = MakeSurface(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) FixtureRow(img, y)[x] = Premultiply(MakePix((x * 255) / 159, 40, 40, 40));
    const QImage out = RunSketch(MakeImage(img), 50, 50, 50, 50, 50);
    EXPECT_TRUE(IsValidPremultiplied(out));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) ASSERT_EQ(PixA(ConstRow(out, y)[x]), PixA(ConstRow(img, y)[x])) << x << "," << y;
}

namespace {

class FeedbackHost : public tq::testing::FakeHost {
public:
    std::vector<std::chrono::steady_clock::time_point> shownAt;
    std::vector<QSize> shownSize;
    std::vector<std::pair<SharedPicture, QImage>> shown;  // the picture and its pixels when shown
    std::vector<int64_t> shownAtTestClock;
    void SetCurrentImage(const SharedPicture& image) override {
        shownAt.push_back(std::chrono::steady_clock::now());
        shownSize.push_back(image ? image->size() : QSize());
        shown.push_back({image, image ? image->copy() : QImage()});
        shownAtTestClock.push_back(testNow);
        FakeHost::SetCurrentImage(image);
    }
    static inline int64_t testNow = 0, testStep = 0;
    // A feedback clock that moves on by testStep at every reading.
    static int64_t TestClock() { return testNow += testStep; }
};

// True when every channel of every pixel of `b` is at most that of `a`.
bool NoLighter(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = ConstRow(a, y)[x], q = ConstRow(b, y)[x];
            if (PixR(q) > PixR(p) || PixG(q) > PixG(p) || PixB(q) > PixB(p)) return false;
        }
    return true;
}

struct FeedbackClockScope {
    explicit FeedbackClockScope(int64_t step) {
        FeedbackHost::testNow = 0;
        FeedbackHost::testStep = step;
        SetSketchFeedbackClockForTesting(&FeedbackHost::TestClock);
    }
    ~FeedbackClockScope() { SetSketchFeedbackClockForTesting(nullptr); }
};

} // namespace

TEST(PenSketchTest, FullRunShowsTheGrowingDrawingAtMostEvery250ms) {
    // A dark picture with a bright square: plenty of strokes in every eighth.
    QImage img = MakeSurface(360, 260);
    img.fill(0xFF202020u);
    for (int y = 80; y < 180; ++y)
        for (int x = 120; x < 240; ++x) FixtureRow(img, y)[x] = 0xFFE0E0E0u;
    const SharedPicture src = MakeImage(img);
    const QImage plain = RunSketch(src, 50, 50, 100, 100, 50);  // no main window: one pass, nothing shown

    {
        // 300 ms pass by between any two readings of the clock: every pass but the
        // last shows the drawing so far, after the paper at 30 %.
        FeedbackClockScope clock(300);
        FeedbackHost host;
        host.eraseBackground = true;
        host.source = src;
        host.current = src;
        const QImage out = RunSketch(src, 50, 50, 100, 100, 50);
        EXPECT_EQ(out, plain);
        ASSERT_EQ(host.shown.size(), 8u);
        EXPECT_TRUE(IsBarePaper(host.shown[0].second));
        for (size_t i = 0; i < host.shown.size(); ++i) {
            ASSERT_EQ(host.shown[i].second.size(), src->size()) << i;
            EXPECT_EQ(*host.shown[i].first, host.shown[i].second) << "picture " << i << " changed after it was shown";
        }
        for (size_t i = 1; i < host.shown.size(); ++i) {
            const QImage& before = host.shown[i - 1].second;
            const QImage& now = host.shown[i].second;
            EXPECT_NE(now, before) << "picture " << i << " did not grow";
            EXPECT_TRUE(NoLighter(before, now)) << "picture " << i;
            EXPECT_TRUE(NoLighter(now, out)) << "picture " << i;
            EXPECT_NE(now, out) << "picture " << i << " is already the finished drawing";
        }
    }
    {
        // 100 ms per reading: the clock starts after the paper (reading 100), then is
        // read once after each pass and once more after a push: pushes after the
        // third pass (400 - 100) and the sixth (800 - 500), none after the seventh.
        FeedbackClockScope clock(100);
        FeedbackHost host;
        host.eraseBackground = true;
        host.source = src;
        host.current = src;
        EXPECT_EQ(RunSketch(src, 50, 50, 100, 100, 50), plain);
        ASSERT_EQ(host.shown.size(), 3u);
        EXPECT_EQ(host.shownAtTestClock, (std::vector<int64_t>{0, 400, 800}));
        for (size_t i = 1; i < host.shown.size(); ++i)
            EXPECT_GE(host.shownAtTestClock[i] - host.shownAtTestClock[i - 1], 250);
    }
    {
        // The steady clock: however fast or slow the machine, pictures never come
        // closer than 250 ms.
        FeedbackHost host;
        host.eraseBackground = true;
        const SharedPicture big = FlatPicture(1400, 1000, 0xFF202020u);
        host.source = big;
        host.current = big;
        RunSketch(big, 50, 50, 100, 100, 50);
        ASSERT_GE(host.shownAt.size(), 1u);  // at least the paper at 30 %
        for (QSize s : host.shownSize) EXPECT_EQ(s, big->size());
        for (size_t i = 1; i < host.shownAt.size(); ++i)
            EXPECT_GE(host.shownAt[i] - host.shownAt[i - 1], std::chrono::milliseconds(250));
    }
}

TEST(PenSketchTest, BrushedTileRunsGiveNoFeedback) {
    FeedbackHost host;
    host.eraseBackground = true;
    const SharedPicture src = FlatPicture(300, 200, 0xFF202020u);
    host.source = src;
    host.current = src;
    SetBrushBasePicture(src, QPoint(0, 0));
    const QImage out = RunSketch(src, 50, 50, 80, 80, 50);
    SetBrushBasePicture(nullptr, QPoint(0, 0));
    EXPECT_TRUE(host.shownAt.empty());
    EXPECT_FALSE(IsBarePaper(out));
}

TEST(PenSketchTest, FeedbackImageMultipliesLayersOverTheBase) {
    QImage base = MakeSurface(2, 1);
    FixtureRow(base, 0)[0] = MakePix(255, 200, 100, 50);
    FixtureRow(base, 0)[1] = MakePix(128, 128, 64, 0);
    QImage layers[4];
    layers[1] = MakeSurface(2, 1);
    layers[1].fill(MakePix(255, 128, 255, 0));
    const QImage out = SketchFeedbackImage(base, layers, 4);
    EXPECT_EQ(ConstRow(out, 0)[0], MakePix(255, 100, 100, 0));
    EXPECT_EQ(ConstRow(out, 0)[1], MakePix(128, 64, 64, 0));  // alpha of the base kept
}

TEST(PenSketchTest, BandedStrokeDrawingEqualsOnePainterOverTheWholeSurface) {
    // Curved strokes with tails, some leaving the picture, as the draw tasks get them.
    const int w = 190, h = 210;
    uint32_t r = 99;
    auto rnd = [&r] { return HatchRandom(r); };
    std::vector<PenStroke> strokes;
    for (int i = 0; i < 1200; ++i) {
        const float x = rnd() * (w + 40) - 20, y = rnd() * (h + 40) - 20;
        const float dx = (rnd() - 0.5f) * 90, dy = (rnd() - 0.5f) * 90;
        PenStroke s{};
        s.X0 = x;
        s.Y0 = y;
        s.X1 = x + dx;
        s.Y1 = y + dy;
        s.CX = x + dx / 2 + (rnd() - 0.5f) * 20;
        s.CY = y + dy / 2 + (rnd() - 0.5f) * 20;
        s.W = 0.85f + rnd() * 4;
        s.E0 = rnd() < 0.5f ? rnd() * 25 : 0;
        s.E1 = rnd() < 0.5f ? rnd() * 25 : 0;
        s.A = 0.05f + rnd() * 1.15f;
        strokes.push_back(s);
    }
    QImage plain = MakeSurface(w, h);
    plain.fill(0xFFFFFFFFu);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const PenStroke& s : strokes) DrawSketchStroke(p, s);
    }
    const PenStrokePainter paint = [&strokes](QPainter& p, uint32_t i) { DrawSketchStroke(p, strokes[i]); };
    for (int bandRows : {64, 5}) {
        // Drawn in three passes, as a run with feedback does.
        QImage banded = MakeSurface(w, h);
        banded.fill(0xFFFFFFFFu);
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<PenBandJob> jobs;
            std::vector<std::vector<uint32_t>> lists;
            AddPenBandJobs(jobs, lists, banded, bandRows, strokes.size() * pass / 3, strokes.size() * (pass + 1) / 3,
                           [&strokes](size_t i, float& top, float& bottom) { SketchStrokeExtent(strokes[i], top, bottom); },
                           paint);
            PenDrawCtx ctx;
            RunPenDrawJobs(jobs, ctx, [] {});
        }
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) differing += ConstRow(plain, y)[x] != ConstRow(banded, y)[x];
        EXPECT_EQ(differing, 0) << "bands of " << bandRows << " rows";
    }
}

using tq::testing::StrokeBuildingQuestions;


TEST(PenSketchTest, BuildingTheStrokesAsksForCancellationAlongTheWay) {
    // The densest hatching of a dark picture: six tone layers of some 360 lines
    // each, and the contour tracing over 400 rows.
    EXPECT_GE(StrokeBuildingQuestions(PenSketch, {50, 50, 100, 100, 50}), 10);
}
