#include "vector/region_list_drawing.h"

#include "gfx/parallel.h"
#include "vector/region_path.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

namespace {

QPainterPath StraightRegionPath(const VectorRegion& region) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const VectorLoop& loop : region.Loops) {
        path.moveTo(loop.Start.X, loop.Start.Y);
        for (const VectorSegment& s : loop.Segments) path.lineTo(s.P.X, s.P.Y);
        path.closeSubpath();
    }
    return path;
}

void DrawRegion(QPainter& p, const VectorRegion& r, const QPainterPath& path, float stroke) {
    if (r.Color2 == 0) {
        p.fillPath(path, QColor::fromRgba(r.Color));
    } else {
        QLinearGradient g(QPointF(r.GradFrom.X, r.GradFrom.Y), QPointF(r.GradTo.X, r.GradTo.Y));
        g.setSpread(QGradient::PadSpread);
        g.setColorAt(0, QColor::fromRgba(r.Color));
        g.setColorAt(1, QColor::fromRgba(r.Color2));
        p.fillPath(path, QBrush(g));
    }
    if (stroke > 0) p.strokePath(path, VectorStrokePen(r.Color, stroke));
}

} // namespace

void RenderVectorRegionsInBands(const RegionList& regions, QImage& surface, float stroke, int bands) {
    if (surface.isNull()) return;
    const int w = surface.width(), h = surface.height();
    bands = std::clamp(bands, 1, h);
    const int n = regions.size();
    // The rows each region can touch (its points, the outline's half width and a pixel
    // of anti-aliasing around them).
    std::vector<float> top(static_cast<size_t>(n)), bottom(static_cast<size_t>(n));
    ParallelForBands(0, n, 256, [&](int lo, int hi) {
        for (int i = lo; i < hi; ++i) {
            const VectorRegion& r = regions[i];
            if (r.Loops.empty()) continue;
            float y0 = r.Loops[0].Start.Y, y1 = y0;
            for (const VectorLoop& l : r.Loops) {
                y0 = std::min(y0, l.Start.Y);
                y1 = std::max(y1, l.Start.Y);
                for (const VectorSegment& s : l.Segments) {
                    y0 = std::min(y0, s.P.Y);
                    y1 = std::max(y1, s.P.Y);
                }
            }
            const float margin = (stroke > 0 ? stroke / 2 * 4 : 0) + 1;  // miter joins reach 4 half widths
            top[size_t(i)] = y0 - margin;
            bottom[size_t(i)] = y1 + margin;
        }
    });
    // Each band paints its own rows of the surface, clipped to them, with paths of its
    // own: a painter fills a path through a cache the path builds on first use, so one
    // path drawn by several threads at once races on that cache.
    uchar* const bits = surface.bits();
    const qsizetype stride = surface.bytesPerLine();
    ParallelFor(0, bands, [&](int b) {
        const int y0 = static_cast<int>(int64_t(h) * b / bands);
        const int y1 = static_cast<int>(int64_t(h) * (b + 1) / bands);
        if (y1 <= y0) return;
        QImage band(bits + y0 * stride, w, y1 - y0, stride, surface.format());
        band.fill(0xFFFFFFFFu);
        QPainter p(&band);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.translate(0, -y0);
        for (int i = 0; i < n; ++i) {
            const VectorRegion& r = regions[i];
            if (r.Loops.empty() || bottom[size_t(i)] < float(y0) || top[size_t(i)] > float(y1)) continue;
            DrawRegion(p, r, StraightRegionPath(r), stroke);
        }
    });
}

void RenderVectorRegions(const RegionList& regions, QImage& surface, float stroke) {
    if (surface.isNull()) return;
    // Small pictures in one band; large ones in bands of at least 64 rows on the pool.
    constexpr int64_t kBandedFrom = 1 << 20;  // pixels
    int bands = 1;
    if (int64_t(surface.width()) * surface.height() >= kBandedFrom)
        bands = std::max(1, std::min(surface.height() / 64, 4 * EffectThreadCount()));
    RenderVectorRegionsInBands(regions, surface, stroke, bands);
}

} // namespace tq
