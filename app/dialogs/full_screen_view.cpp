// The full-screen view of a picture.
#include "app/dialogs/full_screen_view.h"

#include "workspace/full_screen_rules.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace tq {

FullScreenView::FullScreenView(const SharedPicture& image, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FImage(image) {
    setObjectName(QStringLiteral("fullScreenView"));
    // ShowFullScreenView keeps the view on the stack, so closing must never delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without a focus policy that accepts the keyboard, keyReleaseEvent might not be reached.
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
}

// Gives the picture reduced for W x H device pixels, or the original when no reduction is called
// for. The last reduced copy is kept and reused while the requested size stays the same, so
// ordinary repaints do not scale again.
SharedPicture FullScreenView::ScaledImageFor(int W, int H) {
    if (!FImage) return FImage;
    const std::vector<QSize> steps = FullScreenReductionSteps(FImage->size(), W, H);
    if (steps.empty()) return FImage;
    if (FScaled && FScaled->size() == QSize(W, H)) return FScaled;
    QImage current = *FImage;
    // Smooth drawing blends only neighbouring pixels, so one large reduction would skip source
    // detail; each pass therefore starts from the previous result.
    for (const QSize& step : steps) {
        QImage next(step, QImage::Format_ARGB32_Premultiplied);
        if (next.isNull()) return FImage;  // no memory for the copy: the picture itself
        next.fill(Qt::transparent);
        QPainter p(&next);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(next.rect()), current, QRectF(current.rect()));
        // The painter must let go of the image before it is moved away.
        p.end();
        current = std::move(next);
    }
    FScaled = MakeImage(std::move(current));
    return FScaled;
}

void FullScreenView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!FImage || FImage->isNull()) return;
    const QRectF target = FullScreenTargetRect(QRectF(rect()), FImage->size());
    if (target.isEmpty()) return;
    // A soft shadow 15 below the picture.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Twenty nested layers, each with alpha 96 / 20 = 4 in whole numbers. All of them overlap at
    // the inner edge, adding up to about 27% black; 12 pixels further out only about 8 do, giving
    // some 12%.
    for (int i = 20; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 96 / 20));
        p.drawRoundedRect(target.translated(0, 15).adjusted(-i, -i, i, i), i, i);
    }
    double scale = devicePixelRatioF();
    if (scale <= 0) scale = 1;
    // The copy is made in device pixels: a target of 800 x 600 at a ratio of 1.5 asks for 1200 x
    // 900, which then fills the target without further enlargement.
    const SharedPicture shown =
        ScaledImageFor(int(std::lround(target.width() * scale)), int(std::lround(target.height() * scale)));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, *shown, QRectF(shown->rect()));
}

void FullScreenView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close();
}

void FullScreenView::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // Acting on the release means no leftover key release goes to the window below.
    close();
}

void FullScreenView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // This signal ends the wait in ShowFullScreenView.
    emit Closed();
}

void ShowFullScreenView(const SharedPicture& picture, QWidget* window, const std::function<void(FullScreenView&)>& run) {
    FullScreenView view(picture, window);
    // It covers the whole display that shows the window.
    const QScreen* display = window->screen();
    const QRectF bounds = display ? QRectF(display->geometry()) : QRectF(0, 0, 1024, 768);
    view.setGeometry(int(std::lround(bounds.left())), int(std::lround(bounds.top())), int(std::lround(bounds.width())),
                     int(std::lround(bounds.height())));
    // Has to be set before the view is shown; Qt ignores a change of modality on a visible window.
    view.setWindowModality(Qt::ApplicationModal);
    // A supplied run takes over showing and waiting. The view is destroyed on return, so run must
    // not keep the reference.
    if (run) {
        run(view);
        return;
    }
    QEventLoop loop;
    QObject::connect(&view, &FullScreenView::Closed, &loop, &QEventLoop::quit);
    view.show();
    view.setFocus();
    loop.exec();
}

} // namespace tq
