/*
 * Builds a painter's state and gives the stroke stages their shared services. Build sets up the
 * workers and canvas planes, then analyses the picture, either directly or through a second,
 * analysis-only Painter on a reduced copy whose maps are enlarged to bytes; the underpaint comes
 * last because it needs the finished scene. Shadows share the main painter's planes through
 * SyncShadow and record the canvas tiles they touch. The row helpers read the current stroke's box
 * and its inclusive spans RowL..RowR, so those must be set first.
 */
#include "effects/classic/painter.h"

#include "effects/classic/canvas_render.h"
#include "effects/classic/downscale_image.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/paint_rows.h"
#include "effects/classic/paint_tiles.h"
#include "effects/classic/scene_analysis.h"
#include "effects/classic/unit_tables.h"
#include "effects/classic/value_noise.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

// Shrinks both sides by sqrt(2,000,000 / n), so 4000 x 3000 becomes 1633 x 1225. Neither reduced
// side falls below 2.
bool Painter::AnalysisSize(int32_t w, int32_t h, int32_t& w2, int32_t& h2) {
    const int64_t n = int64_t(w) * h;
    if (n <= kDirectAnalysisPixels) {
        w2 = w, h2 = h;
        return false;
    }
    const double f = std::sqrt(2000000.0 / double(n));
    w2 = std::max(2, static_cast<int32_t>(std::nearbyint(w * f)));
    h2 = std::max(2, static_cast<int32_t>(std::nearbyint(h * f)));
    return true;
}

Painter::Painter(const OPImage& src, const CPStyle& style, int32_t refLong, bool analysis, float offX, float offY,
                 float fullW, float fullH, OPTeam* team, bool shapes) {
    // Stands outside the try block: no worker has been started yet, so a failed load has nothing
    // to stop.
    LoadPaintTiles();
    try {
        Build(src, style, refLong, analysis, offX, offY, fullW, fullH, team, shapes);
    } catch (...) {
        // No destructor runs for a painter that failed to build: its relief threads
        // are stopped here (the team stops itself).
        Commit.Stop();
        throw;
    }
}

void Painter::Build(const OPImage& src, const CPStyle& style, int32_t refLong, bool analysis, float offX, float offY,
                    float fullW, float fullH, OPTeam* team, bool shapes) {
    Analysis = analysis;
    WantShapes = shapes;
    if (analysis) Team = team;
    else StartWorkers();
    St = style;
    W = src.W, H = src.H, N = W * H;
    // U is 1 at a longer side of 1,600 pixels. A part of a picture passes refLong to get the U of
    // the whole.
    U = static_cast<float>(refLong > 0 ? refLong : std::max(W, H)) / 1600.0f;
    if (fullW > 0) {
        OffX = offX, OffY = offY, FullW = fullW, FullH = fullH;
    } else {
        OffX = 0, OffY = 0, FullW = float(W), FullH = float(H);
    }
    WOffX = std::max(0, static_cast<int32_t>(std::nearbyint(OffX)));
    WOffY = std::max(0, static_cast<int32_t>(std::nearbyint(OffY)));
    Rnd.Init(St.Seed);
    const float ground[3] = {St.GroundR, St.GroundG, St.GroundB};
    if (!Analysis) {
        for (int c = 0; c < 3; ++c) Cv[c] = std::make_shared<FloatPlane>(size_t(N), ground[c]);
        Cov = std::make_shared<FloatPlane>(size_t(N), 0.0f);
        Hgt = std::make_shared<FloatPlane>(size_t(N), 0.0f);
        HGv = std::make_shared<FloatPlane>(size_t(N), 0.0f);
        CanvasRender(*this).BuildWeave();
        CanvasRender(*this).BuildGrain();
        if (St.RuledLines > 0) {
            SrcL.resize(size_t(N));
            for (int32_t i = 0; i < N; ++i) {
                const uint8_t* p = src.Px.data() + size_t(i) * 3;
                // The bytes are blue, green, red. The weights sum to 256, so the shift by 8 keeps
                // the result in 0..255.
                SrcL[i] = static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
            }
        }
    }
    int32_t w2, h2;
    // An analysis painter is never reduced again, which limits the recursion below to one level.
    const bool reduced = AnalysisSize(W, H, w2, h2) && !Analysis;
    if (!reduced) {
        AnalysisW = W, AnalysisH = H;
        for (FloatPlane& p : Src) p.resize(size_t(N));
        ParFor(H, [&](int32_t lo, int32_t hi) {
            // Bands are inclusive: hi is the last row, not one past it.
            for (int32_t y = lo; y <= hi; ++y) {
                const uint8_t* row = src.Row(y);
                for (int32_t x = 0; x < W; ++x) {
                    const size_t i = size_t(y) * W + x;
                    Src[0][i] = row[x * 3 + 2] / 255.0f;
                    Src[1][i] = row[x * 3 + 1] / 255.0f;
                    Src[2][i] = row[x * 3 + 0] / 255.0f;
                }
            }
        });
        SceneAnalysis(*this).Analyse();
        // Swapping with an empty plane frees the memory, which clear() would keep.
        for (FloatPlane& p : Src) FloatPlane().swap(p);
        // An analysis painter keeps its float maps, since the painter that built it reads Scene,
        // Imp, FlowC and FlowS from it.
        if (!Analysis) SceneAnalysis(*this).Shrink();
    } else {
        AnalysisW = w2, AnalysisH = h2;
        const double f = std::sqrt(2000000.0 / double(N));
        std::unique_ptr<Painter> a;
        {
            const OPImage small = DownscaleImage(src, w2, h2);
            // Passing U * f * 1600 as refLong shrinks the copy's U along with its sides: a full
            // 4000 x 3000 picture has U 2.5, its copy about 1.02. Offsets and full size shrink by
            // the actual side ratios, so fields tied to picture position stay in place.
            a = std::make_unique<Painter>(small, style, static_cast<int32_t>(std::nearbyint(U * f * 1600)), true,
                                          OffX * float(w2) / float(W), OffY * float(h2) / float(H),
                                          FullW * float(w2) / float(W), FullH * float(h2) / float(H), Team, false);
        }
        for (int c = 0; c < 3; ++c)
            SceneB[c] = std::make_shared<BytePlane>(UpsampleBytes(a->Scene[c], w2, h2, W, H, 1, Team));
        ImpB = std::make_shared<BytePlane>(UpsampleBytes(a->Imp, w2, h2, W, H, 1, Team));
        if (!a->Flesh.empty()) FleshB = UpsampleBytes(a->Flesh, w2, h2, W, H, 1, Team);
        if (!a->SkyP.empty()) {
            SkyB = UpsampleBytes(a->SkyP, w2, h2, W, H, 1, Team);
            WatB = UpsampleBytes(a->WatP, w2, h2, W, H, 1, Team);
        }
        if (!a->SalP.empty()) SalB = UpsampleBytes(a->SalP, w2, h2, W, H, 1, Team);
        Dir = std::make_shared<BytePlane>(UpsampleDir(a->FlowC, a->FlowS, w2, h2, W, H, Team));
        Pal = a->Pal;
    }
    if (St.Underpaint > 0 && !Analysis) {
        for (int c = 0; c < 3; ++c) {
            FloatPlane plane = ScenePlane(c);
            GaussBlur(plane, W, H, St.Underpaint * U, Team);
            const float g = ground[c], mix = St.UnderpaintMix;
            // Mix 0 keeps the blurred scene, 1 gives the plain ground colour.
            for (float& v : plane) v = v + (g - v) * mix;
            *Cv[c] = std::move(plane);
        }
        std::fill(Cov->begin(), Cov->end(), 1.0f);
    }
}

// The relief threads stop before the painter's own team is destroyed. An analysis painter only
// drops its pointer, as it borrowed the team.
Painter::~Painter() {
    Shadows.clear();
    if (Analysis) Team = nullptr;
    Commit.Stop();
    ownTeam_.reset();
}

void Painter::StartWorkers() {
    const int32_t threads = EffectThreadCount();
    // 8 threads give 2 relief threads, 16 give 3 (4 clamped), and 2 or fewer give none.
    ReliefThreadCount = threads > 2 ? std::clamp(threads / 4, 1, 3) : 0;
    ownTeam_ = std::make_unique<OPTeam>(ReliefThreadCount);
    ownTeam_->Spin = 50;
    Team = ownTeam_.get();
    Commit.Start(ReliefThreadCount);
}

// The private default constructor starts no workers and leaves the planes null, so SyncShadow must
// run before a stroke is evaluated on the result.
std::unique_ptr<Painter> Painter::CreateShadow() {
    std::unique_ptr<Painter> s(new Painter());
    s->Track = true;
    return s;
}

void Painter::SyncShadow(Painter& s) const {
    s.W = W, s.H = H, s.N = N, s.U = U, s.BareW = BareW, s.LenMul = LenMul, s.DryMul = DryMul;
    s.OffX = OffX, s.OffY = OffY, s.FullW = FullW, s.FullH = FullH;
    s.St = St, s.RefSigma = RefSigma, s.WeaveN = WeaveN, s.WOffX = WOffX, s.WOffY = WOffY;
    s.SceneB = SceneB, s.Ref = Ref, s.Cv = Cv;
    s.ImpB = ImpB, s.Dir = Dir, s.Pal = Pal, s.Cov = Cov, s.Hgt = Hgt, s.HGv = HGv, s.Weave = Weave;
    s.Grain = Grain;
    s.TilesW = (W + 7) >> 3;
    const size_t tiles = size_t(s.TilesW) * size_t((H + 7) >> 3);
    // Fresh marks equal TileN, which TouchTile takes as already recorded, so TileN must change
    // before a touch counts.
    if (s.TileMark.size() != tiles) {
        s.TileMark.assign(tiles, 0);
        s.TileN = 0;
    }
}

void Painter::Touch(int32_t x, int32_t y) {
    if (Track) TouchTile((y >> 3) * TilesW + (x >> 3));
}

// A mark equal to TileN means the tile is already listed, so moving TileN on and resetting NRd
// starts a new list without clearing the marks. Only the first NRd entries of RdTiles are valid.
void Painter::TouchTile(int32_t t) {
    if (TileMark[size_t(t)] == TileN) return;
    TileMark[size_t(t)] = TileN;
    if (NRd >= static_cast<int32_t>(RdTiles.size())) RdTiles.resize(size_t(std::max(256, 2 * NRd)));
    RdTiles[size_t(NRd++)] = t;
}

void Painter::TouchRows() {
    for (int32_t i = 0; i < BH; ++i) {
        if (RowR[size_t(i)] < RowL[size_t(i)]) continue;
        const int32_t ty = (BY0 + i) >> 3;
        for (int32_t tx = RowL[size_t(i)] >> 3; tx <= RowR[size_t(i)] >> 3; ++tx) TouchTile(ty * TilesW + tx);
    }
}

void Painter::ParFor(int32_t count, const BandProc& proc) { ParBands(Team, count, proc); }

void Painter::ParRows(const StrokeLay& lay, bool finish) {
    if (RowsOnTeam()) {
        int64_t total = 0;
        for (int32_t i = 0; i < BH; ++i)
            if (RowR[size_t(i)] >= RowL[size_t(i)]) total += RowR[size_t(i)] - RowL[size_t(i)] + 1;
        PaintRows(*this).TeamRows(lay, finish, total);
    }
    else if (finish) PaintRows(*this).FinishRows(lay, 0, BH - 1);
    else PaintRows(*this).LayRows(lay, 0, BH - 1);
}

void Painter::Tick(float frac) {
    if (!Progress) return;
    using Ms = std::chrono::milliseconds;
    auto elapsed = [&] {
        return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - ProgSW).count();
    };
    // After a 100 ms render the next preview comes 1 s later at the earliest, which bounds the
    // share of time spent on previews. The initial LastRender of -1000 lets the first call render
    // at once.
    if (elapsed() - LastRender >= std::max<int64_t>(400, 10 * RenderMs)) {
        const auto start = std::chrono::steady_clock::now();
        ProgImg = OPImage();
        CanvasRender(*this).Render(ProgImg, false);
        RenderMs = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count();
        LastRender = elapsed();
    }
    const float f = std::clamp(frac, 0.0f, 1.0f);
    Progress(static_cast<int32_t>(std::nearbyint(PctFrom + (PctTo - PctFrom) * f)), ProgImg);
}

bool Painter::RowsOnTeam() const {
    if (!Team || Team->Size() < 2) return false;
    int64_t pixels = 0;
    for (int32_t i = 0; i < BH; ++i)
        if (RowR[size_t(i)] >= RowL[size_t(i)]) pixels += RowR[size_t(i)] - RowL[size_t(i)] + 1;
    return pixels > 399;
}

FloatPlane Painter::ScenePlane(int c) {
    FloatPlane out(static_cast<size_t>(N));
    const BytePlane& b = *SceneB[c];
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) out[i] = float(b[i]) / 255.0f;
    });
    return out;
}

// Bilinear value of the 512 x 512 grain, which wraps: the mask turns column 512 into 0. Negative x
// or y would make the fractions negative, as the casts truncate.
float Painter::GrainAt(float x, float y) const {
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const FloatPlane& g = *Grain;
    auto at = [&](int32_t cx, int32_t cy) { return g[size_t(cy & 511) * 512 + size_t(cx & 511)]; };
    return at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) + at(ix, iy + 1) * (1 - fx) * fy +
           at(ix + 1, iy + 1) * fx * fy;
}

// The offsets turn x and y into full-picture positions, so a part with the same U continues the
// field of the whole. Noise is centred on 0.5 and stretched: 0.7 gives 0.72, and values from about
// 0.78 up give 1.
float Painter::Field(float x, float y, float scale, int32_t seed) const {
    const float a = 1 / (scale * U);
    const float n = FractalNoise(St.Seed + seed, a * (x + OffX), a * (y + OffY));
    return std::clamp((n - 0.5f) * 3.6f, -1.0f, 1.0f);
}

void Painter::SetReference(float sigma) {
    RefSigma = sigma;
    for (int c = 0; c < 3; ++c) {
        // Makes a new plane instead of overwriting: a shadow still holding the old one keeps its
        // values until the next SyncShadow.
        auto plane = std::make_shared<FloatPlane>(ScenePlane(c));
        GaussBlur(*plane, W, H, sigma, Team);
        Ref[c] = std::move(plane);
    }
}

bool Painter::RefAt(float x, float y, float& r, float& g, float& b) const {
    // The negated test also rejects NaN; r, g and b then keep their old values.
    if (!(x >= 0 && x < float(W) && y >= 0 && y < float(H))) return false;
    const size_t i = size_t(static_cast<int32_t>(y)) * W + size_t(static_cast<int32_t>(x));
    r = (*Ref[0])[i], g = (*Ref[1])[i], b = (*Ref[2])[i];
    return true;
}

std::pair<float, float> Painter::Tan(int32_t i) const {
    const CPTables& t = ClassicTables();
    const uint8_t d = (*Dir)[size_t(i)];
    return {t.DirCos[d], t.DirSin[d]};
}

// Points outside the picture take the direction of the nearest edge pixel.
std::pair<float, float> Painter::FlowAt(float x, float y) const {
    const int32_t cx = std::clamp(static_cast<int32_t>(x), 0, W - 1), cy = std::clamp(static_cast<int32_t>(y), 0, H - 1);
    return Tan(cy * W + cx);
}

} // namespace tq::classic
