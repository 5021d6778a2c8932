/*
 * Maps tile kinds to display names and back, and supplies the ready-made tile descriptions. Both
 * lookups go through one constant name table indexed by the kind's number, so a name and its kind
 * cannot drift apart between the two directions.
 */
#include "effects/stylize/truchet_kinds.h"

namespace tq {

namespace {

// The position is the kind's number, which tile-set files also store, so an entry must move
// together with its kind's value.
const char* const kKindNames[kTruchetKindCount] = {
    "Triangles", "Diagonals", "Arcs",  "Multi-arcs", "Waves", "Petals",   "Steps",  "Sawtooth", "Chevrons",
    "Hatching",  "Weave",     "Beads", "Spirals",    "Rings", "Pinwheel", "Scales", "Fans",
};

bool SameIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'A' && x <= 'Z') x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

QString TruchetKindName(TruchetKind kind) {
    const int k = static_cast<int>(kind);
    // A cast integer can hold a number outside the table, so the range is checked before indexing.
    if (k < 0 || k >= kTruchetKindCount) return QStringLiteral("Truchet");
    return QString::fromLatin1(kKindNames[k]);
}

// Matches kind names, not tile names: "arcs" gives tkArc and true, while "Discs", a built-in tile
// of kind tkArc, gives tkArc and false.
bool TruchetKindFromName(const QString& name, TruchetKind& kind) {
    for (int k = 0; k < kTruchetKindCount; ++k) {
        if (SameIgnoringAsciiCase(name, QString::fromLatin1(kKindNames[k]))) {
            kind = static_cast<TruchetKind>(k);
            return true;
        }
    }
    kind = tkArc;
    return false;
}

// Values go in unclamped; outside 1 to 8 bands or 0 to 1 for the shape values, a saved tile would
// come back changed.
TruchetTileSet MakeTruchetTile(const QString& name, TruchetKind kind, int bands, float weight, float curvature,
                                float fill) {
    TruchetTileSet t;
    t.Name = name;
    t.Kind = kind;
    t.Bands = bands;
    t.Weight = weight;
    t.Curvature = curvature;
    t.Fill = fill;
    t.Jitter = 1.0f;
    t.Seed = 1;
    t.EdgeWeight = 0;
    return t;
}

std::vector<TruchetTileSet> DefaultTruchetTiles() {
    // The first entry is the effect's fallback when the host has no stored tile, so the list must
    // not be empty.
    return {
        MakeTruchetTile(QStringLiteral("Triangles"), tkTriangle, 1, 0.0f, 0.5f, 1.0f),
        MakeTruchetTile(QStringLiteral("Diagonals"), tkDiagonal, 1, 0.12f, 0.0f, 0.0f),
        MakeTruchetTile(QStringLiteral("Arcs"), tkArc, 1, 0.18f, 0.46f, 0.0f),
        MakeTruchetTile(QStringLiteral("Multi-arcs"), tkMultiArc, 3, 0.07f, 0.46f, 0.0f),
        MakeTruchetTile(QStringLiteral("Waves"), tkWave, 2, 0.09f, 0.8f, 0.0f),
        MakeTruchetTile(QStringLiteral("Petals"), tkPetal, 1, 0.03f, 0.46f, 0.85f),
        MakeTruchetTile(QStringLiteral("Discs"), tkArc, 1, 0.0f, 0.46f, 1.0f),
        MakeTruchetTile(QStringLiteral("Ribbons"), tkDiagonal, 3, 0.06f, 0.0f, 0.0f),
        MakeTruchetTile(QStringLiteral("Steps"), tkStep, 1, 0.14f, 0.0f, 0.0f),
        MakeTruchetTile(QStringLiteral("Circuits"), tkStep, 3, 0.07f, 0.0f, 0.0f),
        MakeTruchetTile(QStringLiteral("Sawtooth"), tkSaw, 3, 0.08f, 0.6f, 0.0f),
        MakeTruchetTile(QStringLiteral("Zigzag"), tkSaw, 6, 0.06f, 0.85f, 0.0f),
        MakeTruchetTile(QStringLiteral("Kites"), tkChevron, 1, 0.0f, 0.9f, 1.0f),
        MakeTruchetTile(QStringLiteral("Hatching"), tkHatch, 4, 0.05f, 0.0f, 0.0f),
        MakeTruchetTile(QStringLiteral("Pebbles"), tkBeads, 3, 0.2f, 0.0f, 1.0f),
    };
}

} // namespace tq
