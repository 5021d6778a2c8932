// The tile-set panel's model.
#include "workflow/tile_set_editor.h"

#include "effects/stylize/truchet_file.h"
#include "effects/stylize/truchet_kinds.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tq {

namespace {

// Inclusive ranges; weight, fill and jitter are in hundredths.
struct RandomPreset {
    int bandsLo, bandsHi, weightLo, weightHi, fillLo, fillHi, jitterLo, jitterHi;
};
constexpr std::array<RandomPreset, 6> kPresets{{
    {4, 8, 2, 6, 0, 0, 60, 100},
    {1, 2, 18, 38, 0, 0, 50, 100},
    {1, 5, 5, 16, 0, 0, 0, 30},
    {1, 3, 0, 6, 55, 100, 60, 100},
    {1, 4, 6, 20, 25, 90, 40, 100},
    {1, 8, 0, 40, 0, 100, 0, 100},
}};
constexpr std::array<float, 6> kCurvatures{0.0f, 0.25f, 0.46f, 0.62f, 0.85f, 1.0f};

// Every kind but the weave, in kind order.
std::array<TruchetKind, 16> RandomKinds() {
    // The array size, the number of kinds other than tkWeave and the random(16) in RandomTile must
    // agree.
    std::array<TruchetKind, 16> kinds{};
    int n = 0;
    for (int k = 0; k < kTruchetKindCount; ++k)
        if (k != tkWeave) kinds[size_t(n++)] = TruchetKind(k);
    return kinds;
}

// Equal bounds return lo without drawing a number; 60 to 100 gives 60 + random(41).
int RandomPercent(const TileRandom& random, int lo, int hi) { return lo < hi ? lo + random(hi - lo + 1) : lo; }

// Rounds instead of truncating, since 0.29f * 100 lies just below 29 and would otherwise show as
// 28.
int Percent(float v, int hi) { return std::clamp(int(std::lround(double(v) * 100)), 0, hi); }

} // namespace

TileSliderUse SliderUseFor(TruchetKind kind) {
    TileSliderUse u;
    u.bands = kind != tkTriangle;
    switch (kind) {
        case tkDiagonal: case tkStep: case tkHatch: case tkWeave: case tkBeads: u.curvature = false; break;
        default: break;
    }
    switch (kind) {
        case tkDiagonal: case tkStep: case tkSaw: case tkHatch: case tkWeave: case tkSpiral: case tkPinwheel:
        case tkFan: u.fill = false; break;
        default: break;
    }
    return u;
}

// Built-in tiles come first and builtIn_ marks where the user's own begin; OwnTiles, AddWorking
// and Load depend on that order.
TileSetEditor::TileSetEditor(const std::vector<TruchetTileSet>& own) {
    tiles_ = DefaultTruchetTiles();
    builtIn_ = int(tiles_.size());
    tiles_.insert(tiles_.end(), own.begin(), own.end());
    SelectTile(0);
}

void TileSetEditor::Restore(const TruchetTileSet& working) {
    for (size_t i = 0; i < tiles_.size(); ++i)
        if (tiles_[i].Kind == working.Kind && tiles_[i].Name == working.Name) {
            SelectTile(int(i));
            break;
        }
    // Assigned after the search because SelectTile overwrites working_ with the stored tile.
    // Without a match the selection stays as it was, but the working tile is still restored.
    working_ = working;
    TakeSliders();
}

std::vector<TruchetTileSet> TileSetEditor::OwnTiles() const {
    return {tiles_.begin() + builtIn_, tiles_.end()};
}

TileSliders TileSetEditor::Sliders() const {
    TileSliders s;
    s.bands = std::clamp(int(working_.Bands), 1, 8);
    s.weight = Percent(working_.Weight, 40);
    s.curvature = Percent(working_.Curvature, 100);
    s.fill = Percent(working_.Fill, 100);
    s.jitter = Percent(working_.Jitter, 100);
    return s;
}

void TileSetEditor::SetSliders(const TileSliders& s) {
    working_.Bands = s.bands;
    working_.Weight = float(s.weight) / 100.0f;
    working_.Curvature = float(s.curvature) / 100.0f;
    working_.Fill = float(s.fill) / 100.0f;
    working_.Jitter = float(s.jitter) / 100.0f;
}

// Passes the working tile through the slider ranges and back, so it holds just what the sliders
// can show: a weight of 0.55 becomes 0.40, and 12 bands become 8.
void TileSetEditor::TakeSliders() { SetSliders(Sliders()); }

void TileSetEditor::SelectTile(int index) {
    if (index < 0 || index >= int(tiles_.size())) return;
    selected_ = index;
    working_ = tiles_[size_t(index)];
    TakeSliders();
}

bool TileSetEditor::Navigate(int delta, bool vertical) {
    if (tiles_.empty()) return false;
    // After RandomTile nothing is selected (-1), so any move lands on the first tile. A step past
    // either end is refused and does not wrap.
    const int target = selected_ < 0 ? 0 : selected_ + delta * (vertical ? kTileGalleryColumns : 1);
    if (target < 0 || target >= int(tiles_.size())) return false;
    SelectTile(target);
    return true;
}

void TileSetEditor::Shuffle(const TileRandom& random) { working_.Seed = random(2147483647); }

void TileSetEditor::RandomTile(const TileRandom& random) {
    // The callback's result indexes the table directly, so random(n) must stay within 0..n-1.
    const RandomPreset& p = kPresets[size_t(random(6))];
    TruchetTileSet t = working_;
    t.Kind = RandomKinds()[size_t(random(16))];
    t.Bands = p.bandsLo + random(p.bandsHi - p.bandsLo + 1);
    t.Weight = float(RandomPercent(random, p.weightLo, p.weightHi)) / 100.0f;
    t.Fill = float(RandomPercent(random, p.fillLo, p.fillHi)) / 100.0f;
    t.Jitter = float(RandomPercent(random, p.jitterLo, p.jitterHi)) / 100.0f;
    t.Curvature = kCurvatures[size_t(random(6))];
    // About half the tiles get their curvature shifted by -0.10 to +0.10, so 0.46 can end anywhere
    // from 0.36 to 0.56.
    if (random(2) == 0) t.Curvature = std::clamp(t.Curvature + float(random(21) - 10) / 100.0f, 0.0f, 1.0f);
    if (t.Kind == tkTriangle) {
        t.Bands = 1;
        t.Fill = 1;
    } else if (t.Kind == tkPetal || t.Kind == tkBeads) {
        t.Fill = 1;
    }
    switch (t.Kind) {
        case tkDiagonal: case tkStep: case tkSaw: case tkHatch: case tkSpiral: case tkPinwheel: case tkFan:
            // SliderUseFor gives these kinds no fill, so their weight alone is kept from dropping
            // to nothing.
            t.Weight = std::max(t.Weight, 0.05f);
            break;
        default:
            // Other kinds may have a weight of 0 as long as the fill carries them; only when both
            // are close to zero is the weight raised.
            if (t.Weight < 0.02f && t.Fill < 0.05f) t.Weight = 0.1f;
    }
    t.Seed = random(2147483647);
    t.EdgeWeight = 0;
    t.Name = TruchetKindName(t.Kind);
    // The random tile is not in the list until AddWorking appends it, so no gallery entry counts
    // as selected.
    selected_ = -1;
    working_ = t;
    TakeSliders();
}

void TileSetEditor::AddWorking(const QString& kindName) {
    TruchetTileSet t = working_;
    // Numbered by the count of own tiles: with two present, the new one gets 3.
    t.Name = QStringLiteral("%1 %2").arg(kindName).arg(int(tiles_.size()) - builtIn_ + 1);
    tiles_.push_back(t);
    SelectTile(int(tiles_.size()) - 1);
}

bool TileSetEditor::Save(const QString& path) const { return SaveTruchetTileSet(path, tiles_); }

bool TileSetEditor::Load(const QString& path) {
    std::vector<TruchetTileSet> read;
    // Read into a separate vector, so a failed or empty load leaves the current tiles untouched.
    if (!LoadTruchetTileSet(path, read) || read.empty()) return false;
    tiles_.resize(size_t(builtIn_));
    for (const TruchetTileSet& t : read) {
        // Save writes the built-in tiles too, so entries matching one by kind and name are dropped
        // here; otherwise each save and load would duplicate them among the own tiles.
        const bool builtIn = std::any_of(tiles_.begin(), tiles_.begin() + builtIn_, [&](const TruchetTileSet& b) {
            return b.Kind == t.Kind && b.Name == t.Name;
        });
        if (!builtIn) tiles_.push_back(t);
    }
    // Selects the first loaded tile, or the first built-in when the file added none.
    SelectTile(int(tiles_.size()) > builtIn_ ? builtIn_ : 0);
    return true;
}

} // namespace tq
