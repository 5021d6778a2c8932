#pragma once
// Reading back the SVG files the program writes: a tag scanner that relies on the
// writer's exact layout and rebuilds regions, gradients, the backdrop, the seam
// stroke, the paths-only mode, the outline overlay and the masked patches. Touches no
// shared state; any thread.
#include "vector/vector_records.h"

#include <QByteArray>

#include <vector>

namespace tq {

struct ParsedVectorSvg {
    std::vector<VectorRegion> regions;
    std::vector<VectorPatch> patches;
    int width = 0, height = 0;
    uint32_t backdrop = 0;
    float stroke = 1.0f;
    VectorDrawMode mode;
};

// Patches claiming more pixels than this are refused (the file is then not read).
inline constexpr long long kMaxReadPatchPixels = 67108864;

// True and `out` when `svg` (the file's text as UTF-8) gives a size of at least 1 x 1
// and at least one region or patch. Regions read back have Area 0.
bool ParseVectorizeSVG(const QByteArray& svg, ParsedVectorSvg& out);

// Path data in the writer's form: absolute M, L, C and Z with numbers separated by
// spaces; other characters are skipped.
std::vector<VectorLoop> ParseVectorPathData(std::string_view d);

// "#RRGGBB" (either case) as an opaque colour, opaque black when the digits are not
// hexadecimal; any other text gives 0.
uint32_t ParseSvgHexColour(std::string_view text);

} // namespace tq
