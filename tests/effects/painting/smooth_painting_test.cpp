// Smooth painting (306): sizes and rounds, the keep rule, the stroke order, banded
// painting and thread independence.
#include "core/picture_repository.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/smooth_cost_memo.h"
#include "effects/painting/smooth_painting.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tq;

namespace {

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

SharedPicture Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour(x, y);
    return MakeImage(img);
}

// The brush sheet comes from the picture repository, made for the run only: other
// suites in this process run without one.
struct RepositoryScope {
    RepositoryScope() { CreateRepository(); }
    ~RepositoryScope() { FreeRepository(); }
};

QImage Paint306(const SharedPicture& src, int p1, int p2) {
    const RepositoryScope repository;
    SetFixedSeed(true, 21);
    ThreadEffectContext() = EffectContext();
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, 306, p1, p2, 0, 0, 0, false);
    SetFixedSeed(false, 0);
    return dest;
}

// Stripes of three colours with a diagonal edge.
SharedPicture Stripes() {
    return Picture(80, 64, [](int x, int y) {
        if (x + y < 50) return static_cast<uint32_t>(qRgb(220, 60, 40));
        return static_cast<uint32_t>(y < 40 ? qRgb(40, 90, 210) : qRgb(60, 190, 70));
    });
}

} // namespace

TEST(SmoothPainting, BrushSizeAndRoundsFollowTheSliders) {
    struct Case {
        int p1, p2, rounds, size, half, grid;
    };
    const Case cases[] = {
        {0, 0, 1, 8, 4, 1},      {17, 39, 1, 8, 4, 1},   {35, 40, 2, 17, 8, 1},  {39, 59, 2, 19, 9, 1},
        {40, 60, 3, 20, 10, 2},  {79, 79, 3, 39, 19, 3}, {80, 80, 4, 40, 20, 4}, {99, 99, 4, 49, 24, 4},
        {100, 100, 5, 50, 25, 5},
    };
    for (const Case& c : cases) {
        const SmoothPaintingSettings s = SmoothPaintingSettingsFor(c.p1, c.p2);
        EXPECT_EQ(s.rounds, c.rounds) << c.p2;
        EXPECT_EQ(s.size, c.size) << c.p1;
        EXPECT_EQ(s.halfSize, c.half) << c.p1;
        EXPECT_EQ(s.gridStep, c.grid) << c.p1;
    }
}

TEST(SmoothPainting, KeepsAllButTheWorstFivePercent) {
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 1}, {9, 9}, {10, 9}, {20, 19}, {30, 28}, {100, 95},
                                               {1000, 950}};
    for (const auto& [n, keep] : cases) EXPECT_EQ(SmoothPaintingKeepCount(n), keep) << n;
}

TEST(SmoothPainting, StrokesSortHighestScoreFirstAndKeepTheirOrderOnTies) {
    // Scores that differ only in the high 16 bits, only in the low ones, and ties.
    std::vector<SmoothStroke> strokes = {{0, 5},       {1, 0x10000}, {2, 5},       {3, 0x10005},
                                         {4, 0},       {5, 0x10000}, {6, 70000},   {7, 5},
                                         {8, 0xFFFFFFFFu}, {9, 0}};
    SortSmoothStrokes(strokes);
    std::vector<uint32_t> order;
    for (const SmoothStroke& s : strokes) order.push_back(s.pixel);
    // 70000 > 0x10005 (65541) > 0x10000 (1, 5) > 5 (0, 2, 7) > 0 (4, 9); the all-ones
    // score has key 0, like the highest possible score, and sorts first.
    const std::vector<uint32_t> expected = {8, 6, 3, 1, 5, 0, 2, 7, 4, 9};
    EXPECT_EQ(order, expected);
}

TEST(SmoothPainting, BandedPaintingEqualsOneBand) {
    const int w = 37, h = 41;
    // Four small templates: a plus sign (its pixels not row by row), a diagonal bar,
    // a block laid row by row and a wide bar (rows longer than eight pixels), of
    // varying opacity (0 and 255 among them).
    std::vector<BrushTemplate> templates(4);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -9; dx <= 9; ++dx) {
            templates[3].dx.push_back(static_cast<int16_t>(dx));
            templates[3].dy.push_back(static_cast<int16_t>(dy));
            templates[3].alpha.push_back(static_cast<uint8_t>(dx == 9 ? 255 : dx == 0 ? 0 : (dx + 9) * 29 + dy * 11 + 20));
        }
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            templates[2].dx.push_back(static_cast<int16_t>(dx));
            templates[2].dy.push_back(static_cast<int16_t>(dy));
            const int a = (dx + 3) * 43 + (dy + 2) * 17;
            templates[2].alpha.push_back(static_cast<uint8_t>(dx == 3 ? 255 : dy == 2 && dx == -3 ? 0 : a % 256));
        }
    for (int d = -3; d <= 3; ++d) {
        templates[0].dx.push_back(static_cast<int16_t>(d));
        templates[0].dy.push_back(0);
        templates[0].alpha.push_back(static_cast<uint8_t>(120 + 15 * d));
        if (d != 0) {
            templates[0].dx.push_back(0);
            templates[0].dy.push_back(static_cast<int16_t>(d));
            templates[0].alpha.push_back(200);
        }
        templates[1].dx.push_back(static_cast<int16_t>(d));
        templates[1].dy.push_back(static_cast<int16_t>(d));
        templates[1].alpha.push_back(static_cast<uint8_t>(60 + 20 * (d + 3)));
    }
    std::vector<uint8_t> angles(w * h);
    std::vector<uint32_t> colours(w * h);
    std::vector<SmoothStroke> strokes;
    for (int i = 0; i < w * h; ++i) {
        angles[i] = static_cast<uint8_t>((i * 7) % 4);
        colours[i] = MakePix(255, (i * 37) % 256, (i * 91) % 256, (i * 13) % 256);
    }
    // Many strokes (more than the painting handles in one group), each pixel's
    // several times over.
    for (int k = 0; k < 20000; ++k) strokes.push_back({static_cast<uint32_t>((k * 101 + k / 7) % (w * h)), 0});
    std::vector<uint32_t> start(w * h);
    for (int i = 0; i < w * h; ++i) start[i] = i % 5 ? 0xFFFFFFFFu : 0u;
    std::vector<uint32_t> one = start;
    PaintSmoothStrokes(one.data(), w, h, strokes.data(), strokes.size(), angles.data(), colours.data(), templates, 19, 1);
    EXPECT_NE(one, start);
    // The same strokes laid one after the other, pixel by pixel.
    std::vector<uint32_t> reference = start;
    for (const SmoothStroke& s : strokes) {
        const int cx = static_cast<int>(s.pixel) % w, cy = static_cast<int>(s.pixel) / w;
        const BrushTemplate& t = templates[angles[s.pixel]];
        const uint32_t c = colours[s.pixel];
        for (size_t k = 0; k < t.alpha.size(); ++k) {
            const int x = cx + t.dx[k], y = cy + t.dy[k];
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            const int a = t.alpha[k];
            uint32_t& d = reference[y * w + x];
            auto mix = [a](int top, int under) { return (top * a + under * (255 - a) + 127) / 255; };
            d = MakePix(mix(255, PixA(d)), mix(PixR(c), PixR(d)), mix(PixG(c), PixG(d)), mix(PixB(c), PixB(d)));
        }
    }
    EXPECT_EQ(one, reference);
    for (const int bands : {2, 5, 16, 41}) {
        std::vector<uint32_t> banded = start;
        PaintSmoothStrokes(banded.data(), w, h, strokes.data(), strokes.size(), angles.data(), colours.data(),
                           templates, 19, bands);
        EXPECT_EQ(banded, one) << bands;
        // One painter, the strokes laid in slices: ten as the effect lays them, and
        // slices of every few strokes, some crossing a group and some empty.
        const SmoothStrokePainter painter(w, h, strokes.data(), strokes.size(), angles.data(), colours.data(),
                                          templates, 19, bands);
        // After each slice, the canvas is the first strokes up to the slice's end
        // painted in one call.
        auto firstStrokes = [&](size_t count) {
            std::vector<uint32_t> c = start;
            PaintSmoothStrokes(c.data(), w, h, strokes.data(), count, angles.data(), colours.data(), templates, 19, 1);
            return c;
        };
        std::vector<uint32_t> tenths = start;
        for (size_t k = 0; k < 10; ++k) {
            const size_t to = (k + 1) * strokes.size() / 10;
            painter.Paint(tenths.data(), k * strokes.size() / 10, to);
            EXPECT_EQ(tenths, firstStrokes(to)) << bands << " " << to;
        }
        std::vector<uint32_t> pieces = start;
        for (size_t from = 0, k = 0; from < strokes.size(); ++k) {
            const size_t to = std::min(strokes.size(), from + (k * 7919) % 9000);
            painter.Paint(pieces.data(), from, to);
            from = to;
            if (k % 3 == 0) EXPECT_EQ(pieces, firstStrokes(to)) << bands << " " << to;
        }
        EXPECT_EQ(pieces, one) << bands;
    }
}

TEST(SmoothPainting, BlendRoundsAsStated) {
    // One stroke, one template pixel of opacity 100, red 200 over grey 100:
    // (200 * 100 + 100 * 155 + 127) / 255 = 139; alpha stays 255; green 0 over 100 -> 61.
    std::vector<BrushTemplate> templates(1);
    templates[0].dx = {0};
    templates[0].dy = {0};
    templates[0].alpha = {100};
    std::vector<uint32_t> canvas(9, 0xFF646464u);
    std::vector<uint8_t> angles(9, 0);
    std::vector<uint32_t> colours(9, 0xFFC80000u);
    const SmoothStroke stroke{4, 0};
    PaintSmoothStrokes(canvas.data(), 3, 3, &stroke, 1, angles.data(), colours.data(), templates, 3, 3);
    EXPECT_EQ(canvas[4], 0xFF8B3D3Du);
    EXPECT_EQ(canvas[3], 0xFF646464u);
    // Over transparent: alpha (255 * 100 + 127) / 255 = 100, red (200 * 100 + 127) / 255 = 78.
    std::vector<uint32_t> clear(9, 0u);
    PaintSmoothStrokes(clear.data(), 3, 3, &stroke, 1, angles.data(), colours.data(), templates, 3, 1);
    EXPECT_EQ(clear[4], 0x644E0000u);
}

TEST(SmoothPainting, PaintsTheAreasInTheirColours) {
    const QImage out = Paint306(Stripes(), 35, 0);
    const uint32_t red = At(out, 6, 6), blue = At(out, 70, 20), green = At(out, 60, 58);
    EXPECT_GT(PixR(red), PixB(red) + 100);
    EXPECT_GT(PixB(blue), PixR(blue) + 100);
    EXPECT_GT(PixG(green), PixB(green) + 80);
    EXPECT_TRUE(IsValidPremultiplied(out));
}

TEST(SmoothPainting, OneThreadEqualsMany) {
    const SharedPicture src = Stripes();
    for (const int p1 : {35, 60}) {
        SetThreadLimit(1);
        const QImage single = Paint306(src, p1, 40);
        SetThreadLimit(6);
        const QImage many = Paint306(src, p1, 40);
        SetThreadLimit(0);
        EXPECT_EQ(single, many) << p1;
    }
}

TEST(SmoothPainting, SharedMatchingEqualsOnePassAtATime) {
    // Passes 2 to 4 matched in one sweep (made beside pass 1's collection and
    // painting, with generators drawn ahead) against each pass matched on its own: a
    // noisy picture with transparent holes (costs close together, candidates that
    // lose in one pass and win in another), the stripes, and a picture smaller than
    // the brush (border pixels only), at the smallest, a middle and the largest brush.
    const SharedPicture noisy = Picture(70, 50, [](int x, int y) {
        uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
        v ^= v >> 13;
        if ((x - 20) * (x - 20) + (y - 30) * (y - 30) < 40) return 0u;  // a hole
        const int base = x < 35 ? 60 : 170;
        return MakePix(255, base + (v & 63), base / 2 + ((v >> 8) & 63), 200 - base / 2 + ((v >> 16) & 31));
    });
    const SharedPicture tiny = Picture(12, 9, [](int x, int y) {
        return MakePix(255, 20 * x, 25 * y, 120);
    });
    for (const SharedPicture& src : {noisy, Stripes(), tiny})
        for (const int p1 : {0, 35, 100}) {
            SetSmoothPaintingSharedMatching(false);
            const QImage plain = Paint306(src, p1, 40);
            SetSmoothPaintingSharedMatching(true);
            const QImage shared = Paint306(src, p1, 40);
            EXPECT_TRUE(shared == plain) << src->width() << " " << p1;
        }
}

// A preview of `src` with the generator seeded by `seed` (the brush sheet's
// repository is the caller's: the kept costs belong to one sheet).
QImage Preview306(const SharedPicture& src, int p1, int p2, uint32_t seed) {
    SetFixedSeed(true, seed);
    EffectContext& context = ThreadEffectContext();
    context = EffectContext();
    context.isPreview = true;
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, 306, p1, p2, 0, 0, 0, true);
    SetFixedSeed(false, 0);
    ThreadEffectContext() = EffectContext();
    return dest;
}

// A preview that looks its first round's costs up in those kept by the previews before
// (same picture and brush size, other seed and rounds, so that other bests are beaten
// and some kept parts no longer pass them) paints what a preview on its own paints;
// one after previews at another brush size or of another picture does too. Costs are
// kept from the second preview of a picture at a size on, so each case previews twice
// before.
TEST(SmoothPainting, APreviewWithTheCostsOfTheOneBeforeEqualsOneOnItsOwn) {
    const RepositoryScope repository;
    const SharedPicture noisy = Picture(70, 50, [](int x, int y) {
        uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
        v ^= v >> 13;
        if ((x - 20) * (x - 20) + (y - 30) * (y - 30) < 40) return 0u;  // a hole
        const int base = x < 35 ? 60 : 170;
        return MakePix(255, base + (v & 63), base / 2 + ((v >> 8) & 63), 200 - base / 2 + ((v >> 16) & 31));
    });
    // The same pixels in a picture of its own.
    const SharedPicture noisyCopy = MakeImage(noisy->copy());
    const SharedPicture stripes = Stripes();
    struct Before {
        SharedPicture picture;
        int p1, p2;
        uint32_t seed;
    };
    for (const SharedPicture& src : {noisy, stripes})
        for (const int p1 : {35, 100}) {
            ClearSmoothCostMemo();
            const QImage alone = Preview306(src, p1, 40, 21);
            const SharedPicture same = src == noisy ? noisyCopy : src;
            for (const Before& before : {Before{same, p1, 0, 5}, Before{same, p1, 40, 21}, Before{src, p1 == 35 ? 60 : 35, 40, 5},
                                         Before{src == noisy ? stripes : noisy, p1, 40, 5}}) {
                ClearSmoothCostMemo();
                Preview306(before.picture, before.p1, before.p2, before.seed);
                Preview306(before.picture, before.p1, before.p2, before.seed + 1);
                EXPECT_TRUE(Preview306(src, p1, 40, 21) == alone)
                    << src->width() << " " << p1 << " after " << before.picture->width() << " " << before.p1 << " "
                    << before.p2 << " " << before.seed;
            }
        }
    ClearSmoothCostMemo();
}

// A preview that turns stale just after the first pass's matching (when pass 2's
// matchings start on a thread of their own) leaves at its next progress report; that
// thread is stopped and waited for, and the next run paints as a fresh one.
TEST(SmoothPainting, AStalePreviewLeavesWhilePassTwoMatchesAhead) {
    struct StaleHost : tq::testing::FakeHost {
        void SetProgressPercent(int p) override {
            FakeHost::SetProgressPercent(p);
            if (p >= 5) generation = 7;  // past the first pass's matching (48 of 860 units)
        }
    };
    const SharedPicture src = Stripes();
    const QImage fresh = Paint306(src, 50, 40);
    {
        const RepositoryScope repository;
        StaleHost host;
        SetFixedSeed(true, 21);
        EffectContext& context = ThreadEffectContext();
        context = EffectContext();
        context.isPreview = true;
        context.generation = 0;
        QImage dest = MakeSurface(src->width(), src->height());
        EXPECT_THROW(TemplateMatching(src, dest, 50, 40, 0, 0, 0, true), EAbort);
        EXPECT_EQ(host.progressPercent, 6);
        SetFixedSeed(false, 0);
        ThreadEffectContext() = EffectContext();
    }
    EXPECT_EQ(Paint306(src, 50, 40), fresh);
}

TEST(SmoothPainting, AWhitePictureStaysWhiteUnderTheLargestBrush) {
    // The largest brush (50 x 50) over white: every mean under it is white, however
    // many pixels the template sums, so every stroke and the picture stay white.
    const QImage out = Paint306(Picture(90, 70, [](int, int) { return 0xFFFFFFFFu; }), 100, 0);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) ASSERT_EQ(At(out, x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST(SmoothPainting, FullyTransparentSourceStaysTransparent) {
    const QImage out = Paint306(Picture(30, 20, [](int, int) { return 0u; }), 35, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(At(out, x, y), 0u);
}

namespace {

// The grid collection as stated: every window scanned entry by entry.
std::vector<SmoothStroke> PlainGridStrokes(std::vector<int32_t>& score, const std::vector<uint32_t>& colours, int w,
                                           int h, int half, int g) {
    constexpr int32_t kNone = 999999999;
    std::vector<SmoothStroke> strokes;
    for (int i = -(half / g); i <= (h + half) / g; ++i) {
        const int cy = i * g;
        const int ry0 = std::max(0, cy - half), ry1 = std::min(h - 1, cy + half);
        for (int j = -(half / g); j <= (w + half) / g; ++j) {
            const int cx = j * g;
            const int rx0 = std::max(0, cx - half), rx1 = std::min(w - 1, cx + half);
            int64_t bestScore = kNone;
            size_t bestIdx = 0;
            for (int y = ry0; y <= ry1; ++y)
                for (int x = rx0; x <= rx1; ++x)
                    if (score[static_cast<size_t>(y) * w + x] < bestScore) {
                        bestScore = score[static_cast<size_t>(y) * w + x];
                        bestIdx = static_cast<size_t>(y) * w + x;
                    }
            if (bestScore < kNone && PixA(colours[bestIdx]) > 4) {
                strokes.push_back({static_cast<uint32_t>(bestIdx), static_cast<uint32_t>(bestScore)});
                score[bestIdx] = kNone;
            }
        }
    }
    return strokes;
}

} // namespace

// Scores with many ties, unmatched entries, negative scores and faint colours: the
// collection that keeps a least entry per column takes the same strokes in the same
// order as the window scan, and leaves the same scores behind.
TEST(SmoothPainting, GridCollectionEqualsTheWindowScan) {
    struct Case {
        int w, h, half, step;
    };
    const Case cases[] = {{37, 23, 5, 2}, {64, 41, 12, 2}, {50, 50, 25, 5}, {9, 70, 8, 3}, {1, 1, 4, 2}, {150, 30, 6, 2}};
    uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " half " << c.half << " step " << c.step);
        const size_t area = static_cast<size_t>(c.w) * c.h;
        std::vector<int32_t> score(area);
        std::vector<uint32_t> colours(area);
        for (size_t i = 0; i < area; ++i) {
            const uint32_t r = next() % 100;
            // A few negative scores too (what a matching row skipped on cancel leaves).
            score[i] = r < 10   ? 999999999
                       : r < 12 ? -1 - static_cast<int32_t>(next() % 2)
                                : static_cast<int32_t>(next() % 12);
            colours[i] = r < 15 ? MakePix(3, 1, 2, 3) : MakePix(255, 10, 20, 30);
        }
        std::vector<int32_t> plainScore = score;
        const std::vector<SmoothStroke> expected = PlainGridStrokes(plainScore, colours, c.w, c.h, c.half, c.step);
        const std::vector<SmoothStroke> got =
            CollectGridStrokes(score.data(), colours.data(), c.w, c.h, c.half, c.step, [] { return false; });
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].pixel, expected[k].pixel) << k;
            EXPECT_EQ(got[k].score, expected[k].score) << k;
        }
        EXPECT_EQ(score, plainScore);
        EXPECT_FALSE(expected.empty());
    }
}

// The speck rule as stated: one pass in place, row by row, each pixel seeing the
// replacements before it.
void PlainRemoveLightSpecks(std::vector<uint32_t>& px, int w, int h) {
    auto gray = [](uint32_t p) { return static_cast<int>(PixB(p) + PixG(p) + PixR(p)) / 3; };
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            const uint32_t p = px[static_cast<size_t>(y) * w + x];
            if (PixA(p) <= 9) continue;
            int n = 0, L = 0, sr = 0, sg = 0, sb = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const uint32_t q = px[static_cast<size_t>(y + dy) * w + x + dx];
                    if (PixA(q) < 10) continue;
                    ++n;
                    sr += PixR(q);
                    sg += PixG(q);
                    sb += PixB(q);
                    L += gray(q) < gray(p) - 30;
                }
            if (n > 0 && L >= 6) px[static_cast<size_t>(y) * w + x] = MakePix(255, sr / n, sg / n, sb / n);
        }
}

// Dark ground with light specks, clusters of specks (whose replacements change what
// their neighbours see) and transparent pixels: the speculative pass and the plain
// pass give the same picture.
TEST(SmoothPainting, SpeckRemovalEqualsThePlainPass) {
    uint32_t seed = 3;
    auto next = [&seed](uint32_t n) { return ((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    for (const auto& [w, h] : {std::pair{3, 3}, std::pair{17, 9}, std::pair{64, 48}, std::pair{5, 200}}) {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (uint32_t& p : px) {
            const uint32_t r = next(100);
            if (r < 8) p = 0;                                          // transparent
            else if (r < 30) p = MakePix(255, 200 + next(56), 210, 220);  // light speck
            else p = MakePix(255, 20 + next(40), 30, 40);                 // dark ground
        }
        std::vector<uint32_t> plain = px;
        PlainRemoveLightSpecks(plain, w, h);
        RemoveLightSpecks(px.data(), w, h);
        EXPECT_EQ(px, plain) << w << "x" << h;
        if (w == 64) EXPECT_NE(plain, std::vector<uint32_t>(px.size(), 0u));
    }
}

TEST(SmoothPainting, RunCostEqualsThePlainSum) {
    // Pixels and opacities over their whole range, runs of every length from 0 to 40
    // at every start, against a few means; both vector forms against the sum written
    // out pixel by pixel.
    std::vector<uint32_t> pixels(64);
    std::vector<uint8_t> alpha(64);
    uint32_t v = 2024;
    for (size_t i = 0; i < pixels.size(); ++i) {
        v = v * 1664525u + 1013904223u;
        pixels[i] = v;  // the alpha byte takes no part
        alpha[i] = static_cast<uint8_t>(i % 9 == 0 ? 255 : i % 7 == 0 ? 0 : (v >> 24));
    }
    const int means[][3] = {{0, 0, 0}, {255, 255, 255}, {128, 3, 250}, {77, 190, 12}};
    for (const auto& m : means)
        for (int start = 0; start < 24; ++start)
            for (int len = 0; len <= 40; ++len) {
                int64_t plain = 0;
                for (int k = 0; k < len; ++k) {
                    const uint32_t p = pixels[start + k];
                    const int d = std::abs(int(PixR(p)) - m[0]) + std::abs(int(PixG(p)) - m[1]) +
                                  std::abs(int(PixB(p)) - m[2]);
                    plain += (d * alpha[start + k]) >> 5;
                }
                EXPECT_EQ(SmoothRunCost(pixels.data() + start, alpha.data() + start, len, m[0], m[1], m[2], false), plain)
                    << start << " " << len;
                EXPECT_EQ(SmoothRunCost(pixels.data() + start, alpha.data() + start, len, m[0], m[1], m[2], true), plain)
                    << start << " " << len;
            }
}

TEST(SmoothPainting, RunSumsAlongRowEqualTheWordsAddedOneByOne) {
    // Running sums of arbitrary 64-bit words (they wrap, as the packed sums do) over
    // three rows of 80; runs above, on and below the row, of lengths 1 to 13, at
    // column ranges of every length from 0 to 40 (whole steps of sixteen and tails),
    // against the words of each run added up one by one.
    constexpr int w1 = 81;
    std::vector<uint64_t> words(3 * 80), running(3 * w1);
    uint64_t v = 99;
    for (uint64_t& word : words) {
        v = v * 6364136223846793005ull + 1442695040888963407ull;
        word = v;
    }
    for (int row = 0; row < 3; ++row) {
        uint64_t sum = 0;
        running[row * w1] = 0;
        for (int x = 0; x < 80; ++x) running[row * w1 + x + 1] = sum += words[row * 80 + x];
    }
    // Runs as (row offset from the middle row, first column from x, length).
    const int runs[][3] = {{-1, -6, 13}, {0, -3, 1}, {0, 2, 5}, {1, -6, 7}, {1, 0, 12}, {-1, 4, 2}};
    std::vector<int32_t> offsets, lens;
    for (const auto& r : runs) {
        offsets.push_back(r[0] * w1 + r[1]);
        lens.push_back(r[2]);
    }
    const uint64_t* middle = running.data() + w1;
    for (size_t runCount : {size_t(0), size_t(1), std::size(runs)})
        for (int x0 = 6; x0 < 14; ++x0)
            for (int len = 0; len <= 40 && x0 + len <= 80 - 12; ++len) {
                std::vector<uint64_t> plain(len), out(len + 1, 7), wide(len + 1, 7);
                for (int x = x0; x < x0 + len; ++x)
                    for (size_t r = 0; r < runCount; ++r)
                        for (int k = 0; k < runs[r][2]; ++k)
                            plain[x - x0] += words[(1 + runs[r][0]) * 80 + x + runs[r][1] + k];
                SmoothRunSumsAlongRow(middle, offsets.data(), lens.data(), runCount, x0, x0 + len, out.data(), false);
                SmoothRunSumsAlongRow(middle, offsets.data(), lens.data(), runCount, x0, x0 + len, wide.data(), true);
                EXPECT_EQ(std::vector<uint64_t>(out.begin(), out.begin() + len), plain) << x0 << " " << len;
                EXPECT_EQ(std::vector<uint64_t>(wide.begin(), wide.begin() + len), plain) << x0 << " " << len;
                // Nothing past the range is written.
                EXPECT_EQ(out[len], 7u);
                EXPECT_EQ(wide[len], 7u);
            }
}
