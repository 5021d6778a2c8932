#pragma once
// Font family names for the text tool: the base name of an installed family (style
// words cut off its end) and the default family a missing one falls back to.
#include <QString>
#include <QStringList>

namespace tq {

// The family the text tool starts with and uses when a family is empty or missing.
inline constexpr const char* kDefaultTextFontFamily = "Inter";

// The family name without its style words: a name starting with "Segoe UI Variable"
// (any case) is exactly that; otherwise, as long as the trimmed name ends (any case)
// with one of the style suffixes (" Extra Condensed" .. " Oblique", tried in a fixed
// order, the first that matches wins), that suffix is cut and the rest trimmed.
QString BaseFontFamily(const QString& name);

// The family list of the text tool: every name through BaseFontFamily, sorted
// case-insensitively, duplicates (any case) dropped, the first spelling kept.
QStringList FontFamilyList(const QStringList& installed);

// `family` trimmed when it is one of `available` (any case, the list's spelling is
// returned), else the default family.
QString FamilyOrDefault(const QString& family, const QStringList& available);

} // namespace tq
