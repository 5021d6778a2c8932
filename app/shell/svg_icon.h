#pragma once
// The window's line icons (":/icons/<name>.svg", drawn in #D5D5D5) rendered in any
// colour at any size, for the current screen's pixel ratio.
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <cstdint>

class QWidget;

namespace tq {

// The icon's SVG text with its design colour replaced by `argb` (alpha kept as
// opacity). Empty when the icon does not exist.
QByteArray SvgIconText(const QString& name, uint32_t argb);
// The icon drawn `size` units square (null pixmap when it does not exist).
QPixmap SvgIconPixmap(const QString& name, uint32_t argb, int size, qreal devicePixelRatio = 2.0);
QIcon SvgIcon(const QString& name, uint32_t argb, int size);

// Shows icon `name` on a label (as its pixmap) or a tool button (as its icon) in `argb`,
// `size` units square, and keeps name, size and colour on the widget ("iconName",
// "tintIconSize", "tintColor") so that the theme walk can draw it again in the other theme.
void SetTintedIcon(QWidget* w, const QString& name, uint32_t argb, int size);
// Draws the icon of a widget set up by SetTintedIcon again from its properties (a
// button whose "iconMirrored" is true shows it mirrored left to right).
void RedrawTintedIcon(QWidget* w);

} // namespace tq
