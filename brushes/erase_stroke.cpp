/*
 * Applies one finished eraser stroke with SmartErase: first to the result picture, then, when the
 * source is a different picture of equal size, to the source with the same mask and bounds.
 */
#include "brushes/erase_stroke.h"

#include "brushes/smart_eraser.h"

#include <cmath>

namespace tq {

QRect RoundedStrokeBounds(const QRectF& b) {
    const int l = int(std::nearbyint(b.left())), t = int(std::nearbyint(b.top()));
    const int r = int(std::nearbyint(b.right())), bottom = int(std::nearbyint(b.bottom()));
    return QRect(l, t, r - l, bottom - t);
}

EraseStrokeResult RunEraseStroke(const EraseStrokeInput& in) {
    EraseStrokeResult out;
    out.picture = in.base;
    out.excluded = in.excluded;
    if (!in.base || !in.mask) return out;
    const bool sourceIsResult = in.source == in.base;
    const int passes = !sourceIsResult && in.source && in.source->size() == in.base->size() ? 2 : 1;
    int progressBase = 0;
    // progressBase is captured by reference, so raising it moves the second pass on: 40 percent
    // there shows as 50 + 40 / 2 = 70.
    const FillProgress progress = [&](int percent) {
        if (in.progress) in.progress(progressBase + percent / passes);
    };
    const QRect bounds = RoundedStrokeBounds(in.maskBounds);
    out.picture = SmartErase(in.base, in.mask, in.excluded, bounds, out.excluded, progress);
    // An unchanged picture ends the stroke here, which leaves the source fields nil.
    if (out.picture == in.base) return out;
    if (sourceIsResult) {
        out.source = out.picture;
        out.sourceExcluded = out.excluded;
    } else if (passes == 2) {
        progressBase = 50;
        out.source = SmartErase(in.source, in.mask, in.sourceExcluded, bounds, out.sourceExcluded, progress);
    }
    return out;
}

} // namespace tq
