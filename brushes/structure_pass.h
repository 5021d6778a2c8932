#pragma once
// The structure pass of the smart eraser: seam carving that closes a stroke by cutting
// vertical seams through the hole and inserting seams of interpolated pixels at places
// of low cost, and the crop routines the eraser cuts its arrays with.
#include "brushes/fill_records.h"

#include <QRect>

#include <cstdint>
#include <vector>

namespace tq {

// Map bits the pass leaves per pixel.
constexpr uint8_t kPassStillHole = 1;
constexpr uint8_t kPassCutBeside = 2;
constexpr uint8_t kPassMoved = 4;
constexpr uint8_t kPassExcluded = 8;

// Moves the pixels of a W x H block so that the hole closes; `t` is the stroke width.
// `map` receives per pixel the bits above. Progress (may be empty) gets 0..50.
void StructurePass(PixelWords& pixels, const BytePlane& hole, const BytePlane& excluded, int w, int h,
                   int t, BytePlane& map, const FillProgress& progress);

// The first column in lo..hi with the smallest value of `row`.
int SeamArgMin(const int64_t* row, int lo, int hi);

// The seam from the bottom row up through a table of h + 1 rows of w entries (row y + 1
// belongs to picture row y): path[h - 1] := end; going up the seam moves left when the
// left entry is strictly smaller, then right when that one is strictly smaller still.
void SeamBacktrack(const std::vector<int64_t>& table, int w, int h, int end, std::vector<int>& path);

// The rectangle `r` of a row-major source of width `sourceWidth`, row-major.
void CropPixels(PixelWords& block, const PixelWords& source, int sourceWidth, const QRect& r);
void CropBytes(BytePlane& block, const BytePlane& source, int sourceWidth, const QRect& r);

} // namespace tq
