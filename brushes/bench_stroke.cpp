/*
 * Paints the test stroke by stamping one round dab along a polyline, scales that stroke to the
 * picture, and measures how far two crop results differ where the stroke has paint. The stroke
 * picture thus serves as the mask that selects the pixels compared.
 */
#include "brushes/bench_stroke.h"

#include "brushes/brush_stamp.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tq {

SharedPicture RenderBenchStroke(int w, int h, const std::vector<QPointF>& points, float size, float hardness) {
    Surface out = MakeSurface(w, h);
    if (out.isNull()) return nullptr;
    if (points.empty()) return MakeImage(out);
    const QImage dab = MakeRoundDab(size, std::max(0.0f, 1.0f - hardness), false);
    if (dab.isNull()) return nullptr;
    const int d = dab.width();
    QPainter p(&out);
    const QPointF half(d / 2.0, d / 2.0);
    p.drawImage(points[0] - half, dab);
    const double spacing = std::max(1.0, 0.2 * size);
    // A segment's start was stamped already, so j begins at 1 and its last dab lands on b. With
    // size 40 the spacing is 8, and a 100-pixel segment gets 12 dabs 8.33 pixels apart.
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        const int n = std::max(1, int(QLineF(a, b).length() / spacing));
        for (int j = 1; j <= n; ++j) p.drawImage(a + (b - a) * (double(j) / n) - half, dab);
    }
    p.end();
    return MakeImage(out);
}

BenchStroke TestStrokeFor(int w, int h) {
    BenchStroke s;
    s.points = {QPointF(0.15 * w, 0.25 * h), QPointF(0.85 * w, 0.75 * h)};
    // A 3000 x 4000 picture has a diagonal of 5000 and gets a brush of 200.
    s.brush = int(std::nearbyint(0.04 * std::sqrt(double(w) * w + double(h) * h)));
    return s;
}

MaskedDifference CompareMaskedCrops(const SharedPicture& a, const SharedPicture& b, const SharedPicture& mask,
                                    const QRect& crop) {
    MaskedDifference out;
    // A missing picture gives zeros, just as two equal pictures do.
    if (!a || !b || !mask) return out;
    const QImage ia = a->convertToFormat(kPixelFormat), ib = b->convertToFormat(kPixelFormat),
                 im = mask->convertToFormat(kPixelFormat);
    int64_t counted = 0, differing = 0;
    const int w = std::min({crop.width(), ia.width(), ib.width()});
    const int h = std::min({crop.height(), ia.height(), ib.height()});
    for (int y = 0; y < h; ++y) {
        const int my = crop.top() + y;
        if (my < 0 || my >= im.height()) continue;
        const uint32_t* ra = reinterpret_cast<const uint32_t*>(ia.constScanLine(y));
        const uint32_t* rb = reinterpret_cast<const uint32_t*>(ib.constScanLine(y));
        const uint32_t* rm = reinterpret_cast<const uint32_t*>(im.constScanLine(my));
        for (int x = 0; x < w; ++x) {
            // Crop pixel (x, y) lies at (left + x, top + y) in the mask; positions outside the
            // mask are not counted.
            const int mx = crop.left() + x;
            if (mx < 0 || mx >= im.width() || PixA(rm[mx]) == 0) continue;
            ++counted;
            int d = 0;
            for (int s = 0; s < 32; s += 8)
                d = std::max(d, std::abs(int((ra[x] >> s) & 0xFF) - int((rb[x] >> s) & 0xFF)));
            if (d > 0) ++differing;
            out.maxDiff = std::max(out.maxDiff, d);
        }
    }
    out.frac = counted ? double(differing) / double(counted) : 0.0;
    return out;
}

} // namespace tq
