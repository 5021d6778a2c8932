#pragma once
// One queued brush stroke of the classic painters and the point type of its path.
#include <cstdint>
#include <vector>

namespace tq::classic {

struct PointF {
    float X = 0;
    float Y = 0;
};
using Polyline = std::vector<PointF>;

struct StrokeCall {
    float PX = 0, PY = 0;  // seed point, pixels
    float Wf = 0;          // base radius (tracing and influence box)
    float Wv = 1;          // width factor: the painted radius is Wf * Wv
    float R = 0, G = 0, B = 0;
    float TestR = 0, TestG = 0, TestB = 0;  // the reference colour at the seed
    float TwoR = 0, TwoG = 0, TwoB = 0;     // second colour (when HasTwo)
    float RotC = 1, RotS = 0;               // rotation of the flow field for this stroke
    bool HasTwo = false;
    bool Check = false;  // test the stroke before laying it
    int32_t Seed = 0;    // 0..999999
};

} // namespace tq::classic
