#pragma once
// One classic-painter run: the picture, its analysis (graded scene, importance,
// skin map, direction field, paint-mixing table), the canvas being painted and the
// workers that help. Every stage of the engine is a method of this object; the
// analysis runs in the constructor, on a reduced copy for pictures above 2,200,000
// pixels, and only byte forms of the maps are kept at full size.
//
// Planes the shadow painters see are shared buffers: a shadow refers to the main
// painter's canvas, scene and reference planes without copying them.
#include "effects/classic/box_blur.h"
#include "effects/classic/cp_random.h"
#include "effects/classic/cp_style.h"
#include "effects/classic/palette_lut.h"
#include "effects/classic/par_bands.h"
#include "effects/classic/upsample.h"
#include "effects/oldpaint/op_image.h"
#include "effects/oldpaint/op_team.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tq::classic {

using SharedFloats = std::shared_ptr<FloatPlane>;
using SharedBytes = std::shared_ptr<BytePlane>;

// Pictures up to this many pixels are analysed as they are.
constexpr int64_t kDirectAnalysisPixels = 2200000;

class Painter {
public:
    // Builds a painter for `src` (blue, green, red bytes) and analyses it. refLong:
    // the longer side of the full picture when src is a part of it, else 0.
    // fullW <= 0: src is the full picture. `team` is used only by an analysis
    // painter (which borrows it); any other painter starts its own workers.
    // Throws "Classic Painters: bad paint tiles" before anything is built.
    Painter(const OPImage& src, const CPStyle& style, int32_t refLong, bool analysis, float offX, float offY,
            float fullW, float fullH, OPTeam* team, bool shapes);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // An empty painter that records the canvas tiles it reads.
    static std::unique_ptr<Painter> CreateShadow();
    // Makes the shadow `s` a view of this painter for stroke evaluation.
    void SyncShadow(Painter& s) const;

    // The analysis size of a w x h picture: itself up to 2,200,000 pixels, else about
    // 2,000,000 pixels of the same shape. Returns whether it is reduced.
    static bool AnalysisSize(int32_t w, int32_t h, int32_t& w2, int32_t& h2);

    // Tile record of a shadow (8 x 8-pixel tiles).
    void Touch(int32_t x, int32_t y);
    void TouchTile(int32_t t);
    void TouchRows();

    // Bands of rows on the painter's team.
    void ParFor(int32_t count, const BandProc& proc);
    // Whether the paint rows of the current stroke box go to the worker team: a team
    // of at least two and more than 399 pixels in the rows' spans.
    bool RowsOnTeam() const;

    // Scene analysis.
    void BuildScene();
    void BuildImportance();
    void Shrink();
    void BuildPlanes();
    float SceneAt(int c, int32_t i) const { return float((*SceneB[c])[size_t(i)]) / 255.0f; }
    FloatPlane ScenePlane(int c);
    float GrainAt(float x, float y) const;
    float Field(float x, float y, float scale, int32_t seed) const;
    void SetReference(float sigma);
    bool RefAt(float x, float y, float& r, float& g, float& b) const;

    // Direction field.
    void BuildFlow();
    void MakeDir();
    std::pair<float, float> Tan(int32_t i) const;
    std::pair<float, float> FlowAt(float x, float y) const;

    int32_t W = 0, H = 0, N = 0;
    float U = 1;
    float BareW = 1, LenMul = 1, DryMul = 1;
    OPTeam* Team = nullptr;
    bool Analysis = false;
    int32_t ReliefThreadCount = 0;  // relief threads the team leaves room for
    float OffX = 0, OffY = 0, FullW = 0, FullH = 0;
    int32_t AnalysisW = 0, AnalysisH = 0;  // the size the analysis ran at

    bool Track = false;
    int32_t TilesW = 0, TileN = 0, NRd = 0;
    std::vector<int32_t> TileMark, RdTiles;
    std::vector<std::unique_ptr<Painter>> Shadows;

    CPStyle St;
    CPRandom Rnd;

    std::array<FloatPlane, 3> Src;
    std::array<FloatPlane, 3> Scene;
    FloatPlane Imp, SkyP, WatP, SalP, Flesh, FlowC, FlowS;
    BytePlane SkyB, WatB, SalB, FleshB, SrcL;
    std::array<SharedBytes, 3> SceneB;
    SharedBytes ImpB, Dir;
    bool WantShapes = false;
    std::shared_ptr<const PaletteLUT> Pal;
    std::array<SharedFloats, 3> Ref;
    float RefSigma = 0;
    std::array<SharedFloats, 3> Cv;
    SharedFloats Cov, Hgt, HGv;

    // The box of the stroke being evaluated and its row spans (picture columns).
    int32_t BX0 = 0, BY0 = 0, BW = 0, BH = 0;
    std::vector<int32_t> RowL, RowR;

    SharedFloats Weave, Grain;
    int32_t WeaveN = 0;
    int32_t WOffX = 0, WOffY = 0;

private:
    Painter() = default;
    void StartWorkers();
    void Analyse();

    std::unique_ptr<OPTeam> ownTeam_;
};

} // namespace tq::classic
