#pragma once
// The tile-set panel without widgets: the gallery (the 15 built-in descriptions, then
// the user's own), the working description the five sliders edit, the arrows'
// navigation over three columns, "Shuffle layout", "Random tile" (its draws in a fixed
// order from the generator handed in, so tests pin them), "Save as new tile set",
// saving and loading .tqt files and which sliders a kind uses. Main thread.
#include "engine/truchet_tile.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// Random(n): a draw in 0..n-1 (the program's generator in the panel).
using TileRandom = std::function<int32_t(int32_t)>;

constexpr int kTileGalleryColumns = 3;

// The sliders' integer positions: shapes 1..8, thickness 0..40, curvature, fill and
// turned 0..100 (percent of the description's values).
struct TileSliders {
    int bands = 1, weight = 0, curvature = 0, fill = 0, jitter = 0;
    bool operator==(const TileSliders&) const = default;
};

// Which sliders the kind uses (thickness and turned always).
struct TileSliderUse {
    bool bands = true, curvature = true, fill = true;
    bool operator==(const TileSliderUse&) const = default;
};
TileSliderUse SliderUseFor(TruchetKind kind);

class TileSetEditor {
public:
    // The built-ins and `own`; tile 0 selected.
    explicit TileSetEditor(const std::vector<TruchetTileSet>& own);

    // The remembered working description: the first tile of its kind and name is
    // selected, then the remembered values win over the tile's.
    void Restore(const TruchetTileSet& working);

    const std::vector<TruchetTileSet>& Tiles() const { return tiles_; }
    int BuiltInCount() const { return builtIn_; }
    std::vector<TruchetTileSet> OwnTiles() const;
    // The selected tile, -1 after "Random tile".
    int Selected() const { return selected_; }
    const TruchetTileSet& Working() const { return working_; }
    TileSliders Sliders() const;
    // A slider moved: the working description takes all five positions.
    void SetSliders(const TileSliders& s);

    // Nothing for an index outside the gallery.
    void SelectTile(int index);
    // The arrows: the next tile (or three on, vertically); from no selection tile 0;
    // false and nothing when the target lies outside the gallery.
    bool Navigate(int delta, bool vertical);
    // Another arrangement of the same shapes.
    void Shuffle(const TileRandom& random);
    // A random description (never the weave); the selection goes.
    void RandomTile(const TileRandom& random);
    // The working description added as the user's next own tile, named
    // "<kind name> <number>" (the kind's name as the caller shows it), and selected.
    void AddWorking(const QString& kindName);
    // Writes every tile, the built-in ones too; false on failure.
    bool Save(const QString& path) const;
    // Reads a file: with at least one description, the own tiles are replaced by the
    // read ones that do not repeat a built-in (kind and name), the first of them (or
    // tile 0) selected. False and nothing changed when the file holds none.
    bool Load(const QString& path);

private:
    void TakeSliders();  // the working description as the sliders hold it

    std::vector<TruchetTileSet> tiles_;
    int builtIn_ = 0;
    int selected_ = -1;
    TruchetTileSet working_;
};

} // namespace tq
