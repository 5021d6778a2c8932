// Band jobs cut into column tiles: a drawing of few jobs paints its larger jobs with
// thin pens as tiles side by side, which must leave the very bytes the jobs leave
// painted whole.
#include "effects/drawing/ink_paint_bands.h"
#include "effects/drawing/pen_hatch_effect.h"
#include "gfx/image.h"
#include "polyline_set.h"

#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <vector>

namespace tq {
namespace {

struct Strokes : tq::testing::PolylineSet {
    // n polylines over a w x h surface and a little past its edges, widths drawn
    // from [minWidth, maxWidth] (hairlines up to 1, filled outlines above).
    Strokes(int n, int w, int h, float minWidth, float maxWidth, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> px(-10.0f, w + 10.0f), py(-10.0f, h + 10.0f), len(2.0f, 110.0f),
            unit(0.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            const float x = px(gen), y = py(gen), l = len(gen), a = unit(gen) * 6.2831853f;
            std::vector<QPointF> pts{{x, y}};
            for (int k = 1; k <= 1 + i % 4; ++k)
                pts.push_back({x + k * l / 4 * std::cos(a) + unit(gen) * 2, y + k * l / 4 * std::sin(a) + unit(gen) * 2});
            lines.push_back(pts);
            widths.push_back(minWidth + (maxWidth - minWidth) * unit(gen));
            colors.push_back(QColor(int(unit(gen) * 255), int(unit(gen) * 255), int(unit(gen) * 255),
                                    100 + int(unit(gen) * 155)));
        }
    }
};

struct TileCase {
    const char* name;
    int width, height, bandRows;
    float minWidth, maxWidth;
    bool allWide;  // every job is painted straight into its rows, and whole
};

const TileCase kTileCases[] = {
    {"hairlines and wide pens, scratch pictures", 600, 150, 64, 0.3f, 3.0f, false},
    {"wide pens only, straight into the rows and not cut", 560, 130, 64, 1.05f, 4.0f, true},
    {"one band of hairlines", 700, 60, 192, 0.5f, 1.0f, false},
};

int DifferingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += ConstRow(a, y)[x] != ConstRow(b, y)[x];
    return n;
}

} // namespace

TEST(PenBandTiles, TiledJobsEqualTheJobsPaintedWhole) {
    unsigned seed = 11;
    for (const TileCase& c : kTileCases) {
        const Strokes set(1500, c.width, c.height, c.minWidth, c.maxWidth, seed++);
        std::atomic<size_t> painted{0};
        const PenStrokePainter paint = [&](QPainter& p, uint32_t i) {
            ++painted;
            set.Paint(p, i);
        };
        const std::function<void(size_t, float&, float&)> columns = [&set](size_t i, float& left, float& right) {
            set.Reach(i, true, left, right);
        };
        QImage pictures[2];
        size_t strokesInJobs = 0;
        for (int tiled = 0; tiled < 2; ++tiled) {
            pictures[tiled] = MakeSurface(c.width, c.height);
            pictures[tiled].fill(0xFFFFFFFFu);
            std::vector<PenBandJob> jobs;
            std::vector<std::vector<uint32_t>> lists;
            AddPenBandJobs(
                jobs, lists, pictures[tiled], c.bandRows, 0, set.lines.size(),
                [&set](size_t i, float& top, float& bottom) { set.Reach(i, false, top, bottom); }, paint,
                [&set](size_t i) { return WidePen(set.widths[i]); });
            ASSERT_FALSE(jobs.empty()) << c.name;
            strokesInJobs = 0;
            for (PenBandJob& j : jobs) {
                EXPECT_EQ(j.ownRowsOnly, c.allWide) << c.name;
                if (tiled) j.columns = &columns;
                strokesInJobs += j.count;
            }
            painted = 0;
            PHDrawCtx ctx;
            RunPenDrawJobs(jobs, ctx, [] {});
            EXPECT_EQ(ctx.Drawn.load(), static_cast<int64_t>(strokesInJobs)) << c.name;
            if (tiled && !c.allWide) {
                // Strokes crossing a tile's edge are painted by both tiles: more
                // calls than strokes, so the jobs really were cut.
                EXPECT_GT(painted.load(), strokesInJobs) << c.name;
            } else {
                EXPECT_EQ(painted.load(), strokesInJobs) << c.name;
            }
        }
        EXPECT_EQ(DifferingPixels(pictures[0], pictures[1]), 0) << c.name;
    }
}

} // namespace tq
