#pragma once
// The parameters of one stroke's bristle-tuft simulation.
#include <cstdint>

namespace tq::classic {

struct TuftRun {
    int32_t NU = 0;   // knots
    int32_t NTu = 0;  // tufts
    int32_t Sd = 0;   // the stroke's seed
    float Rad = 0;
    float DU = 0;         // knot spacing
    float RampE = 0;      // steepness of the lift-off
    float RampV = 0;      // steepness of the side contact
    float Wander = 0;
    float TSp = 0;        // tuft pitch
    float InvWander = 0;
    float DryK = 0;
    float Heap = 0;
    float LipScale = 0;
    float PickK = 0;
    float InvCarry = 0;
};

} // namespace tq::classic
