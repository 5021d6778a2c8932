#pragma once
// The plane filters of the denoise effect, on row-major planes of w x h samples
// (bytes 0..255 or floats). Neighbours beyond the border repeat the edge sample.
// Row passes run through a DenoiseSpan: eight parallel chunks with a progress step
// after each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
    // body(y0, y1) over bands of rows of 0..n-1 in the same eight chunks, `steps`
    // Steps after each (a fused pass stands for that many row passes).
    void RunBandsInChunks(int n, int steps, const std::function<void(int, int)>& body);

    // Working planes of the filters, kept for the span's lifetime so that pass after
    // pass reuses memory that is already mapped. Uninitialised; a slot holds one
    // plane at a time (the filters give each use its own slot).
    float* FloatScratch(int slot, size_t n);
    uint8_t* ByteScratch(int slot, size_t n);
    // Gives the working planes back (they are taken again when next asked for).
    void ReleaseScratch();

private:
    template <typename T>
    struct Scratch {
        std::unique_ptr<T[]> data;
        size_t size = 0;
        T* Get(size_t n);
    };
    std::function<void(int)> report_;
    std::array<Scratch<float>, 1> floats_;
    std::array<Scratch<uint8_t>, 2> bytes_;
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
