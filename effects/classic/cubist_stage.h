#pragma once
// The cubist stage of the modern and abstract styles: the plane map is cut into
// pieces by a few long facet lines across the whole picture and a few short cuts
// inside large planes, each piece takes a palette colour close to its own and unlike
// its neighbours' (with a controlled dose of randomness), small distinct details
// become feature polygons, the outlines are smoothed, and the result replaces the
// scene. On request the same picture comes out as a list of coloured polygons.
//
// Only the Lab conversion runs on the team; every other step runs on the caller in a
// fixed order, so the random draws and the sorting give the same picture every run.
#include "effects/classic/box_blur.h"
#include "effects/classic/cp_shape.h"
#include "effects/classic/cp_style.h"
#include "effects/classic/polygon_tools.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tq::classic {

// One straight line: a point on it and the sine and cosine of its angle.
struct CubistLine {
    float PX = 0, PY = 0, S = 0, C = 0;
};

class CubistStage {
public:
    // src: the picture's red, green and blue planes (0..1), w x h, placed at
    // (offX, offY) in a fullW x fullH picture; u the painter's scale unit.
    CubistStage(const std::array<FloatPlane, 3>& src, int32_t w, int32_t h, float u, const CPStyle& style, float offX,
                float offY, float fullW, float fullH, OPTeam* team);

    // labels/count: the coarse plane map; fine: the finer map (empty: no features).
    // Writes the cubist picture into `scene` (three planes of w x h) and, when
    // `shapes` is given, its vector form (in painting order) into *shapes.
    void Run(const std::vector<int32_t>& labels, int32_t count, const std::vector<int32_t>& fine,
             std::array<FloatPlane, 3>& scene, std::vector<CPShape>* shapes);

    // After Run: the facet lines, the pieces (sorted keys), each pixel's piece, each
    // piece's palette index and the outline polygons (region ones first).
    std::vector<CubistLine> Facets;
    std::vector<uint64_t> Keys;
    std::vector<int32_t> PieceOf;
    std::vector<int32_t> PieceColor;
    std::vector<CubistPoly> Polys;
    int32_t NCoarse = 0;

private:
    uint64_t CellKey(int32_t label, float x, float y) const;
    int32_t FindPiece(int32_t label, float x, float y) const;
    int32_t NearestPalette(int32_t exclude, float l, float a, float b) const;
    void PaintPalette(std::array<FloatPlane, 3>& scene, size_t i, int32_t k) const;
    void AddPoly(const Polyline& pts, int32_t lab);
    void AddShape(std::vector<CPShape>& shapes, const Polyline& pts, int32_t k) const;
    std::vector<int32_t> PaintOrder() const;
    void MakeShapes(const std::vector<int32_t>& order, std::vector<CPShape>& shapes) const;

    const std::array<FloatPlane, 3>& src_;
    int32_t w_, h_;
    float u_;
    const CPStyle& st_;
    float offX_, offY_, fullW_, fullH_;
    OPTeam* team_;
    int32_t nF_ = 0, nL_ = 0;
    std::vector<CubistLine> cuts_;  // nL_ per plane label
    std::vector<float> palL_, palA_, palB_;
};

} // namespace tq::classic
