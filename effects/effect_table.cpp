/*
 * Binds effect numbers to the routines that draw them and passes the result to the engine. One
 * constant array pairs numbers with routines, another lists the functions that clear what effects
 * keep between previews, and two accessors expose them as spans. InstallBuiltInEffects hands both
 * over, together with the admission figures, the painters' renderers and the hooks. The admission
 * table carries the same effect numbers as the routine table, so the two have to be extended
 * together.
 */
#include "effects/effect_table.h"

#include "effects/effect_admission_table.h"
#include "effects/classic/classic_painter_run.h"
#include "effects/classic/pop_art_run.h"
#include "effects/drawing/drawing_effects.h"
#include "effects/filterchain/filter_chain_run.h"
#include "effects/oldpaint/old_painting_entries.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/op_brushstrokes.h"
#include "effects/oldpaint/op_impressionist.h"
#include "effects/oldpaint/op_palette_knife.h"
#include "effects/oldpaint/op_watercolor.h"
#include "effects/oldpaint/painter_hooks.h"
#include "effects/oldpaint/vector_stroke_slot.h"
#include "effects/painting/brush_sheet.h"
#include "effects/painting/gouache_analysis.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/smooth_cost_memo.h"
#include "effects/photolab/photolab_effects.h"
#include "effects/stylize/cartoon_smoothing_cache.h"
#include "effects/stylize/space_fill_analysis_cache.h"
#include "effects/stylize/stylize_effects.h"
#include "effects/stylize/truchet_tiles_effect.h"
#include "effects/vectorize/vectorize_effect.h"
#include "effects/vectorize/vectorize_moment_cache.h"
#include "engine/preview_caches.h"

#include <utility>

namespace tq {

namespace {

// Numbers not listed have no routine yet.
const EffectTableEntry kTable[] = {
    {100, PencilSketch}, {101, Pencil6}, {102, DynamicPencil},
    {103, Crosshatch}, {104, PenHatch},
    {200, blackandwhiteInk}, {201, Stippling}, {202, MarkerRenderingEffect}, {203, ComicPrintHalftone},
    {204, PenSketch},
    {300, CentralSpokeEffect}, {301, RegionGrowing},
    {302, NewRandomStrokes_BestOfN}, {303, NewDirectionalStrokesgood},
    {304, SystematicPainting}, {305, Ollivander}, {306, TemplateMatching},
    {307, StochasticPainting}, {308, GouachePainting},
    {309, PaletteKnife}, {310, OldImpressionist}, {311, OldWatercolor}, {312, OldBrushstrokes},
    {400, OrtonFilterEffect}, {401, AdjustmentsEffect}, {402, VintageSepiaEffect}, {403, RetroFilmEffect},
    {404, ApplyLUT}, {405, Denoise},
    {406, PaletteTransfer},
    {500, SpaceFillingDots}, {501, CartoonEffect}, {502, SpaceFillingCircles}, {503, SpaceFillingTriangles},
    {504, TruchetTiles},
    {505, Vectorize}, {506, LineHalftone},
    {507, classic::ClassicPainterEffect<507>}, {508, classic::ClassicPainterEffect<508>},
    {600, classic::ClassicPainterEffect<600>}, {601, classic::ClassicPainterEffect<601>},
    {602, classic::ClassicPainterEffect<602>}, {603, classic::ClassicPainterEffect<603>},
    {604, classic::ClassicPainterEffect<604>}, {605, classic::ClassicPainterEffect<605>},
    {606, classic::ClassicPainterEffect<606>}, {607, classic::ClassicPainterEffect<607>},
    {608, classic::ClassicPainterEffect<608>}, {609, classic::ClassicPainterEffect<609>},
    {610, classic::ClassicPainterEffect<610>}, {611, classic::ClassicPainterEffect<611>},
    {612, ChainWatercolor}, {613, ChainIllustration},
    {614, classic::ClassicPainterEffect<614>},
};

// What the effects keep for the next preview of the same picture.
const PreviewCacheClear kPreviewCaches[] = {
    ClearCartoonSmoothing, ClearGouacheAnalysis, ClearSmoothCostMemo, ClearSpaceFillAnalysis,
    ClearMomentCache, classic::ForgetPopArtAnalysis,
};

} // namespace

// The span views the constant array and copies nothing; the array lasts as long as the program, so
// a holder may keep the span. An effect that starts keeping data between previews needs its clear
// function in that array.
std::span<const PreviewCacheClear> BuiltInPreviewCaches() { return kPreviewCaches; }

// The span takes its length from the array, so a new line in the table needs no count changed
// elsewhere.
std::span<const EffectTableEntry> BuiltInEffectTable() { return kTable; }

// Passes on function addresses and spans over static data, so nothing handed over refers to a
// local that ends with this call. It returns nothing and tests no result.
void InstallBuiltInEffects() {
    // The painters reach the engine's seed and pause gate through hooks (they lie
    // below the engine's effect table and cannot ask it directly).
    SetOPSeedHook(&GraphicsSeedHook);
    SetOPPauseHook(&WaitWhilePaused);
    // The four renderers travel as one object. They are not the functions the table lists under
    // 309 to 312, so changing a table entry leaves these as they are, and the reverse.
    OldPaintingRenderers painters;
    painters.paletteKnife = &OldPainting4;
    painters.impressionist = &OPImpressionist;
    painters.watercolor = &OPWatercolor;
    painters.brushstrokes = &OPBrushstrokes;
    // The object is moved from here, so a renderer assigned to it after this call would not be
    // handed over.
    SetOldPaintingRenderers(std::move(painters));
    ConnectStrokeSlotToVectorResult();
    InstallEffectTable(BuiltInEffectTable());
    InstallEffectAdmissions(BuiltInEffectAdmissions());
    InstallPreviewCaches(BuiltInPreviewCaches());
    InstallBrushSheetHook();
}

} // namespace tq
