/*
 * Files the imported brushes under the effect they were loaded for, as a sheet or as a brush list.
 * Effect 309 takes two steps: StoreLoaded only answers NeedsOptimizer, and the brushes arrive
 * later through StoreOptimized.
 */
#include "workflow/custom_brushes.h"

#include "effects/oldpaint/brush_atlas.h"

namespace tq {

LoadedBrushes CustomBrushes::StoreLoaded(int effect, const QImage& atlas, int count) {
    globalCount = count;
    if (count < 1) return LoadedBrushes::NoneLoaded;
    switch (effect) {
        case 302:
            on302 = true;
            // A deep copy, independent of the caller's pixel buffer.
            bitmap302 = atlas.copy();
            return LoadedBrushes::Stored;
        case 303:
            on303 = true;
            bitmap303 = atlas.copy();
            return LoadedBrushes::Stored;
        case 304:
            on304 = true;
            bitmap304 = atlas.copy();
            count304 = count;
            return LoadedBrushes::Stored;
        case 309: return LoadedBrushes::NeedsOptimizer;
        case 312:
            brushes312 = BitmapToBrushes(atlas, count);
            return LoadedBrushes::Stored;
        default: return LoadedBrushes::NotForThisEffect;
    }
}

bool CustomBrushes::StoreOptimized(OPBrushList brushes) {
    brushes309 = std::move(brushes);
    // An empty list replaces the earlier brushes too and switches 309 back.
    on309 = !brushes309.empty();
    return on309;
}

} // namespace tq
