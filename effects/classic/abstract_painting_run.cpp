/*
 * Runs the abstract painting inside the effect engine and delivers its result. CPAbstract yields a
 * raster and, when wanted, polygons; these become regions, and dest is drawn from either the
 * regions or the raster. A run that is neither a preview nor a tile also fills the stroke slot of
 * the shared vector result. A final value of 101 goes out with the preview or the progress report.
 */
#include "effects/classic/abstract_painting_run.h"

#include "effects/classic/abstract_painting.h"
#include "effects/classic/shapes_to_regions.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/image.h"
#include "vector/pending_vector_result.h"
#include "vector/region_list_drawing.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tq::classic {

void RunAbstractPainting(const OPImage& src, const std::vector<uint8_t>& alpha, QImage& dest, bool preview,
                         bool tile, const ClassicPlacement& place, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                         int32_t p5) {
    const int32_t w = src.W, h = src.H;
    // The "SVG format" switch, once for the run (headless: off).
    const bool vectorOn = HostGet(false, [](IEffectHost& host) { return host.PaletteKnifeVector(); });
    const bool collect = !preview && !tile;
    // CPAbstract calls this at 5 and 90, so a cancellation noticed here unwinds through it as an
    // exception.
    const PercentProgress progress = [&](int32_t percent) {
        CheckCancellation();
        if (!preview) SafeUpdateProgress(percent <= 0 ? 1 : percent);
    };
    std::vector<CPShape> shapes;
    OPImage out;
    CPAbstract(src, out, p1, p2, p3, p4, p5, place.RefLong, place.OffX, place.OffY, place.FullW, place.FullH,
               progress, vectorOn || collect ? &shapes : nullptr, EffectSeed(1));
    CheckCancellation();

    RegionList regions;
    if (vectorOn || collect) regions = ShapesToRegions(shapes);
    if (vectorOn) RenderVectorRegions(regions, dest, 1.0f);
    else RGBBufferToImage(out, alpha, w, h, dest);

    if (collect) {
        // The slot gets the raster version even when dest shows the vector drawing; if no surface
        // can be made, its source stays null.
        QImage raster = MakeSurface(w, h);
        if (!raster.isNull()) RGBBufferToImage(out, alpha, w, h, raster);
        VectorStrokeSlot slot;
        slot.VectStrokeRegions = regions;
        slot.VectStrokesOn = vectorOn;
        slot.VectStrokeWidth = 1.0f;
        slot.VectStrokeSource = raster.isNull() ? nullptr : Snapshot(raster);
        PendingVectorResult& result = TheVectorResult();
        // One lock covers both storing the slot and drawing from it.
        const std::lock_guard<std::recursive_mutex> lock(result.Lock());
        result.SetStrokeSlot(std::move(slot));
        if (vectorOn) result.DrawVectorResult(false);
    }

    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

} // namespace tq::classic
