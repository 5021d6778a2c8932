// The pressed frame colour, MoveWinTimer and the edge strips' drags on the real window.
#include "core/theme_colors.h"
#include "main_window_test_support.h"

#include <QLabel>
#include <QMouseEvent>

namespace tq {
namespace {

using testing::MainWindowTest;

// Alpha comes first in these values. In the dark theme a press changes the colour as well as the
// alpha, from F0 to 80; in light only the alpha changes.
constexpr QRgb kNormal = 0xF0314158, kPressed = 0x80B0C0D6;

// Delivers the event at once and straight to the target, so results can be checked on the next
// line. Without a global position it is derived from the local one; a global of (0, 0) counts as
// not given.
void Send(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButton button, QPointF global = {}) {
    // Qt reports the buttons still down after the event: none after a release, the pressed one
    // during a move.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, global.isNull() ? target->mapToGlobal(local) : global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

TEST_F(MainWindowTest, PressingTheTitleStripOrBackgroundShowsThePressedFrame) {
    ShowSettled();
    QRgb frame = form->Frame().plate->FillColor().rgba();
    ASSERT_EQ(frame, kNormal);
    // An empty spot of the title strip (between the signature and the theme icon).
    const QPointF spot(form->Title().width() / 2.0, 2);
    // The event goes to the strip without a hit test, so this makes sure that a real click at the
    // spot would reach it too.
    ASSERT_EQ(form->Title().childAt(spot.toPoint()), nullptr);
    struct Case {
        QWidget* target;
        Qt::MouseButton button;
        bool pressed, timer;
    } cases[] = {
        {&form->Title(), Qt::LeftButton, true, true},
        {&form->Title(), Qt::RightButton, false, false},  // the title strip takes the left button only
        {form->Frame().plate, Qt::RightButton, true, false},     // any button, the timer only with the left
        {form->Frame().plate, Qt::LeftButton, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->objectName().toStdString() + (c.button == Qt::LeftButton ? " left" : " right"));
        const QPointF at = c.target == &form->Title() ? spot : QPointF(2, form->Frame().plate->height() - 2);
        ASSERT_EQ(c.target->childAt(at.toPoint()), nullptr);
        Send(c.target, QEvent::MouseButtonPress, at, c.button);
        // Colour and timer are checked apart because a right press on the plate changes the first
        // without starting the second.
        EXPECT_EQ(form->Frame().plate->FillColor().rgba(), c.pressed ? kPressed : kNormal);
        EXPECT_EQ(form->Frame().moveTimer->isActive(), c.timer);
        Send(c.target, QEvent::MouseButtonRelease, at, c.button);
        EXPECT_EQ(form->Frame().plate->FillColor().rgba(), kNormal);
        EXPECT_FALSE(form->Frame().moveTimer->isActive());
    }
    // A double click on the title strip stops the timer as well.
    Send(&form->Title(), QEvent::MouseButtonPress, spot, Qt::LeftButton);
    // Without this the next check would also pass if the timer had never started.
    ASSERT_TRUE(form->Frame().moveTimer->isActive());
    Send(&form->Title(), QEvent::MouseButtonDblClick, spot, Qt::LeftButton);
    EXPECT_FALSE(form->Frame().moveTimer->isActive());
    Send(&form->Title(), QEvent::MouseButtonRelease, spot, Qt::LeftButton);
    // A press on a control of the strip is not a press on the frame.
    Send(form->Title().signature, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton);
    // Qt hands a mouse event that a child ignores on to its parent, so a press let through by the
    // signature would colour the frame.
    EXPECT_EQ(form->Frame().plate->FillColor().rgba(), kNormal);
    Send(form->Title().signature, QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton);
}

TEST_F(MainWindowTest, ThePressedFrameTakesTheLightFrameColour) {
    ShowSettled();
    form->Commands().SwitchTheme();
    ASSERT_TRUE(IsLightTheme());
    const QPointF spot(form->Title().width() / 2.0, 2);
    Send(&form->Title(), QEvent::MouseButtonPress, spot, Qt::LeftButton);
    EXPECT_EQ(form->Frame().plate->FillColor().rgba(), 0x80D1D4DAu);
    Send(&form->Title(), QEvent::MouseButtonRelease, spot, Qt::LeftButton);
    EXPECT_EQ(form->Frame().plate->FillColor().rgba(), 0xF0D1D4DAu);
}

TEST_F(MainWindowTest, EdgeStripsResizeTheirOwnEdge) {
    ShowSettled();
    form->setGeometry(100, 100, 1200, 900);
    // Read back from the window, so the expected rectangles rest on the geometry it really took.
    const QRect start = form->geometry();
    struct Case {
        RoundedRect* strip;
        QPointF move;
        QRect expected;
    } cases[] = {
        {form->Frame().bottomStrip, QPointF(30, 40), start.adjusted(0, 0, 0, 40)},  // the bottom follows, x is ignored
        {form->Frame().rightStrip, QPointF(50, -20), start.adjusted(0, 0, 50, 0)},
        {form->Frame().leftStrip, QPointF(-60, 0), start.adjusted(-60, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strip->objectName().toStdString());
        // Each drag starts from the same rectangle, not from the result of the one before.
        form->setGeometry(start);
        const QPointF g0(500, 500);
        Send(c.strip, QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, g0);
        EXPECT_EQ(form->Frame().plate->FillColor().rgba(), kPressed);
        // The local point stays at (1, 1) and only the global one moves, from (500, 500) to (440,
        // 500) for the left strip. Its edge goes from 100 to 40 while the right edge stays, so the
        // width grows from 1200 to 1260.
        Send(c.strip, QEvent::MouseMove, QPointF(1, 1), Qt::LeftButton, g0 + c.move);
        Send(c.strip, QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, g0 + c.move);
        EXPECT_EQ(form->geometry(), c.expected);
        EXPECT_FALSE(form->Frame().Resizing());
        EXPECT_EQ(form->Frame().plate->FillColor().rgba(), kNormal);
    }
}

} // namespace
} // namespace tq
