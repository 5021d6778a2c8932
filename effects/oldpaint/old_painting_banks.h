#pragma once
// The material the old-painting renderers draw with, embedded in the program:
// five brush stamps ("TINTORAMIQUE_OLDBRUSHES"), the watercolour blot and paper
// ("TINTORAMIQUE_WATERCOLOR1") and
// 38 stroke maps ("TINTORAMIQUE_PAINTING7", a zlib stream). Each bank is loaded once,
// on the first call of its loader from any thread, and then shared read-only by
// every renderer thread until the program ends.
#include "effects/oldpaint/op_brush.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tq {

constexpr int kWatercolorBlotSize = 250;                // 250 x 250, 255 = paper
constexpr int kWatercolorPaperWidth = 1024;             // 1024 x 768 grey bytes
constexpr int kWatercolorPaperHeight = 768;
constexpr int kStrokeMapCount = 38;
constexpr int kStrokeMapSize = 250;                     // 250 x 250, 255 = background
constexpr int kStrokeMapBytes = kStrokeMapSize * kStrokeMapSize;
constexpr int kPainting7Bytes = kStrokeMapCount * kStrokeMapBytes;  // 2,375,000
constexpr int kAngleTableSide = 511;                    // indices -255..255

struct WatercolorMaps {
    std::vector<uint8_t> blot;   // kWatercolorBlotSize^2 bytes
    std::vector<uint8_t> paper;  // 1024 * 768 bytes, rows of 1024
    int32_t paperMean = 0;       // the stored mean grey of the paper
};

// Direction of an edge whose gradient has horizontal part i and vertical part j
// (each -255..255), radians in 0..pi: atan(j / i) + 1.5707, or 3.14159 for i = 0
// (the truncated constants, not pi / 2 and pi), at (i + 255) * 511 + (j + 255).
// Built once on first use, by any thread; it needs no bank.
const std::vector<double>& EdgeAngleTable();
inline double EdgeAngle(int i, int j) {
    return EdgeAngleTable()[size_t(i + 255) * kAngleTableSide + size_t(j + 255)];
}

// Loaders: any thread, any number of times; the first call loads (under one lock, so
// two runs starting together load once). A failed load throws an Exception naming the
// bank and leaves it unloaded, so the next call tries again.
void LoadOldBrushes();
void LoadWatercolorMaps();
void LoadPainting7();

// The loaded banks; call the loader first (empty before a load).
const std::array<OPBrush, 5>& OldBrushes();
const WatercolorMaps& WatercolorBanks();
// 38 maps of 250 x 250 bytes, map k at byte kStrokeMapBytes * k.
const std::vector<uint8_t>& Painting7Maps();

// For tests: read the banks from files in `folder` instead of the embedded ones (an
// empty folder goes back to them), forget every loaded bank (only while no renderer
// runs), and count the bank reads so far.
void SetOldPaintingBankFolderForTesting(const QString& folder);
void UnloadOldPaintingBanksForTesting();
int OldPaintingBankReadsForTesting();

} // namespace tq
