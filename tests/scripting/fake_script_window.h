#pragma once
// The window of a script run and the effect engine's host in one: what the script
// shows is the picture effects paint over.
#include "engine/fake_host.h"
#include "scripting/script_window.h"
#include "workflow/colour_choices.h"

#include <QList>

namespace tq::testing {

class FakeScriptWindow : public FakeHost, public ScriptWindow {
public:
    QList<SharedPicture> shown;
    int eraseWrites = 0;
    bool svgPathsOnly = false;
    QRgb svgPathColor = 0x12345678u;
    float svgPathWidth = -1;
    bool svgAntiAlias = false;
    QStringList paletteLoads;
    SharedPicture builtInPalette;
    bool truchetValid = false;
    TruchetTileSet truchet;
    ColourChoices colours;

    void ShowWorkingPicture(const SharedPicture& picture) override {
        current = picture;
        shown << picture;
    }
    bool EraseBackground() override { return eraseBackground; }
    void SetEraseBackground(bool on) override {
        eraseBackground = on;
        ++eraseWrites;
    }
    void SetShapeContours(bool on) override { drawContours = on; }
    void SetContourColor(QRgb color) override { contourColor = color; }
    void SetSvgMode(bool pathsOnly, QRgb pathColor, float pathWidth) override {
        svgPathsOnly = pathsOnly;
        svgPathColor = pathColor;
        svgPathWidth = pathWidth;
    }
    void SetSvgAntiAlias(bool on) override { svgAntiAlias = on; }
    void SetLutFile(const QString& path) override { lut = LutChoice{path, {}, {}}; }
    void LoadEmbeddedLut(const QString& name) override {
        lut = LutChoice{{}, QByteArray("cube"), name == "Warm" ? name : QStringLiteral("First")};
    }
    // Through the colour choices, as the window loads it: the decoder entry and its
    // limits read the file.
    bool LoadPaletteReference(const QString& path) override {
        paletteLoads << path;
        if (path.isEmpty()) {
            paletteReference = builtInPalette;
            return true;
        }
        if (!colours.LoadPaletteReference(path)) return false;
        paletteReference = colours.PaletteReference();
        return true;
    }
    void SetStoredTruchetTile(const TruchetTileSet& tile) override {
        truchet = tile;
        truchetValid = true;
    }
    // The effects read the tile through the host.
    bool StoredTruchet(TruchetTileSet& tile) override {
        tile = truchet;
        return truchetValid;
    }
};

} // namespace tq::testing
