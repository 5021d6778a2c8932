#include "app/panels/side_panel_host.h"

#include "app/shell/theme.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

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
    clip.addRoundedRect(QRectF(out.rect()), 15 * scale, 15 * scale);
    p.setClipPath(clip);
    scene.render(&p, QRectF(out.rect()), QRectF(picture.rect()));
    p.fillRect(out.rect(), QColor(0, 0, 0, 100));
    return out;
}

} // namespace

SidePanelHost::SidePanelHost(QWidget* window) : QObject(window), window_(window) {}

bool SidePanelHost::IsOpen() const { return overlay_ && overlay_->isVisible(); }

void SidePanelHost::Show(QWidget* panel) {
    if (!overlay_) {
        overlay_ = new QWidget(window_);
        overlay_->setObjectName(QStringLiteral("overlayContainer"));
    }
    // Whatever the container held goes.
    for (QObject* child : overlay_->children())
        if (child->isWidgetType()) delete child;
    overlay_->hide();
    overlay_->setGeometry(window_->rect());
    // The snapshot of everything visible but the container, blurred and darkened.
    const double scale = window_->devicePixelRatioF() > 0 ? window_->devicePixelRatioF() : 1.0;
    const QImage shot = window_->grab().toImage();
    auto* backdrop = new QLabel(overlay_);
    backdrop->setObjectName(QStringLiteral("overlayBackdrop"));
    QPixmap pixmap = QPixmap::fromImage(BlurredBackdrop(shot, scale));
    pixmap.setDevicePixelRatio(scale);
    backdrop->setPixmap(pixmap);
    backdrop->setGeometry(overlay_->rect());
    // The panel, centred.
    panel->setParent(overlay_);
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
    DebugLog(QStringLiteral("Overlay: closed"));
}

void SidePanelHost::CloseLater() {
    QTimer::singleShot(0, this, [this] { Close(); });
}

} // namespace tq
