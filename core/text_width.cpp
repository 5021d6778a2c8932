/*
 * Measures a string's advance width through Qt's font metrics, in fractional units.
 */
#include "core/text_width.h"

#include <QFontMetricsF>

namespace tq {

double MeasureTextWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace tq
