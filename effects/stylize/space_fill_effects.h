#pragma once
// The three space-filling effects (mosaic squares, circles, triangles) around the
// shared placement engine: parameter mapping, working picture, exclusions, initial
// fill, paints and contour layer.
#include "effects/stylize/space_fill_shapes.h"

#include "gfx/image.h"

#include <QImage>

namespace tq {

struct SFDSizes {
    int trialsBase = 0;
    float minHalf = 0, maxHalf = 0;
    float colorTolSq = 0;
    int q = 1;
};
// The slider mapping on a working picture of w x h (in a preview the enlarged one);
// a full run divides both sizes by 1.5.
SFDSizes SpaceFillSizes(int p1, int p2, int p3, int p4, int p5, int w, int h, bool preview);

// One call of a space-filling effect with the given shape kind.
void RunSpaceFilling(SFDShapeKind kind, const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                     bool preview);

} // namespace tq
