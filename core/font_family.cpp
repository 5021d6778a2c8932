/*
 * Cuts known style words off the end of a font name, one a round, until none matches; one family
 * is recognised by its beginning instead.
 */
#include "core/font_family.h"

namespace tq {

QString BaseFontFamily(const QString& name) {
    // Longer styles stand before their own endings: if " Condensed" came before " Extra
    // Condensed", a name would keep a stray " Extra". The leading blank keeps a name that is only
    // "Bold" whole.
    static const char* const kSuffixes[] = {
        " Extra Condensed", " Semi Condensed", " Ultra Condensed", " Ultra Expanded", " Extra Expanded",
        " Semi Expanded",   " Ultra Compressed", " Medium Cond",   " Demi Cond",      " Bold Cond",
        " Light Cond",      " Black Cond",      " ExtraBold",      " SemiBold",       " DemiBold",
        " UltraBold",       " Extra Bold",      " SuperBold",      " ExtraLight",     " UltraLight",
        " SemiLight",       " Extra Light",     " Condensed",      " Expanded",       " Compressed",
        " Narrow",          " Wide",            " Medium",         " Black",          " Heavy",
        " Thin",            " Regular",         " Normal",         " Book",           " Ret",
        " Bold",            " Italic",          " Oblique"};
    const QString variable = QStringLiteral("Segoe UI Variable");
    if (name.startsWith(variable, Qt::CaseInsensitive)) return variable;
    QString rest = name;
    bool cut = true;
    // "Arial Bold Italic" loses " Italic", then " Bold"; the third round cuts nothing and ends the
    // loop.
    while (cut) {
        cut = false;
        for (const char* s : kSuffixes) {
            const QString suffix = QString::fromLatin1(s);
            if (rest.endsWith(suffix, Qt::CaseInsensitive)) {
                rest.chop(suffix.size());
                cut = true;
                break;  // start again from the first style word
            }
        }
    }
    return rest;
}

} // namespace tq
