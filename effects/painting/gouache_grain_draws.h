#pragma once
// The grain draws of one gouache stroke, taken from the run's generator (the linear
// congruential one of gfx/random.h): per tip pixel in order, Random(3), and when that
// is 0 a second draw Random(GrainJit + 1); the pixel's grain step is -(second draw),
// else +GrainJit. A pixel takes one or two draws, so where the generator stands
// after a stroke depends on every draw.
#include <cstdint>

namespace tq {

// Draws the steps of `count` pixels from `seed` into steps[0..count) and returns the
// generator state after the last draw.
// Sixteen states at a time from jumps where the processor has 512-bit vectors.
uint32_t DrawGouacheGrainSteps(uint32_t seed, int grainJit, int8_t* steps, int count);
// The same in steps of `states` (1 or 16; a width the processor lacks falls back to 1):
// for the tests that hold each form against the generator's own draws.
uint32_t DrawGouacheGrainStepsSteps(int states, uint32_t seed, int grainJit, int8_t* steps, int count);

// The state DrawGouacheGrainSteps would return, without the steps: every state is
// reached by a jump from `seed` (eight at a time where the processor has 256-bit
// integer vectors) and only the pattern of one and two draws is followed.
uint32_t SkipGouacheGrainDraws(uint32_t seed, int count);

// The same in steps of `states` (1 or 8; a width the processor lacks falls back to 1):
// for the tests that hold each form against the draws one by one.
uint32_t SkipGouacheGrainDrawsSteps(int states, uint32_t seed, int count);

} // namespace tq
