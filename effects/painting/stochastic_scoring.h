#pragma once
// The stochastic painting's quick estimate of a stroke: at the sampled pixels of the
// stroke's box that the turned and scaled mark covers with an alpha of 11 or more,
// how much closer to the source the painting comes when the stroke is laid there.
#include <cstddef>
#include <cstdint>

namespace tq {

// The columns' and rows' weights of the slanted bounds of StrokeScoring.
inline constexpr int kSlants[4][2] = {{2, 1}, {1, 2}, {2, -1}, {1, -2}};

struct StrokeScoring {
    // The source: the pixel (q, r) is source[(r / sourceDiv) * sourceStride + q / sourceDiv]
    // (a lattice copy of every sourceDiv-th row and column, or the source itself).
    const uint32_t* source = nullptr;
    ptrdiff_t sourceStride = 0;
    int sourceDiv = 1;
    // The painting: the pixel (q, r) is painting[(r / paintingDiv) * paintingStride + q / paintingDiv]
    // (a lattice copy of every paintingDiv-th row and column, or the painting itself).
    const uint32_t* painting = nullptr;
    ptrdiff_t paintingStride = 0;
    int paintingDiv = 1;
    bool transparency = false;  // source pixels with alpha below 10 are left out
    // The mark, cell x cell texels, centred on the stroke: its alpha inside the
    // rectangle at (alphaLeft, alphaTop) of alphaWidth x alphaHeight texels, row-major,
    // with 3 readable bytes after the last; every texel outside has an alpha below 11.
    const uint8_t* alpha = nullptr;
    int cell = 250;
    int alphaLeft = 0, alphaTop = 0, alphaWidth = 250, alphaHeight = 250;
    // The least and greatest column + row and column - row (in the whole cell) of the
    // texels of 11 and more: a row's samples are cut to where they may meet those too.
    int sumLow = -1000000, sumHigh = 1000000, differenceLow = -1000000, differenceHigh = 1000000;
    // The same for 2 column + row, column + 2 row, 2 column - row and column - 2 row
    // (kSlants): with those the cut is a polygon of 16 sides around the texels.
    int slantLow[4] = {-1000000, -1000000, -1000000, -1000000};
    int slantHigh[4] = {1000000, 1000000, 1000000, 1000000};
    int strokeAlpha = 255;
    uint32_t paintColour = 0;  // unpremultiplied
    int x = 0, y = 0;          // the stroke's centre
    int r0 = 0, r1 = -1, q0 = 0, q1 = -1;  // its box (inclusive)
    int step = 1;                          // rows and columns that are multiples of it are sampled
    double cs = 1, sn = 0, scale = 1;      // the turn back into the mark, texels per pixel
};

struct StrokeScore {
    int64_t gain = 0;   // distance to the source before less after, summed
    int64_t total = 0;  // distance after, summed
    int64_t samples = 0;
};

// The estimate, in 16 lanes where the processor has AVX-512, else in 8 where it has AVX2.
StrokeScore ScoreStroke(const StrokeScoring& s);
// The same in at most `lanes` lanes (16, 8, or 1: ScoreStrokeOneByOne), as many as the
// processor allows.
StrokeScore ScoreStrokeInLanes(const StrokeScoring& s, int lanes);
// The same one sample at a time.
StrokeScore ScoreStrokeOneByOne(const StrokeScoring& s);

} // namespace tq
