// Shape candidates of the space-filling effects: inside tests, evaluation against
// the picture, the free test and the marking.
#include "effects/stylize/space_fill_shapes.h"

#include "gfx/image.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Sine of 120 degrees (half the square root of 3); its cosine is the -0.5 beside it in
// TriangleCorners.
constexpr float kK = 0.8660254f;

struct Corners {
    float ax, ay, bx, by, cx, cy;
};

// Corners at the rotation angle, 120 degrees on and 120 degrees back. half is the distance from
// centre to corner, not half a side: with half 10 and no rotation they lie at (X + 10, Y), (X - 5,
// Y + 8.66) and (X - 5, Y - 8.66).
Corners TriangleCorners(float X, float Y, float half, float cosR, float sinR) {
    return {X + half * cosR,
            Y + half * sinR,
            X + half * (-0.5f * cosR - kK * sinR),
            Y + half * (kK * cosR - 0.5f * sinR),
            X + half * (-0.5f * cosR + kK * sinR),
            Y + half * (-0.5f * sinR - kK * cosR)};
}

// One shape's outline, set up once for the many pixels it is asked about; the same
// arithmetic as the inside tests below.
class Outline {
public:
    Outline(SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR)
        : kind_(kind), cx_(cx), cy_(cy), half_(half), cosR_(cosR), sinR_(sinR) {
        if (kind == SFDShapeKind::Triangle) c_ = TriangleCorners(cx, cy, half, cosR, sinR);
    }
    // A pixel belongs to the shape when its centre, half a pixel in from its corner, lies inside
    // or exactly on the outline.
    bool HoldsPixel(int x, int y) const {
        const float px = x + 0.5f, py = y + 0.5f;
        switch (kind_) {
        case SFDShapeKind::Square: {
            const float dx = px - cx_, dy = py - cy_;
            // Turns the offset back by the shape's rotation, so u and v run along the square's own
            // sides and one comparison with half per axis is enough.
            const float u = dy * sinR_ + dx * cosR_;
            const float v = dy * cosR_ - dx * sinR_;
            return half_ >= std::fabs(u) && half_ >= std::fabs(v);
        }
        case SFDShapeKind::Disc: {
            const float dx = px - cx_, dy = py - cy_;
            return dx * dx + dy * dy <= half_ * half_;
        }
        case SFDShapeKind::Triangle: {
            // Each value tells by its sign on which side of one edge the point lies. Inside, no
            // two signs differ, whichever way round the corners run; a zero, on an edge, agrees
            // with both signs.
            const float e1 = (px - c_.ax) * (c_.by - c_.ay) - (py - c_.ay) * (c_.bx - c_.ax);
            const float e2 = (px - c_.bx) * (c_.cy - c_.by) - (py - c_.by) * (c_.cx - c_.bx);
            const float e3 = (px - c_.cx) * (c_.ay - c_.cy) - (py - c_.cy) * (c_.ax - c_.cx);
            const bool neg = e1 < 0 || e2 < 0 || e3 < 0;
            const bool pos = e1 > 0 || e2 > 0 || e3 > 0;
            return !(neg && pos);
        }
        }
        return false;
    }

private:
    SFDShapeKind kind_;
    float cx_, cy_, half_, cosR_, sinR_;
    Corners c_{};
};

} // namespace

// Takes the point as given, without the half pixel HoldsPixel adds. The formula has to stay the
// same in both, or they disagree about pixels on the outline.
bool PointInSquare(float px, float py, float cx, float cy, float half, float cosR, float sinR) {
    const float dx = px - cx, dy = py - cy;
    const float u = dy * sinR + dx * cosR;
    const float v = dy * cosR - dx * sinR;
    return half >= std::fabs(u) && half >= std::fabs(v);
}

bool PointInCircle(float px, float py, float cx, float cy, float half) {
    const float dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= half * half;
}

bool PointInTriangle(float px, float py, float cx, float cy, float half, float cosR, float sinR) {
    const Corners c = TriangleCorners(cx, cy, half, cosR, sinR);
    const float e1 = (px - c.ax) * (c.by - c.ay) - (py - c.ay) * (c.bx - c.ax);
    const float e2 = (px - c.bx) * (c.cy - c.by) - (py - c.by) * (c.cx - c.bx);
    const float e3 = (px - c.cx) * (c.ay - c.cy) - (py - c.cy) * (c.ax - c.cx);
    const bool neg = e1 < 0 || e2 < 0 || e3 < 0;
    const bool pos = e1 > 0 || e2 > 0 || e3 > 0;
    return !(neg && pos);
}

// Pixel bounds, both ends included, cut to the picture; a shape wholly outside gives a box that
// callers must test with Empty(). Only triangles heed forEvaluation: at cx 20.5 with half 10 and
// no rotation the corners give columns 15 to 31, the other form 10 to 31. Evaluation samples from
// the box corner, so another box means other samples.
SFDBox ShapeBox(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR,
                 bool forEvaluation) {
    SFDBox b;
    if (kind == SFDShapeKind::Triangle && forEvaluation) {
        const Corners c = TriangleCorners(cx, cy, half, cosR, sinR);
        b.x0 = static_cast<int>(std::floor(std::min({c.ax, c.bx, c.cx})));
        b.x1 = static_cast<int>(std::ceil(std::max({c.ax, c.bx, c.cx})));
        b.y0 = static_cast<int>(std::floor(std::min({c.ay, c.by, c.cy})));
        b.y1 = static_cast<int>(std::ceil(std::max({c.ay, c.by, c.cy})));
    } else {
        // A turned square reaches further along the axes than half: at 45 degrees a half of 10
        // reaches 14.14, rounded up to 15.
        const int e = kind == SFDShapeKind::Square
                          ? static_cast<int>(std::ceil(half * (std::fabs(cosR) + std::fabs(sinR))))
                          : static_cast<int>(std::ceil(half));
        b.x0 = static_cast<int>(std::floor(cx)) - e;
        b.x1 = static_cast<int>(std::ceil(cx)) + e;
        b.y0 = static_cast<int>(std::floor(cy)) - e;
        b.y1 = static_cast<int>(std::ceil(cy)) + e;
    }
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, ctx.w - 1);
    b.y1 = std::min(b.y1, ctx.h - 1);
    return b;
}

// Works out the parts of ShapeBox's evaluation box that don't depend on the centre, once for one
// kind, size and rotation. A change to the box arithmetic there has to be made here too.
SamplePhaseFinder::SamplePhaseFinder(SFDShapeKind kind, float half, float cosR, float sinR, int step)
    : step_(step), triangle_(kind == SFDShapeKind::Triangle) {
    if (triangle_) {
        // A corner's coordinate is the centre's plus an offset; rounding a sum keeps the
        // order of the offsets, so the least corner is the centre plus the least offset.
        const Corners c = TriangleCorners(0.0f, 0.0f, half, cosR, sinR);
        cornerX_ = std::min({c.ax, c.bx, c.cx});
        cornerY_ = std::min({c.ay, c.by, c.cy});
    } else {
        reach_ = kind == SFDShapeKind::Square ? static_cast<int>(std::ceil(half * (std::fabs(cosR) + std::fabs(sinR))))
                                              : static_cast<int>(std::ceil(half));
    }
}

// Sets up an outline for a single pixel; loops over many pixels build one Outline and keep it,
// which saves working out a triangle's corners each time.
bool ShapeContainsPixel(SFDShapeKind kind, int x, int y, float cx, float cy, float half, float cosR, float sinR) {
    return Outline(kind, cx, cy, half, cosR, sinR).HoldsPixel(x, y);
}

namespace {

// Whether a covered pixel lies among the shape's samples (every step-th pixel of the
// box from its corner, inside the outline). Looked for from the centre outwards, row by
// row and within a row, where a shape squeezed between placed ones meets them first.
bool AnyCoveredSample(const SFDContext& ctx, const SFDBox& b, int step, const Outline& outline, float cx, float cy) {
    // Needs a box that isn't empty. Rows 10 to 20 at step 3 give 4 sample rows: 10, 13, 16 and 19.
    const int rows = (b.y1 - b.y0) / step + 1, cols = (b.x1 - b.x0) / step + 1;
    // The centre may lie outside the clipped box, so the starting row and column are clamped to
    // existing samples.
    const int midRow = std::clamp(static_cast<int>((cy - b.y0) / step), 0, rows - 1);
    const int midCol = std::clamp(static_cast<int>((cx - b.x0) / step), 0, cols - 1);
    // The longer of the two sides, so that the walk outwards reaches the far end even when it
    // starts off the middle; the shorter side is skipped once it runs out.
    const int reachRow = std::max(midRow, rows - 1 - midRow), reachCol = std::max(midCol, cols - 1 - midCol);
    auto rowHasCovered = [&](int k) {
        const int y = b.y0 + k * step;
        const uint8_t* covRow = &ctx.Covered[static_cast<size_t>(y) * ctx.w];
        auto covered = [&](int j) {
            const int x = b.x0 + j * step;
            // The covered byte is the cheaper test and goes first; the outline is asked only about
            // covered pixels.
            return covRow[x] != 0 && outline.HoldsPixel(x, y);
        };
        if (covered(midCol)) return true;
        for (int d = 1; d <= reachCol; ++d) {
            if (midCol + d < cols && covered(midCol + d)) return true;
            if (midCol - d >= 0 && covered(midCol - d)) return true;
        }
        return false;
    };
    if (rowHasCovered(midRow)) return true;
    for (int d = 1; d <= reachRow; ++d) {
        if (midRow + d < rows && rowHasCovered(midRow + d)) return true;
        if (midRow - d >= 0 && rowHasCovered(midRow - d)) return true;
    }
    return false;
}

} // namespace

// A circle of this radius about the centre lies inside the shape at every rotation, so a covered
// pixel within it speaks against all rotations at once.
float InscribedRadius(SFDShapeKind kind, float half) {
    // The triangle's edges lie half the corner distance from its centre.
    return kind == SFDShapeKind::Triangle ? 0.5f * half : half;
}

// Tells which sampling phases have a covered pixel in the circle. Bit (y % step) * step + x % step
// stands for a phase: at step 2 an odd row and even column give bit 2. A sample grid meets just
// the pixels that share its corner's phase. The mask has 32 bits, so step must not exceed 5.
uint32_t CoveredPhasesWithin(const SFDContext& ctx, float cx, float cy, float radius, int step, uint32_t wanted) {
    // A hundredth of a pixel short of the radius, so that rounding in the shapes' own
    // inside tests cannot leave out a pixel counted here.
    const double r = static_cast<double>(radius) - 0.01;
    if (r <= 0 || wanted == 0) return 0;
    // Pixel centres sit at +0.5, hence the shift. The bounds are rounded outwards here; scanRow
    // then trims each row to the circle exactly.
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - 0.5 - r)));
    const int y1 = std::min(ctx.h - 1, static_cast<int>(std::ceil(cy - 0.5 + r)));
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - 0.5 - r)));
    const int x1 = std::min(ctx.w - 1, static_cast<int>(std::ceil(cx - 0.5 + r)));
    if (x1 < x0 || y1 < y0 || ctx.BboxAllTilesEmpty(x0, y0, x1, y1)) return 0;
    const double r2 = r * r;
    uint32_t found = 0;
    // Looked for in the bit map of covered pixels, 64 pixels a word; a covered word is
    // split by the column's phase with masks of every step-th bit.
    static constexpr uint64_t kEveryOther = 0x5555555555555555ull;
    static constexpr uint64_t kEveryThird = 0x9249249249249249ull;
    // Entry [step - 1][p] holds bits p, p + step, p + 2 * step and so on. Only steps 1 to 3 have a
    // row; larger steps go through the set bits one by one.
    const uint64_t phaseMask[3][3] = {{~uint64_t{0}, 0, 0},
                                      {kEveryOther, kEveryOther << 1, 0},
                                      {kEveryThird, kEveryThird << 1, kEveryThird << 2}};
    const uint64_t* bits = ctx.CoveredBits.data();
    auto scanRow = [&](int y) {
        const double dy = y + 0.5 - cy;
        // Half the chord's length, squared, at this row; below zero the row misses the circle.
        const double rest = r2 - dy * dy;
        if (rest < 0) return;
        const double reach = std::sqrt(rest);
        const int from = std::max(x0, static_cast<int>(std::ceil(cx - 0.5 - reach)));
        const int to = std::min(x1, static_cast<int>(std::floor(cx - 0.5 + reach)));
        if (to < from) return;
        const int rowPhase = (y % step) * step;
        const size_t base = static_cast<size_t>(y) * ctx.w;
        // Bits are numbered through the whole picture with no padding between rows, so a row can
        // start and end inside a word it shares with its neighbours.
        const size_t first = base + from, last = base + to;
        for (size_t k = first >> 6; k <= last >> 6; ++k) {
            uint64_t word = bits[k];
            // Cuts off pixels before the chord, and the next line those after it: first 70 drops
            // bits 0 to 5 of word 1, last 70 keeps its bits 0 to 6.
            if (k == first >> 6) word &= ~uint64_t{0} << (first & 63);
            if (k == last >> 6) word &= ~uint64_t{0} >> (63 - (last & 63));
            if (word == 0) continue;
            if (step == 1) {
                found |= 1u;
            } else if (step > 3) {
                const int64_t x = static_cast<int64_t>(k << 6) - static_cast<int64_t>(base);
                // Clears the lowest set bit each round. x can be negative, but the masks left only
                // bits of this row, so the column sum is not.
                for (; word != 0; word &= word - 1)
                    found |= 1u << (rowPhase + static_cast<int>((x + __builtin_ctzll(word)) % step));
            } else {
                // Column of the word's bit 0 (before the row's start in its first word).
                const int64_t x = static_cast<int64_t>(k << 6) - static_cast<int64_t>(base);
                // x is negative when the word begins in the row above, and % would keep the sign.
                // With width 101, row 1 and step 3, word 1 starts at x = -37, giving shift 2;
                // phase 0 then takes mask 1, which holds bit 37, the row's column 0.
                const int shift = static_cast<int>(((x % step) + step) % step);
                for (int p = 0; p < step; ++p) {
                    const uint32_t bit = 1u << (rowPhase + p);
                    if (!(wanted & bit) || (found & bit)) continue;
                    if (word & phaseMask[step - 1][(p - shift + step) % step]) found |= bit;
                }
            }
            if ((found & wanted) == wanted) return;
        }
    };
    // Rows are taken from the centre outwards and the search stops once every wanted phase is
    // found; the order affects only the speed, not the result.
    const int mid = std::clamp(static_cast<int>(cy), y0, y1);
    scanRow(mid);
    for (int d = 1; (found & wanted) != wanted && (mid - d >= y0 || mid + d <= y1); ++d) {
        if (mid + d <= y1) scanRow(mid + d);
        if ((found & wanted) != wanted && mid - d >= y0) scanRow(mid - d);
    }
    // Steps 1 and above 3 record phases without looking at wanted, so the extra ones are removed
    // here.
    return found & wanted;
}

// At step 1 there is a single phase, bit 0, so this asks whether any covered pixel lies in the
// circle.
bool CoveredWithin(const SFDContext& ctx, float cx, float cy, float radius) {
    return CoveredPhasesWithin(ctx, cx, cy, radius, 1, 1u) != 0;
}

// Samples every step-th pixel of the shape and, if it passes, fills out with its mean colour and
// score. On false only Score is set, to 0. With a step above 1 covered pixels between the samples
// go unseen, so a true result doesn't replace ShapeIsFree.
bool EvaluateShape(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR,
                   float edgeReject, float colorTolSq, SFDCandidate& out) {
    // Every test below only rejects, so they may run in any order: the cheapest and the
    // most likely to fail first (a covered sample rejects nearly every candidate once
    // the picture fills up).
    out.Score = 0;
    const SFDBox b = ShapeBox(ctx, kind, cx, cy, half, cosR, sinR, true);
    if (b.Empty()) return false;
    const bool allEmpty = ctx.BboxAllTilesEmpty(b.x0, b.y0, b.x1, b.y1);
    const Outline outline(kind, cx, cy, half, cosR, sinR);
    const int step = SampleStep(half);
    if (!allEmpty && AnyCoveredSample(ctx, b, step, outline, cx, cy)) return false;
    const int64_t boxPixels = static_cast<int64_t>(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
    // A quick check on the whole box from summed tables, before any pixel is read. The box also
    // holds pixels outside the shape, hence the looser limit: at tolerance 100 a box variance of
    // 151 rejects, 140 goes on to the sampled test.
    if (ctx.SatStride >= 1 && half >= 6 && boxPixels >= 4) {
        const float n = static_cast<float>(boxPixels);
        const SFDBoxSums sums = ctx.SatBox(b.x0, b.y0, b.x1, b.y1);
        const float mR = sums.R / n;
        const float mG = sums.G / n;
        const float mB = sums.B / n;
        const float var = (sums.G2 / n - mG * mG) + (sums.R2 / n - mR * mR) + (sums.B2 / n - mB * mB);
        if (var > 1.5f * colorTolSq) return false;
    }
    int64_t sR = 0, sG = 0, sB = 0, sR2 = 0, sG2 = 0, sB2 = 0, count = 0;
    for (int y = b.y0; y <= b.y1; y += step) {
        const float* edgeRow = &ctx.EdgeMap[static_cast<size_t>(y) * ctx.w];
        const uint8_t* covRow = &ctx.Covered[static_cast<size_t>(y) * ctx.w];
        const uint32_t* row = reinterpret_cast<const uint32_t*>(ctx.SrcRows[y]);
        for (int x = b.x0; x <= b.x1; x += step) {
            if (!outline.HoldsPixel(x, y)) continue;
            // One sample on too strong an edge rejects the shape, however even the rest is.
            if (edgeRow[x] > edgeReject) return false;
            if (!allEmpty && covRow[x] == 1) return false;
            const uint32_t p = row[x];
            const int64_t R = PixR(p), G = PixG(p), B = PixB(p);
            sR += R;
            sG += G;
            sB += B;
            sR2 += R * R;
            sG2 += G * G;
            sB2 += B * B;
            ++count;
        }
    }
    // A single sample has no variance and would pass any tolerance; with none, the means would
    // divide by zero.
    if (count < 2) return false;
    const float n = static_cast<float>(count);
    const float mR = sR / n, mG = sG / n, mB = sB / n;
    // Mean of the squares less the square of the mean, added over the channels. Reds of 100 and
    // 110 with equal greens and blues give 11050 - 11025 = 25.
    const float var = (sG2 / n - mG * mG) + (sR2 / n - mR * mR) + (sB2 / n - mB * mB);
    if (var > colorTolSq) return false;
    out.X = cx;
    out.Y = cy;
    out.Half = half;
    out.CosR = cosR;
    out.SinR = sinR;
    out.R8 = static_cast<uint8_t>(std::clamp(RoundI(mR), 0, 255));
    out.G8 = static_cast<uint8_t>(std::clamp(RoundI(mG), 0, 255));
    out.B8 = static_cast<uint8_t>(std::clamp(RoundI(mB), 0, 255));
    // Area weighted by evenness: variance 25 at tolerance 100 and half 10 scores 75, while half 20
    // with variance 75 scores 100 and wins. The floor of 1 avoids dividing by a zero tolerance.
    out.Score = (1.0f - var / std::max(1.0f, colorTolSq)) * half * half;
    return true;
}

// The outputs are written on rejection too; score is then 0, and the colours mean nothing.
bool SFDContext::EvaluateSquare(float cx, float cy, float half, float cosR, float sinR, float edgeReject,
                                 float colorTolSq, uint8_t& r8, uint8_t& g8, uint8_t& b8, float& score) const {
    SFDCandidate c;
    const bool ok = EvaluateShape(*this, SFDShapeKind::Square, cx, cy, half, cosR, sinR, edgeReject, colorTolSq, c);
    r8 = c.R8, g8 = c.G8, b8 = c.B8, score = c.Score;
    return ok;
}

// A disc looks the same at any rotation, so it passes the cosine and sine of angle 0.
bool SFDContext::EvaluateCircle(float cx, float cy, float half, float edgeReject, float colorTolSq, uint8_t& r8,
                                 uint8_t& g8, uint8_t& b8, float& score) const {
    SFDCandidate c;
    const bool ok = EvaluateShape(*this, SFDShapeKind::Disc, cx, cy, half, 1, 0, edgeReject, colorTolSq, c);
    r8 = c.R8, g8 = c.G8, b8 = c.B8, score = c.Score;
    return ok;
}

bool SFDContext::EvaluateTriangle(float cx, float cy, float half, float cosR, float sinR, float edgeReject,
                                   float colorTolSq, uint8_t& r8, uint8_t& g8, uint8_t& b8, float& score) const {
    SFDCandidate c;
    const bool ok = EvaluateShape(*this, SFDShapeKind::Triangle, cx, cy, half, cosR, sinR, edgeReject, colorTolSq, c);
    r8 = c.R8, g8 = c.G8, b8 = c.B8, score = c.Score;
    return ok;
}

// Looks at every pixel rather than samples, over the same box MarkShapeCovered uses, so both ask
// about the same pixels. A shape with no pixel in the picture counts as free.
bool ShapeIsFree(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR) {
    const SFDBox b = ShapeBox(ctx, kind, cx, cy, half, cosR, sinR, false);
    if (b.Empty() || ctx.BboxAllTilesEmpty(b.x0, b.y0, b.x1, b.y1)) return true;
    return !AnyCoveredSample(ctx, b, 1, Outline(kind, cx, cy, half, cosR, sinR), cx, cy);
}

void MarkShapeCovered(SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR) {
    const SFDBox b = ShapeBox(ctx, kind, cx, cy, half, cosR, sinR, false);
    const Outline outline(kind, cx, cy, half, cosR, sinR);
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x)
            if (!ctx.IsCovered(x, y) && outline.HoldsPixel(x, y)) {
                // Reached only for pixels not yet covered, so a shape overlapping earlier ones
                // doesn't count a pixel twice.
                ctx.CoverPixel(x, y);
                ++ctx.CoveredCount;
            }
}

} // namespace tq
