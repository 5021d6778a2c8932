/*
 * Reads the pieces of a script line into typed values and writes numbers back as text.
 * TokenizeScriptLine cuts a line into tokens, and the other readers each take one piece of text
 * and know nothing of its neighbours. No state is kept between calls. Text that does not parse is
 * answered by a fallback, an empty optional, false or a default, so the caller decides whether it
 * is an error.
 */
#include "scripting/script_values.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tq {

namespace {

// Trims characters with codes up to 32 at both ends.
QString TrimControls(const QString& text) {
    // The kept text is the half-open range [begin, end); the second loop stops at begin, so text
    // of blanks alone gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

// Quotes count only where a token begins: key="a b" is cut at the blank into key="a and b", while
// "key=a b" in quotes stays whole.
QStringList TokenizeScriptLine(const QString& line) {
    QStringList tokens;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && line.at(i) == QLatin1Char(' ')) ++i;
        if (i >= n) break;
        const QChar first = line.at(i);
        if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
            // Only the same quote character closes the token, so an apostrophe may stand inside
            // double quotes.
            const qsizetype close = line.indexOf(first, i + 1);
            if (close < 0) {
                tokens << line.mid(i + 1);
                break;
            }
            tokens << line.mid(i + 1, close - i - 1);
            // No blank is needed after the closing quote: "a"b gives the two tokens a and b.
            i = close + 1;
        } else {
            qsizetype end = line.indexOf(QLatin1Char(' '), i);
            if (end < 0) end = n;
            tokens << line.mid(i, end - i);
            i = end;
        }
    }
    return tokens;
}

std::optional<int> ParseScriptInt(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping here keeps the sum far from overflowing however many digits follow. 2147483648
        // itself must pass, since with a minus sign it is the smallest int; the range check below
        // turns the positive one away.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
    return int(value);
}

int ParseScriptInt(const QString& text, int fallback) {
    return ParseScriptInt(text).value_or(fallback);
}

double ParseScriptFloat(const QString& text, double fallback) {
    QString t = text;
    // Every comma becomes a point, so 1,5 reads as 1.5, but 1,234.5 becomes 1.234.5 and gives the
    // fallback.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t = TrimControls(t);
    if (t.isEmpty()) return fallback;
    // Only digits, one sign, a point and an exponent: no "inf", "nan" or hex forms.
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || u == '.' || u == '+' || u == '-' || u == 'e' || u == 'E';
        if (!allowed) return fallback;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value)) return fallback;
    return value;
}

QString FormatScriptFloat(const QString& pattern, double value) {
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    int decimals = 0;
    // Only the count of characters after the point matters: "0.##" gives 2 decimals. With it 1.999
    // is rounded to 2, printed as 2.00 and cut to 2.
    if (point >= 0) decimals = int(pattern.size() - point - 1);
    // Rounding half away from zero on the decimal digits.
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0) rounded = 0;  // no "-0"
    QString text = QString::number(rounded, 'f', decimals);
    // Without decimals the zeros belong to the number: 100 must not shrink to 1.
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

void ParseScriptPos(const QString& text, float& value, bool& percent) {
    QString t = TrimControls(text);
    percent = t.endsWith(QLatin1Char('%'));
    // Blanks before the sign do no harm: "50 %" leaves "50 ", which ParseScriptFloat trims. The
    // value is not clamped.
    if (percent) t.chop(1);
    value = float(ParseScriptFloat(t, 0));
}

bool ParseScriptColor(const QString& text, QRgb& color) {
    QString t = TrimControls(text);
    if (t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char('$'))) t.remove(0, 1);
    if (t.size() == 6) t.prepend(QStringLiteral("FF"));
    // On either failure color keeps the value the caller gave it.
    if (t.size() != 8) return false;
    for (QChar c : t)
        if (!IsHexDigit(c)) return false;
    color = QRgb(t.toUInt(nullptr, 16));
    return true;
}

bool IsScriptIndexToken(const QString& token) {
    if (token.size() < 2 || token.at(0) != QLatin1Char('#')) return false;
    // Any letter case of "#FF" opens a colour (#FF336699, #ff336699, #Ff336699).
    return !token.startsWith(QLatin1String("#FF"), Qt::CaseInsensitive);
}

// The first character is dropped unchecked, so test with IsScriptIndexToken before. "#2" gives 2,
// "#x" gives -1 and "#-3" gives -3.
int ScriptIndexValue(const QString& token) {
    return ParseScriptInt(token.mid(1), -1);
}

QString ScriptUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(char16_t(c.unicode() - 32));
    return out;
}

QString ScriptLower(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(char16_t(c.unicode() + 32));
    return out;
}

// Only the first "=" separates: a=b=c gives A and b=c. The key is written before the value is read
// from the token, so token and key must be different strings.
void SplitScriptOption(const QString& token, QString& key, QString& value) {
    const qsizetype eq = token.indexOf(QLatin1Char('='));
    if (eq < 0) {
        key.clear();
        value.clear();
        return;
    }
    key = ScriptUpper(token.left(eq));
    value = token.mid(eq + 1);
    // A lone quote character would match itself as both ends, so it is kept as the value.
    if (value.size() > 1) {
        const QChar q = value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q) value = value.mid(1, value.size() - 2);
    }
}

QPainter::CompositionMode ScriptBlendMode(const QString& text) {
    const QString word = ScriptUpper(TrimControls(text));
    if (word == QLatin1String("MULTIPLY")) return QPainter::CompositionMode_Multiply;
    if (word == QLatin1String("SCREEN")) return QPainter::CompositionMode_Screen;
    if (word == QLatin1String("OVERLAY")) return QPainter::CompositionMode_Overlay;
    if (word == QLatin1String("DARKEN")) return QPainter::CompositionMode_Darken;
    if (word == QLatin1String("LIGHTEN")) return QPainter::CompositionMode_Lighten;
    if (word == QLatin1String("SOFTLIGHT")) return QPainter::CompositionMode_SoftLight;
    if (word == QLatin1String("HARDLIGHT")) return QPainter::CompositionMode_HardLight;
    if (word == QLatin1String("DIFFERENCE")) return QPainter::CompositionMode_Difference;
    return QPainter::CompositionMode_SourceOver;
}

ScriptFontStyleValue ScriptFontStyle(const QString& text) {
    const QString word = ScriptUpper(TrimControls(text));
    if (word == QLatin1String("BOLD")) return {700, 5, false};
    if (word == QLatin1String("ITALIC")) return {400, 5, true};
    if (word == QLatin1String("BOLDITALIC")) return {700, 5, true};
    return {400, 5, false};
}

} // namespace tq
