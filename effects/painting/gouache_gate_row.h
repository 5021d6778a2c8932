#pragma once
// One row of a gouache blob's colour gate: per pixel, whether the blob's strokes may
// colour it and how strongly, from the flat colour and the cover under it. With
// d = |dB| + |dG| + |dR| between flat[c] and the blob's colour:
//   gate[c] = 0 where cover[c] is 0, else min(64, max(0, 104 - d)):
// 64 (full strength) where d <= 40, 104 - d where 40 < d < 105, 0 from 105 on. A stamp
// blends there under its alpha times gate / 64.
// The pixels are independent, so they are made several at a time (sixteen where the
// processor has 512-bit byte and word vectors, eight where it has 256-bit integer
// vectors, else four); every result equals the plain loop's.
#include <cstdint>

namespace tq {

void MakeGouacheGateRow(const uint32_t* flat, const uint8_t* cover, uint32_t colour, uint8_t* gate, int count);

// The same in steps of `pixels` (1, 4, 8 or 16; a width the processor lacks falls back to
// the next narrower): for the tests that hold each form against the plain loop.
void MakeGouacheGateRowSteps(int pixels, const uint32_t* flat, const uint8_t* cover, uint32_t colour, uint8_t* gate,
                             int count);

} // namespace tq
