#pragma once
// Brush stamps of the stamp-painting effects: cells cut from a brush sheet, drawn
// turned and scaled into a square scratch buffer, tinted with one colour, shaded
// like thick paint and laid over a painting.
#include "gfx/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tq {

// One brush: its alpha at full size (side x side) and coarser copies, each half the
// side of the one before (2 x 2 means), down to 8 pixels.
struct BrushStamp {
    // The texels of a copy (border included) outside which its alpha is 0.
    struct Extent {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };
    std::vector<uint8_t> alpha;                // side x side, row-major
    std::vector<std::vector<uint8_t>> levels;  // full size and halves, each with a transparent border of one
    std::vector<Extent> extents;               // one per copy in levels (may be left empty: no limit)
    int side = 0;
};

// The brush with this alpha (side x side, row-major).
BrushStamp MakeBrushStamp(std::vector<uint8_t> alpha, int side);

// Cuts `sheet` into cells of `cell` x `cell` pixels, `columns` to a row, in reading
// order. Cutting stops at the first cell that reaches beyond the sheet, and after
// `maxCount` cells when it is not negative. With `skipEmpty` cells without an alpha
// of 11 or more are left out; otherwise every cell is kept (an empty one as a fully
// transparent brush).
std::vector<BrushStamp> CutSheetStamps(const SharedPicture& sheet, int cell, int columns, int maxCount, bool skipEmpty);

// The brush as a picture: white, with its alpha (for AlphaPrincipalAngle).
SharedPicture StampPicture(const BrushStamp& stamp);

// Orientation in radians of a brush's alpha mass over the pixels with alpha >= 21
// (0 when their alpha sum is below 1000).
float StampAxisAngle(const BrushStamp& stamp);

// Narrows [tLo, tHi] to the steps t of a row's walk at which the position a + b t lies
// strictly between low and high (tHi < tLo when there is none).
inline void NarrowStepsWithin(double a, double b, double low, double high, double& tLo, double& tHi) {
    if (std::abs(b) < 1e-12) {
        if (a <= low || a >= high) tHi = -1;
        return;
    }
    double t1 = (low - a) / b, t2 = (high - a) / b;
    if (t1 > t2) std::swap(t1, t2);
    tLo = std::max(tLo, t1);
    tHi = std::min(tHi, t2);
}

// Narrows [tLo, tHi] to the steps t of a row's walk over a copy of a brush, from the
// position (u0, v0) by (du, dv) a step (unbordered texels), at which the four texels
// a sample reads may hold alpha: bordered columns extent.x0 - 1 .. extent.x1 and rows
// alike, with a texel to spare for the rounding of positions stepped in 16.16.
inline void NarrowStepsToExtent(const BrushStamp::Extent& extent, double u0, double v0, double du, double dv,
                                double& tLo, double& tHi) {
    // Unbordered positions: texel column iu of the border is u + 1.
    NarrowStepsWithin(u0, du, extent.x0 - 3.0, extent.x1 + 1.0, tLo, tHi);
    NarrowStepsWithin(v0, dv, extent.y0 - 3.0, extent.y1 + 1.0, tLo, tHi);
}

// Pixel distance with alpha counted twice: 2|dA| + |dR| + |dG| + |dB|.
inline int StampDistance(uint32_t p, uint32_t q) {
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    return 2 * d(PixA(p), PixA(q)) + d(PixR(p), PixR(q)) + d(PixG(p), PixG(q)) + d(PixB(p), PixB(q));
}

// A premultiplied stamp pixel s over a painting pixel d, per byte:
// s + ((v + (v >> 7)) >> 8) with v = d * (255 - alpha of s).
inline uint32_t StampOver(uint32_t s, uint32_t d) {
    const uint32_t a = PixA(s);
    if (a == 0) return d;
    if (a == 255) return s;
    const uint32_t k = 255 - a;
    // Two bytes at a time in 16-bit lanes: d * k <= 65025 and v + (v >> 7) < 65536.
    uint32_t lo = (d & 0x00FF00FFu) * k, hi = ((d >> 8) & 0x00FF00FFu) * k;
    lo = ((lo + ((lo >> 7) & 0x01FF01FFu)) >> 8) & 0x00FF00FFu;
    hi = ((hi + ((hi >> 7) & 0x01FF01FFu)) >> 8) & 0x00FF00FFu;
    lo = ((s & 0x00FF00FFu) + lo) & 0x00FF00FFu;
    hi = (((s >> 8) & 0x00FF00FFu) + hi) & 0x00FF00FFu;
    return lo | (hi << 8);
}

// Sums over the pixels x = first, first + step, ... up to last of a stamp row where the
// stamp has alpha: the distance from the source before the stamp, StampDistance(paint,
// source), and after it, StampDistance(StampOver(stamp, paint), source); and the same
// over the pixels whose distance before is 0. The painting and source pixels of stamp
// column x are at x + offset in their rows.
struct StampRowSums {
    int64_t count = 0, before = 0, after = 0, zeroCount = 0, afterAtZero = 0;
};
void AddStampRowSums(const uint32_t* stampRow, const uint32_t* paintRow, const uint32_t* sourceRow, int offset,
                     int first, int last, int step, StampRowSums& sums);

// Lays the stamp row's pixels first..last over the painting row (the pixel of stamp
// column x at x + offset there): StampOver each. Stamp pixels of alpha 0 must be 0
// (premultiplied), as Draw and ShadeRelief leave them.
void LayStampRow(const uint32_t* stampRow, uint32_t* paintRow, int offset, int first, int last);

// A square scratch buffer of premultiplied words with its centre at side / 2.
class StampScratch {
public:
    explicit StampScratch(int side);
    int Side() const { return side_; }
    int Centre() const { return centre_; }
    uint32_t* Row(int y) { return px_.data() + static_cast<size_t>(y) * side_; }
    const uint32_t* Row(int y) const { return px_.data() + static_cast<size_t>(y) * side_; }
    uint32_t At(int x, int y) const { return px_[static_cast<size_t>(y) * side_ + x]; }

    // Clears the square lo..hi (rows and columns, inclusive) and draws `stamp` into
    // it: turned by `angle` radians (clockwise on screen) about the centre, scaled to
    // a square of `size` pixels centred there, its alpha times `opacity` (0..1), every
    // pixel the premultiplied `colour` scaled by that alpha (the brush shapes a solid
    // colour). Only the square is written; with `step` above 1 only the pixels
    // whose row and column are lo plus a multiple of it (the ones a sampled scoring reads).
    void Draw(const BrushStamp& stamp, double angle, double size, double opacity, uint32_t colour, int lo, int hi,
              int step = 1);

    // The columns first..last of row y outside which the last Draw left no alpha in
    // its square (first > last when it left none); for the rows that Draw wrote
    // (lo plus multiples of its step). Its pixels are on the Draw's grid.
    void RunOf(int y, int& first, int& last) const;

    // For an owner that writes the pixels only through Draw and ShadeRelief (which
    // leaves clear pixels clear): Draw then clears only the columns of each row that
    // earlier Draws may have left with alpha, not the whole square (the same pixels).
    void ClearOnlyWhatDrawsLeft() { clearDrawnOnly_ = true; }

private:
    int side_, centre_;
    std::vector<uint32_t> px_;
    std::vector<int> runFirst_, runLast_;
    // With clearDrawnOnly_: per row the columns outside which every pixel is 0.
    bool clearDrawnOnly_ = false;
    std::vector<int> usedFirst_, usedLast_;
};

// Lays `stamp` over `surface` (premultiplied): turned by `angle` about the point
// (cx, cy) of the surface, scaled to a square of `size` pixels centred there, alpha
// times `opacity`, in the premultiplied `colour`.
void PaintStampOver(QImage& surface, const BrushStamp& stamp, double cx, double cy, double angle, double size,
                    double opacity, uint32_t colour);
// The same on the rows of a width x height surface.
void PaintStampOver(const RowWriter& rows, int width, int height, const BrushStamp& stamp, double cx, double cy,
                    double angle, double size, double opacity, uint32_t colour);
// PaintStampOver at the lattice points of a width x height surface only: the pixels
// whose x and y are multiples of `lattice`, each as PaintStampOver makes it. The
// point (x, y) is points[(y / lattice) * pointsPerRow + x / lattice].
void PaintStampOverLattice(uint32_t* points, int pointsPerRow, int width, int height, int lattice,
                           const BrushStamp& stamp, double cx, double cy, double angle, double size, double opacity,
                           uint32_t colour);
// The pixels PaintStampOver may change (clipped to the surface).
QRect StampOverBox(int width, int height, double cx, double cy, double size);

// Shades the stamp in the square lo..hi (inclusive; 1 <= lo, hi <= side - 2) by the
// slope of its alpha: lit where the alpha rises to the lower left, shadowed on the
// other side, strongest at the centre and fading to nothing at `reach` (a city-block
// distance). `strength` scales the slope (in tenths). With `drawnRunsOnly`, for a
// scratch whose rows lo - 1 .. hi + 1 the last Draw wrote at a step of 1, only the
// pixels within that Draw's runs are looked at (the same result, sooner).
void ShadeRelief(StampScratch& scratch, int lo, int hi, int reach, int strength, bool drawnRunsOnly = false);

// The relief's fading by city-block distance d from the centre, for d below `reach`:
// (255 - d * 255 / reach) squared, over 255.
std::vector<int> ReliefFade(int reach);

// ShadeRelief's shading of the pixels xFirst..xEnd of one scratch row, dyc rows from
// the centre c (every pixel nearer than the reach of `fade`, ReliefFade of it): the
// slopes read from the alpha of `row` and of the rows `up` and `down` around it.
// `plain` keeps to the pixel-by-pixel loop (the same result).
void ShadeReliefRow(uint32_t* row, const uint32_t* up, const uint32_t* down, int xFirst, int xEnd, int c, int dyc,
                    const int* fade, int strength, bool plain = false);

// The relief of a stamp of side `size` with `strength`, on a scratch of any side:
// reach size div 2 + size div 4, over the square centre -+ (size div 2 + 2).
void ShadeStampRelief(StampScratch& scratch, int size, int strength, bool drawnRunsOnly = false);

// Tests: true makes Draw, ShadeRelief, AddStampRowSums and LayStampRow use their plain
// loops instead of the vector forms the processor allows (the same results); false
// restores the choice.
void UsePlainStampRasterForTesting(bool plain);

} // namespace tq
