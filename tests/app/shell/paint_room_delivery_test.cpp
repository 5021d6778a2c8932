// A repaint delivered by the application object gets room on the global pool, for any
// top-level window, while an effect holds every thread of that pool.
#include "app/shell/paint_room_delivery.h"

#include "gfx/parallel.h"
#include "held_pool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

namespace tq {
namespace {

using testing::HeldPool;

// A window other than the main one, painting large translucent anti-aliased shapes.
class FilledWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(40, 60, 90, 200));
        p.setBrush(QColor(200, 80, 40, 180));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 24, 24);
    }
};

TEST(PaintRoomDelivery, AnyWindowRepaintsWhileThePoolIsHeld) {
    FilledWindow window;
    window.resize(1400, 900);
    window.show();
    QCoreApplication::processEvents();
    HeldPool held;
    ASSERT_TRUE(held.Hold(QThreadPool::globalInstance()->maxThreadCount()));
    window.update();
    QEvent request(QEvent::UpdateRequest);
    DeliverWithPaintRoom(&request, [&] { return QCoreApplication::sendEvent(&window, &request); });
    EXPECT_TRUE(held.BeforeBound());
}

TEST(PaintRoomDelivery, OnlyARepaintRequestOpensTheRoom) {
    const struct {
        QEvent::Type type;
        bool room;
    } cases[] = {{QEvent::UpdateRequest, true}, {QEvent::Paint, false}, {QEvent::MouseMove, false},
                 {QEvent::Timer, false}};
    for (const auto& c : cases) {
        QEvent event(c.type);
        bool inside = !c.room;
        EXPECT_TRUE(DeliverWithPaintRoom(&event, [&] {
            inside = MainThreadPainting();
            return true;
        }));
        EXPECT_EQ(inside, c.room) << int(c.type);
        EXPECT_FALSE(MainThreadPainting());
    }
}

} // namespace
} // namespace tq
