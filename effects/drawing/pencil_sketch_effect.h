#pragma once
// Effect 100, the coloured pencil sketch: the texture table and the effect body
// with a given table, for the effect routine and its tests.
#include "gfx/image.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace tq {

// Grey levels of the pencil-paper texture: `height` rows of `width` bytes.
struct PencilTextureTable {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;
    uint8_t At(int row, int col) const { return grey[static_cast<size_t>(row) * width + col]; }
};

// (R + G + B) / 3 of every pixel of `texture`. A null texture, or one too small for
// the row walk (fewer than 3 rows), gives the flat 100 x 100 table of 128.
PencilTextureTable BuildPencilTextureTable(const QImage& texture);

// The repository's pencil-paper texture, copied on the main thread; a null image
// when the repository has none.
QImage PencilTextureImage();

// Effect 100 with a given texture table. Seeds the random generator itself.
void PencilSketchWithTexture(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                             bool preview, const PencilTextureTable& texture);

} // namespace tq
