/*
 * Builds labels, buttons and scroll areas with their look already applied, so callers get widgets
 * ready to place and connect. An icon button carries its icon's name in the property iconName;
 * SetIconColor reads it back to draw the same icon in another colour, and the hover filter works
 * through that function. The widgets are handed out as raw pointers and belong to their Qt parent.
 */
#include "app/shell/window_widgets.h"

#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>
#include <QLabel>
#include <QToolButton>

namespace tq {

namespace {

class IconHover : public QObject {
public:
    // The filter is a child of its button and is destroyed with it, so button_ stays valid for as
    // long as events can arrive.
    IconHover(QToolButton* button, uint32_t hover) : QObject(button), button_(button), hover_(hover) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The resting colour is worked out at the moment of leaving, not stored, so a theme
        // switched while the pointer rests on the button is picked up.
        if (event->type() == QEvent::Enter) SetIconColor(button_, hover_);
        else if (event->type() == QEvent::Leave) SetIconColor(button_, MapTextColor(0xFFD5D5D5, IsLightTheme()));
        // False lets the button handle the event too; true would take Enter and Leave away from
        // it.
        return false;
    }

private:
    QToolButton* button_;
    uint32_t hover_;
};

} // namespace

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize, uint32_t colour,
                  bool bold) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToQColor(colour));
    l->setPalette(pal);
    return l;
}

QToolButton* MakeIconButton(QWidget* parent, const QString& name, const QString& icon, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setProperty("iconName", icon);
    b->setAutoRaise(true);
    b->setFixedSize(34, 34);
    b->setIconSize(QSize(22, 22));
    SetTintedIcon(b, icon, 0xFFD5D5D5, 22);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    if (!hint.isEmpty()) b->setToolTip(Translate(hint));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

void SetIconColor(QToolButton* button, uint32_t argb) {
    const QString name = button->property("iconName").toString();
    // A button without the iconName property gives an empty name and keeps its icon as it is.
    if (!name.isEmpty()) SetTintedIcon(button, name, argb, button->iconSize().width());
}

QPushButton* MakeCardButton(QWidget* parent, const QString& name, const QString& text, QRect geometry, bool primary) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty(kStyleLookupProperty, primary ? QStringLiteral("primarybuttonstyle") : QStringLiteral("mybuttonstyle"));
    auto* shadow = new QGraphicsDropShadowEffect(b);
    // Split over both axes, a distance of 3 at 45 degrees gives about 2.12 right and 2.12 down.
    shadow->setOffset(3 * std::cos(M_PI / 4), 3 * std::sin(M_PI / 4));
    shadow->setBlurRadius(6);
    shadow->setColor(QColor(0, 0, 0, 128));
    b->setGraphicsEffect(shadow);
    return b;
}

uint32_t StepIconColor(bool enabled) {
    const bool light = IsLightTheme();
    if (enabled) return MapTextColor(0xFFD5D5D5, light);
    return light ? 0xFF9AA7B8u : 0xFF737F91u;
}

void UseIconHover(QToolButton* button, uint32_t hoverColour) {
    button->installEventFilter(new IconHover(button, hoverColour));
}

QScrollArea* MakePanelScroll(QWidget* parent, const QString& name, const QString& contentName, QWidget*& content) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QString::fromLatin1(kTransparentScrollSheet));
    // Created without a parent; setWidget below hands it to the scroll area, which then deletes
    // it. The caller fills it through the same pointer.
    content = new QWidget();
    content->setObjectName(contentName);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace tq
