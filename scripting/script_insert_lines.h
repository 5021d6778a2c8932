#pragma once
// The lines the script editor's Insert buttons write, from the main window's current
// settings where a button uses them. Colours are written "#AARRGGBB" in upper case; a
// path is put in double quotes when it holds a blank.
#include "engine/truchet_tile.h"

#include <QRgb>
#include <QString>
#include <QStringList>

#include <span>

namespace tq {

// The editor's copy of the main window's settings.
struct ScriptInsertState {
    int EffectNumber = -1;  // the selected effect, -1 when none
    int P[5] = {0, 0, 0, 0, 0};
    int TextureStrength = -1;  // -1: no stored texture
    float TextureScale = 1.0f;
    int TextureNumber = -1;
    int FrameSize = -1;  // -1: no stored frame
    QRgb FrameColor = 0xFFFFFFFFu;
    int FrameNumber = -1;
    QString LutFilePath;   // the LUT file, else
    QString LutName;       // the built-in LUT
    bool TruchetValid = false;
    TruchetTileSet TruchetTile;
    QString PaletteRefPath;  // the palette transfer's reference picture
};

// A slider value as the editor records it: the nearest integer, halves to even.
int RoundSliderValue(double value);

// "#AARRGGBB", upper case.
QString ScriptColorText(QRgb color);
// The path in double quotes when it holds a blank, bare otherwise.
QString QuotedWhenNeeded(const QString& path);

// Effect (current): "EFFECT 100 50 50 50 50 50" without an effect; else the setup line
// of effects 404 (LUT), 504 (stored tile) and 406 (palette picture) when it has one,
// then the EFFECT line.
QStringList InsertEffectLines(const ScriptInsertState& state);
QString InsertTextureLine(const ScriptInsertState& state);
QString InsertFrameLine(const ScriptInsertState& state);
QString InsertBrushstrokesFrameLine(const ScriptInsertState& state);
// The chosen picture file; nothing (an empty list) when the dialog was cancelled.
QStringList InsertWatermarkLines(const QString& chosenFile);

// The buttons of the Insert panel in order: group captions (no hint, no fixed line)
// and buttons with their caption, syntax hint and, for the buttons that always write
// the same line, that line.
struct ScriptInsertButton {
    int Y;
    const char* Name;     // the control's name
    const char* Caption;  // English
    const char* Hint;     // empty for a group caption
    const char* Fixed;    // the line written; empty when it depends on the settings
};
std::span<const ScriptInsertButton> ScriptInsertButtons();

} // namespace tq
