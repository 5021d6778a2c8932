/*
 * Paints by walking the canvas pixels under the turned stamp and looking back into the brush for
 * each, so no scaled or turned copy is built and rounding leaves no gaps. StampBrush rounds three
 * corners of the turned rectangle, solves each pixel against the two edges they give, and reads
 * the brush through the column and row tables. StampJob puts off the same call and keeps only the
 * addresses of canvas and brush, so both must outlive the job.
 */
#include "effects/oldpaint/knife_stamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

} // namespace

void StampBrush(OPImage& canvas, int32_t r, int32_t g, int32_t b, const OPBrush& brush, int32_t t3, double x, double y,
                double lside, double sside, double theta) {
    if (!brush.HasPixels()) return;
    const int32_t sw = int32_t(std::floor(lside)), sh = int32_t(std::floor(sside));
    if (sw <= 0 || sh <= 0) return;
    // The scaled brush is read through two column and row tables instead of being
    // built: pixel (u, v) of it is brush pixel (u * W / sw, v * H / sh).
    std::vector<int32_t> srcCol(static_cast<size_t>(sw)), srcRow(static_cast<size_t>(sh));
    // The 64-bit product cannot overflow, and u < sw keeps the result below W: with W = 256 and sw
    // = 100, u = 99 reads column 253.
    for (int32_t u = 0; u < sw; ++u) srcCol[size_t(u)] = int32_t(int64_t(u) * brush.W / sw);
    for (int32_t v = 0; v < sh; ++v) srcRow[size_t(v)] = int32_t(int64_t(v) * brush.H / sh);

    const float rad = float(std::floor(theta) * kPi / 180.0);
    const float c = std::cos(rad), s = std::sin(rad);
    const int32_t rw = RoundEven(std::fabs(c) * sw + std::fabs(s) * sh);
    const int32_t rh = RoundEven(std::fabs(s) * sw + std::fabs(c) * sh);
    // (t, u) is where the brush's first corner falls in the box. For 10 x 4 at 90 degrees the box
    // is 4 x 10 and the corner lands at (4, 0).
    const double t = (rw - sw * double(c) + sh * double(s)) / 2;
    const double u = (rh - sw * double(s) - sh * double(c)) / 2;
    const int32_t c0x = RoundEven(t), c0y = RoundEven(u);
    const int32_t c1x = RoundEven(t + sw * double(c)), c1y = RoundEven(u + sw * double(s));
    const int32_t c2x = RoundEven(t - sh * double(s)), c2y = RoundEven(u + sh * double(c));
    // (ax, ay) is the box step for one scaled brush column, (bx, by) for one row, both taken from
    // the rounded corners.
    const double ax = double(c1x - c0x) / sw, ay = double(c1y - c0y) / sw;
    const double bx = double(c2x - c0x) / sh, by = double(c2y - c0y) / sh;
    const double det = ax * by - ay * bx;
    // Rounding can collapse an edge of a tiny stamp, and the inverse below would then divide by
    // zero.
    if (std::fabs(det) < 1e-12) return;

    const int32_t left = int32_t(std::floor(x)) - rw / 2, top = int32_t(std::floor(y)) - rh / 2;
    const int32_t j0 = std::max(0, -left), j1 = std::min(rw, canvas.W - left);
    const int32_t i0 = std::max(0, -top), i1 = std::min(rh, canvas.H - top);
    // With t3 = 55 a brush alpha of 200 becomes 200 * 200 / 255 = 156.
    const int32_t keep = 255 - t3;
    for (int32_t i = i0; i < i1; ++i) {
        uint8_t* row = canvas.Row(top + i);
        const double dy = i - c0y;
        for (int32_t j = j0; j < j1; ++j) {
            const double dx = j - c0x;
            // Solves (dx, dy) = fu * a + fv * b by Cramer's rule; box pixels outside the brush are
            // skipped next.
            const double fu = std::floor((dx * by - dy * bx) / det), fv = std::floor((ax * dy - ay * dx) / det);
            if (fu < 0 || fv < 0 || fu >= sw || fv >= sh) continue;
            const uint8_t* bp = brush.Px.data() +
                                (size_t(srcRow[size_t(fv)]) * size_t(brush.W) + size_t(srcCol[size_t(fu)])) * 4;
            const int32_t a = bp[3] * keep / 255;
            if (a <= 0) continue;
            uint8_t* d = row + size_t(left + j) * 3;
            // The brush byte darkens inversely, 0 leaving the full colour and 255 giving black.
            // With r = 200, byte 0 and a = 156, a canvas value of 100 becomes 161.
            d[2] = uint8_t((d[2] * (255 - a) + (r * (255 - bp[2]) / 255) * a) / 255);
            d[1] = uint8_t((d[1] * (255 - a) + (g * (255 - bp[1]) / 255) * a) / 255);
            d[0] = uint8_t((d[0] * (255 - a) + (b * (255 - bp[0]) / 255) * a) / 255);
        }
    }
}

std::function<void()> StampJob(OPImage& canvas, int32_t r, int32_t g, int32_t b, const OPBrush& brush, double x,
                               double y, double lside, double sside, double theta, int32_t t3) {
    OPImage* target = &canvas;
    const OPBrush* used = &brush;
    return [=] { StampBrush(*target, r, g, b, *used, t3, x, y, lside, sside, theta); };
}

} // namespace tq
