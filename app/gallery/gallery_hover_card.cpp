/*
 * Follows the pointer over gallery thumbnails with a magnifier and a tooltip. Enter picks the
 * picture and places the lens, Move shifts the magnified spot and the tooltip, and Leave or the
 * Watch timer ends in Hide. hovered_ ties these together: Watch compares it with the widget under
 * the pointer, and FollowPointer moves the tooltip only while it is set. AddLens has to run before
 * the first Enter or Move, which use the lens and the timer.
 */
#include "app/gallery/gallery_hover_card.h"

#include "app/gallery/gallery_lens_popup.h"
#include "app/gallery/gallery_thumbnail.h"
#include "app/shell/rounded_rect.h"
#include "core/theme_colors.h"
#include "workspace/gallery_store.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The label has 8 px on either side: 8 + 194 + 8 = 210. The font size must match the 12px in the
// label's style sheet, because ShowTooltip estimates the text height from it.
constexpr int kTooltipWidth = 210, kTooltipLabelWidth = 194, kTooltipFontSize = 12;

} // namespace

GalleryHoverCard::GalleryHoverCard(QWidget* window, GalleryStore& store) : QObject(window), window_(window), store_(store) {
    // The tooltip.
    tooltip = new RoundedRect(window, QStringLiteral("galleryTooltip"));
    tooltip->cornerRadius = 10;
    tooltip->SetFillColor(ToQColor(ThemeColor(0xFF1F2937)));
    tooltip->SetStrokeColor(ToQColor(ThemeColor(0xFF374151)));
    tooltip->SetStrokeWidth(1);
    // The tooltip can end up under the pointer near the window's edges; without this it would take
    // the mouse from the thumbnail and Watch would close the card.
    tooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    tooltip->hide();
    tooltipLabel_ = new QLabel(tooltip);
    tooltipLabel_->setObjectName(QStringLiteral("galleryTooltipLabel"));
    tooltipLabel_->setProperty("noTranslate", true);
    tooltipLabel_->setGeometry(8, 8, kTooltipLabelWidth, 20);
    tooltipLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    tooltipLabel_->setStyleSheet(QStringLiteral("font-family: Inter; font-size: 12px; background: transparent;"));
    auto* opacity = new QGraphicsOpacityEffect(tooltip);
    opacity->setOpacity(0.9);
    tooltip->setGraphicsEffect(opacity);
    auto* fadeIn = new QPropertyAnimation(opacity, "opacity", this);
    fadeIn->setDuration(150);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(0.9);
    // Has no parent here because the sequential group takes ownership in addAnimation.
    auto* fadeOutStep = new QPropertyAnimation(opacity, "opacity");
    fadeOutStep->setDuration(250);
    fadeOutStep->setStartValue(0.9);
    fadeOutStep->setEndValue(0.0);
    auto* fadeOut = new QSequentialAnimationGroup(this);
    // Started together with the fade-in, so the tooltip stays for 4 s and is fully transparent
    // after 4.25 s.
    fadeOut->addPause(4000);
    fadeOut->addAnimation(fadeOutStep);
    // Both fades also drive the position, so the tooltip keeps up with the pointer while its
    // opacity changes; during the pause, Move places it.
    connect(fadeIn, &QPropertyAnimation::valueChanged, this, &GalleryHoverCard::FollowPointer);
    connect(fadeOutStep, &QPropertyAnimation::valueChanged, this, &GalleryHoverCard::FollowPointer);
    fadeIn_ = fadeIn;
    fade_ = fadeOut;
}

void GalleryHoverCard::AddLens() {
    // The magnifier and the watch that closes it once the pointer has gone.
    lens = new GalleryLensPopup(window_);
    auto* shadow = new QGraphicsDropShadowEffect(lens);
    shadow->setOffset(2.8, 2.8);
    shadow->setBlurRadius(12);
    QColor shade = ToQColor(0xFF111827);
    shade.setAlphaF(0.8);
    shadow->setColor(shade);
    lens->setGraphicsEffect(shadow);
    hoverTimer_ = new QTimer(this);
    hoverTimer_->setInterval(200);
    connect(hoverTimer_, &QTimer::timeout, this, &GalleryHoverCard::Watch);
}

void GalleryHoverCard::Enter(GalleryThumbnail* thumb) {
    if (menuOpen && menuOpen()) return;
    const int item = thumb->Tag;
    index = item;
    // The picture is decoded once per item shown, not on every pointer move.
    const uint64_t key = store_.ValidIndex(item) ? store_.Item(item).key : 0;
    // The key of the loaded item is kept as a property on the lens. A lens without a picture tries
    // again even for the same key; an invalid index has key 0 and clears the picture.
    if (lens->property("itemKey").toULongLong() != key || !lens->Picture()) {
        lens->SetPicture(key ? store_.Picture(item) : nullptr);
        lens->setProperty("itemKey", QVariant::fromValue<qulonglong>(key));
    }
    const QPoint t = thumb->mapTo(window_, QPoint(0, 0));
    const int pw = lens->width(), ph = lens->height();
    // Centred over the thumbnail, then kept inside the window: a thumbnail at 10, 100 wide, with a
    // lens of 200 gives -40, so 0. The inner max keeps clamp's upper bound from falling below 0 in
    // a narrow window.
    const int x = std::clamp(t.x() + thumb->width() / 2 - pw / 2, 0, std::max(0, window_->width() - pw));
    int y = t.y() - ph - 10;
    if (y < 0) y = t.y() + thumb->height() + 10;
    lens->move(x, y);
    lens->SetMagnifyPos(QPointF(0.5, 0.5));
    lens->show();
    lens->raise();
    hoverTimer_->start();
    hovered_ = thumb;
    ShowTooltip(thumb->TagString, window_->mapFromGlobal(QCursor::pos()));
}

void GalleryHoverCard::Move(GalleryThumbnail* thumb, QPointF pos) {
    if (!lens->isVisible()) {
        Enter(thumb);
        // Enter shows nothing while the menu is open, so the lens may still be hidden here.
        if (!lens->isVisible()) return;
    }
    // The lens takes a fraction of the thumbnail, not pixels: 30 in a width of 120 becomes 0.25.
    lens->SetMagnifyPos(QPointF(pos.x() / thumb->width(), pos.y() / thumb->height()));
    hovered_ = thumb;
    ShowTooltip(thumb->TagString, thumb->mapTo(window_, pos.toPoint()));
}

void GalleryHoverCard::Leave(GalleryThumbnail* thumb) {
    // A leave event is ignored while the pointer is in fact still over the thumbnail.
    if (thumb->rect().contains(thumb->mapFromGlobal(QCursor::pos())) && thumb->underMouse()) return;
    Hide();
}

void GalleryHoverCard::Hide() {
    // The lens is missing until AddLens has run. The timer is left alone, as Watch stops it on its
    // next tick when it finds the lens hidden.
    if (lens) lens->hide();
    if (tooltip) tooltip->hide();
    hovered_ = nullptr;
}

void GalleryHoverCard::Watch() {
    if (!lens->isVisible()) {
        hoverTimer_->stop();
        return;
    }
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // hovered_ turns null by itself when the thumbnail is deleted; the card then closes as if the
    // pointer had left.
    const bool hovering = under && under == hovered_.data();
    if (!hovering) {
        hoverTimer_->stop();
        Hide();
    }
}

void GalleryHoverCard::ShowTooltip(const QString& text, QPoint windowPos) {
    tooltipLabel_->setText(QString(text).remove(QLatin1Char('\r')));
    // Estimates the height instead of measuring it. The first '\r' ends the first line, whose
    // width is taken as 0.55 of the font size per character: 30 characters give 198, over 194, and
    // add a line. Three lines make 52 px, so a tooltip 68 high.
    int lines = 1 + static_cast<int>(text.count(QLatin1Char('\n')));
    const int firstCr = text.indexOf(QLatin1Char('\r'));
    const int firstLength = firstCr < 0 ? static_cast<int>(text.size()) : firstCr;
    if (0.55 * firstLength * kTooltipFontSize > kTooltipLabelWidth) ++lines;
    const int labelH = static_cast<int>(std::lround(1.45 * kTooltipFontSize * lines));
    tooltipLabel_->setGeometry(8, 8, kTooltipLabelWidth, labelH);
    tooltip->resize(kTooltipWidth, labelH + 16);
    PlaceTooltip(windowPos);
    // Fades start only when the tooltip appears. Later moves leave them running, so a faded
    // tooltip stays transparent until Hide and a new showing.
    if (!tooltip->isVisible()) {
        fadeIn_->stop();
        fade_->stop();
        static_cast<QGraphicsOpacityEffect*>(tooltip->graphicsEffect())->setOpacity(0);
        tooltip->show();
        fadeIn_->start();
        fade_->start();
    }
    tooltip->raise();
}

void GalleryHoverCard::PlaceTooltip(QPoint p) {
    const int tw = tooltip->width(), th = tooltip->height();
    int x = p.x() + 34;
    // Flips to the pointer's left when the right side lacks room: in an 800 px window with the
    // pointer at 600, 634 + 210 passes the edge, so x becomes 356.
    if (x + tw > window_->width()) x = p.x() - 34 - tw;
    int y = p.y() - th / 2;
    x = std::clamp(x, 0, std::max(0, window_->width() - tw));
    y = std::clamp(y, 0, std::max(0, window_->height() - th));
    tooltip->move(x, y);
}

void GalleryHoverCard::FollowPointer() {
    if (tooltip && tooltip->isVisible() && hovered_) PlaceTooltip(window_->mapFromGlobal(QCursor::pos()));
}

} // namespace tq
