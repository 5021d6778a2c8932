#pragma once
// A drawing snapshot of the pending vector result: its arrays and cached paths by
// reference and its draw settings by value, so that a render can run on any thread
// while the pending result moves on. Nothing in it is ever changed.
#include "gfx/image.h"
#include "vector/vector_records.h"

#include <QPainterPath>

namespace tq {

struct VectorDrawSnap {
    int W = 0, H = 0;
    RegionList Regions;
    RegionList OverlayRegions;
    PatchList Patches;
    SharedArray<QPainterPath> Base;     // one per region of Regions
    SharedArray<QPainterPath> Overlay;  // one per overlay region
    SharedArray<SharedArray<QPainterPath>> PatchPaths;  // per live patch, one per region
    SharedArray<SharedPicture> PatchMask;               // per live patch: coverage as alpha
    SharedArray<int> Live;                              // indices of the live patches, ascending
    bool MaskMissing = false;
    bool HasOverlay = false, OverlayUnder = false, OverlayMultiply = false, PathsOnly = false;
    int OverlayPasses = 1;
    uint32_t OverlayColor = 0, PathColor = 0, Backdrop = 0;
    float OverlayWidth = 1, OverlayOpacity = 1, Stroke = 0, PathWidth = 1;
};

} // namespace tq
