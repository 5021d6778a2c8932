/*
 * Builds one command line per function from the values passed in and keeps no state. The parser
 * reads most arguments by position, so the order of the pieces here must match the order in which
 * LineReader takes its tokens. A change to one side needs the same change on the other.
 */
#include "scripting/script_line_writers.h"

#include "effects/stylize/truchet_kinds.h"
#include "scripting/script_values.h"

#include <cmath>

namespace tq {

namespace {

// Percent of a 0..1 value, halves to even.
int Hundredths(float value) {
    // Undoes the parser's division by 100. 0.29f is stored slightly below 0.29, so a plain cast of
    // the product would give 28; rounding brings back 29.
    return int(std::nearbyint(double(value) * 100.0));
}

} // namespace

QString ScriptEffectLine(int effect, int p1, int p2, int p3, int p4, int p5) {
    return QStringLiteral("EFFECT %1 %2 %3 %4 %5 %6").arg(effect).arg(p1).arg(p2).arg(p3).arg(p4).arg(p5);
}

QString ScriptBlendLine(const QString& slot, int opacityPercent, const QString& mode) {
    // Joined piece by piece: a "%1" in a text must stay as it is.
    QString line = QStringLiteral("BLEND ") + slot + QLatin1Char(' ') + QString::number(opacityPercent);
    if (!mode.isEmpty()) line += QLatin1Char(' ') + mode;
    return line;
}

QString ScriptTextureLine(int index, int strength, float scale) {
    // Written as !(scale >= 0) so that NaN is caught too; scale < 0 would let it through. The
    // parser takes strength and scale only as a pair, so one bad value drops both.
    if (strength < 0 || !(scale >= 0)) return QStringLiteral("TEXTURE");
    const QString scaleText = FormatScriptFloat(QStringLiteral("0.##"), scale);
    // Only a negative index is left out; 0 is written as #0.
    if (index < 0) return QStringLiteral("TEXTURE %1 %2").arg(strength).arg(scaleText);
    return QStringLiteral("TEXTURE #%1 %2 %3").arg(index).arg(strength).arg(scaleText);
}

QString ScriptFrameLine(int index, int size, const QString& color) {
    QString line = QStringLiteral("FRAME");
    if (index >= 0) line += QStringLiteral(" #%1").arg(index);
    // The parser takes the token after the index as the size, so a colour without a size would be
    // read as one.
    if (size >= 0) {
        line += QStringLiteral(" %1").arg(size);
        if (!color.isEmpty()) line += QLatin1Char(' ') + color;
    }
    return line;
}

QString ScriptBrushstrokesFrameLine(int width, const QString& color, int brushSize) {
    QString line = QStringLiteral("FRAME brushstrokes %1").arg(width);
    if (!color.isEmpty()) line += QLatin1Char(' ') + color;
    // The parser accepts brush= in the colour's place or right after it, so the line reads back
    // with or without a colour.
    if (brushSize != 40) line += QStringLiteral(" brush=%1").arg(brushSize);
    return line;
}

QString ScriptTextLine(const QString& x, const QString& y, const QString& text) {
    // The quotes hold a text with blanks together as one token. Nothing inside the text is
    // escaped.
    return QStringLiteral("TEXT ") + x + QLatin1Char(' ') + y + QStringLiteral(" \"") + text + QLatin1Char('"');
}

QString ScriptWatermarkLine(const QString& x, const QString& y, const QString& fileName, int alphaPercent) {
    // The parser takes the path from a single token, so the name is quoted whether it holds a
    // blank or not.
    return QStringLiteral("WATERMARK ") + x + QLatin1Char(' ') + y + QStringLiteral(" \"") + fileName +
           QStringLiteral("\" alpha=") + QString::number(alphaPercent) + QLatin1Char('%');
}

QString ScriptFontLine(const QString& name, const QString& style, const QString& color, float size) {
    const QString sizeText = FormatScriptFloat(QStringLiteral("0.#"), size);
    // Unquoted, a second word of the name would land in the place of the size.
    const QString shownName = name.contains(QLatin1Char(' ')) ? QLatin1Char('"') + name + QLatin1Char('"') : name;
    QString line = QStringLiteral("FONT ") + shownName + QLatin1Char(' ') + sizeText;
    if (!style.isEmpty()) line += QLatin1Char(' ') + style;
    if (!color.isEmpty()) line += QLatin1Char(' ') + color;
    return line;
}

QString ScriptTruchetTileLine(const TruchetTileSet& tile) {
    // Same order as ReadTruchetTile expects. Weight 0.1, curvature 0.46, fill 0 and jitter 1 are
    // written as 10 46 0 100, the whole percents that the parser turns back into fractions.
    return QStringLiteral("TRUCHET_TILE %1 %2 %3 %4 %5 %6 %7")
        .arg(TruchetKindName(tile.Kind))
        .arg(tile.Bands)
        .arg(Hundredths(tile.Weight))
        .arg(Hundredths(tile.Curvature))
        .arg(Hundredths(tile.Fill))
        .arg(Hundredths(tile.Jitter))
        .arg(tile.Seed);
}

} // namespace tq
