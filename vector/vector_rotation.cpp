/*
 * Turns a pending vector result into a new frame in three steps. A short locked read takes the
 * patch list, size and stamp counter; the slow work on patch boxes and masks then runs without the
 * lock; a second locked step writes everything, provided the result is still the one that was
 * read. Regions, overlays, patch contents and patch corners all pass through one point formula and
 * one set of centres, which keeps them aligned. Masks are turned as pictures by a matrix that must
 * describe the same turn.
 */
#include "vector/vector_rotation.h"

#include "gfx/image.h"
#include "gfx/resample.h"
#include "vector/patch_mask.h"
#include "vector/pending_vector_result.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace tq {

// Centres are halved as floats, so an odd width of 5 gives 2.5 rather than 2. Turning 100 x 50
// into 50 x 100 maps the centre (50, 25) to (25, 50).
VectorRotation MakeVectorRotation(int width, int height, int newWidth, int newHeight, float angleDeg) {
    const float a = angleDeg * static_cast<float>(M_PI / 180.0);
    VectorRotation r;
    r.cosA = std::cos(a);
    r.sinA = std::sin(a);
    r.CX = width / 2.0f;
    r.CY = height / 2.0f;
    r.NCX = newWidth / 2.0f;
    r.NCY = newHeight / 2.0f;
    return r;
}

// With that 100 x 50 frame at 90 degrees, the point (0, 0) has dx = -50 and dy = -25, giving x =
// 25 + 25 = 50 and y = -50 + 50 = 0: the top left corner moves to the top right.
VecPoint RotateVectorPoint(const VectorRotation& r, VecPoint p, float ax, float ay, float bx, float by) {
    const float dx = p.X + ax - r.CX, dy = p.Y + ay - r.CY;
    return {r.cosA * dx - r.sinA * dy + r.NCX - bx, r.sinA * dx + r.cosA * dy + r.NCY - by};
}

// Arrays are copied at each level and wrapped anew, so other holders of the old list keep their
// unturned points. Area is carried over as it is, since a turn does not change it.
RegionList RotateVectorRegions(const RegionList& regions, const VectorRotation& r, float ax, float ay, float bx,
                               float by) {
    std::vector<VectorRegion> out = regions.Copy();
    auto turn = [&](VecPoint p) { return RotateVectorPoint(r, p, ax, ay, bx, by); };
    for (VectorRegion& region : out) {
        std::vector<VectorLoop> loops = region.Loops.Copy();
        for (VectorLoop& loop : loops) {
            loop.Start = turn(loop.Start);
            std::vector<VectorSegment> segments = loop.Segments.Copy();
            for (VectorSegment& s : segments) {
                s.C1 = turn(s.C1);
                s.C2 = turn(s.C2);
                s.P = turn(s.P);
            }
            loop.Segments = SharedArray<VectorSegment>(std::move(segments));
        }
        region.Loops = SharedArray<VectorLoop>(std::move(loops));
        region.GradFrom = turn(region.GradFrom);
        region.GradTo = turn(region.GradTo);
    }
    return RegionList(std::move(out));
}

// Rounds outward: turned x values from 10.2 to 19.5 give x = 10 and width 20 - 10 = 10. Float
// error at a quarter turn can push a corner just past a whole number and widen the box by a pixel.
QRect RotatedPatchBounds(float left, float top, float right, float bottom, const VectorRotation& r) {
    const VecPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const VecPoint p = RotateVectorPoint(r, corners[i], 0, 0, 0, 0);
        // The first corner seeds the limits; starting from the zeros would stretch the box to the
        // origin.
        if (i == 0) {
            minX = maxX = p.X;
            minY = maxY = p.Y;
        } else {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    }
    const int x = static_cast<int>(std::floor(minX)), y = static_cast<int>(std::floor(minY));
    const int w = std::max(1, static_cast<int>(std::ceil(maxX)) - x);
    const int h = std::max(1, static_cast<int>(std::ceil(maxY)) - y);
    return QRect(x, y, w, h);
}

// The angle must be the one r was made from, because the matrix takes its turn from angleDeg and
// only its centres from r.
QByteArray RotatePatchMask(const VectorPatch& patch, const QRect& box, const VectorRotation& r, float angleDeg) {
    const std::vector<uint8_t> coverage = DecodePatchMask(patch.MaskPngB64, patch.Width, patch.Height);
    if (coverage.empty() || box.width() < 1 || box.height() < 1) return {};
    try {
        QImage grey(patch.Width, patch.Height, kPixelFormat);
        if (grey.isNull()) return {};
        for (int y = 0; y < patch.Height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(grey.scanLine(y));
            const uint8_t* c = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(patch.Width);
            // Coverage goes into all three colour channels alike, so reading red back after the
            // turn recovers it.
            for (int x = 0; x < patch.Width; ++x) row[x] = MakePix(255, c[x], c[x], c[x]);
        }
        Surface turned = MakeSurface(box.width(), box.height());
        if (turned.isNull()) return {};
        // Opaque black reads back as coverage 0 wherever the turned patch does not reach.
        turned.fill(0xFF000000u);
        // Patch pixels -> result -> about the old centre -> turned -> onto the new centre -> the box.
        QTransform t = QTransform::fromTranslate(patch.OffsetX, patch.OffsetY) * QTransform::fromTranslate(-r.CX, -r.CY);
        // QTransform products apply the left factor first, so the order of the factors is the
        // order of the steps. Its rotate is also clockwise with y down, in agreement with
        // RotateVectorPoint.
        QTransform turn;
        turn.rotate(angleDeg);
        t = t * turn * QTransform::fromTranslate(r.NCX - box.x(), r.NCY - box.y());
        DrawImageTransformed(turned, grey, t, ResampleFilter::Mitchell, 1.0f, true);
        std::vector<uint8_t> out(static_cast<size_t>(box.width()) * static_cast<size_t>(box.height()));
        for (int y = 0; y < box.height(); ++y) {
            const uint32_t* row = ConstRow(turned, y);
            for (int x = 0; x < box.width(); ++x) out[static_cast<size_t>(y) * box.width() + x] = PixR(row[x]);
        }
        return EncodePatchMask(out, box.width(), box.height());
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an empty mask, which RotateVectorResult treats as failure
        // before it has written anything.
        return {};
    }
}

// Applies the inverse turn, which only swaps the signs of the sine terms. A 100 x 50 picture
// turned 45 degrees in a frame of its own size maps the corner (0, 0) to x = 50 - 53.03 = -3.03,
// so the frame leaves the picture.
bool FrameLeavesPicture(const VectorRotation& r, int width, int height, int newWidth, int newHeight) {
    const float corners[4][2] = {{0, 0}, {float(newWidth), 0}, {float(newWidth), float(newHeight)}, {0, float(newHeight)}};
    for (const auto& c : corners) {
        const float qx = c[0] - r.NCX, qy = c[1] - r.NCY;
        const float x = r.cosA * qx + r.sinA * qy + r.CX;
        const float y = -r.sinA * qx + r.cosA * qy + r.CY;
        // The half pixel absorbs rounding, so a quarter turn into the exactly swapped size does
        // not count as leaving.
        if (x < -0.5f || y < -0.5f || x > width + 0.5f || y > height + 0.5f) return true;
    }
    return false;
}

bool RotateVectorResult(PendingVectorResult& result, int newWidth, int newHeight, float angleDeg) {
    // The patches' boxes and masks are made first, outside the lock (masks are turned
    // as pictures); a failure changes nothing.
    PatchList patchesBefore;
    int width = 0, height = 0, counter = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(result.Lock());
        const VectorResultState& s = result.Locked();
        patchesBefore = s.VectPatches;
        width = s.VectWidth;
        height = s.VectHeight;
        counter = s.VectStampCounter;
    }
    const VectorRotation r = MakeVectorRotation(width, height, newWidth, newHeight, angleDeg);
    std::vector<QRect> boxes;
    std::vector<QByteArray> masks;
    for (const VectorPatch& p : patchesBefore) {
        if (p.Width < 1 || p.Height < 1) return false;
        const QRect box = RotatedPatchBounds(float(p.OffsetX), float(p.OffsetY), float(p.OffsetX + p.Width),
                                             float(p.OffsetY + p.Height), r);
        QByteArray mask = RotatePatchMask(p, box, r, angleDeg);
        if (mask.isEmpty()) return false;
        boxes.push_back(box);
        masks.push_back(std::move(mask));
    }

    std::lock_guard<std::recursive_mutex> guard(result.Lock());
    VectorResultState& s = result.Locked();
    // Two empty lists count as equal without asking for shared storage. Otherwise the storage must
    // be the same, since boxes and masks are matched to patches by index.
    const bool samePatches = (patchesBefore.empty() && s.VectPatches.empty()) || patchesBefore.SharesWith(s.VectPatches);
    // The counter alone is not enough: turning and scaling take no stamp, but they do replace the
    // patch list and may change the size.
    if (s.VectStampCounter != counter || s.VectWidth != width || s.VectHeight != height || !samePatches) return false;
    RegionList regions = s.VectRegions;
    if (s.VectBackdrop != 0 && !s.VectMode.PathsOnly && FrameLeavesPicture(r, width, height, newWidth, newHeight)) {
        // The backdrop becomes the first region, so the new frame's corners stay clear.
        const float w = float(width), h = float(height);
        // Built in the old frame's coordinates, because it is turned together with the other
        // regions below.
        VectorRegion back;
        back.Color = s.VectBackdrop;
        // Widened before multiplying: 50000 x 50000 is 2500000000, beyond a 32-bit int.
        back.Area = int64_t(width) * height;
        VectorLoop loop;
        loop.Start = {0, 0};
        std::vector<VectorSegment> sides(3);
        sides[0].P = {w, 0};
        sides[1].P = {w, h};
        sides[2].P = {0, h};
        loop.Segments = SharedArray<VectorSegment>(std::move(sides));
        std::vector<VectorLoop> loops(1, loop);
        back.Loops = SharedArray<VectorLoop>(std::move(loops));
        std::vector<VectorRegion> list;
        list.reserve(static_cast<size_t>(regions.size()) + 1);
        list.push_back(std::move(back));
        for (const VectorRegion& region : regions) list.push_back(region);
        regions = RegionList(std::move(list));
        // Left set, the backdrop would be added as a region again by a later turn.
        s.VectBackdrop = 0;
    }
    s.VectRegions = RotateVectorRegions(regions, r, 0, 0, 0, 0);
    s.VectMode.OverlayRegions = RotateVectorRegions(s.VectMode.OverlayRegions, r, 0, 0, 0, 0);
    std::vector<VectorPatch> patches = s.VectPatches.Copy();
    for (size_t i = 0; i < patches.size(); ++i) {
        VectorPatch& p = patches[i];
        const QRect& box = boxes[i];
        // Must run before the offsets are overwritten: points go from the old patch origin to the
        // result, are turned, then become relative to the new box. In the 90 degree example, a 20
        // x 10 patch at (10, 20) gets a box at (20, 10), and its local (0, 0) turns to (30, 10),
        // stored as (10, 0).
        p.Regions = RotateVectorRegions(p.Regions, r, float(p.OffsetX), float(p.OffsetY), float(box.x()), float(box.y()));
        p.OffsetX = box.x();
        p.OffsetY = box.y();
        p.Width = box.width();
        p.Height = box.height();
        p.MaskPngB64 = std::move(masks[i]);
    }
    s.VectPatches = PatchList(std::move(patches));
    s.VectWidth = newWidth;
    s.VectHeight = newHeight;
    result.MarkPathCacheStaleLocked();
    return true;
}

} // namespace tq
