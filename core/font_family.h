#pragma once
// Font family names without their style words.
#include <QString>

namespace tq {

// "Arial Bold Italic" -> "Arial"; any "Segoe UI Variable ..." -> "Segoe UI Variable";
// a name without style words stays as it is.
QString BaseFontFamily(const QString& name);

} // namespace tq
