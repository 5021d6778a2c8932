// Band painting without scratch copies: strokes wider than a pixel are painted
// straight into a band's rows, and must give the same bytes as one painter over the
// whole surface; the scratch pool hands memory back out.
#include "effects/drawing/crosshatch_effect.h"
#include "effects/drawing/ink_paint_bands.h"
#include "effects/drawing/pen_hatch_effect.h"
#include "gfx/image.h"
#include "polyline_set.h"

#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tq {
namespace {

// Coordinates on a grid of 1/128 pixel land exactly halfway between points of the
// rasteriser's 1/64 grid, where rounding depends on the sign of the coordinate; half
// the strokes run level or upright so their outlines keep such coordinates.
float OnHalfGrid(float v) { return std::round(v * 128.0f) / 128.0f; }

struct WideStrokes : tq::testing::PolylineSet {
    WideStrokes(int n, int w, int h, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> px(-15.0f, w + 15.0f), py(-15.0f, h + 15.0f), len(3.0f, 90.0f),
            unit(0.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            const float x = OnHalfGrid(px(gen)), y = OnHalfGrid(py(gen)), l = OnHalfGrid(len(gen));
            std::vector<QPointF> pts{{x, y}};
            const int kind = i % 4;
            if (kind == 0) pts.push_back({x + l, y});  // level
            else if (kind == 1) pts.push_back({x, y + l});  // upright
            else {
                const float a = unit(gen) * 6.2831853f;
                pts.push_back({OnHalfGrid(x + l * std::cos(a)), OnHalfGrid(y + l * std::sin(a))});
                pts.push_back({OnHalfGrid(x + l * std::cos(a) + 7), OnHalfGrid(y + l * std::sin(a) - 5)});
            }
            lines.push_back(pts);
            // From just over the hairline limit to several pixels, on the half grid too.
            widths.push_back(i % 5 == 0 ? 1.015625f : OnHalfGrid(1.05f + unit(gen) * 4.0f));
            colors.push_back(QColor(int(unit(gen) * 255), int(unit(gen) * 255), int(unit(gen) * 255), 200));
        }
    }
};

int DifferingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += ConstRow(a, y)[x] != ConstRow(b, y)[x];
    return n;
}

QImage White(int w, int h) {
    QImage img = MakeSurface(w, h);
    img.fill(0xFFFFFFFFu);
    return img;
}

TEST(BandPainting, WideStrokesPaintedInTheBandsRowsEqualOnePainter) {
    const int w = 150, h = 170;
    const WideStrokes set(1200, w, h, 5);
    QImage plain = White(w, h);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (uint32_t i = 0; i < set.lines.size(); ++i) set.Paint(p, i);
    }
    const PenStrokePainter paint = [&set](QPainter& p, uint32_t i) { set.Paint(p, i); };
    for (int bandRows : {64, 7, 1}) {
        QImage banded = White(w, h);
        std::vector<PenBandJob> jobs;
        std::vector<std::vector<uint32_t>> lists;
        AddPenBandJobs(
            jobs, lists, banded, bandRows, 0, set.lines.size(),
            [&set](size_t i, float& top, float& bottom) { set.Extent(i, top, bottom); }, paint,
            [&set](size_t i) { return WidePen(set.widths[i]); });
        ASSERT_FALSE(jobs.empty());
        for (const PenBandJob& j : jobs) EXPECT_TRUE(j.ownRowsOnly);
        PHDrawCtx ctx;
        RunPenDrawJobs(jobs, ctx, [] {});
        EXPECT_EQ(DifferingPixels(plain, banded), 0) << "bands of " << bandRows << " rows";
    }
}

TEST(BandPainting, AJobWithAHairlineUsesAScratchPicture) {
    QImage surface = White(40, 40);
    const std::vector<float> widths{2.0f, 1.0f, 3.0f};  // the middle one is a hairline
    std::vector<PenBandJob> jobs;
    std::vector<std::vector<uint32_t>> lists;
    const PenStrokePainter paint = [](QPainter&, uint32_t) {};
    AddPenBandJobs(
        jobs, lists, surface, 10, 0, widths.size(),
        [](size_t i, float& top, float& bottom) {
            top = 12.0f * static_cast<float>(i) + 1.0f;  // rows 1, 13, 25: one band each
            bottom = top + 2.0f;
        },
        paint, [&widths](size_t i) { return WidePen(widths[i]); });
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_TRUE(jobs[0].ownRowsOnly);
    EXPECT_FALSE(jobs[1].ownRowsOnly);
    EXPECT_TRUE(jobs[2].ownRowsOnly);
}

TEST(BandPainting, WideCrosshatchStrokesInBandsEqualOneBand) {
    const int w = 160, h = 150;
    std::mt19937 gen(21);
    std::uniform_real_distribution<float> px(-10.0f, w + 10.0f), py(-10.0f, h + 10.0f), d(-25.0f, 25.0f),
        wd(1.05f, 3.5f);
    std::vector<CHStrokeRec> strokes;
    for (int i = 0; i < 1500; ++i) {
        const float x = OnHalfGrid(px(gen)), y = OnHalfGrid(py(gen));
        const float dx = OnHalfGrid(d(gen)), dy = i % 3 == 0 ? 0.0f : OnHalfGrid(d(gen));
        strokes.push_back({x, y, OnHalfGrid(x + dx / 2), y + dy / 2, x + dx, y + dy, OnHalfGrid(wd(gen)),
                           static_cast<uint8_t>(40 + i % 200)});
    }
    // One band over the whole picture is one painter over the whole surface.
    QImage whole = White(w, h);
    CHDrawStrokes(whole, strokes, h);
    CHDrawMemory memory;
    for (int bandRows : {96, 7, 1}) {
        QImage banded = White(w, h);
        CHDrawStrokes(banded, strokes, bandRows, {}, &memory);
        EXPECT_EQ(DifferingPixels(whole, banded), 0) << "bands of " << bandRows << " rows";
    }
}

TEST(BandScratch, HandsBackMemoryAndKeepsLiveLeasesApart) {
    BandScratch pool;
    const uchar* first = nullptr;
    {
        BandScratch::Lease a(pool, 100, 20, QImage::Format_ARGB32_Premultiplied);
        first = a.image().constBits();
        EXPECT_EQ(a.image().size(), QSize(100, 20));
        EXPECT_EQ(a.image().bytesPerLine(), 400);
        EXPECT_EQ(reinterpret_cast<const uchar*>(a.row(3)), first + 3 * 400);
        BandScratch::Lease b(pool, 100, 20, QImage::Format_ARGB32_Premultiplied);
        EXPECT_NE(b.image().constBits(), first);
    }
    // A smaller picture after the first came back reuses its memory.
    BandScratch::Lease c(pool, 50, 30, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(c.image().size(), QSize(50, 30));
    EXPECT_EQ(c.image().constBits(), first);
    // What is painted lands in the leased memory.
    c.image().fill(0xFF102030u);
    EXPECT_EQ(c.row(29)[49], 0xFF102030u);
}

} // namespace
} // namespace tq
