// The drawn parts of the main window's frame: corner grips and resize drags, the
// pressed frame colour, the debounced re-fit after a size change, the placement of the
// title-bar controls and the hover colours.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/splash_window.h"
#include "app/shell/svg_icon.h"
#include "core/theme_colors.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace tq {

QRectF ResizeBoundsFromPointer(int tag, const QRectF& s, QPointF startPoint, QPointF p, QSizeF minSize,
                               const QRectF& wa) {
    // Bounds as (left, top, right, bottom) in a QRectF's corners.
    double left = s.left(), top = s.top(), right = s.left() + s.width(), bottom = s.top() + s.height();
    const double sRight = right, sBottom = bottom, sLeft = left, sTop = top;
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

QRectF DevicePixelRect(const QRectF& r, double s) {
    if (s <= 0 || s == std::floor(s)) return r;
    return QRectF(QPointF(std::floor(r.left() * s) / s, std::floor(r.top() * s) / s),
                  QPointF(std::ceil(r.right() * s) / s, std::ceil(r.bottom() * s) / s));
}

// ---------------------------------------------------------------------------------
RoundedRect* MainWindow::CreateCornerGrip(int tag) {
    auto* g = new RoundedRect(this, QStringLiteral("CornerGrip%1").arg(tag));
    g->tag = tag;
    g->setFixedSize(14, 14);
    g->SetFillColor(QColor::fromRgba(0x01F2F2F2));
    g->setCursor(CursorForTag(tag));
    g->setMouseTracking(true);
    g->installEventFilter(this);
    return g;
}

void MainWindow::CreateWindowCornerGrips() {
    FCornerTL = CreateCornerGrip(kTagTopLeft);
    FCornerTR = CreateCornerGrip(kTagTopRight);
    FCornerBL = CreateCornerGrip(kTagBottomLeft);
    FCornerBR = CreateCornerGrip(kTagBottomRight);
    PositionCornerGrips();
}

void MainWindow::PositionCornerGrips() {
    if (!FCornerTL) return;
    const int W = width(), H = height();
    FCornerTL->move(0, 0);
    FCornerTR->move(W - FCornerTR->width(), 0);
    FCornerBL->move(0, H - FCornerBL->height());
    FCornerBR->move(W - FCornerBR->width(), H - FCornerBR->height());
    for (QWidget* w : {static_cast<QWidget*>(FCornerTL), static_cast<QWidget*>(FCornerTR),
                       static_cast<QWidget*>(FCornerBL), static_cast<QWidget*>(FCornerBR),
                       static_cast<QWidget*>(MinSpeedButton), static_cast<QWidget*>(MaxSpeedButton),
                       static_cast<QWidget*>(CloseSpeedButton)})
        if (w) w->raise();
}

void MainWindow::SetFrameColorPressed(bool pressed) {
    MainFormRect->SetFillColor(ToQColor(ThemeFrameColor(pressed ? 0x80B0C0D6 : 0xF0314158)));
}

bool MainWindow::HandleResizeEvent(RoundedRect* grip, QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            if (!FFormResizing) {
                originalCursor_ = cursor().shape();
                grip->setCursor(CursorForTag(grip->tag));
            }
            return false;
        case QEvent::Leave:
            if (!FFormResizing) setCursor(originalCursor_);
            return false;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return false;
            FFormResizing = true;
            resizeRect_ = grip;
            startPoint_ = me->globalPosition();
            startBounds_ = QRectF(geometry());
            grip->setCursor(CursorForTag(grip->tag));
            SetFrameColorPressed(true);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            if (!FFormResizing || resizeRect_ != grip) return false;
            auto* me = static_cast<QMouseEvent*>(event);
            QRectF wa = QRectF(screen() ? screen()->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20));
            const QRectF b = ResizeBoundsFromPointer(grip->tag, startBounds_, startPoint_, me->globalPosition(),
                                                     QSizeF(minimumWidth(), minimumHeight()), wa);
            setGeometry(int(std::nearbyint(b.left())), int(std::nearbyint(b.top())), int(std::nearbyint(b.width())),
                        int(std::nearbyint(b.height())));
            if (event->type() == QEvent::MouseButtonRelease) {
                FFormResizing = false;
                resizeRect_ = nullptr;
                SetFrameColorPressed(false);
                PositionCornerGrips();
                setCursor(Qt::ArrowCursor);
            }
            return true;
        }
        default: return false;
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    MainFormRect->setGeometry(rect());
    const int W = width(), H = height();
    TopRect->setGeometry(0, 0, W, 5);
    BottomRect->setGeometry(0, H - 5, W, 5);
    LeftRect->setGeometry(0, 0, 5, H);
    RightRect->setGeometry(W - 5, 0, 5, H);
    LayoutWindowButtons();
    PositionCornerGrips();
    // MainFormRectResized: one re-fit after a run of size changes.
    if (Timer1) Timer1->start(200);
}

void MainWindow::Timer1Timer() {
    Timer1->stop();
    // With a picture: fit, centre and place the divider; then size and repaint.
    if (SkPaintBox1) SkPaintBox1->RefitAfterResize();
    RepositionGalleryToggle();
}

void MainWindow::LayoutWindowButtons() {
    if (!MainBarRect) return;
    const int barW = MainBarRect->width();
    const bool minMax = isMinimized() || isMaximized();
    // The close button sits at the far right; the zoom cluster is measured from its left edge.
    SpeedButton23->move(barW - SpeedButton23->width() - 4, 6);
    const int right = SpeedButton23->x();
    SpeedButton12->move(right - (minMax ? 30 : 50) + 8, 6);
    SpeedButton11->move(SpeedButton12->x() - 44, 6);
    SpeedButton10->move(SpeedButton11->x() - 44, 6);
    ZoomLabel->move(SpeedButton10->x() - 94 + 24, 6);
    const int W = width();
    CloseSpeedButton->move(isMaximized() ? W - CloseSpeedButton->width() : W - CloseSpeedButton->width() - 5, 0);
    MaxSpeedButton->move(CloseSpeedButton->x() - 40, 0);
    MinSpeedButton->move(MaxSpeedButton->x() - 40, 0);
}

void MainWindow::SetIconColor(QToolButton* b, uint32_t argb) {
    const QString name = b->property("iconName").toString();
    if (!name.isEmpty()) SetTintedIcon(b, name, argb, b->iconSize().width());
}

void MainWindow::LabelMouseEnter(QLabel* l) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(IsLightTheme() ? 0xFF61B9D2 : 0xFFFFFFFF));
    l->setPalette(pal);
    if (auto* icon = qobject_cast<QLabel*>(l->property("pairedIcon").value<QObject*>()))
        SetTintedIcon(icon, icon->property("iconName").toString(), IsLightTheme() ? 0xFF61B9D2 : 0xFFFFFFFF, 20);
}

void MainWindow::LabelMouseLeave(QLabel* l) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(ThemeTextColor(0xFFD5D5D5)));
    l->setPalette(pal);
    if (auto* icon = qobject_cast<QLabel*>(l->property("pairedIcon").value<QObject*>()))
        SetTintedIcon(icon, icon->property("iconName").toString(), ThemeTextColor(0xFFD5D5D5), 20);
}

void MainWindow::SpeedButtonMouseEnter(QToolButton* b) {
    SetIconColor(b, b == SpeedButton23 ? 0xFFFF0000 : 0xFFFFFFFF);
}

void MainWindow::SpeedButtonMouseLeave(QToolButton* b) {
    SetIconColor(b, MapTextColor(0xFFD5D5D5, IsLightTheme()));
}

void MainWindow::WireHoverHandlers() {
    // Every label (tool rows: the row is the hover target) and every speed button.
    for (QLabel* l : findChildren<QLabel*>()) {
        if (l->property("pairedIcon").isValid() && l->parentWidget()) l->parentWidget()->installEventFilter(this);
    }
    for (QToolButton* b : findChildren<QToolButton*>()) b->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (HandleOpenEvent(watched, event) || HandleCanvasCommandEvent(watched, event)) return true;
    if (auto* grip = qobject_cast<RoundedRect*>(watched); grip && grip->tag >= kTagTop) {
        return HandleResizeEvent(grip, event);
    }
    if (HandleFramePressEvent(watched, event)) return true;
    if (watched == Layout2 && t == QEvent::Resize) {
        PlaceOverlays();
        return false;
    }
    if (watched == TQLogo && t == QEvent::MouseButtonRelease) {
        TQLogoClick();
        return true;
    }
    if (watched == SpeedButton23 && t == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // SpeedButton23MouseUp: the right button resets instead of closing.
        FullReset();
        return true;
    }
    if (auto* b = qobject_cast<QToolButton*>(watched)) {
        if (b == Sunsvg || b == moonsvg) {
            if (t == QEvent::Enter || t == QEvent::Leave) ThemeIconHover(b, t == QEvent::Enter);
            return false;
        }
        if (t == QEvent::Enter) SpeedButtonMouseEnter(b);
        else if (t == QEvent::Leave) SpeedButtonMouseLeave(b);
        return false;
    }
    if (auto* r = qobject_cast<RoundedRect*>(watched)) {
        // Category pills: hover colour and a click opens or closes the category.
        for (int k = 0; k < 6; ++k) {
            if (CategoryPills[k] != r) continue;
            if (t == QEvent::Enter) r->SetFillColor(ToQColor(ThemeColor(0xFF2D3B51)));
            else if (t == QEvent::Leave) r->SetFillColor(ToQColor(ThemeColor(0xFF1E2A3C)));
            else if (t == QEvent::MouseButtonRelease) SetExpanderOpen(k, !ExpanderOpen[k]);
            return false;
        }
        // Tool rows: the label's hover colour.
        if (auto* label = r->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            for (QLabel* l : r->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!l->property("pairedIcon").isValid()) continue;
                if (t == QEvent::Enter) {
                    LabelMouseEnter(l);
                    r->SetFillColor(ToQColor(ThemeColor(0xFF1E2A3C)));
                } else if (t == QEvent::Leave) {
                    LabelMouseLeave(l);
                    r->SetFillColor(Qt::transparent);
                }
            }
            (void)label;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
