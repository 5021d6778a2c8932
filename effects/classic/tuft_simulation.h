#pragma once
// The bristle tufts of a stroke dragged along its knots: where each tuft lies,
// whether it touches, how much paint it lays and of what colour, the wet paint it
// picks up and the ridges it leaves.
#include "effects/classic/tuft_run.h"

#include <cstdint>

namespace tq::classic {

class Painter;

class TuftSimulation {
public:
    explicit TuftSimulation(Painter& painter) : painter_(painter) {}

    // The whole simulation of the stroke evaluated on the painter: contact, paint
    // and spread, on the painter's team when it is large enough.
    void TuftSteps(const TuftRun& t);

private:
    void TeamTufts(const TuftRun& t, bool second);
    void TuftContact(const TuftRun& t, int32_t t0, int32_t t1);
    void TuftPaint(const TuftRun& t, int32_t t0, int32_t t1);
    void TuftSpread(const TuftRun& t, int32_t k0, int32_t k1);

    Painter& painter_;
};

} // namespace tq::classic
