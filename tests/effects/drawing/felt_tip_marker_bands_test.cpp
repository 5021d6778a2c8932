// Marker strokes painted band by band must give every pixel what one painter over
// the whole surface gives it, also for strokes whose corners lie exactly halfway
// between two 1/64 pixel steps (where Qt rounds negative and positive coordinates
// apart) and that reach across the band edges, however many threads the pool has.
#include "effects/drawing/felt_tip_effect.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QThreadPool>

#include <cmath>
#include <vector>

namespace tq {
namespace {

QImage OnePainter(const QImage& start, const std::vector<FeltMarkerStroke>& strokes) {
    QImage out = start.copy();
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setPen(Qt::NoPen);
    for (const FeltMarkerStroke& s : strokes) {
        const double c = std::cos(s.a), sn = std::sin(s.a), hw = s.w / 2.0;
        auto corner = [&](double u, double v) { return QPointF(s.x + u * c - v * sn, s.y + u * sn + v * c); };
        const QPointF quad[4] = {corner(-s.back, -hw), corner(s.forward, -hw), corner(s.forward, hw),
                                 corner(-s.back, hw)};
        p.setBrush(QColor(PixR(s.color), PixG(s.color), PixB(s.color), PixA(s.color)));
        p.drawConvexPolygon(quad, 4);
    }
    return out;
}

int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += ConstRow(a, y)[x] != ConstRow(b, y)[x];
    return n;
}

TEST(FeltTipMarkerBands, StrokesOnHalfStepsEqualOnePainterOverTheWholeSurface) {
    const int w = 300, h = 240;
    // Turned strokes whose top corner (-back, -w/2) = (x + w/2 sin a, y - w/2 cos a)
    // with back = 0 lies exactly on a half step: y is chosen as w/2 cos a + (k + 1/2)/64,
    // which a float mostly holds exactly (cos a is a float, w/2 = 64, y < 64). The
    // strokes run down from there across the band edges, and a corner rounded the
    // other way would move their slanted sides in every band they cross.
    const float angles[] = {0.785398f, 0.5f, 1.1f, 0.3f, 1.35f};
    const int steps[] = {3, 40, 200, 777};
    std::vector<FeltMarkerStroke> strokes;
    int i = 0;
    for (float a : angles) {
        for (int k : steps) {
            const double c = std::cos(a), hw = 64.0;
            const double want = (k + 0.5) / 64.0;
            const float y = static_cast<float>(hw * c + want);
            const double top = (static_cast<double>(y) - hw * c) * 64.0;
            if (top - std::floor(top) != 0.5) continue;  // the float could not hold it
            const float x = 6.0f + 13.0f * static_cast<float>(i % 17);
            const uint32_t colour = MakePix(120 + 6 * (i % 20), 240 - 9 * (i % 20), 110 + 7 * (i % 20), 230 - 5 * (i % 20));
            strokes.push_back({x, y, a, 0.0f, 150.0f, 128.0f, colour});
            ++i;
        }
    }
    ASSERT_GE(i, 10);
    // A few ordinary strokes over them, so the order of the multiplications shows too.
    strokes.push_back({150.0f, 120.0f, -0.7f, 110.0f, 110.0f, 18.0f, MakePix(160, 40, 90, 200)});
    strokes.push_back({90.0f, 200.0f, 2.2f, 60.0f, 30.0f, 11.0f, MakePix(200, 200, 60, 40)});

    QImage start = MakeSurface(w, h);
    start.fill(MakePix(255, 252, 236, 210));
    const QImage plain = OnePainter(start, strokes);
    EXPECT_GT(Differing(start, plain), w * h / 4);
    // The band layout follows the pool's size; the pixels must not.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolSize = pool->maxThreadCount();
    for (int threads : {1, 2, 5, 12}) {
        SCOPED_TRACE(threads);
        pool->setMaxThreadCount(threads);
        QImage banded = start.copy();
        PaintFeltMarkerStrokes(banded, strokes);
        EXPECT_EQ(Differing(plain, banded), 0);
    }
    pool->setMaxThreadCount(poolSize);
}

} // namespace
} // namespace tq
