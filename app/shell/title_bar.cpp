/*
 * Builds the strip with the logo and signature on the left and a sun and a moon button on the
 * right. An event filter watches the logo for clicks and the buttons for hover, while the button
 * clicks are passed on as one signal. The theme walk skips both buttons by name, so their tint
 * comes from ThemeIconHover, and UpdateThemeIcons has to run once the mode is set and after a
 * switch.
 */
#include "app/shell/title_bar.h"

#include "app/shell/brand_pictures.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "app/shell/window_widgets.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace tq {

namespace {

constexpr AlphaColor kDesignText = 0xFFD5D5D5;
constexpr AlphaColor kThemeIconRestAlpha = 0xB3;

} // namespace

TitleBar::TitleBar(QWidget* parent) : RoundedRect(parent, QStringLiteral("programBarRect")) {
    setFixedHeight(34);
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(12, 4, 12, 0);
    bar->setSpacing(10);
    logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    {
        QImage picture = LogoPicture();
        const QImage small = picture.scaledToHeight(44, Qt::SmoothTransformation);
        // At ratio 2.0 the 44 pixels show as 22 units and the cut at 260 pixels as 130. The
        // smaller width is taken because QImage::copy would pad a narrower picture with empty
        // pixels.
        QPixmap pm = QPixmap::fromImage(small.copy(0, 0, std::min(small.width(), 260), small.height()));
        pm.setDevicePixelRatio(2.0);
        logo->setPixmap(pm);
    }
    logo->setToolTip(QStringLiteral("Tintoramique 4.70"));
    logo->setCursor(Qt::PointingHandCursor);
    logo->installEventFilter(this);
    bar->addWidget(logo);
    signature = new QLabel(this);
    signature->setObjectName(QStringLiteral("signature"));
    {
        QPixmap pm = QPixmap::fromImage(SignaturePicture(240, 48));
        pm.setDevicePixelRatio(2.0);
        signature->setPixmap(pm);
    }
    bar->addWidget(signature);
    bar->addStretch(1);
    sunButton = MakeIconButton(this, QStringLiteral("sunButton"), QStringLiteral("sun"), QString());
    moonButton = MakeIconButton(this, QStringLiteral("moonButton"), QStringLiteral("moon"), QString());
    sunButton->setFixedSize(26, 26);
    moonButton->setFixedSize(26, 26);
    bar->addWidget(sunButton);
    bar->addWidget(moonButton);
    moonButton->setToolTip(Translate(QStringLiteral("Switch to dark mode")));
    sunButton->setToolTip(Translate(QStringLiteral("Switch to light mode")));
    for (QToolButton* b : {moonButton, sunButton}) {
        b->setCursor(Qt::PointingHandCursor);
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, &TitleBar::themeSwitchClicked);
    }
}

void TitleBar::UpdateThemeIcons() {
    const bool light = IsLightTheme();
    sunButton->setVisible(!light);
    moonButton->setVisible(light);
    for (QToolButton* b : {moonButton, sunButton}) ThemeIconHover(b, false);
}

void TitleBar::ThemeIconHover(QToolButton* icon, bool hovered) {
    // The mapped colour's own alpha is cut off and replaced: 0xFFD5D5D5 becomes 0xB3D5D5D5 at
    // rest, about 70 percent opaque (179 / 255), and keeps full strength under the pointer. The
    // icon name is read back from the button, so it must be stored there already.
    const AlphaColor tint = MapTextColor(kDesignText, IsLightTheme()) & 0x00FFFFFFu;
    const AlphaColor alpha = hovered ? 0xFFu : kThemeIconRestAlpha;
    SetTintedIcon(icon, icon->property("iconName").toString(), (alpha << 24) | tint, icon->iconSize().width());
}

void TitleBar::Recolor(bool light) {
    // On the first call both labels must still show the pictures set in the constructor, since
    // those are kept as the design.
    RecolorSignature(signature, light);
    RecolorLogo(logo, light);
}

QToolButton* TitleBar::ThemeIcon() const { return sunButton->isVisible() ? sunButton : moonButton; }

bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == logo && t == QEvent::MouseButtonRelease) {
        emit logoClicked();
        return true;
    }
    // The event goes on to the base class instead of being consumed, so the button still gets its
    // own hover handling.
    if ((watched == sunButton || watched == moonButton) && (t == QEvent::Enter || t == QEvent::Leave))
        ThemeIconHover(static_cast<QToolButton*>(watched), t == QEvent::Enter);
    return RoundedRect::eventFilter(watched, event);
}

} // namespace tq
