/*
 * Draws dark strokes on white wherever the source's brightness changes sharply. Luminance is
 * computed once up front, so strokes landing in the output never affect the gradients still to be
 * measured. Each qualifying pixel looks up an angle for its gradient and darkens points on both
 * sides of itself, and overlapping strokes accumulate down to black.
 */
#include "effects/oldpaint/painter_edge_strokes.h"

#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/painter_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tq {

void PainterEdgeStrokes(const OPImage& src, OPImage& dst, int32_t threshold, int32_t fade, int32_t reach) {
    const int32_t w = src.W, h = src.H;
    dst.SetSize(w, h);
    dst.Fill(255);
    // The output is already sized and white here, so a tiny or short source yields a blank layer.
    if (w < 3 || h < 3 || src.Px.size() < size_t(w) * size_t(h) * 3) return;
    std::vector<int32_t> lum(size_t(w) * h);
    for (size_t i = 0; i < lum.size(); ++i) {
        const uint8_t* p = src.Px.data() + i * 3;
        lum[i] = (59 * p[1] + 30 * p[2] + 11 * p[0]) / 100;
    }
    auto L = [&](int32_t x, int32_t y) { return lum[size_t(y) * w + x]; };
    const std::vector<double>& angles = EdgeAngleTable();
    auto darken = [&](int32_t x, int32_t y, int32_t dark) {
        if (x < 0 || x > w - 2 || y < 0 || y > h - 2) return;
        uint8_t* p = dst.Row(y) + size_t(x) * 3;
        for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::max(int32_t(p[k]) - dark, 0));
    };
    for (int32_t y = 1; y <= h - 2; ++y) {
        OPPausePoint();
        for (int32_t x = 1; x <= w - 2; ++x) {
            // The range -255..255 is also what the angle table's index, offset by 255, relies on.
            const int32_t gx = std::clamp((L(x - 1, y - 1) + 2 * L(x - 1, y) + L(x - 1, y + 1) - L(x + 1, y - 1) -
                                           2 * L(x + 1, y) - L(x + 1, y + 1)) / 4,
                                          -255, 255);
            const int32_t gy = std::clamp((L(x - 1, y - 1) + 2 * L(x, y - 1) + L(x + 1, y - 1) - L(x - 1, y + 1) -
                                           2 * L(x, y + 1) - L(x + 1, y + 1)) / 4,
                                          -255, 255);
            const int32_t mag = (std::abs(gx) + std::abs(gy)) >> 1;
            if (mag < threshold || std::abs(std::abs(gx) - std::abs(gy)) < 2) continue;
            const double theta = angles[size_t(gx + 255) * kAngleTableSide + size_t(gy + 255)];
            const double c = std::cos(theta), s = std::sin(theta);
            const int32_t steps = ((mag >> 2) * reach) / 50;
            for (int32_t k = 0; k <= steps; ++k) {
                // With mag 100, reach 25 and fade 190 the darkness runs from 35 at the pixel to 23
                // at step 12. It drops by one per step, so the first value under 1 ends the
                // stroke.
                const int32_t dark = ((mag >> 1) * reach) / 50 - k - (150 - fade) / 4;
                if (dark < 1) break;
                const int32_t dx = int32_t(std::floor(c * k)), dy = int32_t(std::floor(s * k));
                // At k = 0 both calls hit the same pixel, which is therefore darkened twice.
                darken(x - dx, y - dy, dark);
                darken(x + dx, y + dy, dark);
            }
        }
    }
}

} // namespace tq
