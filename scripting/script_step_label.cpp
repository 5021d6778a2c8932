/*
 * Maps a parsed command to the short text shown while it runs. ScriptStepLabel selects by the kind
 * of the command and reads just the fields that kind uses; effect names come from
 * ScriptEffectLabel, and the two helpers shorten paths and format sizes.
 */
#include "scripting/script_step_label.h"

#include "scripting/script_effect_table.h"
#include "scripting/script_values.h"

#include <QFileInfo>

#include <cmath>

namespace tq {

namespace {

// Drops the folders, so "C:/Tiles/my set.tqt" is shown as "my set.tqt".
QString FileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QString SizeText(float value, bool percent) {
    if (percent) return FormatScriptFloat(QStringLiteral("0.#"), value) + QLatin1Char('%');
    // Pixel sizes are rounded to whole numbers, halves away from zero: 1080.5 becomes 1081.
    return QString::number(std::llround(double(value)));
}

} // namespace

QString ScriptStepLabel(const ScriptCommand& c) {
    using K = ScriptCommandKind;
    // P1 serves as the on/off switch of the Clear, Contour, SvgMode and AntiAlias kinds; a value
    // other than exactly 1 reads as off. It is computed for the other kinds too, but their labels
    // don't use it.
    const bool on = c.P1 == 1;
    switch (c.Kind) {
    case K::Effect: return ScriptEffectLabel(c.EffectNumber);
    case K::Save: return QStringLiteral("Save → ") + c.SlotName;
    case K::Load: return QStringLiteral("Load ← ") + c.SlotName;
    case K::Swap: return QStringLiteral("Swap source ↔ result");
    case K::Reset: return QStringLiteral("Reset to source");
    case K::Blend: return QStringLiteral("Blend ← ") + c.BlendSlot;
    case K::Texture: return QStringLiteral("Apply texture");
    case K::Frame:
        return c.FrameStyle == QLatin1String("brushstrokes") ? QStringLiteral("Apply brushstrokes frame")
                                                             : QStringLiteral("Apply frame");
    case K::Text: return QStringLiteral("Draw text");
    case K::Watermark: return QStringLiteral("Add watermark");
    case K::Font: return QStringLiteral("Set font");
    case K::Resize:
        // Width and height carry their own percent flags, so each side is formatted separately and
        // the two units may be mixed.
        return QStringLiteral("Resize to ") + SizeText(c.ResizeW, c.ResizeWPercent) + QLatin1Char('x') +
               SizeText(c.ResizeH, c.ResizeHPercent);
    case K::Clear: return on ? QStringLiteral("Clear background") : QStringLiteral("Keep background");
    case K::Contour: return on ? QStringLiteral("Draw shape contours on") : QStringLiteral("Draw shape contours off");
    case K::LutFile: return QStringLiteral("Set LUT file: ") + FileNameOf(c.LutFilePath);
    case K::LutEmbedded: return QStringLiteral("Set embedded LUT: ") + c.LutEmbeddedName;
    case K::PaletteFile: return QStringLiteral("Set reference picture: ") + FileNameOf(c.PaletteFilePath);
    case K::PaletteEmbedded: return QStringLiteral("Set built-in reference picture");
    case K::Enhance: return QStringLiteral("Auto-enhance");
    case K::Canvas: return QStringLiteral("Clear the canvas");
    case K::TruchetSet: return QStringLiteral("Load tile set: ") + FileNameOf(c.TruchetPath);
    case K::TruchetTile:
        // Tile numbers count from 1, so a smaller index means that the command describes the tile
        // itself, and the label then takes the name from that description.
        return c.TruchetIndex >= 1 ? QStringLiteral("Select tile #%1").arg(c.TruchetIndex)
                                   : QStringLiteral("Select tile: ") + c.TruchetTile.Name;
    case K::SvgMode: return on ? QStringLiteral("SVG export: paths only") : QStringLiteral("SVG export: filled shapes");
    case K::AntiAlias: return on ? QStringLiteral("Antialiasing on") : QStringLiteral("Antialiasing off");
    case K::Seed:
        return c.SeedAuto ? QStringLiteral("Random seed: automatic") : QStringLiteral("Random seed: %1").arg(c.Seed);
    }
    // Reached only by a kind without a case above, which gets an empty label. With no default in
    // the switch, a compiler can warn when a new kind is added without a label.
    return QString();
}

} // namespace tq
