#pragma once
// The value syntaxes that script commands share: tokens, whole numbers, numbers,
// positions, colours, index tokens, key=value options, blend-mode and style words.
#include <QPainter>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>

namespace tq {

// Splits a line at blanks (code 32 only; tabs belong to tokens). A token opening with
// a double quote or an apostrophe runs to the next same quote (or the line's end);
// the quotes are dropped and the token may be empty.
QStringList TokenizeScriptLine(const QString& line);

// A decimal whole number with an optional sign that fits 32 bits; nothing otherwise.
std::optional<int> ParseScriptInt(const QString& text);
int ParseScriptInt(const QString& text, int fallback);

// A number with commas read as decimal points; `fallback` when the text is not a
// finite number.
double ParseScriptFloat(const QString& text, double fallback);

// Formats with a pattern "0.#", "0.##" ... (as many decimals as '#', trailing zeros
// dropped) and a decimal point whatever the locale.
QString FormatScriptFloat(const QString& pattern, double value);

// A position or size: the trimmed token, a trailing "%" setting `percent`; the rest
// read as a number with default 0.
void ParseScriptPos(const QString& text, float& value, bool& percent);

// "#RRGGBB", "#AARRGGBB", "$..." or bare hex digits; 6 digits are opaque.
bool ParseScriptColor(const QString& text, QRgb& color);

// Whether `token` names an index ("#2"): at least two characters, a leading "#", and
// not "#FF" in any letter case (those are colours). The index is the whole number
// after "#", -1 when it is none.
bool IsScriptIndexToken(const QString& token);
int ScriptIndexValue(const QString& token);

// "key=value": the key upper-cased (ASCII letters), the value without one pair of
// matching enclosing quotes. A token without "=" gives an empty key.
void SplitScriptOption(const QString& token, QString& key, QString& value);

// ASCII-only case changes (letters a..z and A..Z).
QString ScriptUpper(const QString& text);
QString ScriptLower(const QString& text);

// MULTIPLY, SCREEN, OVERLAY, DARKEN, LIGHTEN, SOFTLIGHT, HARDLIGHT, DIFFERENCE; any
// other word draws normally.
QPainter::CompositionMode ScriptBlendMode(const QString& text);

struct ScriptFontStyleValue {
    int weight = 400;
    int width = 5;  // normal
    bool italic = false;
    bool operator==(const ScriptFontStyleValue&) const = default;
};

// BOLD, ITALIC, BOLDITALIC; any other word is regular.
ScriptFontStyleValue ScriptFontStyle(const QString& text);

} // namespace tq
