#pragma once
// Effect 300, Watercolor, and the colour distance its washes use.
#include <cstdint>
#include <functional>

namespace tq {

// Distance of two premultiplied pixel words: a red-mean weighted RGB distance,
// widened by half the alpha difference; pixels under alpha 10 count as empty (0 when
// both are, 255 when one is).
int SpokeColorDistance(uint32_t a, uint32_t b);

// Called on the painting thread just before every wash is filled (for tests that
// check which thread paints; washes over disjoint parts may be filled on two threads
// at once); none by default. Set it while no run is going.
void SetWatercolorFillProbe(std::function<void()> probe);

} // namespace tq
