// Screenshots of the brush picker (while loading and with its grid, some tips
// unchecked) and of the brush optimizer at work, on the whole main window in both
// themes. Only run by scripts/brush_panel_screenshots.sh (TM_SHOT_OUT names the
// folder); skipped otherwise.
#include "main_window_test_support.h"

#include "app/brushes/brush_optimizer_panel.h"
#include "app/brushes/brush_picker_panel.h"
#include "core/picture_repository.h"

#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace tq {
namespace {

// Brush tips as the readers make them: white, the coverage in alpha. Sixteen shapes:
// soft and hard discs, stars, strokes, speckles, squares.
QImage DrawTip(int i) {
    // The remainder of i by 6 picks the shape and further remainders vary its size, so the same i
    // gives the same tip on every run. The picker's files and the optimizer's masks both rely on
    // this.
    QImage tip(200, 200, QImage::Format_ARGB32_Premultiplied);
    tip.fill(Qt::transparent);
    QPainter p(&tip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (i % 6) {
        case 0: {
            // The gradient fades out at a radius of 40 for tip 0 and 60 for tip 6. Beyond it the
            // last, transparent colour goes on, so the edge of the larger disc drawn below does
            // not show.
            QRadialGradient g(100, 100, 40 + 10 * (i % 4));
            g.setColorAt(0, QColor(255, 255, 255, 255));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(g);
            p.drawEllipse(QPointF(100, 100), 95, 95);
            break;
        }
        case 1: {
            QPainterPath star;
            // Here i is 1, 7 or 13, each with remainder 1 by 3, so the star has six points.
            const int points = 5 + i % 3;
            for (int k = 0; k < 2 * points; ++k) {
                // Outer corners at radius 90 alternate with inner ones at 35. Taking off a quarter
                // turn puts the first corner straight up, at (100, 10).
                const double r = k % 2 ? 35 : 90, a = k * M_PI / points - M_PI / 2;
                const QPointF pt(100 + r * std::cos(a), 100 + r * std::sin(a));
                if (k == 0) star.moveTo(pt);
                else star.lineTo(pt);
            }
            star.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(star);
            break;
        }
        case 2:
            // This shape is a line, so it needs a pen of its own in place of the NoPen set above.
            p.setPen(QPen(QColor(255, 255, 255, 220), 18 + 4 * (i % 3), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(30, 170 - 10 * (i % 4)), QPointF(170, 30 + 10 * (i % 4)));
            break;
        case 3: {
            // A small generator seeded from i, instead of a random one, keeps the speckles equal
            // from run to run. Centres lie from 20 to 179 and radii from 3 to 7, so no speckle
            // leaves the 200 pixel tip. The opacity stays between 90 and 249.
            uint32_t s = 77u + uint32_t(i);
            for (int k = 0; k < 160; ++k) {
                s = s * 1103515245u + 12345u;
                const double x = 20 + (s >> 8) % 160, y = 20 + (s >> 16) % 160;
                p.setBrush(QColor(255, 255, 255, 90 + int(s % 160)));
                p.drawEllipse(QPointF(x, y), 3 + s % 5, 3 + s % 5);
            }
            break;
        }
        case 4:
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawRoundedRect(QRectF(40, 70 - 10 * (i % 3), 120, 60 + 20 * (i % 3)), 12, 12);
            break;
        default:
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(100, 100), 60, 30 + 10 * (i % 4));
            break;
    }
    return tip;
}

class BrushPanelScreenshots : public testing::MainWindowTest {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        // The skip returns before the window is set up. GoogleTest still calls TearDown after it,
        // which is why that one checks the folder name too.
        if (out.isEmpty()) GTEST_SKIP() << "screenshots only on request (scripts/brush_panel_screenshots.sh)";
        MainWindowTest::SetUp();
        CreateRepository();
        form->resize(1600, 1000);
        ShowSettled();
        // Both timers are stopped so that they cannot change the window between two shots.
        form->CleanUpClock().stop();
        form->DisplayFit().timer->stop();
        for (int i = 0; i < 16; ++i) {
            const QString path = pictureDir.filePath(QStringLiteral("tip%1.png").arg(i, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(DrawTip(i).save(path, "PNG"));
            tips << path;
        }
    }
    void TearDown() override {
        if (!out.isEmpty()) MainWindowTest::TearDown();
    }
    void Shoot(const QString& name, bool light) {
        // Pending layout and paint events are served first, or the grab could show a state from
        // before the last change.
        for (int k = 0; k < 10; ++k) QCoreApplication::processEvents();
        ASSERT_TRUE(form->grab().toImage().save(
            QDir(out).filePath(name + (light ? QStringLiteral("_light.png") : QStringLiteral("_dark.png")))));
    }
    QString out;
    QStringList tips;
};

TEST_F(BrushPanelScreenshots, PickerAndOptimizerInBothThemes) {
    for (const bool light : {false, true}) {
        // The theme carries over from one turn of the loop to the next, so it is switched only
        // where it differs from the wanted one.
        if (light != IsLightTheme()) form->Commands().SwitchTheme();
        ASSERT_TRUE(OpenAndWait(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png")));
        // No new preview may start, and those already running must finish, before the picture
        // behind the panel is the same for each shot.
        form->EffectRuns().previewTimer->stop();
        ASSERT_TRUE(ServeUntilPoolIdle());
        // While loading: the first refresh.
        QTimer::singleShot(0, form.get(), [&] { Shoot(QStringLiteral("brush_picker_loading"), light); });
        BrushPickerPanel* picker = form->Commands().ShowBrushPicker(tips, {});
        ASSERT_NE(picker, nullptr);
        // Three unchecked tips put faded cells next to full ones in the shot of the grid.
        for (int i : {2, 7, 11}) picker->boxes[size_t(i)]->setChecked(false);
        Shoot(QStringLiteral("brush_picker"), light);
        picker->Cancel();
        // The panel's close is queued. These passes let it run before the optimizer opens in the
        // same place.
        for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
        // The optimizer on the tips' masks (their alpha), caught in the middle of a turn.
        std::vector<BrushMask> masks;
        for (int i : {1, 2, 4, 5}) {
            // The tips are drawn at 200 pixels but a mask has 256 by 256 bytes, row after row, so
            // they are scaled before their alpha is copied.
            const QImage tip = DrawTip(i).scaled(256, 256).convertToFormat(QImage::Format_ARGB32);
            BrushMask m(size_t(256) * 256);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) m[size_t(y) * 256 + size_t(x)] = uint8_t(qAlpha(tip.pixel(x, y)));
            masks.push_back(std::move(m));
        }
        // The timer must be set before the call, because the optimizer does its work inside it and
        // serves the event loop as it goes.
        QTimer::singleShot(330, form.get(), [&] { Shoot(QStringLiteral("brush_optimizer"), light); });
        ASSERT_NE(form->Commands().ShowBrushOptimizer(masks, {}), nullptr);
        for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace tq
