#pragma once
// The switches of the parameter panel and the contour and SVG choices the effects
// read at the start of a run. Main thread only.
#include <cstdint>

namespace tq {

struct EffectOptions {
    bool eraseBackground = true;
    bool addTexture = true;
    bool drawContours = false;          // the space-filling effects' contours
    uint32_t contourColor = 0xFF000000u;  // 0xAARRGGBB; alpha is the contour opacity
    bool svgPathsOnly = false;          // Vectorize: contours only
    bool paletteKnifeVector = false;    // the "SVG format" switch
    bool svgAntiAlias = true;
    uint32_t svgPathColor = 0;
    float svgPathWidth = 1.0f;
};

} // namespace tq
