// Marker strokes painted band by band must give every pixel what one painter over
// the whole surface gives it, also for strokes whose corners lie exactly halfway
// between two 1/64 pixel steps (where Qt rounds negative and positive coordinates
// apart) and that reach across the band edges, however many threads the pool has.
#include "effects/drawing/felt_tip_effect.h"
#include "felt_tip_plain.h"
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
    testing::PaintMarkersWithOnePainter(p, strokes);
    return out;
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
    EXPECT_GT(testing::DifferingPixels(start, plain), w * h / 4);
    // The band layout follows the pool's size; the pixels must not.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolSize = pool->maxThreadCount();
    for (int threads : {1, 2, 5, 12}) {
        SCOPED_TRACE(threads);
        pool->setMaxThreadCount(threads);
        QImage banded = start.copy();
        PaintFeltMarkerStrokes(banded, strokes);
        EXPECT_EQ(testing::DifferingPixels(plain, banded), 0);
    }
    pool->setMaxThreadCount(poolSize);
}

} // namespace
} // namespace tq
