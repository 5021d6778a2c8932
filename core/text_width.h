#pragma once
// The width a text takes on one line in a font.
#include <QFont>
#include <QString>

namespace tq {

// Width of `text` laid out in `font` without wrapping or trimming.
double MeasureTextWidth(const QString& text, const QFont& font);

} // namespace tq
