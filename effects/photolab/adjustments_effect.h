#pragma once
// Effect 401, adjustments: an optional local-contrast stage, then the tone chain.
#include "effects/photolab/tone_filter.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace tq {

// The tone settings of the five sliders.
ToneSettings AdjustmentsToneSettings(int p1, int p2, int p3, int p5);

// One-dimensional sliding box blurs of an integer plane (edges repeat): every output
// is the window sum div (2r + 1).
void BoxBlurRowsInt(const std::vector<int32_t>& src, std::vector<int32_t>& dst, int r, int w, int h);
void BoxBlurColsInt(const std::vector<int32_t>& src, std::vector<int32_t>& dst, int r, int w, int h);

// The local-contrast stage for P4 > 0 (premultiplied in, premultiplied out). A null
// source gives a null picture. A full run reports its progress (5..90).
QImage StructureStage(const QImage& source, int p4, bool preview);

} // namespace tq
