#pragma once
// One script line each from values, for the editor's insert buttons. Every line
// parses back into the values it was written from (a text or file name holding a
// double quote cannot: the parser ends the token there). Numbers with a fraction
// are written with a decimal point whatever the locale.
#include "engine/truchet_tile.h"

#include <QString>

namespace tq {

QString ScriptEffectLine(int effect, int p1, int p2, int p3, int p4, int p5);
// Mode is appended when not empty.
QString ScriptBlendLine(const QString& slot, int opacityPercent, const QString& mode);
// "TEXTURE" alone without a strength or a scale of 0 or more.
QString ScriptTextureLine(int index, int strength, float scale);
// The colour is written only together with a size.
QString ScriptFrameLine(int index, int size, const QString& color);
// brush= only when the brush size is not the default 40.
QString ScriptBrushstrokesFrameLine(int width, const QString& color, int brushSize);
// X and Y are text: pixels ("120") or percentages ("95%").
QString ScriptTextLine(const QString& x, const QString& y, const QString& text);
QString ScriptWatermarkLine(const QString& x, const QString& y, const QString& fileName, int alphaPercent);
// A name with a blank is quoted.
QString ScriptFontLine(const QString& name, const QString& style, const QString& color, float size);
QString ScriptTruchetTileLine(const TruchetTileSet& tile);

} // namespace tq
