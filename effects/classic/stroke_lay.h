#pragma once
// The parameters of one stroke's paint-row pass: its box, knots and tufts, edges,
// grain and paint-tile placement.
#include <cstdint>

namespace tq::classic {

struct StrokeLay {
    int32_t X0 = 0, Y0 = 0;  // box origin
    int32_t NU = 0, NTu = 0;
    int32_t LandOff = 0;  // index offset of the landing table
    int32_t Sd = 0;
    int32_t Kind = 0;
    bool Check = false;
    float Rad = 0;
    float UMin = 0;  // arc length of knot 0
    float InvDU = 0;
    float Reach = 0;
    float RampU = 0;
    float DU = 0;
    float Sig = 0;  // least gradient of the antialiasing
    float GOffU = 0, GOffV = 0;
    float WetEdgeK = 0, EdgeW = 0, InvEdgeW = 0;
    float LandK = 0, LandL = 0;
    float HdLoad = 0;
    float Op = 0;
    float ThickMul = 1;
    int32_t PaintI = 0;
    float PaintOU = 0, PaintOV = 0, PaintS = 0, PaintK = 0, PaintSU = 0;
    float VaryInvU = 0, VaryInvV = 0, VaryM = 0;
    bool CutU = false, CutV = false;
};

} // namespace tq::classic
