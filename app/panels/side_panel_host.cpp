/*
 * Shows one panel at a time in a container laid over the window. Show empties the container, grabs
 * the window, puts the blurred grab behind the panel and raises the container; Close hides it,
 * leaves its widgets to be freed by the event loop, brings back the floating tools and then runs
 * the waiting callbacks. The container is made once and reused, so whether a panel is open goes by
 * its visibility, not its existence.
 */
#include "app/panels/side_panel_host.h"

#include "app/panels/floating_tool.h"
#include "app/panels/panel_keys.h"

#include "app/shell/theme.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tq {

namespace {

// `picture` blurred (Gaussian, sigma about 10 device pixels), clipped to the window's
// rounded corners and darkened.
QImage BlurredBackdrop(const QImage& picture, double scale) {
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(picture));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(25 * scale);  // about 2.5 sigma
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The radius is in the image's own pixels: a 15 unit corner becomes 30 at scale 2. What lies
    // outside the clip stays transparent.
    clip.addRoundedRect(QRectF(out.rect()), 15 * scale, 15 * scale);
    p.setClipPath(clip);
    scene.render(&p, QRectF(out.rect()), QRectF(picture.rect()));
    // Black at alpha 100 of 255 leaves 155/255 of the light, so white ends up near 155.
    p.fillRect(out.rect(), QColor(0, 0, 0, 100));
    return out;
}

} // namespace

// A 742 x 500 panel in a 700 x 500 client becomes 660 x 460. The lower bound of 1 keeps the size
// valid when the client is 40 or less on a side.
QSize FittedPanelSize(QSize panel, QSize client) {
    return QSize(std::max(1, std::min(panel.width(), client.width() - 40)),
                 std::max(1, std::min(panel.height(), client.height() - 40)));
}

SidePanelHost::SidePanelHost(QWidget* window) : QObject(window), window_(window) {}

// After Close the container still exists but is hidden, so both tests are needed. A hidden window
// makes this false too.
bool SidePanelHost::IsOpen() const { return overlay_ && overlay_->isVisible(); }

QWidget* SidePanelHost::Panel() const { return IsOpen() ? panel_.data() : nullptr; }

void SidePanelHost::Show(QWidget* panel) {
    // Floating tools make room; they come back when the panel closes.
    for (FloatingTool* tool : tools_)
        if (tool->IsShown()) {
            tool->StepAside();
            // Just the tools that were showing are listed, so Close does not bring up one that was
            // hidden before.
            asideTools_.push_back(tool);
        }
    if (!overlay_) {
        overlay_ = new QWidget(window_);
        overlay_->setObjectName(QStringLiteral("overlayContainer"));
    }
    // Whatever the container held goes.
    for (QObject* child : overlay_->children())
        if (child->isWidgetType()) delete child;
    // Must be hidden before the grab below, or the container would be in its own snapshot.
    overlay_->hide();
    overlay_->setGeometry(window_->rect());
    // The snapshot of everything visible but the container, blurred and darkened.
    const double scale = window_->devicePixelRatioF() > 0 ? window_->devicePixelRatioF() : 1.0;
    const QImage shot = window_->grab().toImage();
    auto* backdrop = new QLabel(overlay_);
    backdrop->setObjectName(QStringLiteral("overlayBackdrop"));
    QPixmap pixmap = QPixmap::fromImage(BlurredBackdrop(shot, scale));
    // The pixmap is in device pixels; without the ratio the label would draw it too large on a
    // scaled display.
    pixmap.setDevicePixelRatio(scale);
    backdrop->setPixmap(pixmap);
    backdrop->setGeometry(overlay_->rect());
    backdrop_ = backdrop;
    // The panel, centred; shrunk to fit a small window.
    panel->setParent(overlay_);
    const QSize fitted = FittedPanelSize(panel->size(), overlay_->size());
    if (fitted != panel->size()) {
        // The minimum is dropped first, since resize cannot go below it and a panel of fixed size
        // would not shrink.
        panel->setMinimumSize(0, 0);
        panel->setMaximumSize(fitted);
        panel->resize(fitted);
    }
    panel_ = panel;
    panel->move((overlay_->width() - panel->width()) / 2, (overlay_->height() - panel->height()) / 2);
    if (IsLightTheme()) ThemeWalk(panel, true);
    panel->show();
    overlay_->show();
    overlay_->raise();
}

void SidePanelHost::Close() {
    if (!overlay_) return;
    overlay_->hide();
    for (QObject* child : overlay_->children())
        if (child->isWidgetType()) child->deleteLater();
    // The panel lives on until the event loop handles deleteLater, so the pointer has to be
    // cleared by hand.
    panel_ = nullptr;
    DebugLog(QStringLiteral("Overlay: closed"));
    // What made room comes back.
    std::vector<FloatingTool*> back;
    back.swap(asideTools_);
    for (FloatingTool* tool : back) tool->ComeBack();
    std::vector<std::function<void()>> next;
    // Emptied before the callbacks run: one of them may show another panel and queue more through
    // AfterClose, and those must wait for that panel instead of growing the list being walked.
    next.swap(afterClose_);
    for (auto& fn : next) fn();
}

void SidePanelHost::AfterClose(std::function<void()> next) {
    if (!next) return;
    if (!IsOpen()) {
        next();
        return;
    }
    afterClose_.push_back(std::move(next));
}

void SidePanelHost::SetSharp(bool sharp) {
    if (backdrop_) backdrop_->setVisible(!sharp);
}

bool SidePanelHost::KeyDown(int qtKey) {
    // A panel gets keys just by deriving from PanelKeys. With no panel open the cast of nullptr
    // gives nullptr, and the key is left to the window.
    auto* keys = dynamic_cast<PanelKeys*>(Panel());
    if (!keys) return false;
    switch (qtKey) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Typing and list boxes keep their arrows.
            for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
                if (qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractSpinBox*>(f) || qobject_cast<QComboBox*>(f))
                    return false;
            const int delta = qtKey == Qt::Key_Left || qtKey == Qt::Key_Up ? -1 : 1;
            keys->NavigateGallery(delta, qtKey == Qt::Key_Up || qtKey == Qt::Key_Down);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: return keys->PanelKeyDown(qtKey);
        default: return false;
    }
}

void SidePanelHost::CloseLater() {
    // A zero timer fires from the event loop, once the current handler has returned. With the host
    // as its context it is dropped if the host is destroyed first.
    QTimer::singleShot(0, this, [this] { Close(); });
}

} // namespace tq
