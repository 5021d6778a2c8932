#pragma once
// One row of a gouache stroke's scaled tip laid over the painting. Per cell c of the
// row (alpha a = alpha[c]; nothing happens where a is 0):
//  - heights[c] = min(heights[c] + heightInc[c], 3000) (16-bit heights);
//  - under the colour gate g = gate[c] (0 .. 64: 0 no colour here, 64 the tip's own
//    alpha) the grain colour is blended over paint[c] with alpha a' = (g x a) >> 6,
//    each colour channel ((v >> 8) + 1 + v) >> 8 with v = grain x a' + old x (255 - a');
//    the alpha byte of paint[c] stays.
// The cells of a row are independent of each other, so they are blended several at a
// time (sixteen where the processor has 512-bit byte and word vectors, the row's last
// cells under a mask; eight where it has 256-bit integer vectors, else four); every
// result equals the plain loop's. Heights never exceed 3000 before the call, and a
// cell of alpha 0 has no height increment (the tables are made so).
#include <cstddef>
#include <cstdint>

namespace tq {

// `grain` holds each cell's colour with alpha byte 0.
void StampGouacheTipRow(const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain, const uint8_t* gate,
                        uint16_t* heights, uint32_t* paint, int count);

// The same, one cell after the other: the reference the vector forms are held against.
void StampGouacheTipRowPlain(const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain,
                             const uint8_t* gate, uint16_t* heights, uint32_t* paint, int count);

// The same in steps of `cells` (1, 4, 8 or 16; a width the processor lacks falls back to
// the next narrower): for the tests that hold each form against the plain loop.
void StampGouacheTipRowSteps(int cells, const uint8_t* alpha, const uint8_t* heightInc, const uint32_t* grain,
                             const uint8_t* gate, uint16_t* heights, uint32_t* paint, int count);

// One stamp of a scaled tip: its rows 0 .. rows - 1 (row r of the tables at
// tipOffset + r x tipStride, its gate at gateOffset + r x gateStride, the picture under
// it at pictureOffset + r x pictureStride, each offset that of the row's column 0), each
// laid over its cells max(c0, lo[r]) .. min(c1, hi[r]) as StampGouacheTipRow does (a row
// where that is empty is left). lo[r] and hi[r] are the row's first and last cell of
// nonzero alpha; c0 .. c1 the columns inside the tip and the picture. A row's cells may
// be widened over cells of alpha 0 inside c0 .. c1: they change nothing.
struct GouacheTipStamp {
    const uint8_t* alpha = nullptr;
    const uint8_t* heightInc = nullptr;
    const uint32_t* grain = nullptr;
    ptrdiff_t tipOffset = 0;
    int tipStride = 0;
    const uint8_t* gate = nullptr;
    ptrdiff_t gateOffset = 0;
    int gateStride = 0;
    uint16_t* heights = nullptr;
    uint32_t* paint = nullptr;
    ptrdiff_t pictureOffset = 0;
    int pictureStride = 0;
    const int* lo = nullptr;
    const int* hi = nullptr;
    int rows = 0;
    int c0 = 0, c1 = -1;
};

// Every row of the stamp in one call (the sixteen-cell form inlined in the loop over
// the rows where the processor has it).
void StampGouacheTip(const GouacheTipStamp& tip);
// The same with the row form of `cells` (1, 4, 8 or 16; as StampGouacheTipRowSteps).
void StampGouacheTipSteps(int cells, const GouacheTipStamp& tip);

// A stroke's tables at the tip's own size, per cell i of `count`: with
// v = alpha[i] x heightStep (heightStep 0 .. 150), opacity[i] = (v + 127) div 255,
// height[i] = v div 2550, and grain[i] the base colour plus steps[i] in each channel,
// each held to 0 .. 255, with alpha byte 0. Thirty-two cells a step where the
// processor has 512-bit byte and word vectors.
void MakeGouacheTipTables(const uint8_t* alpha, const int8_t* steps, int count, int heightStep, int baseR,
                          int baseG, int baseB, uint8_t* opacity, uint8_t* height, uint32_t* grain);
// The same one cell after the other: the reference the vector form is held against.
void MakeGouacheTipTablesPlain(const uint8_t* alpha, const int8_t* steps, int count, int heightStep, int baseR,
                               int baseG, int baseB, uint8_t* opacity, uint8_t* height, uint32_t* grain);

// A stroke's tables scaled from the tip's brW x brH to W2 x H2 by nearest neighbour
// (row r reads tip row r x brH / H2, column c tip column c x brW / W2, both rounded
// down), with each row's first and last cell of nonzero opacity in lo[r] and hi[r]
// (W2 and -1 for a row with none). A row that reads the same tip row as the one
// before it is a copy of that one.
void ScaleGouacheTipTables(const uint8_t* opacity, const uint8_t* height, const uint32_t* grain, int brW, int brH,
                           int W2, int H2, uint8_t* opacityOut, uint8_t* heightOut, uint32_t* grainOut, int* lo,
                           int* hi);

// The widest step this processor takes: 16, 8, 4 or 1 cells.
int GouacheTipRowWidth();

} // namespace tq
