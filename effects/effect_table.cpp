#include "effects/effect_table.h"

#include "effects/drawing/drawing_effects.h"
#include "effects/painting/painting_effects.h"
#include "effects/photolab/photolab_effects.h"

namespace tq {

namespace {

// Numbers not listed have no routine yet.
const TEffectTableEntry kTable[] = {
    {100, PencilSketch}, {101, Pencil6}, {102, DynamicPencil},
    {103, Crosshatch}, {104, PenHatch},
    {200, blackandwhiteInk}, {201, Stippling}, {202, MarkerRenderingEffect}, {203, ComicPrintHalftone},
    {204, PenSketch},
    {300, CentralSpokeEffect}, {301, RegionGrowing},
    {400, OrtonFilterEffect}, {401, AdjustmentsEffect}, {402, VintageSepiaEffect}, {403, RetroFilmEffect},
    {404, ApplyLUT}, {405, Denoise},
    {406, PaletteTransfer},
};

} // namespace

std::span<const TEffectTableEntry> BuiltInEffectTable() { return kTable; }

void InstallBuiltInEffects() { InstallEffectTable(BuiltInEffectTable()); }

} // namespace tq
