/*
 * Builds the window's background plate, edge strips, corner grips and hidden window buttons, and
 * turns mouse events on them into resizing and a pressed colour. The events arrive through one
 * event filter, which sends grips to GripEvent and the plate and title strip to PressEvent. A grip
 * press stores the pointer and window bounds, and each later move computes the new bounds from
 * those. Relayout places everything for the current window size and restarts the timer behind
 * resizeSettled. WatchTitleStrip and AddGrips complete the set-up after construction.
 */
#include "app/shell/window_frame.h"

#include "app/shell/rounded_rect.h"
#include "app/shell/theme.h"
#include "app/shell/window_widgets.h"
#include "core/theme_colors.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cmath>

namespace tq {

// Moves only the edges named by the tag, then applies the work area limits. When the minimum size
// is reached the dragged edge stops and the opposite one stays put: with left 100, right 900 and a
// minimum width of 400, dragging the left edge by 500 gives 600, which is put back to 500.
QRectF ResizeBoundsFromPointer(int tag, const QRectF& s, QPointF startPoint, QPointF p, QSizeF minSize,
                               const QRectF& wa) {
    // Bounds as (left, top, right, bottom) in a QRectF's corners.
    double left = s.left(), top = s.top(), right = s.left() + s.width(), bottom = s.top() + s.height();
    const double sRight = right, sBottom = bottom, sLeft = left, sTop = top;
    // Measured from the press, not from the last move, so rounding errors do not add up during a
    // drag.
    const double dx = p.x() - startPoint.x(), dy = p.y() - startPoint.y();
    if (tag == kTagLeft || tag == kTagTopLeft || tag == kTagBottomLeft) {
        left = sLeft + dx;
        if (sRight - left < minSize.width()) left = sRight - minSize.width();
    } else if (tag == kTagRight || tag == kTagTopRight || tag == kTagBottomRight) {
        right = sRight + dx;
        if (right - sLeft < minSize.width()) right = sLeft + minSize.width();
    }
    if (tag == kTagTop || tag == kTagTopLeft || tag == kTagTopRight) {
        top = sTop + dy;
        if (sBottom - top < minSize.height()) top = sBottom - minSize.height();
    } else if (tag == kTagBottom || tag == kTagBottomLeft || tag == kTagBottomRight) {
        bottom = sBottom + dy;
        if (bottom - sTop < minSize.height()) bottom = sTop + minSize.height();
    }
    const double waRight = wa.left() + wa.width();
    // These limits hold for every tag. The top may not rise above the work area, and 200 pixels of
    // width stay reachable at either side: with a work area from 0 to 1920 the left edge stops at
    // 1720.
    if (top < wa.top()) top = wa.top();
    if (right < wa.left() + 200) right = wa.left() + 200;
    if (left > waRight - 200) left = waRight - 200;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

Qt::CursorShape CursorForTag(int tag) {
    switch (tag) {
        case kTagTop:
        case kTagBottom: return Qt::SizeVerCursor;
        case kTagLeft:
        case kTagRight: return Qt::SizeHorCursor;
        case kTagTopLeft:
        case kTagBottomRight: return Qt::SizeFDiagCursor;
        case kTagTopRight:
        case kTagBottomLeft: return Qt::SizeBDiagCursor;
        default: return Qt::ArrowCursor;
    }
}

// Grows the rectangle outwards to whole device pixels, which only a fractional scale needs. At
// 1.25 a left edge of 3 lies at 3.75, goes down to 3 and comes back as 2.4; a right edge of 10
// lies at 12.5, goes up to 13 and comes back as 10.4.
QRectF DevicePixelRect(const QRectF& r, double s) {
    if (s <= 0 || s == std::floor(s)) return r;
    return QRectF(QPointF(std::floor(r.left() * s) / s, std::floor(r.top() * s) / s),
                  QPointF(std::ceil(r.right() * s) / s, std::ceil(r.bottom() * s) / s));
}

// ---------------------------------------------------------------------------------
WindowFrame::WindowFrame(QWidget* window) : QObject(window), window_(window) {
    // The background plate spans the window; the regions are laid out on it.
    plate = new RoundedRect(window, QStringLiteral("mainFormRect"));
    plate->setProperty(kThemeFrameProperty, true);
    plate->cornerRadius = 0;
    plate->SetFillColor(ToQColor(0xF0314158));
    for (auto [ptr, name, tag] : {std::tuple{&topStrip, "topStrip", 1}, std::tuple{&bottomStrip, "bottomStrip", 2},
                                  std::tuple{&leftStrip, "leftStrip", 3}, std::tuple{&rightStrip, "rightStrip", 4}}) {
        *ptr = new RoundedRect(window, QString::fromLatin1(name));
        (*ptr)->tag = tag;
        // Hit testing off: the platform frame and the corner grips resize the window.
        (*ptr)->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The drawn window buttons stay hidden: the platform's frame is kept.
    minimizeButton = MakeIconButton(window, QStringLiteral("minimizeButton"), QStringLiteral("zoom_out"), QString());
    maximizeButton = MakeIconButton(window, QStringLiteral("maximizeButton"), QStringLiteral("frame"), QString());
    closeWindowButton = MakeIconButton(window, QStringLiteral("closeWindowButton"), QStringLiteral("close"), QString());
    for (QToolButton* b : {minimizeButton, maximizeButton, closeWindowButton}) {
        UseIconHover(b);
        b->hide();
    }
    moveTimer = new QTimer(this);
    moveTimer->setObjectName(QStringLiteral("moveTimer"));
    moveTimer->setInterval(200);
    // Stops itself at its first tick, so it acts as a single 200 ms delay after a press.
    connect(moveTimer, &QTimer::timeout, moveTimer, &QTimer::stop);
    refitTimer = new QTimer(this);
    refitTimer->setObjectName(QStringLiteral("refitTimer"));
    refitTimer->setSingleShot(true);
    refitTimer->setInterval(200);
    // Fires 200 ms after the last Relayout, since each Relayout starts the wait anew.
    connect(refitTimer, &QTimer::timeout, this, [this] {
        refitTimer->stop();
        emit resizeSettled();
    });
    plate->installEventFilter(this);
    // The edge strips resize like the corner grips when a pointer reaches them (their
    // hit testing is off, so in practice the grips and the platform frame do it).
    for (RoundedRect* strip : {topStrip, bottomStrip, leftStrip, rightStrip}) strip->installEventFilter(this);
}

// Needed before the window takes clicks: PressEvent uses the title strip at every release, also
// one on the plate.
void WindowFrame::WatchTitleStrip(QWidget* titleStrip) {
    titleStrip_ = titleStrip;
    titleStrip->installEventFilter(this);
}

RoundedRect* WindowFrame::MakeGrip(int tag) {
    auto* g = new RoundedRect(window_, QStringLiteral("cornerGrip%1").arg(tag));
    g->tag = tag;
    g->setFixedSize(14, 14);
    // An alpha of 1 out of 255 leaves the grip practically invisible.
    g->SetFillColor(QColor::fromRgba(0x01F2F2F2));
    g->setCursor(CursorForTag(tag));
    g->setMouseTracking(true);
    g->installEventFilter(this);
    return g;
}

void WindowFrame::AddGrips() {
    topLeftGrip = MakeGrip(kTagTopLeft);
    topRightGrip = MakeGrip(kTagTopRight);
    bottomLeftGrip = MakeGrip(kTagBottomLeft);
    bottomRightGrip = MakeGrip(kTagBottomRight);
    RaiseGrips();
}

void WindowFrame::RaiseGrips() {
    // Relayout also comes through here and may run before AddGrips has made the grips.
    if (!topLeftGrip) return;
    const int W = window_->width(), H = window_->height();
    topLeftGrip->move(0, 0);
    topRightGrip->move(W - topRightGrip->width(), 0);
    bottomLeftGrip->move(0, H - bottomLeftGrip->height());
    bottomRightGrip->move(W - bottomRightGrip->width(), H - bottomRightGrip->height());
    // The window buttons are raised after the grips, so where a button and a corner grip overlap
    // the button gets the click.
    for (QWidget* w : {static_cast<QWidget*>(topLeftGrip), static_cast<QWidget*>(topRightGrip),
                       static_cast<QWidget*>(bottomLeftGrip), static_cast<QWidget*>(bottomRightGrip),
                       static_cast<QWidget*>(minimizeButton), static_cast<QWidget*>(maximizeButton),
                       static_cast<QWidget*>(closeWindowButton)})
        if (w) w->raise();
}

void WindowFrame::RaiseChrome() {
    // The top strip comes last and so covers the upper ends of the two side strips.
    leftStrip->raise();
    rightStrip->raise();
    topStrip->raise();
}

void WindowFrame::ShowStrips(bool show) {
    for (QWidget* s : {topStrip, bottomStrip, leftStrip, rightStrip}) s->setVisible(show);
}

void WindowFrame::SetPressed(bool pressed) {
    plate->SetFillColor(ToQColor(ThemeFrameColor(pressed ? 0x80B0C0D6 : 0xF0314158)));
}

void WindowFrame::StopTimers() {
    moveTimer->stop();
    refitTimer->stop();
}

void WindowFrame::Relayout() {
    plate->setGeometry(window_->rect());
    const int W = window_->width(), H = window_->height();
    topStrip->setGeometry(0, 0, W, 5);
    bottomStrip->setGeometry(0, H - 5, W, 5);
    leftStrip->setGeometry(0, 0, 5, H);
    rightStrip->setGeometry(W - 5, 0, 5, H);
    // The buttons are placed before RaiseGrips brings them to the front with the grips.
    LayOutWindowButtons();
    RaiseGrips();
    // One refit after a run of size changes.
    refitTimer->start(200);
}

void WindowFrame::LayOutWindowButtons() {
    const int W = window_->width();
    const bool maximised = window_->isMaximized();
    // In a window 1000 wide with a close button of 40 the buttons stand at 955, 915 and 875.
    // Maximised, all three move 5 to the right, as no edge strip has to stay free.
    closeWindowButton->move(maximised ? W - closeWindowButton->width() : W - closeWindowButton->width() - 5, 0);
    maximizeButton->move(closeWindowButton->x() - 40, 0);
    minimizeButton->move(maximizeButton->x() - 40, 0);
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    // The tag decides, not the type alone: the plate is a RoundedRect as well and must keep a tag
    // below kTagTop to reach PressEvent.
    if (auto* grip = qobject_cast<RoundedRect*>(watched); grip && grip->tag >= kTagTop) return GripEvent(grip, event);
    return PressEvent(watched, event);
}

bool WindowFrame::GripEvent(RoundedRect* grip, QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            // During a drag the pointer can leave the grip and come back, so the cursor is neither
            // saved nor restored until the drag ends.
            if (!resizing_) {
                originalCursor_ = window_->cursor().shape();
                grip->setCursor(CursorForTag(grip->tag));
            }
            return false;
        case QEvent::Leave:
            if (!resizing_) window_->setCursor(originalCursor_);
            return false;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return false;
            resizing_ = true;
            resizeGrip_ = grip;
            // Global coordinates, because the grip moves along with the window and positions
            // relative to it would shift during the drag.
            startPoint_ = me->globalPosition();
            startBounds_ = QRectF(window_->geometry());
            grip->setCursor(CursorForTag(grip->tag));
            SetPressed(true);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            // Mouse tracking also delivers moves with no button down; only the grip that took the
            // press may resize.
            if (!resizing_ || resizeGrip_ != grip) return false;
            auto* me = static_cast<QMouseEvent*>(event);
            // With no screen known, a work area of about a million pixels each way stands in.
            QRectF wa = QRectF(window_->screen() ? window_->screen()->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20));
            const QRectF b = ResizeBoundsFromPointer(grip->tag, startBounds_, startPoint_, me->globalPosition(),
                                                     QSizeF(window_->minimumWidth(), window_->minimumHeight()), wa);
            // A release passes through here too, so the window ends at the release position and
            // not at the last move.
            window_->setGeometry(int(std::nearbyint(b.left())), int(std::nearbyint(b.top())), int(std::nearbyint(b.width())),
                        int(std::nearbyint(b.height())));
            if (event->type() == QEvent::MouseButtonRelease) {
                resizing_ = false;
                resizeGrip_ = nullptr;
                SetPressed(false);
                // The corners have moved with the new size, so the grips are placed again.
                RaiseGrips();
                window_->setCursor(Qt::ArrowCursor);
            }
            return true;
        }
        default: return false;
    }
}

// Returning true ends the event here; false lets the watched widget handle it as usual.
bool WindowFrame::PressEvent(QObject* watched, QEvent* event) {
    if (watched != titleStrip_ && watched != plate) return false;
    const bool title = watched == titleStrip_;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    // Only the rectangle itself: a press a control on it left unhandled is no press on the frame.
    auto* me = static_cast<QMouseEvent*>(event);
    // Releases are let through even over a child, so that the pressed colour set by an earlier
    // press is taken back.
    if (type != QEvent::MouseButtonRelease && static_cast<QWidget*>(watched)->childAt(me->position().toPoint()))
        return false;
    if (type == QEvent::MouseButtonPress) {
        // The title strip shows the pressed colour for the left button only (not when
        // maximised); the plate for any button.
        if (title && (me->button() != Qt::LeftButton || window_->isMaximized())) return true;
        SetPressed(true);
        // Runs until the release, a double click on the title strip or its own first tick,
        // whichever comes first.
        if (me->button() == Qt::LeftButton) moveTimer->start();
    } else if (type == QEvent::MouseButtonRelease) {
        SetPressed(false);
        titleStrip_->setCursor(Qt::ArrowCursor);
        plate->setCursor(Qt::ArrowCursor);
        moveTimer->stop();
    } else if (title) {
        // A double click on the title strip is no start of a move, so the delay begun by its first
        // press is dropped.
        moveTimer->stop();
    }
    return true;
}

} // namespace tq
