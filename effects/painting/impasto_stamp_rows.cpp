#include "effects/painting/impasto_stamp_rows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tq {

namespace {

// The square a scratch draw touches and the grid it samples, as the scratch's own
// Draw works them out.
struct DrawBox {
    int lo, hi, step;
    int x0, x1, y0, y1;  // where the brush may reach, on the grid
};

DrawBox BoxOf(int side, int centre, double size, int lo, int hi, int step) {
    DrawBox b;
    b.lo = std::max(0, lo);
    b.hi = std::min(side - 1, hi);
    b.step = std::max(1, step);
    const int reach = static_cast<int>(std::ceil(size / 2.0 * 1.41422)) + 2;
    b.y0 = std::max(b.lo, centre - reach);
    b.x0 = std::max(b.lo, centre - reach);
    b.y0 += (b.step - (b.y0 - b.lo) % b.step) % b.step;
    b.x0 += (b.step - (b.x0 - b.lo) % b.step) % b.step;
    b.y1 = std::min(b.hi, centre + reach);
    b.x1 = std::min(b.hi, centre + reach);
    return b;
}

// put(x, y, alpha) for the brush's pixels on the rows rowLo..rowHi of the box, the
// brush turned by `angle` about (c, c) and scaled to `size`: each row walked from
// the box's left edge in 16.16 steps exactly as the scratch's Draw walks it, so
// every pixel gets the same alpha whichever rows are asked for.
template <class Put>
void RasterRows(const BrushStamp& stamp, const std::vector<TexelBox>* footprint, double angle, double size,
                double opacity, int c, const DrawBox& box, int rowLo, int rowHi, Put&& put, int colLo = INT_MIN,
                int colHi = INT_MAX) {
    const int x0 = box.x0, x1 = box.x1, step = box.step;
    if (stamp.side <= 0 || !(size > 0) || !(opacity > 0) || x1 < x0 || box.y1 < box.y0) return;
    size_t level = 0;
    int ms = stamp.side;
    while (level + 1 < stamp.levels.size() && ms / 2 >= size) {
        ++level;
        ms /= 2;
    }
    const uint8_t* m = stamp.levels[level].data();
    const int pitch = ms + 2;
    // A sample reads the texels iu, iu + 1 of the rows iv, iv + 1 (bordered): it can
    // have alpha only for iu in x0 - 1 .. x1 and iv in y0 - 1 .. y1 of the footprint,
    // that is (unbordered, as the walk's u and v) within x0 - 2 .. x1 and y0 - 2 .. y1.
    // The walk's 16.16 steps stray from the exact positions by far less than the
    // half texel of margin.
    const TexelBox* fp = footprint && level < footprint->size() ? &(*footprint)[level] : nullptr;
    if (fp && (fp->x1 < fp->x0 || fp->y1 < fp->y0)) return;
    constexpr double kMargin = 0.5;
    const double k = ms / size;
    const double half = size / 2.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const uint32_t alphaScale = static_cast<uint32_t>(std::lround(std::min(1.0, opacity) * 65536.0));
    const double du = cs * k * step, dv = -sn * k * step;
    const int32_t duF = static_cast<int32_t>(std::lround(du * 65536.0));
    const int32_t dvF = static_cast<int32_t>(std::lround(dv * 65536.0));
    const double last = static_cast<double>((x1 - x0) / step);
    const double cx = c, cy = c;
    int yStart = box.y0;
    if (rowLo > yStart) yStart += (rowLo - yStart + step - 1) / step * step;
    const int yEnd = std::min(box.y1, rowHi);
    for (int y = yStart; y <= yEnd; y += step) {
        const double dy = y + 0.5 - cy;
        const double dx0 = x0 + 0.5 - cx;
        const double u0 = (cs * dx0 + sn * dy + half) * k - 0.5;
        const double v0 = (-sn * dx0 + cs * dy + half) * k - 0.5;
        double tLo = 0, tHi = last;
        auto limit = [&](double a, double b) {
            if (std::abs(b) < 1e-12) {
                if (a <= -1.0 || a >= ms) tHi = -1;
                return;
            }
            double t1 = (-1.0 - a) / b, t2 = (ms - a) / b;
            if (t1 > t2) std::swap(t1, t2);
            tLo = std::max(tLo, t1);
            tHi = std::min(tHi, t2);
        };
        limit(u0, du);
        limit(v0, dv);
        if (tHi < tLo) continue;
        const int i0 = static_cast<int>(std::ceil(tLo));
        int i1 = static_cast<int>(std::floor(tHi));
        int32_t uF = static_cast<int32_t>(std::lround((u0 + i0 * du) * 65536.0)) + 65536;
        int32_t vF = static_cast<int32_t>(std::lround((v0 + i0 * dv) * 65536.0)) + 65536;
        int iStart = i0;
        if (fp) {
            // The same walk from the same start, its steps outside the footprint skipped.
            double fLo = tLo, fHi = tHi;
            auto within = [&](double a, double b, double lo, double hi) {
                if (std::abs(b) < 1e-12) {
                    if (a < lo || a > hi) fHi = -1;
                    return;
                }
                double t1 = (lo - a) / b, t2 = (hi - a) / b;
                if (t1 > t2) std::swap(t1, t2);
                fLo = std::max(fLo, t1);
                fHi = std::min(fHi, t2);
            };
            within(u0, du, fp->x0 - 2 - kMargin, fp->x1 + kMargin);
            within(v0, dv, fp->y0 - 2 - kMargin, fp->y1 + kMargin);
            if (fHi < fLo) continue;
            iStart = std::max(i0, static_cast<int>(std::floor(fLo)));
            i1 = std::min(i1, static_cast<int>(std::ceil(fHi)));
            uF += (iStart - i0) * duF;
            vF += (iStart - i0) * dvF;
        }
        // Only the columns colLo..colHi are asked for.
        if (colLo > x0) {
            const int first = static_cast<int>((static_cast<int64_t>(colLo) - x0 + step - 1) / step);
            if (first > iStart) {
                uF += (first - iStart) * duF;
                vF += (first - iStart) * dvF;
                iStart = first;
            }
        }
        if (colHi < x0) continue;
        if (colHi < INT_MAX) i1 = static_cast<int>(std::min<int64_t>(i1, (static_cast<int64_t>(colHi) - x0) / step));
        for (int i = iStart; i <= i1; ++i, uF += duF, vF += dvF) {
            const int iu = uF >> 16, iv = vF >> 16;
            if (static_cast<unsigned>(iu) > static_cast<unsigned>(ms) ||
                static_cast<unsigned>(iv) > static_cast<unsigned>(ms))
                continue;
            const uint32_t fu = (uF >> 8) & 0xFF, fv = (vF >> 8) & 0xFF;
            const uint8_t* t = m + static_cast<size_t>(iv) * pitch + iu;
            const uint32_t top = t[0] * (256 - fu) + t[1] * fu;
            const uint32_t bottom = t[pitch] * (256 - fu) + t[pitch + 1] * fu;
            const uint32_t cov = top * (256 - fv) + bottom * fv;
            const uint32_t a = static_cast<uint32_t>((static_cast<uint64_t>(cov) * alphaScale + (1ull << 31)) >> 32);
            if (a != 0) put(x0 + i * step, y, a);
        }
    }
}

inline uint32_t Tint(uint32_t colour, uint32_t a) {
    return MakePix((PixA(colour) * a + 127) / 255, (PixR(colour) * a + 127) / 255, (PixG(colour) * a + 127) / 255,
                   (PixB(colour) * a + 127) / 255);
}

} // namespace

std::vector<TexelBox> StampFootprint(const BrushStamp& stamp) {
    std::vector<TexelBox> boxes;
    int ms = stamp.side;
    for (const std::vector<uint8_t>& level : stamp.levels) {
        const int pitch = ms + 2;
        TexelBox b;
        b.x0 = b.y0 = pitch;
        for (int y = 0; y < pitch; ++y)
            for (int x = 0; x < pitch; ++x)
                if (level[static_cast<size_t>(y) * pitch + x] != 0) {
                    b.x0 = std::min(b.x0, x);
                    b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y);
                    b.y1 = std::max(b.y1, y);
                }
        boxes.push_back(b);
        ms /= 2;
    }
    return boxes;
}

void DrawStampRows(StampScratch& scratch, const BrushStamp& stamp, const std::vector<TexelBox>* footprint,
                   double angle, double size, double opacity, uint32_t colour, int lo, int hi, int rowLo, int rowHi) {
    const DrawBox box = BoxOf(scratch.Side(), scratch.Centre(), size, lo, hi, 1);
    rowLo = std::max(rowLo, box.lo);
    rowHi = std::min(rowHi, box.hi);
    for (int y = rowLo; y <= rowHi; ++y) std::fill(scratch.Row(y) + box.lo, scratch.Row(y) + box.hi + 1, 0u);
    RasterRows(stamp, footprint, angle, size, opacity, scratch.Centre(), box, rowLo, rowHi,
               [&](int x, int y, uint32_t a) { scratch.Row(y)[x] = Tint(colour, a); });
}

void ShadeStampReliefRows(StampScratch& scratch, int size, int strength, int rowLo, int rowHi) {
    const int c = scratch.Centre();
    const int lo = std::max(1, c - size / 2 - 2);
    const int hi = std::min(scratch.Side() - 2, c + size / 2 + 2);
    const int reach = std::max(1, std::max(1, size / 2 + size / 4));
    // The fading by city-block distance, one entry per distance short of the reach.
    std::vector<int> fade(static_cast<size_t>(reach));
    for (int d = 0; d < reach; ++d) {
        const int f = 255 - (d * 255) / reach;
        fade[static_cast<size_t>(d)] = (f * f) / 255;
    }
    for (int y = std::max(lo, rowLo), yEnd = std::min(hi, rowHi); y <= yEnd; ++y) {
        uint32_t* row = scratch.Row(y);
        const uint32_t* up = scratch.Row(y - 1);
        const uint32_t* down = scratch.Row(y + 1);
        const int dyc = std::abs(y - c);
        if (dyc >= reach) continue;
        const int span = reach - 1 - dyc;
        for (int x = std::max(lo, c - span), xEnd = std::min(hi, c + span); x <= xEnd; ++x) {
            const int a = PixA(row[x]);
            if (a < 6) continue;
            const int d = std::abs(x - c) + dyc;
            if (d >= reach) continue;
            const int ax = std::clamp(static_cast<int>(PixA(row[x + 1])) - static_cast<int>(PixA(row[x - 1])), -40, 40);
            const int ay = std::clamp(static_cast<int>(PixA(down[x])) - static_cast<int>(PixA(up[x])), -40, 40);
            int s = ((ax - ay) * strength) / 10;
            s = ((a * a / 255) * s) / 255;
            s = std::clamp((fade[static_cast<size_t>(d)] * s) / 255, -50, 50);
            if (s == 0) continue;
            int ch[3] = {PixR(row[x]), PixG(row[x]), PixB(row[x])};
            if (s > 0) {
                const int k = std::min(s, 180);
                for (int& v : ch) v = std::clamp(v + ((a - v) * k) / 512, 0, 255);
            } else {
                const int m = 255 - std::min(-s, 180) / 2;
                for (int& v : ch) v = (v * m) >> 8;
            }
            row[x] = MakePix(a, ch[0], ch[1], ch[2]);
        }
    }
}

CandidateScore ScoreStampOnGrid(const BrushStamp& stamp, const std::vector<TexelBox>* footprint, double angle, double size, double opacity, uint32_t colour,
                                int side, int lo, int hi, int step, int ex0, int sx1, int ey0, int sy1,
                                const QImage& source, const RowWriter& canvas, int left, int top) {
    side = std::max(1, side);
    const int centre = side / 2;
    const DrawBox box = BoxOf(side, centre, size, lo, hi, step);
    CandidateScore score;
    const uint32_t* srow = nullptr;
    const uint32_t* crow = nullptr;
    int rowOf = -1;
    RasterRows(stamp, footprint, angle, size, opacity, centre, box, ey0, sy1, [&](int x, int y, uint32_t a) {
        const uint32_t t = Tint(colour, a);
        if (PixA(t) == 0) return;
        if (y != rowOf) {
            rowOf = y;
            srow = ConstRow(source, top + y);
            crow = canvas(top + y);
        }
        const uint32_t q = srow[left + x], c = crow[left + x];
        const int after = StampDistance(q, StampOver(t, c));
        score.gain += StampDistance(q, c) - after;
        score.sumAfter += after;
        ++score.n;
    }, ex0, sx1);
    return score;
}

} // namespace tq
