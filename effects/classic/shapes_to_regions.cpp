/*
 * Converts each painter shape into one region, keeping the order of the list, with the outline
 * copied from the corners and the area computed from them.
 */
#include "effects/classic/shapes_to_regions.h"

#include <cmath>

namespace tq::classic {

RegionList ShapesToRegions(const std::vector<CPShape>& shapes) {
    std::vector<VectorRegion> out;
    out.reserve(shapes.size());
    for (const CPShape& s : shapes) {
        VectorRegion r;
        r.Color = 0xFF000000u | s.Color;
        const size_t n = s.Pts.size();
        float a = 0;
        for (size_t i = 0; i < n; ++i) {
            // The modulo joins the last corner to the first; with no corners the loop never runs,
            // so there is no division by zero.
            const PointF p = s.Pts[i], q = s.Pts[(i + 1) % n];
            // The sum is rounded to float after each term. A 2 by 2 square sums to 8, giving an
            // area of 4.
            a = static_cast<float>(double(a) + (double(p.X) * q.Y - double(q.X) * p.Y));
        }
        r.Area = static_cast<int64_t>(std::nearbyint(std::fabs(a) * 0.5f));
        VectorLoop loop;
        if (n > 0) loop.Start = {s.Pts[0].X, s.Pts[0].Y};
        std::vector<VectorSegment> segs;
        segs.reserve(n > 0 ? n - 1 : 0);
        // Makes n - 1 segments for n corners; the edge back to the start is not stored.
        for (size_t i = 1; i < n; ++i) {
            VectorSegment seg;
            seg.P = {s.Pts[i].X, s.Pts[i].Y};
            segs.push_back(seg);
        }
        loop.Segments = SharedArray<VectorSegment>(std::move(segs));
        r.Loops = SharedArray<VectorLoop>(std::vector<VectorLoop>{loop});
        out.push_back(std::move(r));
    }
    return RegionList(std::move(out));
}

} // namespace tq::classic
