#pragma once
// Text rules shared by the two parameter file readers. They work on views into the
// file's lines, so reading a line allocates nothing.
#include <QString>
#include <QStringView>

namespace tq {

// The line without the control characters and blanks (code 0..32) at either end.
inline QStringView TrimParamLine(QStringView line) {
    qsizetype b = 0, e = line.size();
    while (b < e && line.at(b).unicode() <= 0x20) ++b;
    while (e > b && line.at(e - 1).unicode() <= 0x20) --e;
    return line.sliced(b, e - b);
}

// A whole decimal integer in 32 bits, an optional sign first; nothing else around it.
inline bool ParseParamInt(QStringView text, int& value) {
    if (text.isEmpty() || text.front().unicode() <= 0x20 || text.back().unicode() <= 0x20) return false;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

// Equal when the two differ at most in the case of ASCII letters.
inline bool SameTextAscii(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'A' && x <= 'Z') x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace tq
