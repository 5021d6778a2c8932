/*
 * Builds a borderless dialog around a card and handles its dragging, closing and cancelling.
 * InitWindow has to run first, as it creates FBack, the title and the close button; content is
 * then put on FBack, and FinishLayout sets the height, applies the theme and centres the window.
 * Mouse events on FBack and the close button arrive through eventFilter, which InitWindow installs
 * on both.
 */
#include "app/shell/dialog_card.h"

#include "app/shell/rounded_rect.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace tq {

namespace {

void AddCardShadow(QWidget* target) {
    // The shadow reaches about 2.1 + 9 = 11.1 pixels beyond the card at the right and bottom,
    // which fits the 12 pixel margin that FinishLayout leaves around it.
    auto* shadow = new QGraphicsDropShadowEffect(target);
    // Distance 3 at 45 degrees, softness 0.3, black at 60 %.
    shadow->setOffset(3 * std::cos(M_PI / 4), 3 * std::sin(M_PI / 4));
    shadow->setBlurRadius(9);
    shadow->setColor(QColor(0, 0, 0, 153));
    target->setGraphicsEffect(shadow);
}

} // namespace

DialogCard::DialogCard(QWidget* owner) : QDialog(owner) { FitTextsWhenShown(this); }

void DialogCard::InitWindow(const QString& title, double width) {
    width_ = width;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(title);
    // The extra 24 pixels are a 12 pixel margin on each side: a card 400 wide gives a window 424
    // wide.
    setFixedWidth(int(std::lround(width)) + 24);

    FBack = new QWidget(this);
    FBack->setObjectName(QStringLiteral("FBack"));
    FBack->setCursor(Qt::SizeAllCursor);
    FBack->installEventFilter(this);

    auto* card = new RoundedRect(FBack, QStringLiteral("Card"));
    card->cornerRadius = 15;
    card->SetFillColor(ToQColor(0xFF2D3B51));
    // The card covers all of FBack; letting the mouse through is what allows a press on it to
    // reach FBack and start a drag.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    AddCardShadow(card);

    TitleLabel = new QLabel(title, FBack);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    // Ends at width - 44, which is 10 pixels before the close button begins.
    TitleLabel->setGeometry(16, 0, int(width - 60), 44);
    TitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    TitleLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 15px; font-weight: bold; color: #E3E7ED; }"));

    auto* line = new RoundedRect(FBack, QStringLiteral("Separator"));
    line->setGeometry(0, 44, int(width), 1);
    line->SetFillColor(QColor(255, 255, 255, 26));
    line->setAttribute(Qt::WA_TransparentForMouseEvents);

    CloseButton = new RoundedRect(FBack, QStringLiteral("CloseButton"));
    CloseButton->setGeometry(int(width - 34), 8, 26, 26);
    CloseButton->cornerRadius = 6;
    CloseButton->setCursor(Qt::PointingHandCursor);
    CloseButton->installEventFilter(this);
    auto* cross = new QLabel(QStringLiteral("\u00D7"), CloseButton);
    cross->setObjectName(QStringLiteral("CloseCross"));
    cross->setAlignment(Qt::AlignCenter);
    cross->setGeometry(0, 0, 26, 26);
    cross->setAttribute(Qt::WA_TransparentForMouseEvents);
    cross->setStyleSheet(QStringLiteral("QLabel { font-family: Inter; font-size: 18px; color: #FFFFFF; }"));
}

void DialogCard::FinishLayout(double height) {
    const int h = int(std::lround(height));
    setFixedHeight(h + 24);
    FBack->setGeometry(12, 12, int(std::lround(width_)), h);
    if (auto* card = FBack->findChild<RoundedRect*>(QStringLiteral("Card"), Qt::FindDirectChildrenOnly))
        card->setGeometry(0, 0, FBack->width(), FBack->height());
    ThemeWalk(this, IsLightTheme());
    // Set after the theme walk, so the button rests transparent whatever fill the walk left on it.
    CloseButton->SetFillColor(Qt::transparent);
    // Centred on the owner.
    if (QWidget* owner = parentWidget()) {
        const QRect g = owner->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - this->height()) / 2);
    }
}

void DialogCard::TitleMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setWindowOpacity(0.75);
    // The window handle is null until the native window exists.
    if (QWindow* w = windowHandle()) w->startSystemMove();
}

// Ends the dialog with 2, distinct from Qt's own Rejected (0) and Accepted (1), so callers of exec
// must compare with kCancel.
void DialogCard::reject() { done(kCancel); }

bool DialogCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CloseButton) {
        switch (event->type()) {
        case QEvent::Enter:
            CloseButton->SetFillColor(ToQColor(0xFFFF0000));
            break;
        case QEvent::Leave:
            CloseButton->SetFillColor(Qt::transparent);
            break;
        case QEvent::MouseButtonRelease:
            done(kCancel);
            return true;
        default:
            break;
        }
    } else if (watched == FBack) {
        // The system move may keep the release from arriving here. A later mouse move without the
        // left button therefore also restores full opacity.
        if (event->type() == QEvent::MouseButtonPress) TitleMouseDown(static_cast<QMouseEvent*>(event));
        else if (event->type() == QEvent::MouseButtonRelease) setWindowOpacity(1.0);
        else if (event->type() == QEvent::MouseMove && windowOpacity() < 1.0 &&
                 !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            setWindowOpacity(1.0);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tq
