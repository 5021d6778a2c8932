#pragma once
// The plane filters of the denoise effect, on row-major planes of w x h samples
// (bytes 0..255 or floats). Neighbours beyond the border repeat the edge sample.
// Row passes run through a DenoiseSpan: eight parallel chunks with a progress step
// after each.
#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

using BytePlane = std::vector<uint8_t>;
using FloatPlane = std::vector<float>;

// Progress of one denoise run: a span lo..hi - 1 advanced one step per chunk.
class DenoiseSpan {
public:
    // `report` gets every new value (nothing reports when it is empty).
    explicit DenoiseSpan(std::function<void(int)> report = {}) : report_(std::move(report)) {}
    void Span(int lo, int hi);  // current = lo, limit = hi - 1, reports lo
    void Step();                // below the limit: one up and reported
    // body(y) for rows 0..n-1 in eight consecutive parallel chunks, a Step after each.
    void RunRowsInChunks(int n, const std::function<void(int)>& body);

private:
    std::function<void(int)> report_;
    int current_ = 0;
    int limit_ = 0;
};

void BoxBlurPlane(DenoiseSpan& span, const BytePlane& src, BytePlane& dst, int w, int h, int radius);
void DespecklePlanes(DenoiseSpan& span, BytePlane& y, BytePlane& cb, BytePlane& cr, int w, int h, int thresh);
void BilateralPlane(DenoiseSpan& span, const BytePlane& src, BytePlane& dst, int w, int h, int radius,
                    const std::vector<float>& spatial, const std::vector<float>& range);
void GuidedChromaPlane(DenoiseSpan& span, const BytePlane& src, BytePlane& dst, const BytePlane& guide, int w,
                       int h, int radius, const std::vector<float>& range);
void BoxBlurF(DenoiseSpan& span, FloatPlane& p, int w, int h, int radius);
// `flat` may be empty (no mask).
void FlowSmoothPlane(DenoiseSpan& span, float edgeRef, const BytePlane& src, BytePlane& dst, int w, int h,
                     int radius, const std::vector<float>& range, bool onEdges, const BytePlane& flat);
void FlatMaskPlane(DenoiseSpan& span, float edgeRef, const BytePlane& luma, const BytePlane& cb,
                   const BytePlane& cr, BytePlane& dst, int w, int h, int radius);
void LowFreqPlane(DenoiseSpan& span, float strength, BytePlane& plane, const BytePlane& mask, int w, int h,
                  int radius);
void UnblurPlane(DenoiseSpan& span, float amount, BytePlane& plane, int w, int h, int iterations);

} // namespace tq
