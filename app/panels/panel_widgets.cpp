/*
 * Builds the panels' buttons and captions by hand-set geometry; the parent passed in owns each
 * widget, so callers may keep plain pointers.
 */
#include "app/panels/panel_widgets.h"

#include "app/shell/theme.h"

#include <QLabel>
#include <QPushButton>

namespace tq {

QPushButton* MakePanelButton(QWidget* parent, const char* name, const QString& text, QRect geometry, const char* look) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    // With a null look no property is set, which suits buttons that bring a style sheet of their
    // own.
    if (look) b->setProperty(kStyleLookupProperty, QString::fromLatin1(look));
    return b;
}

QLabel* MakePanelCaption(QWidget* parent, const QString& text, QRect geometry, int pixelSize) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: %1px;").arg(pixelSize));
    return l;
}

} // namespace tq
