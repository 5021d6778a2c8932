/*
 * Builds a wash of small colour blots over a white layer in two sweeps. The first goes pixel by
 * pixel, tries ten turned masks at randomly chosen pixels, and records the cheapest fit with its
 * turn and mean colour while it paints. The second reads those records back, cell by cell, and
 * lays the best fits again on top. The blot masks come from the loaded bank, reduced to 10 x 10
 * and turned once per call.
 */
#include "effects/oldpaint/op_watercolor_blots.h"

#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/op_resize.h"
#include "effects/oldpaint/painter_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tq {

namespace {

// Marks a pixel with no blot to offer. A real cost is at most 100 cells of 6096, or 609600, so
// this value never passes a cost limit.
constexpr int32_t kUnset = 99999999;

} // namespace

BlotMask WatercolorBlotShape() {
    const WatercolorMaps& maps = WatercolorBanks();
    OPImage big;
    big.SetSize(kWatercolorBlotSize, kWatercolorBlotSize);
    // The bank travels in the red channel only, so the picture resizer can reduce it; red is read
    // back below.
    for (size_t i = 0; i < maps.blot.size() && i < size_t(kWatercolorBlotSize) * kWatercolorBlotSize; ++i)
        big.Px[i * 3 + 2] = maps.blot[i];
    OPImage small;
    small.SetSize(10, 10);
    ResizeBilinear(big, small);
    BlotMask shape{};
    for (size_t i = 0; i < 100; ++i) shape[i] = small.Px[i * 3 + 2];
    return shape;
}

std::array<BlotMask, 10> WatercolorBlotMasks(const BlotMask& sm) {
    std::array<BlotMask, 10> m{};
    auto at = [](const BlotMask& mask, int row, int col) { return mask[size_t(row * 10 + col)]; };
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            // The two quarter turns just move indices, so they lose nothing to rounding.
            m[0][size_t((9 - j) * 10 + i)] = at(sm, i, j);
            m[5][size_t(j * 10 + (9 - i))] = at(sm, i, j);
        }
    for (int r = 1; r < 10; ++r) {
        if (r == 5) continue;
        const double a = -18.0 * r * 3.14159265358979323846 / 180.0;
        const double ca = std::cos(a), sa = std::sin(a);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // Doubled coordinates put the centre between cells 4 and 5. Going from target to
                // source cell leaves no holes, and without a turn u = -9 maps to cell 0 and u = 9
                // to cell 9.
                const double u = 2 * x - 9, v = 2 * y - 9;
                const int sx = (static_cast<int>(std::nearbyint(u * ca - v * sa)) - 1) / 2 + 5;
                const int sy = (static_cast<int>(std::nearbyint(v * ca + u * sa)) - 1) / 2 + 5;
                m[size_t(r)][size_t(y * 10 + x)] = sx >= 0 && sx <= 9 && sy >= 0 && sy <= 9 ? at(sm, sy, sx) : 255;
            }
    }
    return m;
}

void WatercolorBlots(const OPImage& t, OPImage& e, int32_t p3, int32_t p2, LcgRandom& rnd) {
    const int32_t w = t.W, h = t.H;
    const size_t count = size_t(w) * h;
    auto px = [w](const OPImage& img, int32_t x, int32_t y) { return img.Px.data() + (size_t(y) * w + x) * 3; };
    auto wpx = [w, &e](int32_t x, int32_t y) { return e.Px.data() + (size_t(y) * w + x) * 3; };

    // How far each pixel stands out from the mean of its eight neighbours, averaged over the
    // channels: 100 among 92s gives 8. Border pixels keep 0.
    std::vector<uint8_t> detail(count, 0);
    for (int32_t y = 1; y <= h - 2; ++y) {
        OPPausePoint();
        for (int32_t x = 1; x <= w - 2; ++x) {
            int32_t sum = 0;
            for (int k = 0; k < 3; ++k) {
                int32_t around = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        if (i != 0 || j != 0) around += px(t, x + i, y + j)[k];
                sum += std::abs(px(t, x, y)[k] - around / 8);
            }
            detail[size_t(y) * w + x] = static_cast<uint8_t>(sum / 3);
        }
    }

    const std::array<BlotMask, 10> masks = WatercolorBlotMasks(WatercolorBlotShape());
    auto mask = [&masks](int r, int row, int col) { return masks[size_t(r)][size_t(row * 10 + col)]; };
    // The cost a blot may reach, scaled by the mask's total opacity. At p3 = 100 it allows a
    // summed channel difference of about 32 per cell; at p3 = 0 about 800, more than the 765
    // possible.
    int32_t ink = 0;
    for (uint8_t m : masks[0])
        if (m <= 244) ink += 255 - m;
    ink = ((125 - p3) * ink) / 5;

    std::vector<int32_t> best(count, kUnset);
    std::vector<uint8_t> bestRot(count, 0), bestR(count, 0), bestG(count, 0), bestB(count, 0);

    int32_t cool = 0;
    for (int32_t y = 0; y < h; ++y) {
        OPPausePoint();
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            const int32_t d = detail[at];
            // Drawn for every pixel, tried or not, so the random sequence does not depend on which
            // pixels get a blot.
            const int32_t limit = rnd.Next(ink >> 3) + ink;
            // The cooldown counts pixels in scan order, across row ends too; a detailed pixel
            // cancels it at once.
            if (d > 4) cool = 0;
            if (cool > 0) --cool;
            // For draws of 0..99 a flat pixel is tried 3 times in 100, one with detail 47 every
            // second time. The draw is spent during a cooldown as well.
            if (rnd.Next(100) >= 97 - d && cool == 0) {
                for (int r = 0; r < 10; ++r) {
                    int32_t sr = 0, sg = 0, sb = 0, n = 0;
                    for (int i = 0; i < 10; ++i)
                        for (int j = 0; j < 10; ++j) {
                            const int32_t xx = x - 5 + i, yy = y - 5 + j;
                            if (mask(r, j, i) > 244 || xx < 0 || xx > w - 2 || yy < 0 || yy > h - 2) continue;
                            const uint8_t* p = px(t, xx, yy);
                            sb += p[0];
                            sg += p[1];
                            sr += p[2];
                            ++n;
                        }
                    const int32_t mr = n ? sr / n : 0, mg = n ? sg / n : 0, mb = n ? sb / n : 0;
                    // Sums how far the picture under the mask strays from the blot's mean colour,
                    // weighted by opacity; the weight test skips the same cells as the mask limit
                    // of 244.
                    int32_t cost = 0;
                    for (int32_t yy = std::max(y - 5, 0); yy <= std::min(y + 5, h) - 1; ++yy)
                        for (int32_t xx = std::max(x - 5, 0); xx <= std::min(x + 5, w) - 1; ++xx) {
                            const int32_t wt = 255 - mask(r, yy - y + 5, xx - x + 5);
                            if (wt <= 10) continue;
                            const uint8_t* p = px(t, xx, yy);
                            cost += ((std::abs(p[0] - mb) + std::abs(p[2] - mr) + std::abs(p[1] - mg)) * wt) >> 5;
                        }
                    if (cost < best[at]) {
                        best[at] = cost;
                        bestRot[at] = static_cast<uint8_t>(r);
                        bestR[at] = static_cast<uint8_t>(mr);
                        bestG[at] = static_cast<uint8_t>(mg);
                        bestB[at] = static_cast<uint8_t>(mb);
                    }
                }
            }
            // Untried pixels still hold kUnset and fail here. A fit within an eighth of the limit
            // starts a cooldown, 33 pixels at p2 = 0 and 2 at p2 = 255.
            if (best[at] <= limit) {
                if (best[at] <= (limit >> 3)) cool = 33 - (p2 >> 3);
                // Flat areas get offsets of -7..6, detail of 12 or more only -1..0. The offset
                // crops the blot rather than moving it: ox = 3 paints columns x - 2 to x + 1 from
                // mask columns 0 to 3. The shrunken window keeps mask indices in 0..9, and an
                // offset of 5 or more leaves nothing to paint.
                const int32_t span = 14 - std::min<int32_t>(d, 12);
                const int32_t ox = rnd.Next(span) - span / 2;
                const int32_t oy = rnd.Next(span) - span / 2;
                const int r = bestRot[at];
                for (int32_t yy = y - 5 + std::abs(oy); yy <= y + 4 - std::abs(oy); ++yy) {
                    if (yy < 0 || yy >= h) continue;
                    for (int32_t xx = x - 5 + std::abs(ox); xx <= x + 4 - std::abs(ox); ++xx) {
                        if (xx < 0 || xx >= w) continue;
                        const int32_t m = mask(r, yy - y + 5 - oy, xx - x + 5 - ox);
                        if (m > 244) continue;
                        uint8_t* q = wpx(xx, yy);
                        q[2] = static_cast<uint8_t>((q[2] * m + (255 - m) * bestR[at]) >> 8);
                        q[1] = static_cast<uint8_t>((q[1] * m + (255 - m) * bestG[at]) >> 8);
                        q[0] = static_cast<uint8_t>((q[0] * m + (255 - m) * bestB[at]) >> 8);
                    }
                }
            }
        }
    }

    const int32_t ink2 = ink * 100 / 250;
    int32_t lx[101], ly[101];
    uint8_t block[10 * 10 * 3];
    // Cells start at 5 and end well before the far edge, so every blot centred in one fits the
    // layer and the block copies need no clipping. A picture under 20 pixels on a side has no
    // cells.
    for (int32_t gy = h / 10 - 1; gy >= 1; --gy)
        for (int32_t gx = w / 10 - 1; gx >= 1; --gx) {
            OPPausePoint();
            int32_t k = 100;
            for (;;) {
                // Starting one above kUnset lets even a used-up cell yield a valid position, which
                // keeps the write to best in range.
                int32_t low = kUnset + 1, bx = 0, by = 0;
                for (int32_t xx = 10 * gx - 5; xx <= 10 * gx + 4; ++xx)
                    for (int32_t yy = 10 * gy - 5; yy <= 10 * gy + 4; ++yy)
                        if (best[size_t(yy) * w + xx] < low) {
                            low = best[size_t(yy) * w + xx];
                            bx = xx;
                            by = yy;
                        }
                lx[k] = bx;
                ly[k] = by;
                best[size_t(by) * w + bx] = kUnset;
                // Accepted fits fill the lists from 100 downwards and k ends on the rejected one,
                // hence the start at k + 1. The 101 slots hold a whole cell of 100 plus that
                // reject.
                if (low > ink2) break;
                if (--k < 0) break;
            }
            // Costlier fits go first, so the cheapest, at index 100, ends on top.
            for (int32_t index = k + 1; index <= 100; ++index) {
                const int32_t bx = lx[index], by = ly[index];
                if (bx == 0 || by == 0) continue;
                for (int j = 0; j < 10; ++j)
                    std::copy_n(px(e, bx - 5, by - 5 + j), 30, block + j * 30);
                const size_t at = size_t(by) * w + bx;
                const int r = bestRot[at];
                const int32_t bc[3] = {bestB[at], bestG[at], bestR[at]};
                // The three cheapest fits on detailed pixels blend more softly, half by mask and
                // half as an even mix with a shade shifted by -1, 0 or +1. At index 100, 200 under
                // mask 55 with blot colour 100 becomes (121 + 149) / 2 = 135.
                const bool mixed = 100 - index < 3 && detail[at] > 9;
                for (int j = 0; j < 10; ++j)
                    for (int i = 0; i < 10; ++i) {
                        const int32_t m = mask(r, j, i);
                        uint8_t* q = block + (j * 10 + i) * 3;
                        if (mixed) {
                            if (m > 239) continue;
                            for (int c = 0; c < 3; ++c) {
                                const int32_t nc = std::clamp(bc[c] - 1 + (100 - index), 0, 255);
                                q[c] = static_cast<uint8_t>(
                                    (((q[c] * m + (255 - m) * bc[c]) >> 8) + (50 * q[c] + 50 * nc) / 100) >> 1);
                            }
                        } else {
                            if (m > 244) continue;
                            for (int c = 0; c < 3; ++c)
                                q[c] = static_cast<uint8_t>((q[c] * m + (255 - m) * bc[c]) >> 8);
                        }
                    }
                for (int j = 0; j < 10; ++j)
                    std::copy_n(block + j * 30, 30, wpx(bx - 5, by - 5 + j));
            }
        }
}

} // namespace tq
