/*
 * Collects the segments of one open loop at a time; Close moves them into the finished list, which
 * Finish hands over.
 */
#include "vector/svg_loop_builder.h"

namespace tq {

void SvgLoopBuilder::MoveTo(VecPoint p) {
    // Must come first, as Close still reads start_ and segments_ of the previous loop.
    Close();
    start_ = p;
    segments_.clear();
    inLoop_ = true;
}

void SvgLoopBuilder::Append(const VectorSegment& s) {
    if (inLoop_) segments_.push_back(s);
}

void SvgLoopBuilder::LineTo(VecPoint p) {
    VectorSegment s;
    s.P = p;
    Append(s);
}

void SvgLoopBuilder::CurveTo(VecPoint c1, VecPoint c2, VecPoint p) {
    VectorSegment s;
    s.IsCurve = true;
    s.C1 = c1;
    s.C2 = c2;
    s.P = p;
    Append(s);
}

void SvgLoopBuilder::QuadTo(VecPoint p0, VecPoint q, VecPoint p2) {
    // Each cubic control point lies two thirds of the way from its end point to q: p0.X 0 and q.X
    // 3 give 2.
    const float k = 0.6666667f;
    CurveTo({p0.X + (q.X - p0.X) * k, p0.Y + (q.Y - p0.Y) * k}, {p2.X + (q.X - p2.X) * k, p2.Y + (q.Y - p2.Y) * k}, p2);
}

void SvgLoopBuilder::Close() {
    if (!inLoop_) return;
    inLoop_ = false;
    if (segments_.empty()) return;
    VectorLoop loop;
    loop.Start = start_;
    loop.Segments = SharedArray<VectorSegment>(std::move(segments_));
    segments_ = {};
    loops_.push_back(std::move(loop));
}

std::vector<VectorLoop> SvgLoopBuilder::Finish() {
    Close();
    return std::move(loops_);
}

} // namespace tq
