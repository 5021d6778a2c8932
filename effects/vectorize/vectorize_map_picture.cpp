/*
 * Paints the index map or the region labels in palette colours and, in full runs, shows the result
 * as an intermediate picture. It reads whichever map the caller names, so that map must still be
 * held by the run state.
 */
#include "effects/vectorize/vectorize_map_picture.h"

#include "effects/vectorize/vectorize_progress.h"
#include "gfx/image.h"

namespace tq {

QImage VectorizeMapPicture(const VectorizeRunState& s, bool useLabels) {
    QImage picture(s.w, s.h, kPixelFormat);
    if (picture.isNull()) return picture;
    const size_t pixels = static_cast<size_t>(s.w) * s.h;
    // A map of the wrong size, such as one already released, is not read at all; the picture then
    // comes out fully transparent.
    const bool haveMap = useLabels ? s.labelMap.size() == pixels : s.indexMap.size() == pixels;
    for (int y = 0; y < s.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < s.w; ++x) {
            const size_t i = static_cast<size_t>(y) * s.w + x;
            int index = kNoColour;
            if (haveMap && useLabels) {
                const int32_t label = s.labelMap[i];
                if (label >= 0 && static_cast<size_t>(label) < s.regionPal.size()) index = s.regionPal[label];
            } else if (haveMap) {
                index = s.indexMap[i];
            }
            row[x] = index == kNoColour || index >= kMaxPaletteEntries
                         ? 0u
                         : 0xFF000000u | (uint32_t{s.palR[index]} << 16) | (uint32_t{s.palG[index]} << 8) | s.palB[index];
        }
    }
    return picture;
}

void PaintIndexMapPreview(VectorizeRunState& s, bool useLabels) {
    if (s.preview) return;
    PushVectFeedback(VectorizeMapPicture(s, useLabels));
    // Taken after the push, so the time spent on it does not count towards the next interval.
    s.feedbackTick = VectFeedbackNow();
}

} // namespace tq
