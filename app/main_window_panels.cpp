// The side-panel host of the main window (one panel at a time, in the middle of the
// window over a blurred, darkened snapshot of it) and the resize panel it shows.
#include "app/main_window.h"

#include "app/shell/press_look.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/click_filter.h"
#include "app/dialogs/resize_panel.h"
#include "app/shell/theme.h"
#include "core/debug_log.h"
#include "core/translation.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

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

void MainWindow::WirePanelCommands() {
    if (auto* row = findChild<QWidget*>(QStringLiteral("resizeRow"))) new ClickFilter(row, [this] { Label6Click(); });
}

bool MainWindow::SidePanelOpen() const { return FOverlay && FOverlay->isVisible(); }

void MainWindow::ShowSideFrame(QWidget* panel) {
    if (!FOverlay) {
        FOverlay = new QWidget(this);
        FOverlay->setObjectName(QStringLiteral("OverlayContainer"));
    }
    // Whatever the container held goes.
    for (QObject* child : FOverlay->children())
        if (child->isWidgetType()) delete child;
    FOverlay->hide();
    FOverlay->setGeometry(rect());
    // The snapshot of everything visible but the container, blurred and darkened.
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const QImage shot = grab().toImage();
    auto* backdrop = new QLabel(FOverlay);
    backdrop->setObjectName(QStringLiteral("OverlayBackdrop"));
    QPixmap pixmap = QPixmap::fromImage(BlurredBackdrop(shot, scale));
    pixmap.setDevicePixelRatio(scale);
    backdrop->setPixmap(pixmap);
    backdrop->setGeometry(FOverlay->rect());
    // The panel, centred.
    panel->setParent(FOverlay);
    panel->move((FOverlay->width() - panel->width()) / 2, (FOverlay->height() - panel->height()) / 2);
    if (IsLightTheme()) ThemeWalk(panel, true);
    panel->show();
    FOverlay->show();
    FOverlay->raise();
}

void MainWindow::CloseOverlay() {
    if (!FOverlay) return;
    FOverlay->hide();
    for (QObject* child : FOverlay->children())
        if (child->isWidgetType()) child->deleteLater();
    DebugLog(QStringLiteral("Overlay: closed"));
}

void MainWindow::CloseOverlayLater() {
    QTimer::singleShot(0, this, [this] { CloseOverlay(); });
}

// ---------------------------------------------------------------------------------
// Resize

void MainWindow::Label6Click() {
    if (IsEffectRunning()) return;
    ShowResizeFrame();
}

void MainWindow::ShowResizeFrame() {
    if (!pictures_.source || SidePanelOpen()) return;
    auto* panel = new ResizePanel(this);
    panel->SetInitialSize(pictures_.source->width(), pictures_.source->height());
    panel->OnConfirm = [this](ResizePanel*, int w, int h) { DoResizeImage(w, h); };
    panel->OnCancel = [this](ResizePanel*) { CloseResizeFrame(); };
    MacThemeControls(panel, IsLightTheme());
    ShowSideFrame(panel);
    UsePressLook(panel->OKButton);
    UsePressLook(panel->CancelButton);
    panel->FocusPercentBox();
}

void MainWindow::CloseResizeFrame() { CloseOverlayLater(); }


} // namespace tq
