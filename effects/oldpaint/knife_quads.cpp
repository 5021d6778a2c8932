#include "effects/oldpaint/knife_quads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tq {

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The smallest integer not below a / b (b not 0).
int64_t CeilDiv(int64_t a, int64_t b) {
    if (b < 0) a = -a, b = -b;
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

} // namespace

void QuadCorners(KnifeQuad& q, KnifeBox& box, double x, double y, double lside, double sside, double angle) {
    const double f = angle * kPi / 180.0;
    const double r = std::sqrt((lside / 2) * (lside / 2) + (sside / 2) * (sside / 2));
    const double phi = std::atan(sside / lside);
    const double cp = r * std::cos(phi + f), sp = r * std::sin(phi + f);
    const double cm = r * std::cos(phi - f), sm = r * std::sin(phi - f);
    q[0] = {RoundEven(x - cp), RoundEven(y - sp)};
    q[1] = {RoundEven(x + cm), RoundEven(y - sm)};
    q[2] = {RoundEven(x + cp), RoundEven(y + sp)};
    q[3] = {RoundEven(x - cm), RoundEven(y + sm)};
    const double as = std::fabs(std::sin(f)), ac = std::fabs(std::cos(f));
    const int32_t hw = RoundEven(sside * as + lside * ac) >> 1;
    const int32_t hh = RoundEven(sside * ac + lside * as) >> 1;
    box.minx = RoundEven(x) - hw;
    box.maxx = RoundEven(x) + hw;
    box.miny = RoundEven(y) - hh;
    box.maxy = RoundEven(y) + hh;
}

std::array<QPointF, 4> QuadCornersExact(double x, double y, double lside, double sside, double angle) {
    const float f = float(angle) * float(kPi) / 180.0f;
    const float ls = float(lside), ss = float(sside);
    const float r = std::sqrt((ls / 2) * (ls / 2) + (ss / 2) * (ss / 2));
    const float phi = std::atan(ss / ls);
    const float cp = r * std::cos(phi + f), sp = r * std::sin(phi + f);
    const float cm = r * std::cos(phi - f), sm = r * std::sin(phi - f);
    const float fx = float(x), fy = float(y);
    return {QPointF(fx - cp, fy - sp), QPointF(fx + cm, fy - sm), QPointF(fx + cp, fy + sp), QPointF(fx - cm, fy + sm)};
}

namespace {

// ceil((n0 + i a) / b) for i = 0, 1, 2, ... (b > 0), one step at a time without a
// division: the value q and the remainder r of n = q b + r, -b < r <= 0.
struct CeilSteps {
    int64_t q = 0, r = 0, sq = 0, sr = 0, b = 1;
    CeilSteps(int64_t n0, int64_t a, int64_t divisor) : b(divisor) {
        q = CeilDiv(n0, b);
        r = n0 - q * b;
        sq = CeilDiv(a, b);
        sr = a - sq * b;
    }
    void Step() {
        q += sq;
        r += sr;
        if (r <= -b) {
            q -= 1;
            r += b;
        }
    }
};

} // namespace

void FillQuadRows(OPImage& img, const KnifeQuad& q, uint32_t colour, int32_t w, int32_t y0, int32_t y1) {
    int32_t ylo = q[0].Y, yhi = q[0].Y;
    for (const KnifePoint& p : q) ylo = std::min(ylo, p.Y), yhi = std::max(yhi, p.Y);
    if (yhi < y0 || ylo >= y1) return;
    ylo = std::max(ylo, y0);
    yhi = std::min(yhi, y1 - 1);
    const uint8_t c0 = uint8_t(colour), c1 = uint8_t(colour >> 8), c2 = uint8_t(colour >> 16);
    auto set = [&](int32_t x, int32_t y) {
        if (x < 0 || x >= w || y < y0 || y >= y1) return;
        uint8_t* p = img.Row(y) + size_t(x) * 3;
        p[0] = c0, p[1] = c1, p[2] = c2;
    };

    // Edge i runs from q[i - 1] (prev) to q[i] (cur) and crosses the rows from its
    // lower end's row up to (not including) its upper end's: there its column is
    // cur.X + ceil((y - cur.Y) (prev.X - cur.X) / (prev.Y - cur.Y)).
    struct Edge {
        int32_t from = 0, to = 0, x = 0;  // rows from..to-1, base column
        CeilSteps steps{0, 0, 1};
    };
    Edge edges[4];
    int ne = 0;
    for (int i = 0; i < 4; ++i) {
        const KnifePoint& prev = q[size_t((i + 3) % 4)];
        const KnifePoint& cur = q[size_t(i)];
        if (prev.Y == cur.Y) continue;
        Edge& e = edges[ne];
        e.from = std::max(std::min(prev.Y, cur.Y), ylo);
        e.to = std::min(std::max(prev.Y, cur.Y), yhi + 1);
        if (e.from >= e.to) continue;
        int64_t a = int64_t(prev.X) - cur.X, b = int64_t(prev.Y) - cur.Y;
        if (b < 0) a = -a, b = -b;
        const int64_t t0 = int64_t(e.from) - cur.Y;
        e.x = cur.X;
        e.steps = CeilSteps(t0 * a, a, b);
        ++ne;
    }
    for (int32_t y = ylo; y <= yhi; ++y) {
        int64_t xs[4];
        int n = 0;
        for (int i = 0; i < ne; ++i) {
            Edge& e = edges[i];
            if (y < e.from || y >= e.to) continue;
            xs[n++] = e.x + e.steps.q;
            e.steps.Step();
        }
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && xs[j - 1] > xs[j]; --j) std::swap(xs[j - 1], xs[j]);
        uint8_t* row = img.Row(y);
        for (int k = 0; k + 1 < n; k += 2) {
            const int64_t from = std::max<int64_t>(xs[k], 0), to = std::min<int64_t>(xs[k + 1], w);
            if (from >= to) continue;
            // Four bytes a pixel, the fourth overwritten by the next pixel; the last
            // pixel of the span gets its three.
            uint8_t* p = row + size_t(from) * 3;
            for (int64_t x = from; x + 1 < to; ++x, p += 3) std::memcpy(p, &colour, 4);
            p[0] = c0, p[1] = c1, p[2] = c2;
        }
    }

    // The outline: step s of an edge of n steps sits at the offset
    // ceil((2 s d - n) / (2 n)) across the edge.
    for (int i = 0; i < 4; ++i) {
        const KnifePoint& a = q[size_t(i)];
        const KnifePoint& b = q[size_t((i + 1) % 4)];
        const int32_t dx = b.X - a.X, dy = b.Y - a.Y;
        if (std::abs(dx) >= std::abs(dy)) {
            const int32_t n = std::abs(dx);
            if (n == 0) continue;
            CeilSteps across(-int64_t(n), 2 * int64_t(dy), 2 * int64_t(n));
            for (int32_t s = 0; s < n; ++s, across.Step()) set(a.X + Sign(dx) * s, a.Y + int32_t(across.q));
        } else {
            const int32_t n = std::abs(dy), sy = Sign(dy);
            // Only the steps whose row lies in y0..y1-1.
            int32_t sLo = 0, sHi = n - 1;
            if (sy > 0) sLo = std::max(sLo, y0 - a.Y), sHi = std::min(sHi, y1 - 1 - a.Y);
            else sLo = std::max(sLo, a.Y - (y1 - 1)), sHi = std::min(sHi, a.Y - y0);
            if (sLo > sHi) continue;
            CeilSteps across(2 * int64_t(sLo) * dx - n, 2 * int64_t(dx), 2 * int64_t(n));
            for (int32_t s = sLo; s <= sHi; ++s, across.Step()) set(a.X + int32_t(across.q), a.Y + sy * s);
        }
    }
}

void FillQuad(OPImage& img, const KnifeQuad& q, uint8_t b0, uint8_t b1, uint8_t b2) {
    FillQuadRows(img, q, uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16, img.W, 0, img.H);
}

void CopyRect(const OPImage& a, OPImage& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({x1, a.W, b.W});
    y1 = std::min({y1, a.H, b.H});
    if (x1 <= x0) return;
    for (int32_t y = y0; y < y1; ++y) std::memcpy(b.Row(y) + size_t(x0) * 3, a.Row(y) + size_t(x0) * 3, size_t(x1 - x0) * 3);
}

} // namespace tq
