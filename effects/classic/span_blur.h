#pragma once
// Box blurs computed only inside one span [l[y], rt[y]] per row (0 outside), for the
// small boxes of single strokes.
#include <cstdint>
#include <vector>

namespace tq::classic {

// Inside a row's span: the clamped box mean of radius r of the row.
void BlurRowsSpans(const float* src, float* dst, int32_t w, int32_t h, int32_t r, const int32_t* l,
                   const int32_t* rt);
// Down the columns, with running column sums in `sums` (grown to w + w / 4 when
// shorter than w, zeroed). A column entering the span starts from a zero sum: the
// spans must already include a margin of 2r rows around what is nonzero.
void BlurColsSpans(const float* src, float* dst, int32_t w, int32_t h, int32_t r, const int32_t* l,
                   const int32_t* rt, std::vector<double>& sums);

} // namespace tq::classic
