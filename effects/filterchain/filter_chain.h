#pragma once
// The filter chain of the watercolour (612) and illustration (613) looks: blur,
// bilateral smoothing, flow, dabs, smoothing along the flow, sharpening and edge
// masks, ink lines (illustration) and colour grading, on float planes.
#include "effects/filterchain/chain_params.h"
#include "effects/filterchain/chain_rows.h"
#include "effects/oldpaint/op_image.h"

#include <cstdint>

namespace tq {

// dst := src filtered (same size). Lengths scale with refLong / 1138 x Size, refLong
// being the whole picture's longer side (src's when not positive); (offX, offY) is
// src's top-left inside the whole picture, so a crop gets the whole run's dabs.
// Progress rises from 0 to at most 99 and never falls; it runs after every chunk of
// rows and may throw to stop the run.
void FilterChain(const OPImage& src, OPImage& dst, bool illustration, const ChainParams& params, int32_t refLong,
                 int32_t offX, int32_t offY, const ChainProgress& progress);

// The scale unit of a picture whose longer side is refLong.
float ChainScale(int32_t refLong, float size);

} // namespace tq
