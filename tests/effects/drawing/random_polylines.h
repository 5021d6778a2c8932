#pragma once
// Random wobbling polylines as the pen layers hold them (points, widths and, when
// asked for, colours), for tests that draw them in bands or slabs against one painter.
#include "effects/drawing/pen_hatch_effect.h"
#include "polyline_set.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tq::testing {

struct RandomPolylines {
    struct Shape {
        float minWidth = 0.4f;  // widths in [minWidth, minWidth + 3.5)
        float maxLength = 60;   // lengths in [5, 5 + maxLength)
        bool colours = false;   // a random colour per stroke, else one blue ink
    };
    std::vector<QPointF> pts;
    std::vector<std::pair<int, int>> strokes;  // first point, count
    std::vector<float> widths;
    std::vector<QColor> colors;

    RandomPolylines(int n, int w, int h, uint32_t seed, Shape shape) {
        uint32_t s = seed;
        auto rnd = [&s] { return HatchRandom(s); };
        for (int i = 0; i < n; ++i) {
            const float x = rnd() * (w + 40) - 20, y = rnd() * (h + 40) - 20;
            const float a = rnd() * 6.2831853f, len = 5 + rnd() * shape.maxLength;
            const int count = 2 + static_cast<int>(rnd() * 10);
            strokes.push_back({static_cast<int>(pts.size()), count});
            for (int k = 0; k < count; ++k) {
                const float t = len * k / (count - 1);
                pts.push_back(QPointF(x + t * std::cos(a) + rnd() * 1.5f, y + t * std::sin(a) + rnd() * 1.5f));
            }
            widths.push_back(shape.minWidth + rnd() * 3.5f);
            colors.push_back(shape.colours ? QColor(int(rnd() * 255), int(rnd() * 255), int(rnd() * 255), 217)
                                           : QColor(20, 40, 160, 217));
        }
    }
    void Paint(QPainter& p, uint32_t i) const {
        SetRoundPen(p, colors[i], widths[i]);
        p.drawPolyline(pts.data() + strokes[i].first, strokes[i].second);
    }
    PenStrokePainter Painter() const {
        return [this](QPainter& p, uint32_t i) { Paint(p, i); };
    }
    void Extent(size_t i, float& top, float& bottom) const {
        top = bottom = pts[strokes[i].first].y();
        for (int k = 1; k < strokes[i].second; ++k) {
            top = std::min(top, float(pts[strokes[i].first + k].y()));
            bottom = std::max(bottom, float(pts[strokes[i].first + k].y()));
        }
        top -= widths[i];
        bottom += widths[i];
    }
};

} // namespace tq::testing
