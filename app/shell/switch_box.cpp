/*
 * Paints a check box as a sliding switch and leaves the checked state to QCheckBox. The toggled
 * signal starts GlideTo, whose animation moves thumbX_ and asks for a repaint, while paintEvent
 * reads thumbX_ for the position and isChecked() for the colours. So the colours change at once
 * and only the thumb takes time.
 */
#include "app/shell/switch_box.h"

#include "core/theme_colors.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tq {

namespace {
constexpr int kTextGap = 8;
}

SwitchBox::SwitchBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setCursor(Qt::PointingHandCursor);
    glide_ = new QVariantAnimation(this);
    glide_->setDuration(kGlideMs);
    glide_->setEasingCurve(QEasingCurve::Linear);
    connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        thumbX_ = v.toDouble();
        update();
    });
    connect(this, &QCheckBox::toggled, this, &SwitchBox::GlideTo);
}

void SwitchBox::GlideTo(bool on) {
    glide_->stop();
    // Starting from the current position rather than from an end lets a toggle in mid-glide turn
    // back without a jump; a full glide runs between 1 and 38 - 18 - 1 = 19.
    glide_->setStartValue(thumbX_);
    glide_->setEndValue(ThumbRestX(on));
    glide_->start();
    update();
}

QColor SwitchBox::TrackColor() const {
    return ToQColor(isChecked() ? kTrackOn : ThemeColor(kTrackOff));
}

QColor SwitchBox::ThumbColor() const { return ToQColor(isChecked() ? kThumbOn : kThumbOff); }

QSize SwitchBox::sizeHint() const {
    return QSize(kTrackWidth + kTextGap + fontMetrics().horizontalAdvance(text()),
                 std::max(kTrackHeight, fontMetrics().height()));
}

// The whole widget takes clicks, as the areas QCheckBox would test belong to the style's layout
// and not to the one painted here.
bool SwitchBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void SwitchBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - kTrackHeight) / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(TrackColor());
    p.drawRoundedRect(QRectF(0, top, kTrackWidth, kTrackHeight), kTrackRadius, kTrackRadius);
    p.setBrush(ThumbColor());
    p.drawEllipse(QRectF(thumbX_, top + (kTrackHeight - kThumbHeight) / 2.0, kThumbWidth, kThumbHeight));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.setFont(font());
    p.drawText(QRectF(kTrackWidth + kTextGap, 0, width() - kTrackWidth - kTextGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace tq
