#pragma once
// One finished manual-brush stroke in effect mode, away from the window: the effect
// computed for the crop around the mask, the optional texture laid over it, the crop
// kept where the mask is painted and drawn over the base with the brush opacity.
#include "brushes/brush_tiles.h"
#include "gfx/image.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRectF>

namespace tq {

struct BrushedStrokeInput {
    SharedPicture base, source, mask;  // the mask has the base's size
    QRectF maskBounds;
    BrushedEffect effect;
    int reach = 0;
    QString key;
    float opacity = 1.0f;
    // The texture the add-texture switch lays over every result (null: none).
    QImage texture;
    int textureStrength = 0;
    float textureScale = 1.0f;
    // The stroke's mask is wanted as a vector patch's mask text.
    bool patchMask = false;
};

struct BrushedStrokeResult {
    bool covered = false;  // false: nothing of the picture lies under the stroke
    SharedPicture picture; // the new result picture
    QPoint at;             // top-left of the processed crop
    QByteArray patchMaskB64;
};

// Raises what the effect raises (EAbort when cancelled).
BrushedStrokeResult RunBrushedStroke(const BrushedStrokeInput& in);

// A vector patch's mask: the mask crop's coverage as opaque grey, PNG in Base64
// without line breaks.
QByteArray PatchMaskText(const SharedPicture& maskCrop);

} // namespace tq
