#pragma once
// Builds region outlines from move, line, curve and close commands, as both SVG
// readers read them: a segment before the first move or after a close is dropped, a
// loop without segments is dropped, and an open loop is closed by the next move or at
// the end.
#include "vector/vector_records.h"

#include <vector>

namespace tq {

class SvgLoopBuilder {
public:
    void MoveTo(VecPoint p);
    void LineTo(VecPoint p);
    void CurveTo(VecPoint c1, VecPoint c2, VecPoint p);
    // A quadratic from p0 over q to p2, as the cubic of the same curve.
    void QuadTo(VecPoint p0, VecPoint q, VecPoint p2);
    void Close();
    // Closes an open loop and hands over the finished loops.
    std::vector<VectorLoop> Finish();

private:
    void Append(const VectorSegment& s);
    std::vector<VectorLoop> loops_;
    VecPoint start_;
    std::vector<VectorSegment> segments_;
    bool inLoop_ = false;
};

} // namespace tq
