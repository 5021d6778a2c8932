#pragma once
// Two passes straight on the canvas planes: the fine layer's soft dabs of the
// reference colour at salient places that are still wrong, and the flat blend that
// smooths colour and paint height along the strokes where the reference is flat.
#include "effects/classic/painter.h"

#include <cstdint>

namespace tq::classic {

class FinePainting {
public:
    explicit FinePainting(Painter& painter) : painter_(painter) {}

    // Fine dabs of radius scale r at salient places still wrong.
    void FineLayer(float r);
    // The flat blend along the strokes where the reference is flat (releases the
    // reference planes).
    void FlatBlend();
    // The cell means of a W x H plane at lw x lh, f pixels per cell.
    FloatPlane DownPlane(const FloatPlane& a, int32_t lw, int32_t lh, float f);

private:
    Painter& painter_;
};

} // namespace tq::classic
