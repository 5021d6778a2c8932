#pragma once
// The tile kinds' display names and the built-in tile descriptions.
#include "engine/truchet_tile.h"

#include <QString>
#include <vector>

namespace tq {

// The display name of a kind; "Truchet" for a value outside the known kinds.
QString TruchetKindName(TruchetKind kind);

// Finds the kind whose display name equals `name`, ASCII letters compared without
// case, no trimming. Without a match `kind` becomes tkArc and the result is false.
bool TruchetKindFromName(const QString& name, TruchetKind& kind);

// A description with the given shape values, Jitter 1, Seed 1 and EdgeWeight 0.
TruchetTileSet MakeTruchetTile(const QString& name, TruchetKind kind, int bands, float weight, float curvature,
                                float fill);

// The 15 built-in descriptions, "Triangles" first (a new list each call).
std::vector<TruchetTileSet> DefaultTruchetTiles();

} // namespace tq
