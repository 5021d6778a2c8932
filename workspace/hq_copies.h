#pragma once
// High-quality display copies: when the view is at rest the canvas draws a copy of
// the picture made for the device-pixel size at which it is shown, built on a worker
// by repeated halving and one final resampling step (with a 2 × 2 box prefilter when
// a probe shows the picture would alias without it). Two slots: the result picture's
// copy and the source picture's. A copy is valid only for the very picture object it
// was made from. The model decides what to draw now and when a build starts; the
// window runs BuildHqImage on a worker, counts it as background work and brings the
// result back to the main thread (Land).
#include "gfx/image.h"
#include "workspace/display_proxies.h"

#include <QSize>
#include <optional>
#include <vector>

namespace tq {

enum HqSlot { kHqResultSlot = 0, kHqSourceSlot = 1 };

// How a picture of `picture` size shown on W × H device pixels is drawn at rest.
struct HqTarget {
    bool drawPicture = true;  // drawn directly, no copy: about 1:1 (W < 1.01 × width) or magnified over 1.3
    int width = 0, height = 0;  // size of the copy
    double box = 0;             // magnification 1.01..1.3 (the copy then has the picture's size); 0 when downscaling
};
HqTarget HqTargetFor(QSize picture, int W, int H);

// A copy fits a target when it is not smaller and at most about 10 % larger:
// W ≤ copy width ≤ W + 1 + W div 10, and the same for the height. Nil never fits.
bool HqCacheFits(int W, int H, const SharedPicture& copy);

// The halving steps a build takes before its final step: while the picture is at
// least twice the target in both dimensions it becomes Max(W, w div 2) × Max(H, h div 2).
std::vector<QSize> HqHalvingSteps(QSize picture, int W, int H);

// The aliasing probe: on up to nine patches of at most 256 × 256 pixels, the picture
// sampled with the cubic resampler at `scale` is compared with its 2 × 2 box-filtered
// version sampled the same way; true when a patch's mean 4 × 4-block difference of
// green exceeds 6. False for pictures under 16 pixels on their short side.
bool DownscaleNeedsPrefilter(double scale, const SharedPicture& picture);

// Builds the copy of `picture` for a W × H target (worker thread). `box` > 1 is a
// magnification: the answer then is the picture itself or its box-prefiltered
// version, of the picture's own size. Nil when a surface cannot be made.
SharedPicture BuildHqImage(double box, const SharedPicture& picture, int W, int H);

// A build the window is to start on a worker.
struct HqBuild {
    SharedPicture picture;  // LImage
    int width = 0, height = 0;  // LW, LH
    double box = 0;             // LBox
    HqSlot slot = kHqResultSlot;
};

struct HqChoice {
    SharedPicture draw;                 // what to draw now
    std::optional<HqBuild> build;  // a build to start now, if any
};

class HqCopies {
public:
    // The best copy to draw now for `picture` shown on W × H device pixels: the
    // picture itself when no copy is wanted, a fitting copy of it, or meanwhile its
    // zoom proxy (else the picture), with a build to start when none runs for the slot.
    // The slot is the source slot when the picture is the source and the source is not
    // the result; otherwise the result slot.
    HqChoice CopyFor(const SharedPicture& picture, int W, int H, const SharedPicture& result, const SharedPicture& source,
                      const ZoomProxies& proxies);

    // The build's landing on the main thread, with its copy (nil when none was made).
    // A copy is stored with its picture as owner even when that picture is no longer
    // shown: it is never drawn then, as its owner does not match. True when the canvas
    // is to be repainted (a copy was stored and the window is not being destroyed).
    bool Land(const HqBuild& build, const SharedPicture& built);

    // The window is being destroyed: copies released; later landings store nothing
    // and ask for no repaint.
    void Close();

    bool Building(HqSlot slot) const { return slots_[slot].building; }
    const SharedPicture& Copy(HqSlot slot) const { return slots_[slot].copy; }
    const SharedPicture& Owner(HqSlot slot) const { return slots_[slot].owner; }

private:
    struct Slot {
        SharedPicture copy, owner;  // FHqImage/FHqImageOwner, FHqSource/FHqSourceOwner
        bool building = false;  // FHqBuilding
    };
    Slot slots_[2];
    bool closed_ = false;
};

} // namespace tq
