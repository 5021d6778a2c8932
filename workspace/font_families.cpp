/*
 * Reduces installed font names to base families for a sorted list, and matches a wanted family
 * against such a list. FontFamilyList passes each name through BaseFontFamily, so style variants
 * of one family collapse into a single entry.
 */
#include "workspace/font_families.h"

#include <algorithm>
#include <iterator>

namespace tq {

namespace {

// Tried in this order; a longer phrase comes before the words it ends with.
const char* const kStyleSuffixes[] = {
    " Extra Condensed", " Semi Condensed", " Ultra Condensed", " Ultra Expanded", " Extra Expanded",
    " Semi Expanded",   " Ultra Compressed", " Medium Cond",   " Demi Cond",      " Bold Cond",
    " Light Cond",      " Black Cond",      " ExtraBold",      " SemiBold",       " DemiBold",
    " UltraBold",       " Extra Bold",      " SuperBold",      " ExtraLight",     " UltraLight",
    " SemiLight",       " Extra Light",     " Condensed",      " Expanded",       " Compressed",
    " Narrow",          " Wide",            " Medium",         " Black",          " Heavy",
    " Thin",            " Regular",         " Normal",         " Book",           " Ret",
    " Bold",            " Italic",          " Oblique"};
// Pins the number of entries, so adding or removing a suffix must be matched here.
static_assert(std::size(kStyleSuffixes) == 38);

} // namespace

QString BaseFontFamily(const QString& name) {
    QString s = name.trimmed();
    const QString segoe = QStringLiteral("Segoe UI Variable");
    if (s.startsWith(segoe, Qt::CaseInsensitive)) return segoe;
    // The search restarts from the first suffix after each cut. "Inter Semi Condensed Bold" loses
    // " Bold", then " Semi Condensed"; were " Condensed" tried earlier, "Inter Semi" would remain.
    // Each suffix starts with a space and the name is trimmed, so a cut never empties it: "Black"
    // alone stays whole.
    for (bool cut = true; cut;) {
        cut = false;
        for (const char* suffix : kStyleSuffixes) {
            const QString w = QString::fromLatin1(suffix);
            if (s.endsWith(w, Qt::CaseInsensitive)) {
                s = s.left(s.size() - w.size()).trimmed();
                cut = true;
                break;
            }
        }
    }
    return s;
}

QStringList FontFamilyList(const QStringList& installed) {
    QStringList out;
    for (const QString& name : installed) {
        const QString base = BaseFontFamily(name);
        if (base.isEmpty()) continue;
        // The binary search needs `out` sorted by this same comparison, which inserting at the
        // found position preserves. "Inter Bold", "inter", "Arial" end as "Arial", "Inter".
        const auto at = std::lower_bound(out.begin(), out.end(), base, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        if (at != out.end() && QString::compare(*at, base, Qt::CaseInsensitive) == 0) continue;
        out.insert(at, base);
    }
    return out;
}

QString FamilyOrDefault(const QString& family, const QStringList& available) {
    const QString f = family.trimmed();
    if (!f.isEmpty())
        for (const QString& a : available)
            if (QString::compare(a, f, Qt::CaseInsensitive) == 0) return a;
    // The default is returned without checking that `available` holds it.
    return QString::fromLatin1(kDefaultTextFontFamily);
}

} // namespace tq
