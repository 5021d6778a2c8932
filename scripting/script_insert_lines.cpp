/*
 * Produces the text behind the Insert buttons: a fixed table describes the panel, and the
 * functions build the lines that depend on the current settings. They read a ScriptInsertState
 * without changing it, decide which parts are set, and leave the exact spelling to the
 * Script...Line writers. Where a setting is absent, most of them give a short sample or bare
 * command instead.
 */
#include "scripting/script_insert_lines.h"

#include "scripting/script_line_writers.h"

#include <cmath>

namespace tq {

namespace {

// Y grows from row to row: 20 from a caption to its first button, 32 between buttons, 36 down to
// the next caption. A row put in between means shifting all rows below it.
constexpr ScriptInsertButton kButtons[] = {
    {2, "LblGrpEffect", "EFFECT", "", ""},
    {22, "BtnInsEffect", "Effect (current)", "EFFECT <id> <P1> <P2> <P3> <P4> <P5>", ""},
    {54, "BtnInsBlend", "Blend", "BLEND <slot> <opacity> [<mode>]", "BLEND myslot 50 normal"},
    {90, "LblGrpSlots", "SLOTS", "", ""},
    {110, "BtnInsSave", "Save", "SAVE <slot>", "SAVE myslot"},
    {142, "BtnInsLoad", "Load", "LOAD <slot>", "LOAD myslot"},
    {174, "BtnInsSwap", "Swap", "SWAP", "SWAP"},
    {210, "LblGrpCanvas", "CANVAS", "", ""},
    {230, "BtnInsReset", "Reset", "RESET", "RESET"},
    {262, "BtnInsClear", "Clear", "CLEAR", "CLEAR"},
    {294, "BtnInsNoClear", "Do not clear", "NOCLEAR", "NOCLEAR"},
    {326, "BtnInsResize", "Resize", "RESIZE <width> <height>", "RESIZE 1920 1080"},
    {362, "LblGrpDecorate", "FINALIZE", "", ""},
    {382, "BtnInsTexture", "Texture", "TEXTURE [#N] [<strength> <scale>]", ""},
    {414, "BtnInsFrame", "Frame", "FRAME [#N] [<margin> [<color>]]", ""},
    {446, "BtnInsBrushFrame", "Frame (brushstrokes)", "FRAME brushstrokes <width> [<color>] [brush=<N>]", ""},
    {478, "BtnInsText", "Text", "TEXT <x> <y> '<string>' [options]", "TEXT 50% 50% \"Tintoramique\""},
    {510, "BtnInsWatermark", "Watermark", "WATERMARK <x> <y> '<image file>' [width=<w>] [alpha=<a>]", ""},
    {542, "BtnInsFont", "Font", "FONT <name> <size> [<style>] [<color>]", "FONT Arial 48 bold #FFFFFFFF"},
};

} // namespace

// nearbyint follows the current rounding mode, so the result relies on that mode being left alone:
// 2.5 gives 2 and 3.5 gives 4.
int RoundSliderValue(double value) {
    // The default rounding mode rounds halves to even.
    return int(std::nearbyint(value));
}

QString ScriptColorText(QRgb color) {
    // Padding to eight digits keeps the alpha in place when it is small: 0x00FF8000 gives
    // #00FF8000, not #FF8000.
    return QStringLiteral("#%1").arg(uint(color), 8, 16, QLatin1Char('0')).toUpper();
}

QString QuotedWhenNeeded(const QString& path) {
    return path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"') : path;
}

QStringList InsertEffectLines(const ScriptInsertState& state) {
    // Any number below 1 counts as no effect, not just -1.
    if (state.EffectNumber < 1) return {QStringLiteral("EFFECT 100 50 50 50 50 50")};
    QStringList lines;
    switch (state.EffectNumber) {
    case 404:
        // The file wins over the built-in name when both are set; with neither, a sample path is
        // written so that the setup line is still there.
        if (!state.LutFilePath.isEmpty())
            lines << QStringLiteral("LUT_FILE ") + QuotedWhenNeeded(state.LutFilePath);
        else if (!state.LutName.isEmpty())
            lines << QStringLiteral("LUT_EMBEDDED ") + state.LutName;
        else
            lines << QStringLiteral("LUT_FILE C:\\path\\to\\your.cube");
        break;
    case 504:
        // Without a stored tile the EFFECT line goes out alone.
        if (state.TruchetValid) lines << ScriptTruchetTileLine(state.TruchetTile);
        break;
    case 406:
        // An empty path still gives a setup line here, the embedded form.
        lines << (state.PaletteRefPath.isEmpty() ? QStringLiteral("PALETTE_EMBEDDED")
                                                 : QStringLiteral("PALETTE_FILE ") + QuotedWhenNeeded(state.PaletteRefPath));
        break;
    default: break;
    }
    lines << ScriptEffectLine(state.EffectNumber, state.P[0], state.P[1], state.P[2], state.P[3], state.P[4]);
    return lines;
}

QString InsertTextureLine(const ScriptInsertState& state) {
    // The strength alone decides: when it is negative, the number and scale are left out even if
    // they are set.
    if (state.TextureStrength < 0) return QStringLiteral("TEXTURE");
    return ScriptTextureLine(state.TextureNumber, state.TextureStrength, state.TextureScale);
}

QString InsertFrameLine(const ScriptInsertState& state) {
    if (state.FrameSize < 0) return QStringLiteral("FRAME");
    // Number 3, size 20 and opaque white give "FRAME #3 20 #FFFFFFFF".
    return ScriptFrameLine(state.FrameNumber, state.FrameSize, ScriptColorText(state.FrameColor));
}

QString InsertBrushstrokesFrameLine(const ScriptInsertState& state) {
    if (state.FrameSize < 0) return QStringLiteral("FRAME brushstrokes 60");
    // 40 is the size for which the writer leaves out brush=, so the line ends with the colour.
    // FrameNumber plays no part in this form.
    return ScriptBrushstrokesFrameLine(state.FrameSize, ScriptColorText(state.FrameColor), 40);
}

QStringList InsertWatermarkLines(const QString& chosenFile) {
    if (chosenFile.isEmpty()) return {};
    return {ScriptWatermarkLine(QStringLiteral("99%"), QStringLiteral("99%"), chosenFile, 100)};
}

std::span<const ScriptInsertButton> ScriptInsertButtons() {
    // The table has static storage, so the span stays valid for the whole run.
    return kButtons;
}

} // namespace tq
