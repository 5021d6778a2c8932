#pragma once
// The one pending vector result the program keeps: the regions and patches of the
// picture it belongs to (its owner), the stamps that name each of its states, the
// archive of earlier states that undo, redo, the gallery and the fine rotation bring
// back, the stroke slot through which the painter effects hand over their strokes, and
// the path cache that drawing snapshots share.
//
// Threads: effect workers, the script thread, loaders and the main thread all reach
// it. One recursive mutex (Lock()) guards all of it, held for short reads and copies
// only; long work (rendering, a stroke builder) runs on what was copied under it. The
// engine takes it after its own run lock. Every public member locks by itself; the
// ...Locked members are for callers that hold Lock() around several steps.
#include "gfx/image.h"
#include "vector/vector_draw_snap.h"
#include "vector/vector_records.h"

#include <QPainterPath>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tq {

// One archived state of the pending result.
struct VectorGeneration {
    int BaseStamp = 0;
    RegionList Regions;
    PatchList Patches;
    int Width = 0, Height = 0;
    uint32_t Backdrop = 0;
    float Stroke = 0;
    VectorDrawMode Mode;  // with its overlay outlines and passes
    int OverlayStamp = 0;
    int64_t Bytes = 0;  // memory estimate
};

// The pending state itself.
struct VectorResultState {
    RegionList VectRegions;  // drawn in order
    int VectWidth = 0, VectHeight = 0;
    uint32_t VectBackdrop = 0;  // filled first; 0 = none
    float VectStroke = 0;       // seam stroke around each filled region
    VectorDrawMode VectMode;
    int VectOverlayStamp = 0;  // base stamp of the generation the overlay came from
    PatchList VectPatches;     // drawn in order over the regions
    SharedPicture VectOwnerImage;  // the picture it belongs to; nil while not shown
    int VectStampCounter = 0;      // only grows
    int VectBaseStamp = 0;         // the current generation; 0 = no result
    int VectTopStamp = 0;          // newest stamp in force: patches above it are hidden
    bool VectPatchMode = false;    // the manual brush runs an effect on part of the result
    VectorPatch VectNewPatch;      // the patch the manual brush is making
};

// What a painter effect leaves for DrawVectorResult.
struct VectorStrokeSlot {
    SharedPicture VectStrokeSource;  // the painted picture; its size is the result's
    RegionList VectStrokeRegions;
    std::function<RegionList()> VectStrokeBuilder;  // makes the regions when first asked
    bool VectStrokesOn = false;
    float VectStrokeWidth = 1.0f;
};

class PendingVectorResult {
public:
    static constexpr int kArchiveMaxEntries = 64;
    static constexpr int64_t kArchiveMaxBytes = 67108864;

    std::recursive_mutex& Lock() const { return mutex_; }

    // Makes these the pending result: the current state is archived, the arrays are
    // shared, a new stamp is taken for the result and one for each patch (stamped on a
    // fresh copy of the patch list). With `render` the result is drawn at its size
    // (anti-aliased) and the picture becomes the owner; a failed render empties the
    // regions, patches and overlay outlines. Without it the owner is cleared.
    SharedPicture StoreVectorResult(RegionList regions, PatchList patches, int width, int height, uint32_t backdrop,
                                    float stroke, const VectorDrawMode& mode, bool render);
    // Commits the stroke slot as the pending result (white backdrop, default mode); a
    // kept builder makes the regions first when none are stored, once. Nil when the
    // slot has no picture or no regions.
    SharedPicture DrawVectorResult(bool render);
    // Copies the current state into the archive (one entry per base stamp, bounded by
    // 64 entries and 64 MiB but never trimmed below 2).
    void ArchiveVectorGeneration();
    // Brings back the newest archived state with a base stamp at most `stamp` (after
    // archiving the current one). The top stamp and the owner are the caller's.
    bool RestoreVectorGeneration(int stamp);
    // `image` is the owner, of the result's size, and the result holds something.
    bool VectorResultMatchesImage(const SharedPicture& image) const;

    // The start of a full effect run: the state is archived, then emptied (no regions,
    // patches, overlay outlines or owner; base stamp 0).
    void ArchiveAndEmpty();
    // A full run committed `picture`: it becomes the owner when the effect was
    // Vectorize or left regions. The stroke slot (with a kept builder) goes unless the
    // effect is one of the painters that fill it.
    void CommitRun(int effectNumber, const SharedPicture& picture);
    // The manual brush commits a patch: hidden patches (above the top stamp) go for
    // good, the patch takes the next stamp as its own and as the top stamp, and
    // `picture` becomes the owner.
    void CommitPatch(VectorPatch patch, const SharedPicture& picture);

    // A drawing snapshot of the current state (the path cache is brought up to date).
    VectorDrawSnap SnapshotVectorResult();

    // Small accessors.
    VectorResultState State() const;
    std::vector<VectorGeneration> Archive() const;
    SharedPicture Owner() const;
    void SetOwner(SharedPicture picture);
    int TopStamp() const;
    void SetTopStamp(int stamp);
    int BaseStamp() const;
    int StampCounter() const;
    bool HasContent() const;  // regions or patches
    bool PatchMode() const;
    void SetPatchMode(bool on);
    VectorStrokeSlot StrokeSlot() const;
    void SetStrokeSlot(VectorStrokeSlot slot);
    // The note of the form the shown result of a painter run was made in (the slot's
    // VectStrokesOn), set when the window swaps the result to the other form.
    void SetStrokesOn(bool on);
    void ClearStrokeSlot();
    // Back to the starting state (nothing pending, empty archive, counter kept).
    void Reset();

    // For callers holding Lock().
    VectorResultState& Locked() { return state_; }
    std::vector<VectorGeneration>& ArchiveLocked() { return archive_; }
    void MarkPathCacheStaleLocked() { cache_.keyCounter = -1; }
    // VectStampCounter += 1, and the base and top stamps become it.
    void TakeNewStampLocked();

private:
    struct PathCache {
        int keyCounter = -1, keyTop = 0, keyCount = 0;
        SharedArray<QPainterPath> Base, Overlay;
        SharedArray<int> Live;
        SharedArray<SharedArray<QPainterPath>> PatchPaths;
        SharedArray<SharedPicture> PatchMask;
        bool MaskMissing = false;
    };
    void EnsureVectorPathCacheLocked();

    mutable std::recursive_mutex mutex_;
    VectorResultState state_;
    VectorStrokeSlot slot_;
    std::vector<VectorGeneration> archive_;
    PathCache cache_;
};

// The process's pending vector result.
PendingVectorResult& TheVectorResult();

// Memory estimates: 48 bytes a region, 16 a loop, 28 a segment; a generation counts its
// regions, overlay outlines, its patches' regions and twice its masks' text length.
int64_t RegionListBytes(const RegionList& regions);
int64_t VectorResultBytes(const VectorGeneration& generation);

} // namespace tq
