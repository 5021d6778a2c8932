#pragma once
// Segmentation of a picture into flat planes of colour: edge-preserving smoothing
// (with an optional soft blend away from sharp edges), grid superpixels in CIE
// L*a*b*, merging of neighbouring regions cheapest first through a priority queue,
// and a mode filter. The clustering's updates, the merging and the means run on the
// caller in a fixed order; the per-pixel passes run in row bands, so any team gives
// the same map.
#include "effects/classic/box_blur.h"

#include <cstdint>
#include <vector>

namespace tq::classic {

struct PlaneMapSettings {
    float Cell = 0;         // superpixel spacing, pixels
    float MaxCost = 0;      // merging stops above this cost
    float MinArea = 0;      // size floor of a plane, pixels
    float SmoothSigma = 0;  // spatial sigma of the smoothing
    float Soft = 0;         // sigma of the soft blend; 0 = none
    float CenterX = 0, CenterY = 0, Radius = 1;  // picture centre and half diagonal
    float Grow = 0;         // growth of the size floor toward the border
};

struct PlaneMap {
    std::vector<int32_t> Labels;  // per pixel: its plane 0..Count - 1
    int32_t Count = 0;
    std::vector<float> Mean;  // Count x 3: red, green, blue of each plane
};

// `planes` are the red, green and blue planes (0..1) of a w x h picture; they are
// not changed.
PlaneMap BuildPlaneMap(const FloatPlane* const planes[3], int32_t w, int32_t h, OPTeam* team,
                       const PlaneMapSettings& settings);

} // namespace tq::classic
