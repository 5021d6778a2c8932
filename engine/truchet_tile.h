#pragma once
// The description of one decorative square tile (the record the tile-set panel edits,
// the window keeps as the user's choice and the Truchet tiles effect draws). Plain
// data; the names, the built-in list, the file format and the drawing live with the
// stylize effects.
#include <QString>

#include <cstdint>

namespace tq {

// The shape families, stored in one byte; values outside 0..16 may occur in memory
// and are drawn like none of them.
enum TruchetKind : uint8_t {
    tkTriangle = 0,
    tkDiagonal,
    tkArc,
    tkMultiArc,
    tkWave,
    tkPetal,
    tkStep,
    tkSaw,
    tkChevron,
    tkHatch,
    tkWeave,
    tkBeads,
    tkSpiral,
    tkDiamond,
    tkPinwheel,
    tkScale,
    tkFan,
};
constexpr int kTruchetKindCount = 17;

// One tile description (a tile set is a list of these).
struct TruchetTileSet {
    QString Name;
    TruchetKind Kind = tkTriangle;
    int32_t Bands = 1;        // repeated elements per tile, 1..8
    float Weight = 0;         // line width, fraction of the side
    float Curvature = 0;      // shape control of the kind
    float Fill = 0;           // opacity of filled areas
    float Jitter = 0;         // chance that a cell turns the tile
    int32_t Seed = 0;         // seed of the per-cell orientation hash
    float EdgeWeight = 0;     // line width at the tile border (0: uniform width)

    bool operator==(const TruchetTileSet&) const = default;
};

} // namespace tq
