/*
 * Keeps the pending vector result together with an archive of earlier ones, a slot of painter
 * strokes and a cache of drawing paths, all behind one recursive mutex. Stamps from a rising
 * counter tie these together: VectBaseStamp names the state, every patch has its own stamp, and
 * patches above VectTopStamp are held but not drawn. StoreVectorResult archives the old state,
 * installs the new one, takes a snapshot and renders it outside the lock. Restoring goes the other
 * way and copies an archived generation back into the state.
 */
#include "vector/pending_vector_result.h"

#include "vector/patch_mask.h"
#include "vector/region_path.h"
#include "vector/vector_rendering.h"

#include <algorithm>
#include <new>

namespace tq {

using Guard = std::lock_guard<std::recursive_mutex>;

// An estimate used for the archive's size limit, not a measurement: one region with a single loop
// of 10 segments counts 48 + 16 + 280 = 344 bytes.
int64_t RegionListBytes(const RegionList& regions) {
    int64_t bytes = 0;
    for (const VectorRegion& r : regions) {
        bytes += 48;
        for (const VectorLoop& loop : r.Loops) bytes += 16 + 28 * static_cast<int64_t>(loop.Segments.size());
    }
    return bytes;
}

int64_t VectorResultBytes(const VectorGeneration& g) {
    int64_t bytes = RegionListBytes(g.Regions) + RegionListBytes(g.Mode.OverlayRegions);
    // Mask text counts double, so 1000 characters add 2000 bytes. Hidden patches are included.
    for (const VectorPatch& p : g.Patches) bytes += RegionListBytes(p.Regions) + 2 * static_cast<int64_t>(p.MaskPngB64.size());
    return bytes;
}

// Created on the first call; C++ guarantees that this happens once even when several threads
// arrive together.
PendingVectorResult& TheVectorResult() {
    static PendingVectorResult result;
    return result;
}

// The caller must hold the lock. With the counter at 7, the counter, base and top stamp all become
// 8. Every existing patch stamp lies below that, so no patch stays hidden.
void PendingVectorResult::TakeNewStampLocked() {
    ++state_.VectStampCounter;
    state_.VectBaseStamp = state_.VectTopStamp = state_.VectStampCounter;
}

SharedPicture PendingVectorResult::StoreVectorResult(RegionList regions, PatchList patches, int width, int height,
                                                     uint32_t backdrop, float stroke, const VectorDrawMode& mode,
                                                     bool render) {
    VectorDrawSnap snap;
    int counter = 0;
    {
        Guard g(mutex_);
        // Has to come before any field is overwritten, as it files the old state under the old
        // base stamp.
        ArchiveVectorGeneration();
        VectorResultState& s = state_;
        s.VectRegions = std::move(regions);
        s.VectWidth = width;
        s.VectHeight = height;
        s.VectBackdrop = backdrop;
        s.VectStroke = stroke;
        s.VectMode = mode;
        s.VectMode.OverlayPasses = std::max(1, mode.OverlayPasses);
        s.VectOverlayStamp = 0;
        ++s.VectStampCounter;
        s.VectBaseStamp = s.VectStampCounter;
        // The stamps go on a fresh copy: the caller's list may be shared with the archive.
        std::vector<VectorPatch> stamped = patches.Copy();
        // Patches are numbered after the base: from a counter of 4, a result with two patches gets
        // base 5, patch stamps 6 and 7, and top stamp 7, which makes both visible.
        for (VectorPatch& p : stamped) p.Stamp = ++s.VectStampCounter;
        s.VectPatches = PatchList(std::move(stamped));
        s.VectTopStamp = s.VectStampCounter;
        MarkPathCacheStaleLocked();
        // The result is stored all the same; null here means only that no picture was asked for,
        // and no picture owns the result yet.
        if (!render) {
            s.VectOwnerImage = nullptr;
            return nullptr;
        }
        snap = SnapshotVectorResult();
        // Remembered so that, after rendering without the lock, a state that has moved on can be
        // recognised.
        counter = s.VectStampCounter;
    }
    SharedPicture picture = RenderSnapshotToImage(snap, width, height, true);
    Guard g(mutex_);
    // Another result stored meanwhile keeps its own state.
    if (state_.VectStampCounter == counter) {
        state_.VectOwnerImage = picture;
        // When rendering gave no picture the stored data is dropped too, so HasContent turns
        // false. The stamps stay as they are.
        if (!picture) {
            state_.VectRegions = {};
            state_.VectPatches = {};
            state_.VectMode.OverlayRegions = {};
            MarkPathCacheStaleLocked();
        }
    }
    return picture;
}

SharedPicture PendingVectorResult::DrawVectorResult(bool render) {
    std::function<RegionList()> builder;
    {
        Guard g(mutex_);
        if (slot_.VectStrokeRegions.empty() && slot_.VectStrokeBuilder) {
            // Taken out of the slot under the lock, so the builder runs once. Another caller
            // arriving during the build finds neither regions nor builder and gets null.
            builder = std::move(slot_.VectStrokeBuilder);
            slot_.VectStrokeBuilder = nullptr;
        }
    }
    if (builder) {
        RegionList made = builder();  // long work, outside the lock
        Guard g(mutex_);
        // Regions put into the slot during the build take precedence over the ones just made.
        if (slot_.VectStrokeRegions.empty()) slot_.VectStrokeRegions = std::move(made);
    }
    SharedPicture source;
    RegionList regions;
    float width = 1;
    {
        Guard g(mutex_);
        source = slot_.VectStrokeSource;
        regions = slot_.VectStrokeRegions;
        width = slot_.VectStrokeWidth;
    }
    if (!source || regions.empty()) return nullptr;
    // The result takes the source picture's size, an opaque white backdrop and the slot's stroke
    // width, with no patches.
    return StoreVectorResult(regions, {}, source->width(), source->height(), 0xFFFFFFFFu, width, VectorDrawMode{},
                             render);
}

void PendingVectorResult::ArchiveVectorGeneration() {
    Guard g(mutex_);
    const VectorResultState& s = state_;
    // A base stamp of 0, as after ArchiveAndEmpty, or a state without regions and patches leaves
    // nothing worth keeping.
    if (s.VectBaseStamp <= 0 || (s.VectRegions.empty() && s.VectPatches.empty())) return;
    // The arrays never change once made, so the generation shares them.
    VectorGeneration gen;
    gen.BaseStamp = s.VectBaseStamp;
    gen.Regions = s.VectRegions;
    gen.Patches = s.VectPatches;
    gen.Width = s.VectWidth;
    gen.Height = s.VectHeight;
    gen.Backdrop = s.VectBackdrop;
    gen.Stroke = s.VectStroke;
    gen.Mode = s.VectMode;
    gen.OverlayStamp = s.VectOverlayStamp;
    gen.Bytes = VectorResultBytes(gen);
    for (VectorGeneration& old : archive_)
        if (old.BaseStamp == gen.BaseStamp) {
            // A state archived again under the same stamp, for instance after a patch was added,
            // replaces its earlier entry instead of appearing twice.
            old = std::move(gen);
            return;
        }
    archive_.push_back(std::move(gen));
    auto total = [&] {
        int64_t sum = 0;
        for (const VectorGeneration& e : archive_) sum += e.Bytes;
        return sum;
    };
    // At least two generations stay, however large they are: with three entries over the byte
    // limit, one goes and the loop ends. The lowest base stamp is dropped first, wherever it
    // stands in the list.
    while (archive_.size() >= 3 && (total() > kArchiveMaxBytes || archive_.size() > size_t(kArchiveMaxEntries))) {
        auto oldest = std::min_element(archive_.begin(), archive_.end(),
                                       [](const VectorGeneration& a, const VectorGeneration& b) { return a.BaseStamp < b.BaseStamp; });
        archive_.erase(oldest);
    }
}

bool PendingVectorResult::RestoreVectorGeneration(int stamp) {
    if (stamp <= 0) return false;
    Guard g(mutex_);
    // The present state is saved first, so that it can be restored later in its turn.
    ArchiveVectorGeneration();
    const VectorGeneration* best = nullptr;
    // Finds the newest generation not newer than the stamp. With base stamps 3, 7 and 12 archived,
    // a request for 10 picks 7, and a request for 2 finds nothing and returns false.
    for (const VectorGeneration& e : archive_)
        if (e.BaseStamp <= stamp && (!best || e.BaseStamp > best->BaseStamp)) best = &e;
    if (!best) return false;
    if (best->BaseStamp != state_.VectBaseStamp) {
        VectorResultState& s = state_;
        s.VectRegions = best->Regions;
        s.VectPatches = best->Patches;
        s.VectWidth = best->Width;
        s.VectHeight = best->Height;
        s.VectBackdrop = best->Backdrop;
        s.VectStroke = best->Stroke;
        s.VectMode = best->Mode;
        s.VectMode.OverlayPasses = std::max(1, best->Mode.OverlayPasses);
        s.VectOverlayStamp = best->OverlayStamp;
        // Only the base stamp goes back. The counter keeps its value, so later stamps stay unique,
        // and VectTopStamp is left for SetTopStamp.
        s.VectBaseStamp = best->BaseStamp;
        // Needed because the cache key would miss this change: the counter and top stamp are
        // untouched, and the number of regions may happen to be equal.
        MarkPathCacheStaleLocked();
    }
    return true;
}

bool PendingVectorResult::VectorResultMatchesImage(const SharedPicture& image) const {
    if (!image) return false;
    Guard g(mutex_);
    const VectorResultState& s = state_;
    // Compares the shared pointer and not the pixels, so an equal copy of the picture does not
    // match.
    return image == s.VectOwnerImage && image->width() == s.VectWidth && image->height() == s.VectHeight &&
           (!s.VectRegions.empty() || !s.VectPatches.empty());
}

void PendingVectorResult::ArchiveAndEmpty() {
    Guard g(mutex_);
    ArchiveVectorGeneration();
    state_.VectRegions = {};
    state_.VectPatches = {};
    state_.VectMode.OverlayRegions = {};
    state_.VectOwnerImage = nullptr;
    // Marks the state as unnamed, which keeps ArchiveVectorGeneration from filing it. The counter
    // runs on.
    state_.VectBaseStamp = 0;
    MarkPathCacheStaleLocked();
}

void PendingVectorResult::CommitRun(int effectNumber, const SharedPicture& picture) {
    Guard g(mutex_);
    // Effect 505 always makes its picture the owner; other effects do so only while there are base
    // regions.
    if (effectNumber == 505 || !state_.VectRegions.empty()) state_.VectOwnerImage = picture;
    // The painters read their slot again when the switch flips; any other effect's
    // result makes the slot (and a builder holding its run's data) useless.
    if (effectNumber != 309 && effectNumber != 506 && effectNumber != 507) slot_ = VectorStrokeSlot{};
}

void PendingVectorResult::CommitPatch(VectorPatch patch, const SharedPicture& picture) {
    Guard g(mutex_);
    VectorResultState& s = state_;
    std::vector<VectorPatch> kept;
    // Patches above the top stamp are hidden and are discarded for good once a new one is added.
    // With patch stamps 6 and 7, top stamp 6 and counter 9, patch 7 goes and the new patch becomes
    // 10, as does the top stamp.
    for (const VectorPatch& p : s.VectPatches)
        if (p.Stamp <= s.VectTopStamp) kept.push_back(p);
    patch.Stamp = ++s.VectStampCounter;
    s.VectTopStamp = s.VectStampCounter;
    kept.push_back(std::move(patch));
    s.VectPatches = PatchList(std::move(kept));
    s.VectOwnerImage = picture;
    MarkPathCacheStaleLocked();
}

// Rebuilds the paths and masks only when the key no longer fits. The caller must hold the lock.
// The key does not cover the contents of regions or overlay, so code that changes those has to
// mark the cache stale.
void PendingVectorResult::EnsureVectorPathCacheLocked() {
    const VectorResultState& s = state_;
    if (cache_.keyCounter == s.VectStampCounter && cache_.keyTop == s.VectTopStamp &&
        cache_.keyCount == s.VectRegions.size())
        return;
    PathCache c;
    std::vector<QPainterPath> base;
    base.reserve(static_cast<size_t>(s.VectRegions.size()));
    for (const VectorRegion& r : s.VectRegions) base.push_back(VectorRegionPath(r));
    c.Base = SharedArray<QPainterPath>(std::move(base));
    std::vector<QPainterPath> overlay;
    for (const VectorRegion& r : s.VectMode.OverlayRegions) overlay.push_back(VectorRegionPath(r));
    c.Overlay = SharedArray<QPainterPath>(std::move(overlay));
    std::vector<int> live;
    std::vector<SharedArray<QPainterPath>> patchPaths;
    std::vector<SharedPicture> masks;
    for (int i = 0; i < s.VectPatches.size(); ++i) {
        const VectorPatch& p = s.VectPatches[i];
        if (p.Stamp > s.VectTopStamp) continue;
        // Live, PatchPaths and PatchMask run in parallel and skip hidden patches. If the second of
        // three patches is hidden, Live is {0, 2}, and entry 1 of the other two lists belongs to
        // patch 2.
        live.push_back(i);
        std::vector<QPainterPath> paths;
        for (const VectorRegion& r : p.Regions) paths.push_back(VectorRegionPath(r));
        patchPaths.emplace_back(std::move(paths));
        SharedPicture mask;
        const std::vector<uint8_t> coverage = DecodePatchMask(p.MaskPngB64, p.Width, p.Height);
        if (!coverage.empty()) {
            try {
                // Coverage as alpha over black: the layer is kept where the mask covers it.
                QImage image(p.Width, p.Height, QImage::Format_Alpha8);
                if (!image.isNull()) {
                    // Copied row by row because QImage pads each scan line to a multiple of 4
                    // bytes: a width of 5 takes 8.
                    for (int y = 0; y < p.Height; ++y)
                        std::copy_n(coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(p.Width), p.Width,
                                    image.scanLine(y));
                    mask = std::make_shared<const QImage>(std::move(image));
                }
            } catch (const std::bad_alloc&) {
            }
        }
        // The empty entry is still added, to keep the lists aligned; the flag tells the renderer
        // that a mask could not be made.
        if (!mask) c.MaskMissing = true;
        masks.push_back(std::move(mask));
    }
    c.Live = SharedArray<int>(std::move(live));
    c.PatchPaths = SharedArray<SharedArray<QPainterPath>>(std::move(patchPaths));
    c.PatchMask = SharedArray<SharedPicture>(std::move(masks));
    c.keyCounter = s.VectStampCounter;
    c.keyTop = s.VectTopStamp;
    c.keyCount = s.VectRegions.size();
    cache_ = std::move(c);
}

// Gathers all that drawing needs under one lock, so the renderer can work without it. The arrays
// are shared, not duplicated, which holds because changes put new arrays in place of the old ones.
VectorDrawSnap PendingVectorResult::SnapshotVectorResult() {
    Guard g(mutex_);
    EnsureVectorPathCacheLocked();
    const VectorResultState& s = state_;
    VectorDrawSnap snap;
    snap.W = s.VectWidth;
    snap.H = s.VectHeight;
    snap.Regions = s.VectRegions;
    snap.OverlayRegions = s.VectMode.OverlayRegions;
    snap.Patches = s.VectPatches;
    snap.Base = cache_.Base;
    snap.Overlay = cache_.Overlay;
    snap.PatchPaths = cache_.PatchPaths;
    snap.PatchMask = cache_.PatchMask;
    snap.Live = cache_.Live;
    snap.MaskMissing = cache_.MaskMissing;
    snap.HasOverlay = s.VectMode.Overlay;
    snap.OverlayUnder = s.VectMode.OverlayUnder;
    snap.OverlayMultiply = s.VectMode.OverlayMultiply;
    snap.PathsOnly = s.VectMode.PathsOnly;
    snap.OverlayPasses = s.VectMode.OverlayPasses;
    snap.OverlayColor = s.VectMode.OverlayColor;
    snap.PathColor = s.VectMode.PathColor;
    snap.Backdrop = s.VectBackdrop;
    snap.OverlayWidth = s.VectMode.OverlayWidth;
    snap.OverlayOpacity = s.VectMode.OverlayOpacity;
    snap.Stroke = s.VectStroke;
    snap.PathWidth = s.VectMode.PathWidth;
    return snap;
}

// This and the following getters return copies, which may be out of date as soon as the lock is
// released.
VectorResultState PendingVectorResult::State() const {
    Guard g(mutex_);
    return state_;
}
std::vector<VectorGeneration> PendingVectorResult::Archive() const {
    Guard g(mutex_);
    return archive_;
}
SharedPicture PendingVectorResult::Owner() const {
    Guard g(mutex_);
    return state_.VectOwnerImage;
}
void PendingVectorResult::SetOwner(SharedPicture picture) {
    Guard g(mutex_);
    state_.VectOwnerImage = std::move(picture);
}
int PendingVectorResult::TopStamp() const {
    Guard g(mutex_);
    return state_.VectTopStamp;
}
void PendingVectorResult::SetTopStamp(int stamp) {
    Guard g(mutex_);
    // Hides or shows patches without deleting them: with patch stamps 6 and 7, a top stamp of 6
    // hides the second and 7 brings it back. The top stamp is part of the cache key, so no stale
    // mark is needed.
    state_.VectTopStamp = stamp;
}
int PendingVectorResult::BaseStamp() const {
    Guard g(mutex_);
    return state_.VectBaseStamp;
}
int PendingVectorResult::StampCounter() const {
    Guard g(mutex_);
    return state_.VectStampCounter;
}
bool PendingVectorResult::HasContent() const {
    Guard g(mutex_);
    // Hidden patches count as content too.
    return !state_.VectRegions.empty() || !state_.VectPatches.empty();
}
bool PendingVectorResult::PatchMode() const {
    Guard g(mutex_);
    return state_.VectPatchMode;
}
void PendingVectorResult::SetPatchMode(bool on) {
    Guard g(mutex_);
    state_.VectPatchMode = on;
}
VectorStrokeSlot PendingVectorResult::StrokeSlot() const {
    Guard g(mutex_);
    return slot_;
}
void PendingVectorResult::SetStrokeSlot(VectorStrokeSlot slot) {
    Guard g(mutex_);
    slot_ = std::move(slot);
}
void PendingVectorResult::SetStrokesOn(bool on) {
    Guard g(mutex_);
    slot_.VectStrokesOn = on;
}
void PendingVectorResult::ClearStrokeSlot() {
    Guard g(mutex_);
    slot_ = VectorStrokeSlot{};
}
void PendingVectorResult::Reset() {
    Guard g(mutex_);
    // The counter outlives the reset, so a stamp handed out earlier can never name a later state.
    const int counter = state_.VectStampCounter;
    state_ = VectorResultState{};
    state_.VectStampCounter = counter;
    slot_ = VectorStrokeSlot{};
    archive_.clear();
    cache_ = PathCache{};
}

} // namespace tq
