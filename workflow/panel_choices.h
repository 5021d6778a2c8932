#pragma once
// What the side panels chose for the effects to use: the frame, the texture laid over
// results and the tile of the tile-set panel, and the combine panel's settings. Main thread only.
#include "engine/truchet_tile.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace tq {

struct PanelChoices {
    // The frame and texture panels reopen as they were left (apply or cancel) for as
    // long as the program runs; the full reset forgets it.
    bool frameSettingsValid = false;
    bool textureSettingsValid = false;
    QString textureName;
    int frameNumber = -1;
    QString frameName;
    uint32_t frameColor = 0xFFFFFFFFu;
    double frameSize = 20.0;
    int textureNumber = -1;
    double textureStrength = 50.0;
    double textureScale = 1.0;
    QImage textureBitmap;
    bool truchetValid = false;  // a tile was chosen
    TruchetTileSet truchetTile;
    // The tile-set panel's own descriptions, kept while the program runs.
    std::vector<TruchetTileSet> truchetCustom;
    // The combine panel's mode (CombineMode's index) and amount (0..1), kept while the
    // program runs; the full reset goes back to Normal at 50 %.
    int combineMode = 0;
    double combineAmount = 0.5;

    void ResetCombine() {
        combineMode = 0;
        combineAmount = 0.5;
    }

    // The full reset's part: no frame, no texture.
    void ResetFrameAndTexture() {
        frameSettingsValid = false;
        textureSettingsValid = false;
        textureName.clear();
        frameNumber = -1;
        frameName.clear();
        frameSize = 20.0;
        frameColor = 0xFFFFFFFFu;
        textureNumber = -1;
        textureStrength = 50.0;
        textureScale = 1.0;
        textureBitmap = QImage();
    }
};

} // namespace tq
