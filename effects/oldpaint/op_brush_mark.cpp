/*
 * Turns a grey mark into a list of paint pixels and tests whether painting them brings the canvas
 * nearer to the target. Build fills the parallel lists xs_, ys_ and values_ once per shape, and
 * Try walks them for the mean colour, the error before, the error after and finally the painting.
 * The canvas is not written until the trial has passed, so a refused mark leaves it unchanged.
 * Blended colours are kept in colours_ between the trial and the painting.
 */
#include "effects/oldpaint/op_brush_mark.h"

#include <cstdlib>

namespace tq {

void BrushMark::Build(const OPImage& st) {
    size_ = st.W;
    xs_.clear();
    ys_.clear();
    values_.clear();
    for (int32_t y = 0; y < st.H; ++y)
        for (int32_t x = 0; x < st.W; ++x) {
            const uint8_t v = st.Px[(size_t(y) * st.W + x) * 3 + 2];
            if (v > 249) continue;
            xs_.push_back(x);
            ys_.push_back(y);
            values_.push_back(v);
        }
    colours_.assign(xs_.size() * 3, 0);
    strips_.assign(size_t(size_) * 6, 0);
}

bool BrushMark::Try(const OPImage& ref, OPImage& dst, int32_t x, int32_t y, bool first, int32_t p5, int32_t k1) {
    const int32_t w = dst.W, h = dst.H, size = size_, half = size / 2;
    const bool odd = (size & 1) != 0;
    const size_t n = xs_.size();
    // The picture's outermost pixels count neither for the mean nor for the errors.
    auto inside = [w, h](int32_t px, int32_t py) { return px >= 1 && px <= w - 2 && py >= 1 && py <= h - 2; };
    auto at = [w](const OPImage& img, int32_t px, int32_t py) { return img.Px.data() + (size_t(py) * w + px) * 3; };
    auto put = [w, &dst](int32_t px, int32_t py) { return dst.Px.data() + (size_t(py) * w + px) * 3; };
    auto core = [size](int32_t mx, int32_t my) { return mx >= 1 && mx <= size - 2 && my >= 1 && my <= size - 2; };

    int64_t sum[3] = {0, 0, 0};
    int64_t count = 0;
    for (size_t e = 0; e < n; ++e) {
        const int32_t px = x + xs_[e] - half, py = y + ys_[e] - half;
        if (!inside(px, py)) continue;
        const uint8_t* r = at(ref, px, py);
        for (int k = 0; k < 3; ++k) sum[k] += r[k];
        ++count;
    }
    int32_t colour[3] = {0, 0, 0};
    if (count > 0)
        for (int k = 0; k < 3; ++k) colour[k] = static_cast<int32_t>(sum[k] / count);

    // Past the first phase the error starts below zero, so a mark must cover a real difference: p5
    // = 55 and half = 10 start it at -2000. If the sum stays negative, the limit becomes 0 and the
    // mark is refused.
    int32_t before = first ? 300000 : (p5 - 255) * half;
    for (size_t e = 0; e < n; ++e) {
        // For an odd size 2 * half is size - 1, which leaves the last column and row out of the
        // error before.
        if (xs_[e] >= 2 * half || ys_[e] >= 2 * half) continue;
        const int32_t px = x + xs_[e] - half, py = y + ys_[e] - half;
        if (!inside(px, py)) continue;
        const uint8_t* r = at(ref, px, py);
        const uint8_t* d = at(dst, px, py);
        before += std::abs(r[0] - d[0]) + std::abs(r[1] - d[1]) + std::abs(r[2] - d[2]);
    }
    if (before < 0) before = 0;
    // With p5 = 0 the caller passes k1 = 514, so an error of 5000 gives 4 * 514 = 2056: the mark
    // has to remove more than half of it. With p5 = 255, k1 is 1024 and nearly the whole error may
    // remain.
    const int32_t limit = (before >> 10) * k1;

    int32_t after = 0;
    for (size_t e = 0; e < n; ++e) {
        const int32_t mx = xs_[e], my = ys_[e];
        const int32_t px = x + mx - half, py = y + my - half;
        if (!inside(px, py)) continue;
        int32_t c[3];
        if (core(mx, my)) {
            const uint8_t* d = at(dst, px, py);
            const int32_t v = values_[e];
            for (int k = 0; k < 3; ++k) {
                // The value weighs the old colour: d = 100, v = 55 and a mean of 200 give (5500 +
                // 40000) >> 8 = 177.
                c[k] = (d[k] * v + (255 - v) * colour[k]) >> 8;
                colours_[e * 3 + k] = static_cast<uint8_t>(c[k]);
            }
        } else {
            // The trial must foresee the strips: an odd mark's last column and row are judged with
            // the neighbour that will be copied into them.
            const uint8_t* d = at(dst, px - (odd && mx == size - 1 ? 1 : 0), py - (odd && my == size - 1 ? 1 : 0));
            for (int k = 0; k < 3; ++k) c[k] = d[k];
        }
        const uint8_t* r = at(ref, px, py);
        after += std::abs(r[0] - c[0]) + std::abs(r[1] - c[1]) + std::abs(r[2] - c[2]);
        // The sum can only grow, so the trial ends at the first excess.
        if (after >= limit) return false;
    }
    if (!(after < limit)) return false;

    const int32_t cx = x - half + size - 1, ry = y - half + size - 1;
    auto columnSlot = [&](int32_t j) { return y - half + j >= 0 && y - half + j < h && cx < w; };
    auto rowSlot = [&](int32_t i) { return x - half + i >= 0 && x - half + i < w && ry < h; };
    // The strips are saved before the core is painted, since the pixels they copy lie in the
    // core's own last column and row and would otherwise carry the new paint.
    if (odd) {
        for (int32_t j = 0; j < size; ++j)
            if (columnSlot(j)) {
                const uint8_t* d = at(dst, cx - 1, y - half + (j < size - 2 ? j : size - 2));
                for (int k = 0; k < 3; ++k) strips_[size_t(j) * 3 + k] = d[k];
            }
        for (int32_t i = 0; i < size - 1; ++i)
            if (rowSlot(i)) {
                const uint8_t* d = at(dst, x - half + i, ry - 1);
                for (int k = 0; k < 3; ++k) strips_[size_t(size + i) * 3 + k] = d[k];
            }
    }
    for (size_t e = 0; e < n; ++e) {
        const int32_t mx = xs_[e], my = ys_[e];
        if (!core(mx, my)) continue;
        const int32_t px = x + mx - half, py = y + my - half;
        if (px < 0 || px >= w || py < 0 || py >= h) continue;
        uint8_t* d = put(px, py);
        // The trial skipped the picture's border pixels, so their colours_ entries are left over
        // from earlier attempts and must be blended here.
        if (px == 0 || px == w - 1 || py == 0 || py == h - 1) {
            const int32_t v = values_[e];
            for (int k = 0; k < 3; ++k) colours_[e * 3 + k] = static_cast<uint8_t>((d[k] * v + (255 - v) * colour[k]) >> 8);
        }
        for (int k = 0; k < 3; ++k) d[k] = colours_[e * 3 + k];
    }
    if (odd) {
        for (int32_t j = 0; j < size; ++j)
            if (columnSlot(j)) {
                uint8_t* d = put(cx, y - half + j);
                for (int k = 0; k < 3; ++k) d[k] = strips_[size_t(j) * 3 + k];
            }
        // The corner pixel was written with the column strip, so the row strip stops one pixel
        // short.
        for (int32_t i = 0; i < size - 1; ++i)
            if (rowSlot(i)) {
                uint8_t* d = put(x - half + i, ry);
                for (int k = 0; k < 3; ++k) d[k] = strips_[size_t(size + i) * 3 + k];
            }
    }
    return true;
}

} // namespace tq
