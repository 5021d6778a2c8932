#pragma once
// One parsed line of a .tqs script: the command and every argument any command reads.
// Plain data; the parser fills it, the engine runs it.
#include "engine/truchet_tile.h"

#include <QPainter>
#include <QRgb>
#include <QString>

namespace tq {

enum class ScriptCommandKind {
    Effect,
    Save,
    Load,
    Swap,
    Reset,
    Blend,
    Texture,
    Frame,
    Text,
    Watermark,
    Font,
    Resize,
    Clear,
    Contour,
    LutFile,
    LutEmbedded,
    PaletteFile,
    PaletteEmbedded,
    Enhance,
    Canvas,
    TruchetSet,
    TruchetTile,
    SvgMode,
    AntiAlias,
    Seed,
};

// Colours are 32-bit ARGB (alpha in the top byte).
struct ScriptCommand {
    ScriptCommandKind Kind = ScriptCommandKind::Effect;
    int LineNumber = 0;  // 1-based; blank and comment lines count
    int EffectNumber = 0;
    int P1 = 0;  // also the on/off value of CLEAR/NOCLEAR, CONTOUR, SVG, ANTIALIASING
    int P2 = 0;
    int P3 = 0;
    int P4 = 0;
    int P5 = 0;
    QString SlotName;  // SAVE, LOAD (lower-cased)
    QString BlendSlot;  // lower-cased
    float BlendOpacity = 0;  // 0..1
    QPainter::CompositionMode BlendMode = QPainter::CompositionMode_Clear;
    int TextureStrength = -1;  // negative: the window's strength
    float TextureScale = -1.0f;  // negative: the window's scale
    int TextureIndex = -1;  // 0-based; negative: the chosen texture
    QString FrameStyle;  // "" picture frame, "brushstrokes" the brush-stamp border
    int FrameIndex = -1;  // negative: the chosen frame
    int FrameSize = -1;  // negative: default
    QRgb FrameColor = 0;  // 0: default colour
    int FrameBrushSize = 40;
    float TextX = 0;
    float TextY = 0;
    bool TextXPercent = false;
    bool TextYPercent = false;
    QString TextString;
    QRgb TextColorOverride = 0;  // 0: the font state's colour
    float TextSizeOverride = 0;  // only above 0 overrides
    QString TextFontOverride;
    QString TextStyleOverride;
    int TextShadowOverride = -1;  // 1 on, 0 off, -1 the font state's
    QString WmPath;
    float WmWidth = 0;  // 0 or less: automatic
    bool WmWidthPercent = false;
    float WmAlpha = 100;  // percent, 0..100
    QString FontName;
    float FontSize = 0;
    QString FontStyleStr;
    QRgb FontColor = 0;  // 0: unchanged
    float ResizeW = 0;
    float ResizeH = 0;
    bool ResizeWPercent = false;
    bool ResizeHPercent = false;
    QRgb ContourColor = 0;
    QRgb SvgPathColor = 0;
    float SvgPathWidth = 0;
    QString LutFilePath;
    QString LutEmbeddedName;
    QString PaletteFilePath;  // empty for PALETTE_EMBEDDED
    QString TruchetPath;
    int TruchetIndex = 0;  // 1-based; 0: the tile is given in full
    TruchetTileSet TruchetTile{QString(), tkTriangle, 0, 0, 0, 0, 0, 0, 0};
    QRgb CanvasColor = 0;
    int Seed = 0;
    bool SeedAuto = false;
};

} // namespace tq
