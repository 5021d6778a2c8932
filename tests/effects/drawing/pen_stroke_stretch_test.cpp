// Wide pen strokes painted by bands of rows, each band stroking only the stretch of a
// polyline near its rows: the bands must leave the very bytes one painter leaves
// painting every polyline whole over the whole surface.
#include "effects/drawing/ink_paint_bands.h"
#include "effects/drawing/pen_hatch_effect.h"
#include "gfx/image.h"
#include "polyline_set.h"
#include "gfx/parallel.h"

#include <QPainter>
#include <QPen>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

namespace tq {
namespace {

// Points (x, y0), (x, y0 + step), ... : a straight line down.
std::vector<QPointF> Down(int n, double y0, double step) {
    std::vector<QPointF> pts;
    for (int j = 0; j < n; ++j) pts.push_back(QPointF(10.0, y0 + j * step));
    return pts;
}

TEST(PolylineStretchForRows, KeepsFromTheFirstToTheLastSegmentNearTheRows) {
    // Worked out by hand: a segment is kept when its rows come within the width
    // plus 3 pixels of the band's rows [top, bottom).
    std::vector<QPointF> vee;  // down from 0 to 60 in steps of 10, then back up
    for (int j = 0; j <= 6; ++j) vee.push_back(QPointF(j, 10.0 * j));
    for (int j = 5; j >= 0; --j) vee.push_back(QPointF(12 - j, 10.0 * j));
    struct Case {
        const char* what;
        std::vector<QPointF> pts;
        float width;
        int top, bottom;
        int first, count;
    };
    const Case cases[] = {
        // Reach [35, 55]: segments 34 (34..35) to 55 (55..56).
        {"down through the band", Down(100, 0, 1), 2.0f, 40, 50, 34, 23},
        // Reach [27, 63]: segments 26 to 63.
        {"a wider pen reaches farther", Down(100, 0, 1), 10.0f, 40, 50, 26, 39},
        // Reach [-5, 15]: segments 0 to 15.
        {"the band at the top", Down(100, 0, 1), 2.0f, 0, 10, 0, 17},
        // Reach [85, 105]: segments 84 to 98, the last.
        {"the band at the end", Down(100, 0, 1), 2.0f, 90, 100, 84, 16},
        {"nowhere near", Down(100, 0, 1), 2.0f, 200, 210, 0, 0},
        {"two points", Down(2, 0, 100), 2.0f, 40, 50, 0, 2},
        // Only segment 1 (10..100) reaches; a third point is taken in front.
        {"three points kept", {{0, 0}, {0, 10}, {0, 100}}, 2.0f, 40, 50, 0, 3},
        // Only segment 0 (0..60) reaches; the third point is taken behind.
        {"three points kept at the start", {{0, 0}, {0, 60}, {0, 200}, {0, 300}}, 2.0f, 20, 30, 0, 3},
        // Reach [50, 61]: segments 4 (40..50) to 7 (50..40), the turn between.
        {"down and back up", vee, 2.0f, 55, 56, 4, 5},
        {"along the band", {{0, 45}, {30, 46}, {60, 44}, {90, 45}}, 2.0f, 40, 50, 0, 4},
    };
    for (const Case& c : cases) {
        const PolylineStretch s =
            PolylineStretchForRows(c.pts.data(), static_cast<int>(c.pts.size()), c.width, c.top, c.bottom);
        EXPECT_EQ(s.count, c.count) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(s.first, c.first) << c.what;
        }
    }
}

// Hatch-like strokes: long, finely sampled, bowed and wavering polylines at the
// hatch angles and a few others, wide pens of several widths, translucent ink; and
// shorter random ones with thin pens among them when `thin` is set.
struct Fixture : tq::testing::PolylineSet {
    Fixture(int n, int w, int h, bool thin, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double angles[] = {45, -45, 0, 90, 12, -77};
        for (int i = 0; i < n; ++i) {
            const double a = angles[i % 6] * 3.14159265358979 / 180 + (unit(gen) - 0.5) * 0.05;
            const double len = 20 + unit(gen) * 160, step = 1.5 + unit(gen) * 1.5;
            const double mx = unit(gen) * (w + 40) - 20, my = unit(gen) * (h + 40) - 20;
            const double bow = (unit(gen) - 0.5) * 4, amp = unit(gen) * 0.8, f = unit(gen) * 6;
            const int points = static_cast<int>(len / step) + 2;
            std::vector<QPointF> pts;
            for (int j = 0; j < points; ++j) {
                const double s = -len / 2 + len * j / (points - 1), r = 2 * s / len;
                const double o = bow * (1 - r * r) + amp * std::sin(s / 9 + f);
                // Stored as floats, as the effect stores them.
                pts.push_back(QPointF(static_cast<float>(mx + s * std::cos(a) - o * std::sin(a)),
                                      static_cast<float>(my + s * std::sin(a) + o * std::cos(a))));
            }
            lines.push_back(pts);
            const bool hair = thin && i % 5 == 0;
            widths.push_back(static_cast<float>(hair ? 0.3 + unit(gen) * 0.7 : 1.05 + unit(gen) * 3.5));
            colors.push_back(QColor(int(unit(gen) * 255), int(unit(gen) * 255), int(unit(gen) * 255),
                                    120 + int(unit(gen) * 135)));
        }
    }
};

// The plain loop: one painter, every polyline whole, in order.
QImage OnePainter(const Fixture& f, int w, int h) {
    QImage out = MakeSurface(w, h);
    out.fill(0xFFFFFFFFu);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (size_t i = 0; i < f.lines.size(); ++i) {
        f.SetPen(p, i);
        p.drawPolyline(f.lines[i].data(), static_cast<int>(f.lines[i].size()));
    }
    return out;
}

TEST(PolylineStretchForRows, BandsStrokingTheirStretchesEqualOnePainterOverTheWholeSurface) {
    const int w = 223, h = 241;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolSize = pool->maxThreadCount();
    for (bool thin : {false, true}) {
        // All wide: every band paints straight into its rows under a clip. With thin
        // pens among them: every band paints on a scratch picture of all the rows
        // its strokes reach.
        const Fixture f(700, w, h, thin, thin ? 11u : 7u);
        const QImage plain = OnePainter(f, w, h);
        const PenStrokePainter whole = [&f](QPainter& p, uint32_t i) {
            f.SetPen(p, i);
            p.drawPolyline(f.lines[i].data(), static_cast<int>(f.lines[i].size()));
        };
        int cut = 0;  // stretches shorter than their polyline
        std::mutex m;
        const PenRowsPainter rows = [&](QPainter& p, uint32_t i, int top, int bottom) {
            const std::vector<QPointF>& line = f.lines[i];
            PolylineStretch s{0, static_cast<int>(line.size())};
            if (WidePen(f.widths[i])) s = PolylineStretchForRows(line.data(), s.count, f.widths[i], top, bottom);
            if (s.count < static_cast<int>(line.size())) {
                std::lock_guard<std::mutex> lock(m);
                ++cut;
            }
            if (s.count == 0) return;
            f.SetPen(p, i);
            p.drawPolyline(line.data() + s.first, s.count);
        };
        for (int bandRows : {64, 31, 7}) {
            for (int threads : {1, 2, 5, 12}) {
                SCOPED_TRACE(::testing::Message() << (thin ? "thin and wide" : "wide") << " pens, bands of "
                                                  << bandRows << " rows, " << threads << " threads");
                // Effect threads = CPUs - 2 from 4 CPUs, CPUs - 1 below.
                SetCpuCountForTesting(threads >= 2 ? threads + 2 : 2);
                pool->setMaxThreadCount(threads);
                QImage banded = MakeSurface(w, h);
                banded.fill(0xFFFFFFFFu);
                std::vector<PenBandJob> jobs;
                std::vector<std::vector<uint32_t>> lists;
                AddPenBandJobs(
                    jobs, lists, banded, bandRows, 0, f.lines.size(),
                    [&f](size_t i, float& top, float& bottom) { f.Extent(i, top, bottom); }, whole,
                    [&f](size_t i) { return WidePen(f.widths[i]); });
                for (PenBandJob& job : jobs) {
                    job.paintRows = &rows;
                    EXPECT_EQ(job.ownRowsOnly, !thin);
                }
                PHDrawCtx ctx;
                RunPenDrawJobs(jobs, ctx, [] {});
                int differing = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) differing += ConstRow(plain, y)[x] != ConstRow(banded, y)[x];
                EXPECT_EQ(differing, 0);
            }
        }
        // The fixture does cross band edges: bands stroked parts of polylines.
        EXPECT_GT(cut, 1000);
    }
    SetCpuCountForTesting(0);
    pool->setMaxThreadCount(poolSize);
}

} // namespace
} // namespace tq
