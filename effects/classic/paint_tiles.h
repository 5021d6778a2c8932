#pragma once
// The bank of paint tiles the classic painters' strokes take their texture from:
// tiles of 512 x 128 values (-0.6047..0.6), read from the embedded "CPPAINT" on the
// first painter and kept until the program ends, and the two samplers that read it.
#include "effects/classic/stroke_lay.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace tq::classic {

constexpr int32_t kPaintTileWidth = 512;
constexpr int32_t kPaintTileHeight = 128;
constexpr int32_t kPaintTileTexels = kPaintTileWidth * kPaintTileHeight;

// Loads the bank once (any thread; two painters starting together load it once). A
// header whose count is below 1 or whose size is not 512 x 128 throws "Classic
// Painters: bad paint tiles" and leaves the bank empty, so the next call tries again.
void LoadPaintTiles();
// The loaded bank (0 tiles before a load): tile t, row y, column x at
// t * 65,536 + y * 512 + x.
int32_t PaintTileCount();
const float* PaintTileBank();

// Bilinear value of tile `tile` at (x, y) (x, y >= 0), the tile repeating mirrored.
float PaintTileAt(int32_t tile, float x, float y);

// Paint texture of a stroke cut into blocks of 384 x 64 units (along u when its
// CutU, along v when its CutV), each block another tile than the stroke's PaintI at a
// random shift from its seed Sd, faded in over its first quarter from the block before.
float CutPaintAt(const StrokeLay& cut, float u, float v);

// For tests: the bytes read instead of the embedded resource (nullopt: the embedded
// one again), forgetting the loaded bank (only while no painter runs), and the number
// of loads so far.
void SetPaintTileBytesForTesting(std::optional<QByteArray> bytes);
void UnloadPaintTilesForTesting();
int PaintTileLoadsForTesting();

} // namespace tq::classic
