#pragma once
// One classic-painter run: the picture, its analysis (graded scene, importance,
// skin map, direction field, paint-mixing table), the canvas being painted and the
// workers that help. The stages of the engine are methods of this object or classes
// over it (scene analysis, direction field, city-view grade and ruled lines, layer
// painting, fine layer and flat blend, stroke evaluation, brush model, bristle tufts
// and paint rows, stroke commit and relief threads, highlights, canvas render); the
// analysis runs in the constructor, on a reduced copy for pictures above 2,200,000
// pixels, and only byte forms of the maps are kept at full size.
//
// Planes the shadow painters see are shared buffers: a shadow refers to the main
// painter's canvas, scene and reference planes without copying them.
//
// A stroke is evaluated into the painter's scratch buffers (grown, never shrunk, and
// reused from stroke to stroke) and committed by the main painter; its impasto
// relief goes to up to three relief threads, which add it to the relief plane in the
// order the strokes were kept. The same stroke gives the same bytes on any painter,
// any team and any number of relief threads.
#include "effects/classic/box_blur.h"
#include "effects/classic/cp_random.h"
#include "effects/classic/cp_shape.h"
#include "effects/classic/cp_style.h"
#include "effects/classic/palette_lut.h"
#include "effects/classic/par_bands.h"
#include "effects/classic/stroke_call.h"
#include "effects/classic/stroke_commit.h"
#include "effects/classic/stroke_lay.h"
#include "effects/classic/tuft_run.h"
#include "effects/classic/upsample.h"
#include "effects/oldpaint/op_image.h"
#include "effects/oldpaint/op_team.h"
#include "effects/oldpaint/painter_callbacks.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tq::classic {

using SharedFloats = std::shared_ptr<FloatPlane>;

// A seed pixel of a stroke layer.
struct SeedPoint {
    int32_t X = 0, Y = 0;
};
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
    // Whether the commit puts the stroke `s` on the worker team: `s` is this
    // painter, it has a team and the stroke's spans cover 20,000 pixels or more.
    bool CommitOnTeam(const Painter& s) const { return &s == this && Team && s.SPixels >= 20000; }
    // The paint-row pass of the current stroke, on the team or on this thread.
    void ParRows(const StrokeLay& lay, bool finish);
    // Progress PctFrom + (PctTo - PctFrom) * frac and, now and then, an unlit preview.
    void Tick(float frac);

    // The analysed maps and their samplers, and the reference picture of a stroke layer.
    float SceneAt(int c, int32_t i) const { return float((*SceneB[c])[size_t(i)]) / 255.0f; }
    FloatPlane ScenePlane(int c);
    float GrainAt(float x, float y) const;
    float Field(float x, float y, float scale, int32_t seed) const;
    void SetReference(float sigma);
    bool RefAt(float x, float y, float& r, float& g, float& b) const;

    // The direction field's unit vector at pixel i and at a point.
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
    // Speculative layers: stroke items evaluated by a worker, worker results evaluated
    // again here, rewinds of the issue point.
    int64_t NAhead = 0, NAgain = 0, NBack = 0;

    CPStyle St;
    CPRandom Rnd;

    std::array<FloatPlane, 3> Src;
    std::array<FloatPlane, 3> Scene;
    FloatPlane Imp, SkyP, WatP, SalP, Flesh, FlowC, FlowS;
    BytePlane SkyB, WatB, SalB, FleshB, SrcL;
    std::array<SharedBytes, 3> SceneB;
    SharedBytes ImpB, Dir;
    bool WantShapes = false;
    std::vector<CPShape> Shapes;  // the cubist picture as polygons, when asked for
    std::shared_ptr<const PaletteLUT> Pal;
    std::array<SharedFloats, 3> Ref;
    float RefSigma = 0;
    std::array<SharedFloats, 3> Cv;
    SharedFloats Cov, Hgt, HGv;

    // Progress and preview.
    OPProgress Progress;
    std::chrono::steady_clock::time_point ProgSW = std::chrono::steady_clock::now();
    int64_t LastRender = -1000, RenderMs = 0;
    OPImage ProgImg;
    float PctFrom = 0, PctTo = 100;

    // Stroke counters and the relief figures of the stroke evaluated last.
    int32_t NTried = 0, NLaid = 0, NSkipped = 0;
    int64_t NBox = 0;
    float SGvM = 0;
    int64_t SPixels = 0;
    int32_t SJobK = 1;
    float SKeep = 1;
    int32_t BrushKind = 0;  // the brush kind of the stroke evaluated last
    float BrushTail = 0;    // its relief tail factor
    StrokeLay LastLay;      // its paint-row record

    // The stroke being evaluated: flow rotation, test colour, second colour.
    float RotC = 1, RotS = 0, TestR = 0, TestG = 0, TestB = 0, TwoR = 0, TwoG = 0, TwoB = 0;
    bool HasTwo = false;
    std::array<Polyline, 2> TrHalf;
    Polyline TrTmp;
    std::vector<float> SSeg;

    // The box of the stroke being evaluated and its row spans (picture columns).
    int32_t BX0 = 0, BY0 = 0, BW = 0, BH = 0;
    std::vector<int32_t> RowL, RowR;
    int32_t Stamp = 0;
    // Stroke scratch per box pixel y * BW + (x - BX0).
    std::vector<float> SDist, SU, SV, SR, SG, SB, SEo, SEn, SAl;
    std::vector<float> SA, SCv, STmp, SGr, SHt, SAh, SRim, SVis;
    std::vector<int32_t> SMark;
    std::vector<int32_t> RowCuts;  // the pieces of a team paint-row pass

    // Tufts (per tuft), knots (per knot), knot-by-tuft tables (k * NTu + t) and the
    // landing profile of the stroke being evaluated.
    std::vector<float> TP, THW, TInvHW, TReach, TLO, TLoad, TRate, TUsed, TFirst, TOpen, TShade;
    std::vector<float> TCR, TCG, TCB, TDR, TDG, TDB, TQ1R, TQ1G, TQ1B, TS1, TQ2R, TQ2G, TQ2B, TS2;
    std::vector<float> TXS, TPick, TXR, TXG, TXB;
    std::vector<int32_t> TFirstK;
    std::vector<float> PUa, PAx, PAy, PDx, PDy, PWd, PPr, KSpl;
    std::vector<float> KPos, KDep, KLip, KIL, KIR, KR, KG, KB, KC, KLf, KDp, KUb, KUa;
    std::vector<float> LandU;

    SharedFloats Weave, Grain;
    int32_t WeaveN = 0;
    int32_t WOffX = 0, WOffY = 0;

    // The commit of kept strokes and the relief threads.
    StrokeCommit Commit{*this};

private:
    Painter() = default;
    void Build(const OPImage& src, const CPStyle& style, int32_t refLong, bool analysis, float offX, float offY,
               float fullW, float fullH, OPTeam* team, bool shapes);
    void StartWorkers();

    std::unique_ptr<OPTeam> ownTeam_;
};

} // namespace tq::classic
