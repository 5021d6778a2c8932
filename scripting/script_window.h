#pragma once
// What the script engine needs of the main window. The window implements it with
// blocking hand-overs to the main thread (the engine calls from the script's worker
// thread and waits); tests implement it with a fake.
#include "engine/truchet_tile.h"
#include "gfx/image.h"

#include <QRgb>
#include <QString>

namespace tq {

class ScriptWindow {
public:
    virtual ~ScriptWindow() = default;

    // Makes `picture` the window's current picture and fits and centres the view on
    // it, so that effects that paint over the displayed picture paint over this one.
    virtual void ShowWorkingPicture(const SharedPicture& picture) = 0;

    // The "Erase background" switch.
    virtual bool EraseBackground() = 0;
    virtual void SetEraseBackground(bool on) = 0;

    // The options later effects read, as the user's switches and panels set them.
    // The shape-contour switch of the space-filling effects, and its colour.
    virtual void SetShapeContours(bool on) = 0;
    virtual void SetContourColor(QRgb color) = 0;
    // Vectorize: outlines only (with their colour, 0 = each shape's own, and width) or
    // filled shapes; the window also redraws its paths-only switch.
    virtual void SetSvgMode(bool pathsOnly, QRgb pathColor, float pathWidth) = 0;
    // Antialiasing of saved vector results.
    virtual void SetSvgAntiAlias(bool on) = 0;
    // A .cube file as the LUT (not read here; the built-in choice is dropped).
    virtual void SetLutFile(const QString& path) = 0;
    // The built-in LUT of that name (no file), the first built-in one when none has it.
    virtual void LoadEmbeddedLut(const QString& name) = 0;
    // The palette transfer's reference picture from the file, the built-in one for an
    // empty path; false when the picture cannot be read.
    virtual bool LoadPaletteReference(const QString& path) = 0;
    // The tile that Truchet tiles draws.
    virtual void SetStoredTruchetTile(const TruchetTileSet& tile) = 0;
};

} // namespace tq
