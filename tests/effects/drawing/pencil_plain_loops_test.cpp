// The pencil strokes (101) and dynamic pencil (102) effects reorder their work to run
// it in parallel: candidates scored ahead, walks traced ahead. Here each is compared
// with a plain, one-step-at-a-time version of its loop, written straight from the
// rules with nothing shared with the effect's code, on small pictures: the drawings
// and the generator's state after the run must agree exactly.
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/pencil_strokes_effect.h"
#include "effects/effect_test_pictures.h"
#include "engine/effect_context.h"
#include "fixture_rows.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tq;
using tq::testing::Photo;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The program's generator, stepped by hand: seed * 134775813 + 1; a draw below n is
// (seed * n) >> 32, 0 for n <= 0; a real draw is seed / 2^32.
struct Gen {
    uint32_t seed;
    int Below(int n) {
        // The seed steps before n is looked at, so a draw with n <= 0 returns 0 but still uses up
        // one number. The loops below rely on this when a computed range falls to zero. From seed
        // 11 the next seed is 1482533944, and a draw below 100 gives 34.
        seed = seed * 134775813u + 1u;
        return n <= 0 ? 0 : static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
    }
    double Real() {
        seed = seed * 134775813u + 1u;
        // The new seed is divided by 2^32, so the result is at least 0 and below 1.
        return seed / 4294967296.0;
    }
};

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }  // ties to even

// ---------------------------------------------------------------- 101

struct Point {
    int x, y;
};

// The classic integer line from (x0, y0) to (x1, y1), both ends included.
std::vector<Point> LinePoints(int x0, int y0, int x1, int y1) {
    std::vector<Point> pts;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    for (;;) {
        pts.push_back({x0, y0});
        if (x0 == x1 && y0 == y1) break;
        // e2 is taken once, before either step, so both tests see the same error and a diagonal
        // move can change x and y together. From (0, 0) to (2, 1) the points are (0, 0), (1, 0),
        // (2, 1).
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
    return pts;
}

// Pencil strokes with no colour pass (P4 = 0): the grey drawing, premultiplied.
QImage PlainPencilStrokes(const QImage& src, int p1, int p2, int p3, int p5, bool preview, Gen& rng) {
    const int W = src.width(), H = src.height();
    auto px = [&](int x, int y) { return ConstRow(src, y)[x]; };
    auto alpha = [&](int x, int y) { return PixA(px(x, y)); };

    // Only the first 2001 pixels, in row order, decide whether the picture counts as transparent.
    // When none of them has alpha below 250, every pixel of the drawing starts as white.
    bool transparent = false;
    for (int k = 0; k < std::min(W * H, 2001); ++k) transparent |= PixA(px(k % W, k / W)) < 250;

    std::vector<uint32_t> dest(W * H, 0xFFFFFFFFu);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (transparent && alpha(x, y) <= 9) dest[y * W + x] = 0;
    // Scratch copy on which candidate strokes are tried. It is refreshed from dest only along the
    // line being tried, so elsewhere it may hold leftovers of earlier candidates.
    std::vector<uint32_t> work = dest;

    std::vector<int> grey(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t p = px(x, y);
            // Nearly transparent pixels count as white paper. The limit here is alpha below 11,
            // while drawing is barred at 9 and below, so a pixel of alpha 10 aims for white but
            // can still be drawn on.
            grey[y * W + x] = alpha(x, y) < 11 ? 255 : (6 * PixG(p) + 3 * PixR(p) + PixB(p)) / 10;
        }

    // The gradient loop skips the outermost rows and columns, which keep strength 0 and the
    // default angle set here.
    std::vector<int> mag(W * H, 0);
    std::vector<float> ang(W * H, 2.6415927f);
    for (int y = 1; y <= H - 2; ++y)
        for (int x = 1; x <= W - 2; ++x) {
            auto g = [&](int xx, int yy) { return grey[yy * W + xx]; };
            const int gy = 47 * g(x - 1, y - 1) + 162 * g(x, y - 1) + 47 * g(x + 1, y - 1) - 47 * g(x - 1, y + 1) -
                           162 * g(x, y + 1) - 47 * g(x + 1, y + 1);
            const int gx = 47 * g(x - 1, y - 1) + 162 * g(x - 1, y) + 47 * g(x - 1, y + 1) - 47 * g(x + 1, y - 1) -
                           162 * g(x + 1, y) - 47 * g(x + 1, y + 1);
            const int m = std::abs(gx) + std::abs(gy);
            // A strong edge takes its angle from the gradient, turned by about a quarter circle so
            // that strokes run along the edge. A weak one costs one draw, even when m is 0 and the
            // drawn angle is then dropped, so the raster order of this loop is part of the
            // generator's sequence.
            double a;
            if (m > 3000) a = std::atan2(double(gy), double(gx)) + 1.5707;
            else a = rng.Below(100) < 51 ? 2.7415926 : 2.6415927;
            // Folds the angle into 0 to pi, since a stroke has no forward or backward end: -0.5
            // becomes 5.78 and then about 2.64. Light above dark gives pi/2 + 1.5707, a nearly
            // level stroke.
            if (a < 0) a += 2 * kPi;
            if (a > kPi) a -= kPi;
            mag[y * W + x] = m;
            ang[y * W + x] = m == 0 ? 2.6415927f : static_cast<float>(a);
        }
    // Half the cosine, because the stroke reaches this far to each side of its centre; L is then
    // roughly its full length.
    auto cosH = [&](int q) { return std::cos(double(ang[q])) / 2; };
    auto sinH = [&](int q) { return std::sin(double(ang[q])) / 2; };

    const int maxLen = p2 + 5;
    // Capped so that the shortest length never exceeds the longest: sliders 80 and 95 give 80 and
    // 100, sliders 80 and 20 give 25 and 25.
    const int minLen = std::min(p1, maxLen);
    const int quality = Round(2.5 * p5);
    int maxi = 20 * p3 + 100;
    // The full run scales the step count by area, with 40000 pixels as the unit. The added 1 keeps
    // maxi above zero, as it is a divisor below.
    if (!preview) maxi = Round(double(W) * H / 40000.0 * maxi) + 1;
    auto green = [](uint32_t w) { return PixA(w) == 0 ? 255 : PixG(w); };
    auto greyWord = [](int v) { return MakePix(255, v, v, v); };

    for (int i = 0; i <= maxi; ++i) {
        const int pct = i * 100 / maxi;
        // The stroke loop includes its upper bound, so early steps try 26 strokes each and later
        // ones from 1 to 5.
        const int strokes = pct <= 5 ? 25 : i * 4 / maxi;
        // Candidates per stroke shrink as the run goes on. At pct 0, quality 250 gives 9 * 110 =
        // 990, quality 125 gives 110 and quality 0 gives 18; the next line then quarters these for
        // the first steps.
        int n = quality >= 128 ? ((quality - 127) / 15 + 1) * (110 - pct) : (110 - pct) / ((128 - quality) / 25 + 1);
        if (pct <= 4) n /= 4;
        for (int s = 0; s <= strokes; ++s) {
            // Starting from 0 means a candidate must lower the error to be kept. If none does,
            // this stroke leaves the drawing as it is, though its draws are spent.
            int best = 0, fails = 0, bestTone = 0;
            std::vector<Point> bestLine;
            for (int j = 0;; ++j) {
                int x, y, p, gd;
                // Picks a centre off the border, where gradients exist, and favours places where
                // drawing and picture still differ. The demanded difference grows with pct. Up to
                // pct 4 the first place is taken, but the third draw is made all the same and must
                // stay, or the sequence shifts.
                for (;;) {
                    x = rng.Below(W - 2) + 1;
                    y = rng.Below(H - 2) + 1;
                    p = y * W + x;
                    gd = green(dest[p]);
                    const int diff = alpha(x, y) <= 9 ? 0 : std::abs(grey[p] - gd);
                    const int r = rng.Below(5 * pct);
                    if (!(diff < r && pct > 4)) break;
                }
                // One part picture to two parts drawing, so tone builds up over several strokes:
                // grey 60 on white paper gives (60 + 510) / 3 = 190.
                const int tone = (grey[p] + 2 * gd) / 3;
                // The two length draws stand in separate statements to fix their order. A gradient
                // strength below 2500 makes the second range 0, which adds nothing but still steps
                // the generator.
                int L = rng.Below(maxLen / 2 + 100 - pct) / 3;
                L += rng.Below(std::min(mag[p] / 2500, 40)) + minLen + 3;
                L = std::min(L, maxLen);
                const int ex = std::clamp(x + Round(cosH(p) * L), 0, W - 1);
                const int ey = std::clamp(y + Round(sinH(p) * L), 0, H - 1);
                // Compares the angle at the centre with the one at the point half a length away.
                // If they differ by more than 1.05 radians, about 60 degrees, the stroke is cut to
                // a third so that it does not run straight across a bend.
                double d = std::fabs(double(ang[p]) - double(ang[ey * W + ex]));
                if (d > kPi) d = 2 * kPi - d;
                if (d > 1.05) L = std::max(L / 3, 1);
                const int dx = Round(cosH(p) * L), dy = Round(sinH(p) * L);
                const int x0 = std::clamp(x - dx, 0, W - 1), y0 = std::clamp(y - dy, 0, H - 1);
                const int x1 = std::clamp(x + dx, 0, W - 1), y1 = std::clamp(y + dy, 0, H - 1);
                if (std::abs(x1 - x0) <= 2000 && std::abs(y1 - y0) <= 2000) {
                    const std::vector<Point> line = LinePoints(x0, y0, x1, y1);
                    const int cnt = static_cast<int>(line.size());
                    for (const Point& pt : line) work[pt.y * W + pt.x] = dest[pt.y * W + pt.x];
                    for (int t = 0; t < cnt; ++t) {
                        if (alpha(line[t].x, line[t].y) <= 9) continue;
                        // a is the share of the old value: 0 in the middle of the line and growing
                        // towards its ends, so strokes fade out. With 11 points the ends get 5 *
                        // 384 / 10 = 192. Two points would give 384, hence the cap, and a single
                        // point would divide by zero.
                        const int a = std::min(cnt == 1 ? 0 : std::abs(t - cnt / 2) * 384 / (cnt - 1), 255);
                        uint32_t& w = work[line[t].y * W + line[t].x];
                        w = greyWord((a * green(w) + (255 - a) * tone) / 255);
                    }
                    // z is the change in total error along the line, new minus old, so a negative
                    // value means the stroke brings the drawing closer to the picture.
                    int z = 0;
                    for (const Point& pt : line) {
                        const int q = pt.y * W + pt.x;
                        z += std::abs(green(work[q]) - grey[q]) - std::abs(green(dest[q]) - grey[q]);
                    }
                    if (z < best) {
                        best = z;
                        bestTone = tone;
                        bestLine = line;
                        fails = 0;
                    }
                    // A new best resets the count, which then goes straight to 1. With n = 110 the
                    // limit is 10, so nine further candidates without gain end the search. If
                    // nothing has helped yet, the count starts again and the search runs on until
                    // j reaches n.
                    if (++fails >= n / 20 + 5) {
                        if (best < 0) break;
                        fails = 0;
                    }
                }
                if (j >= n) break;
            }
            if (best < 0) {
                const int cnt = static_cast<int>(bestLine.size());
                for (int t = 0; t < cnt; ++t) {
                    if (alpha(bestLine[t].x, bestLine[t].y) <= 9) continue;
                    // The kept stroke is laid on more lightly than it was scored, with 64 more of
                    // the old value. Its middle takes 191 of 255 parts of the tone, and the ends
                    // of an 11-point line, at 192 + 64, stay unchanged.
                    const int a = std::min((cnt == 1 ? 0 : std::abs(t - cnt / 2) * 384 / (cnt - 1)) + 64, 255);
                    uint32_t& w = dest[bestLine[t].y * W + bestLine[t].x];
                    w = greyWord((a * green(w) + (255 - a) * bestTone) / 255);
                }
            }
        }
    }

    QImage out = MakeSurface(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t w = dest[y * W + x];
            // Only pixels darker than an average of about 180 are deepened, by an amount that
            // follows the edge strength: a strength of 18000 takes 10 off each channel.
            const int sum = PixR(w) + PixG(w) + PixB(w);
            if (alpha(x, y) > 9 && PixA(w) >= 201 && sum <= 539) {
                const int sub = mag[y * W + x] / 1800;
                w = MakePix(PixA(w), std::max(0, PixR(w) - sub), std::max(0, PixG(w) - sub),
                            std::max(0, PixB(w) - sub));
            }
            FixtureRow(out, y)[x] = w;
        }
    return out;
}

// ---------------------------------------------------------------- 102

// A slider 0..100 as a byte: 2.55 p rounded, halves to even. 255 p / 100 is a
// quotient of integers, so a half (p = 10, 30, 50, ...) stays a half and goes to
// even: 50 gives 128 and 90 gives 230. (The double product 2.55 * p would fall just
// below the half for 50 and 90, and give 127 and 229.)
int Scaled(int p) { return Round(255 * p / 100.0); }

// Dynamic pencil on an opaque picture, with no colour pass (P5 = 0): the grey drawing.
QImage PlainDynamicPencil(const QImage& src, int p1, int p2, int p3, int p4, Gen& rng) {
    const int w = src.width(), h = src.height();
    const int iter = Scaled(p1), length = Scaled(p2), blend = Scaled(p3), contrast = Scaled(p4);
    // Src as channel triples (opaque: flattening over white changes nothing).
    std::vector<std::array<int, 3>> pic(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = ConstRow(src, y)[x];
            pic[y * w + x] = {PixR(p), PixG(p), PixB(p)};
        }
    if (contrast > 0) {
        int mean[3];
        for (int c = 0; c < 3; ++c) {
            long sum = 0;
            for (const auto& v : pic) sum += v[c];
            mean[c] = static_cast<int>(sum / (w * h));
        }
        // Windows must read the values from before the change; reading pic itself would feed
        // pixels already adjusted into their neighbours.
        const std::vector<std::array<int, 3>> before = pic;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = -4; dy <= 4; ++dy)
                        for (int dx = -4; dx <= 4; ++dx)
                            sum += before[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)][c];
                    const int v = before[y * w + x][c];
                    // The 9 by 9 window repeats edge pixels, so it holds 81 values at any position
                    // or picture size. Taking the centre out once leaves 80.
                    const int local = (sum - v) / 80;
                    const int m = (2 * local + mean[c]) / 3;
                    // Pushes the value away from m, which is two parts surroundings and one part
                    // picture mean. With v = 100, m = 130 and contrast 128, the step is -38.4,
                    // rounded to -38, giving 62.
                    pic[y * w + x][c] = std::clamp(v + Round((v - m) * contrast / 100.0), 0, 255);
                }
    }
    auto sum = [&](int x, int y) { return pic[y * w + x][0] + pic[y * w + x][1] + pic[y * w + x][2]; };
    std::vector<int> drawing(w * h, 255);

    int maxi = 100 * iter + 1000;
    // Each side scales the number of walks by its length over 200, up to 35 times. At 100 by 100
    // with iter 26 this is 3600 / 4 = 900, and the loop makes one walk more.
    maxi = Round(std::min(35.0, w / 200.0) * maxi * std::min(35.0, h / 200.0));
    for (int i = 0; i <= maxi; ++i) {
        int x, y;
        double cx, cy;
        // Dark places are accepted more often. The draw is at most 254, so a place with an average
        // of 254 or more is never taken, and the loop needs some darker pixel inside the border to
        // end. cx and cy keep the position from before the clamp, which the first step starts
        // from.
        do {
            x = rng.Below(w);
            y = rng.Below(h);
            cx = x;
            cy = y;
            x = std::clamp(x, 1, w - 2);
            y = std::clamp(y, 1, h - 2);
        } while (!(rng.Below(255) > sum(x, y) / 3));
        // The largest signed value over the channels, taken separately for each direction, so gy
        // and gx may come from different channels. Taking absolute values first would change the
        // angle.
        int gyMax = -1 << 30, gxMax = -1 << 30;
        for (int c = 0; c < 3; ++c) {
            auto v = [&](int xx, int yy) { return pic[yy * w + xx][c]; };
            const int gy = 3 * v(x - 1, y - 1) + 10 * v(x, y - 1) + 3 * v(x + 1, y - 1) - 3 * v(x - 1, y + 1) -
                           10 * v(x, y + 1) - 3 * v(x + 1, y + 1);
            const int gx = 3 * v(x - 1, y - 1) + 10 * v(x - 1, y) + 3 * v(x - 1, y + 1) - 3 * v(x + 1, y - 1) -
                           10 * v(x + 1, y) - 3 * v(x + 1, y + 1);
            gyMax = std::max(gyMax, gy);
            gxMax = std::max(gxMax, gx);
        }
        const int mag = std::abs(gyMax) + std::abs(gxMax);
        double theta;
        // Above the blend threshold the walk follows the edge. Elsewhere it takes one of two
        // hatching slopes; the two angles of each pair lie pi apart, so they are the same slope
        // walked either way.
        if (mag > blend + 1) {
            theta = std::atan2(double(gyMax), double(gxMax)) + 1.5707;
        } else if (rng.Below(100) < 27) {
            theta = rng.Below(100) < 51 ? 3.81229 : 0.6707;
        } else {
            theta = rng.Below(100) < 51 ? 2.74159 : -0.4;
        }
        // The value is not used, but the draw has to happen here to keep the generator in step.
        rng.Real();
        // An integer division, giving 0 to 12. Pressure sets only how long the walk lasts, not how
        // dark it draws.
        double pressure = (768 - sum(x, y)) / 64;
        for (int k = 0; k < 5000;) {
            int& v = drawing[y * w + x];
            // d tells how much lighter the drawing is than the picture, divided by 8 for length
            // 255 and up to 39 for length 0. With v = 255, sum 300 and length 255, d is 58 and v
            // becomes 197 * 255 / 256 = 196. Even d = 0 darkens slightly. A drawing clearly too
            // dark is set back from the picture's first channel.
            int d = (3 * v - sum(x, y)) / ((255 - length) / 8 + 8);
            if (d < -4) {
                v = std::min(255, Round(1.1 * pic[y * w + x][0]));
            } else {
                d = std::max(d, 0);
                v = (255 - d) * v / 256;
            }
            int best = 768;
            double bestOff = 0;
            // One walk step in four, on average, skips the search and keeps the starting heading.
            if (rng.Below(100) >= 25)
                for (int n = 0; n < 16; ++n) {
                    // Sixteen headings from -1.2 to about 1.37 radians around theta, the eighth
                    // being nearly straight ahead. theta stays fixed during the walk, so turns do
                    // not add up.
                    const double off = -1.2 + n * 0.17142857142857143;
                    const int qx = Round(cx + std::cos(theta + off)), qy = Round(cy + std::sin(theta + off));
                    // Not a plain minimum: a later heading wins even if it is lighter by less than
                    // blend / 3, so the order of n matters. With blend 51 the margin is 17, and
                    // 316 replaces a best of 300. The starting 768 lets the first point inside the
                    // border win.
                    if (qx >= 1 && qx <= w - 2 && qy >= 1 && qy <= h - 2 && sum(qx, qy) - best < blend / 3) {
                        best = sum(qx, qy);
                        bestOff = off;
                    }
                }
            // A walk begun on flat ground drops the search result for a small random sway, at the
            // cost of one more draw. mag belongs to the starting point and is not updated. At
            // exactly blend + 1 the walk has a hatching angle but keeps the search.
            if (mag < blend + 1) bestOff = rng.Real() * 0.3 - 0.15;
            cx += std::cos(theta + bestOff);
            cy += std::sin(theta + bestOff);
            x = Round(cx);
            y = Round(cy);
            ++k;
            // The factor runs from 0.7 to 0.87 with length. From pressure 12 at length 255, the
            // walk ends after 51 steps, well before the bound of 5000.
            pressure *= length / 1500.0 + 0.7;
            if (pressure < 0.01) break;
            // Brings both the pixel and the exact position back inside the border before the next
            // round indexes the pictures with them.
            x = std::clamp(x, 1, w - 2);
            y = std::clamp(y, 1, h - 2);
            cx = std::clamp(cx, 1.0, w - 2.0);
            cy = std::clamp(cy, 1.0, h - 2.0);
        }
    }
    QImage out = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = drawing[y * w + x];
            FixtureRow(out, y)[x] = MakePix(255, v, v, v);
        }
    return out;
}

// A photograph whose right part (from column `cut`) is fully transparent.
SharedPicture PartlyTransparent(const char* name, int width, int cut) {
    QImage img = *Photo(name, width);
    // cut must not exceed the picture's width, or the range to fill would run backwards.
    for (int y = 0; y < img.height(); ++y) std::fill(FixtureRow(img, y) + cut, FixtureRow(img, y) + img.width(), 0u);
    return MakeImage(img);
}

// A photograph whose left part (up to column `cut`) is white: whole blocks of the
// drawing match the picture from the start, and strokes drawn near the photograph
// spill into them.
SharedPicture WhiteOnTheLeft(const char* name, int width, int cut) {
    QImage img = *Photo(name, width);
    for (int y = 0; y < img.height(); ++y) std::fill(FixtureRow(img, y), FixtureRow(img, y) + cut, 0xFFFFFFFFu);
    return MakeImage(img);
}

// Runs `body` with the global pool allowed at least four threads, whatever the machine.
template <typename Body>
void WithPoolThreads(Body&& body) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 4));
    body();
    pool->setMaxThreadCount(threads);
}

class PencilPlainLoops : public ::testing::Test {
protected:
    void SetUp() override { SetFixedSeed(false, 0); }
};

} // namespace

TEST_F(PencilPlainLoops, StrokesMatchTheOneByOneSearch) {
    struct Case {
        SharedPicture src;
        std::array<int, 5> p;  // P4 (colour) stays 0
        bool preview;
        uint32_t seed;
    };
    const Case cases[] = {
        {Photo("coffee.png", 64), {5, 20, 40, 0, 50}, false, 11},
        {Photo("camera.png", 48), {0, 0, 30, 0, 100}, true, 12},      // short strokes, many candidates
        {Photo("chelsea.png", 40), {80, 95, 10, 0, 0}, true, 13},     // long strokes on a tiny picture
        {PartlyTransparent("astronaut.png", 50, 30), {3, 10, 60, 0, 70}, false, 14},
        {WhiteOnTheLeft("coffee.png", 200, 110), {10, 20, 40, 0, 50}, true, 15},
        {WhiteOnTheLeft("chelsea.png", 230, 70), {0, 40, 20, 0, 60}, false, 16},
    };
    WithPoolThreads([&] {
        for (const Case& c : cases) {
            const QImage src = *c.src;
            Gen gen{c.seed};
            const QImage expected = PlainPencilStrokes(src, c.p[0], c.p[1], c.p[2], c.p[4], c.preview, gen);
            // How far ahead candidates are scored must not affect the result, so one expected
            // picture and end state serve all three values.
            for (int lookAhead : {1, 7, 256}) {
                Pencil6Tuning tuning;
                tuning.lookAhead = lookAhead;
                tuning.helpers = 3;
                QImage dest = MakeSurface(src.width(), src.height());
                SetRandSeed(c.seed);
                Pencil6Tuned(c.src, dest, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.preview, tuning);
                EXPECT_EQ(dest, expected) << "seed " << c.seed << " look-ahead " << lookAhead;
                // An extra or missing draw late in the run may leave the picture equal; comparing
                // the generator's state reveals it.
                EXPECT_EQ(GetRandSeed(), gen.seed) << "seed " << c.seed << " look-ahead " << lookAhead;
            }
        }
    });
}

TEST_F(PencilPlainLoops, DynamicPencilMatchesTheOneByOneWalks) {
    struct Case {
        const char* photo;
        int width;
        std::array<int, 5> p;  // P5 (colour) stays 0
        uint32_t seed;
    };
    const Case cases[] = {
        {"coffee.png", 120, {10, 80, 20, 0, 0}, 21},
        {"astronaut.png", 90, {0, 30, 60, 40, 0}, 22},  // with local contrast
        {"camera.png", 100, {30, 100, 0, 0, 0}, 23},     // long walks, no blending
        {"chelsea.png", 8, {10, 80, 20, 100, 0}, 24},    // narrower and lower than the contrast window
        {"coffee.png", 100, {10, 80, 40, 70, 0}, 25},    // contrast over several bands of rows
        // Sliders at 50 and 90, where 2.55 p is a half: length, blending and iterations.
        {"chelsea.png", 8, {60, 50, 30, 100, 0}, 26},
        {"coffee.png", 100, {20, 40, 50, 70, 0}, 27},
        {"chelsea.png", 100, {10, 80, 50, 0, 0}, 28},
        {"camera.png", 60, {50, 90, 90, 90, 0}, 29},
    };
    // The plain loop's slider scaling, by hand: 2.55 p, halves to even.
    const int scaled[][2] = {{0, 0}, {1, 3}, {10, 26}, {30, 76}, {49, 125}, {50, 128}, {90, 230}, {100, 255}};
    // Checks the plain version's own scaling first, so that a mismatch in the drawings is not
    // caused by a wrong reference.
    for (const auto& s : scaled) EXPECT_EQ(Scaled(s[0]), s[1]) << "slider " << s[0];
    WithPoolThreads([&] {
        for (const Case& c : cases) {
            const SharedPicture src = Photo(c.photo, c.width);
            Gen gen{c.seed};
            const QImage expected = PlainDynamicPencil(*src, c.p[0], c.p[1], c.p[2], c.p[3], gen);
            QImage dest = MakeSurface(src->width(), src->height());
            // Starts the program's generator from the same seed as gen, which the plain run has
            // already moved on.
            SetRandSeed(c.seed);
            DynamicPencil(src, dest, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], false);
            EXPECT_EQ(dest, expected) << c.photo;
            EXPECT_EQ(GetRandSeed(), gen.seed) << c.photo;
        }
    });
}
