#pragma once
// The footprint of a stroke (each box pixel's distance from the centre line and its
// along and across coordinates) and the paint rows that turn the tuft tables into
// the stroke's alpha, colour, height and groove per pixel.
#include "effects/classic/stroke_call.h"
#include "effects/classic/stroke_lay.h"

#include <cstdint>
#include <vector>

namespace tq::classic {

class Painter;

class PaintRows {
public:
    explicit PaintRows(Painter& painter) : painter_(painter) {}

    // The footprint of the stroke box: the path `path` with its running lengths s,
    // on the painter's team for large boxes.
    void ParUV(const Polyline& path, const std::vector<float>& s, float reach, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1);
    void UVRows(const Polyline& path, const std::vector<float>& s, float reach, int32_t x0, int32_t y0, int32_t x1,
                int32_t row0, int32_t row1);
    // The paint rows (or their finishing pass) on the team, cut into pieces of equal
    // span, and rows row0..row1 of the box on this thread.
    void TeamRows(const StrokeLay& lay, bool finish, int64_t total);
    void LayRows(const StrokeLay& lay, int32_t row0, int32_t row1);
    void FinishRows(const StrokeLay& lay, int32_t row0, int32_t row1);

private:
    void TeamUV(const Polyline& path, const std::vector<float>& s, float reach, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1);
    float FinishPaint(const StrokeLay& lay, int32_t x, int32_t y, int32_t i, float r, float g, float b, float rim,
                      float land, float u, float v, float depth, float alpha);

    Painter& painter_;
};

} // namespace tq::classic
