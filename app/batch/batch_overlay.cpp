/*
 * Dims the window during a batch and shows a centred panel with progress text and a cancel button.
 * The constructor builds the child widgets once, leaves the overlay hidden and installs it as an
 * event filter on its parent. ShowOver sizes, shows and raises it. From then on a window resize
 * arrives through eventFilter, which sets the new geometry, and that in turn calls resizeEvent to
 * centre the panel again.
 */
#include "app/batch/batch_overlay.h"

#include "core/theme_colors.h"
#include "core/translation.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tq {

BatchOverlay::BatchOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("batchOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("batchOverlayPanel"));
    panel->resize(500, 130);
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setOffset(2.1, 2.1);
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 128));
    panel->setGraphicsEffect(shadow);
    label = new QLabel(panel);
    label->setObjectName(QStringLiteral("batchOverlayLabel"));
    label->setGeometry(10, 25, 480, 30);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    cancelButton = new QPushButton(panel);
    cancelButton->setObjectName(QStringLiteral("batchCancelButton"));
    cancelButton->setGeometry(150, 75, 200, 33);
    cancelButton->setCursor(Qt::PointingHandCursor);
    if (window) window->installEventFilter(this);
    ApplyTheme();
}

void BatchOverlay::ApplyTheme() {
    const QColor fill = ToQColor(ThemeColor(0xFF314158u));
    const QColor text = ToQColor(ThemeTextColor(0xFFFFFFFFu));
    panel->setStyleSheet(QStringLiteral("#batchOverlayPanel { background: %1; border-radius: 15px; }")
                             .arg(fill.name(QColor::HexArgb)));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb)));
}

void BatchOverlay::ShowOver(const QString& text) {
    cancelButton->setText(Translate(QStringLiteral("Cancel batch")));
    SetText(text);
    // The event filter skips resizes while the overlay is hidden, so the size is taken afresh at
    // each showing.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
}

void BatchOverlay::SetText(const QString& text) { label->setText(text); }

void BatchOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x80));
}

void BatchOverlay::resizeEvent(QResizeEvent*) {
    // In a window 1000 wide, the 500 wide panel lands at x = (1000 - 500) / 2 = 250. A window
    // narrower than the panel gives a negative x, which cuts both sides equally.
    panel->move((width() - panel->width()) / 2, (height() - panel->height()) / 2);
}

bool BatchOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The overlay follows the window's size.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    // The base class does not consume the event, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace tq
