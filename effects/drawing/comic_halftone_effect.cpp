// Effect 203, comic print: four-colour offset printing. The picture is separated
// into cyan, magenta, yellow and black; each separation is printed as round dots on
// its own rotated screen; the four layers are multiplied on white paper, softened a
// little, and optional dark contour lines are laid over the print. Transparent
// parts of the source stay transparent.
#include "effects/drawing/comic_halftone_effect.h"

#include "effects/drawing/contour_mask.h"
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/ink_paint_bands.h"
#include "effects/drawing/ink_planes.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/blur.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace tq {

namespace {

constexpr int kGrain = 32;
// Serves two loops: the band height for stamping contour dots and the band height handed to
// ComicPrintDots.
constexpr int kBandRows = 64;

struct Ink {
    // The angles in the table below are 15, 75, 0 and 45 degrees, so no two inks share a dot grid.
    float angle;  // screen angle, radians
    uint8_t r, g, b;
};
// Indexed by ink: cyan, magenta, yellow, black.
constexpr Ink kInks[4] = {
    {0.2617994f, 0, 200, 255},
    {1.3089969f, 255, 0, 144},
    {0.0f, 255, 247, 0},
    {0.7853982f, 20, 20, 20},
};
// Printing order: yellow, cyan, magenta, black.
constexpr int kInkOrder[4] = {2, 0, 1, 3};

// Product of two bytes over 255, rounded.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
    // Rounds the quotient without a division. White times white stays white: 255 * 255 + 128 =
    // 65153, plus 65153 >> 8 = 254 gives 65407, and 65407 >> 8 = 255.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The print so far, shown on the main window between layers of a full run. The
// worker replaces it while a queued display call may be reading it: the lock
// keeps the two apart.
struct Feedback {
    // Guards FeedbackSnap only. The struct is held through a shared_ptr, so a display call still
    // waiting in the queue keeps it alive after the effect has returned.
    std::mutex m;
    SharedPicture FeedbackSnap;
};

} // namespace

// Side of one screen cell in pixels: p1 = 0 gives 4, 50 gives 22 and 100 gives 40. The contour map
// takes its window, chain length and line thickness from the same number.
int ComicCellSize(int p1) { return std::max(1, RoundI(0.36 * p1) + 4); }

// Splits one premultiplied pixel into ink amounts 0..255, in the index order of kInks. inkScale
// scales the three colours but leaves black alone, so a low value moves the print towards black
// only.
void ComicSeparate(uint32_t premul, float inkScale, uint8_t out[4]) {
    const uint32_t a = PixA(premul);
    if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    float r = PixR(premul), g = PixG(premul), b = PixB(premul);
    if (a != 255) {
        // Back to straight colour. The min catches channels that would come out above 255 when a
        // stored channel exceeds its alpha.
        r = std::min(r * 255.0f / a, 255.0f);
        g = std::min(g * 255.0f / a, 255.0f);
        b = std::min(b * 255.0f / a, 255.0f);
    }
    // Boost the colours away from their grey.
    const float l = 0.587f * g + 0.299f * r + 0.114f * b;
    // Greys do not move, because the weights of l add up to 1. For (200, 100, 100) l is 129.9, so
    // red rises to about 231.5 and the other two fall to about 86.5.
    r = Clamp(l + 1.45f * (r - l), 0.0f, 255.0f);
    g = Clamp(l + 1.45f * (g - l), 0.0f, 255.0f);
    b = Clamp(l + 1.45f * (b - l), 0.0f, 255.0f);
    const float k = 1.0f - std::max({r, g, b}) / 255.0f;
    // Near black prints with black ink alone. Without this exit a pure black pixel would give c =
    // m = y = 1, that is full colour ink under the black.
    if (k >= 0.999f) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
        return;
    }
    // f is the share of the black that is taken out of the colours: 0.5 at inkScale 1, 0.35 at 2.
    // As f stays below 1, kk never exceeds k, so c, m and y cannot go negative and the divisor
    // stays above 0. A mid grey with k = 0.5 at inkScale 1 has kk = 0.25 and c = m = y = 0.25 /
    // 0.75 = 0.33.
    const float f = Clamp(0.65f - 0.15f * inkScale, 0.25f, 0.75f);
    const float kk = k * f;
    float c = (1.0f - r / 255.0f - kk) / (1.0f - kk);
    float m = (1.0f - g / 255.0f - kk) / (1.0f - kk);
    float y = (1.0f - b / 255.0f - kk) / (1.0f - kk);
    if (inkScale < 1.0f) {
        c *= inkScale;
        m *= inkScale;
        y *= inkScale;
    } else if (inkScale > 1.0f) {
        c = std::min(1.0f, c * inkScale);
        m = std::min(1.0f, m * inkScale);
        y = std::min(1.0f, y * inkScale);
    }
    auto plane = [](float v) { return static_cast<uint8_t>(RoundI(Clamp(255.0f * v, 0.0f, 255.0f))); };
    out[0] = plane(c);
    out[1] = plane(m);
    out[2] = plane(y);
    // The full k is stored, not kk: the colours are only partly relieved of the grey that black
    // prints as well.
    out[3] = plane(k);
}

// Fills map with line darkness 0..255, one byte per pixel, by a chain of steps: blurred luminance,
// gradients, thinning, strong and weak classes, linking, stamping. The map is sized and zeroed
// before the early return, so a caller can index it even when no line is found. Pictures under 3
// pixels either way have no interior for the gradients.
void ComicContourMap(const QImage& source, int p5, int cellSize, WorkPlane<uint8_t>& map) {
    const int W = source.width(), H = source.height();
    map.assign(static_cast<size_t>(std::max(W, 0)) * std::max(H, 0), 0);
    if (p5 < 1 || W < 3 || H < 3) return;
    const size_t count = static_cast<size_t>(W) * H;
    auto at = [W](int x, int y) { return static_cast<size_t>(y) * W + x; };

    // Luminance of the slightly blurred picture; transparent counts as black.
    WorkPlane<int32_t> lum(count);
    {
        const QImage src = source.format() == kPixelFormat ? source : source.convertToFormat(kPixelFormat);
        RequireAllocated(src);
        const float sigma = p5 / 100.0f + 1.0f;
        const QImage blurred = GaussianBlur(src, sigma, sigma, BlurEdge::Clamp);
        RequireAllocated(blurred);  // no silent print without its contours
        ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* row = ConstRow(blurred, y);
                for (int x = 0; x < W; ++x) {
                    const uint32_t p = row[x];
                    const int a = PixA(p);
                    int v = 0;
                    // Partly transparent pixels are judged by their straight colour, so a soft
                    // edge does not darken gradually; the luminance drops to 0 only where the
                    // blurred alpha is 0.
                    if (a == 255) {
                        v = (587 * PixG(p) + 299 * PixR(p) + 114 * PixB(p)) / 1000;
                    } else if (a > 0) {
                        const double r = std::min(PixR(p) * 255.0 / a, 255.0);
                        const double g = std::min(PixG(p) * 255.0 / a, 255.0);
                        const double b = std::min(PixB(p) * 255.0 / a, 255.0);
                        v = RoundI(0.587 * g + 0.299 * r + 0.114 * b);
                    }
                    lum[at(x, y)] = v;
                }
            }
        });
    }

    // Sobel gradients on the interior; the border rows and columns are 0.
    WorkPlane<int16_t> gx(count), gy(count), mag(count);  // 16 bits hold them (see SobelRow)
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            int16_t* ox = gx.data() + at(0, y);
            int16_t* oy = gy.data() + at(0, y);
            int16_t* om = mag.data() + at(0, y);
            if (y == 0 || y == H - 1) {
                std::fill(ox, ox + W, 0);
                std::fill(oy, oy + W, 0);
                std::fill(om, om + W, 0);
                continue;
            }
            const int32_t* up = lum.data() + at(0, y - 1);
            const int32_t* mid = lum.data() + at(0, y);
            const int32_t* dn = lum.data() + at(0, y + 1);
            SobelRow(up, mid, dn, W, ox, oy, om);
        }
    });
    lum = {};
    CheckCancellation();

    // Gradient limit for a strong edge, falling as p5 rises, so more lines appear. The two
    // branches meet at 200 for p5 = 50; p5 = 100 ends at 20. The weak limit is 30 percent of it,
    // 60 at p5 = 50.
    const int high = p5 <= 50 ? RoundI(800 - 12.0 * p5) : std::max(RoundI(200 - 3.6 * (p5 - 50)), 20);
    const int low = (3 * high) / 10;
    // Radius of the local mean window. With the floor of 6 the window is at least 13 x 13 before
    // clipping.
    const int R = std::max(cellSize, 6);

    // Horizontal window sums of the magnitude (the window clipped to the picture);
    // with the vertical sums below they give the local mean of the classification.
    WorkPlane<int32_t> hsum(count);
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int16_t* m = mag.data() + at(0, y);
            int32_t* out = hsum.data() + at(0, y);
            int64_t s = 0;
            for (int x = 0; x <= std::min(R, W - 1); ++x) s += m[x];
            // The sum for x is stored first and then moved on to x + 1: column x + R + 1 enters
            // and column x - R leaves. The tests skip columns outside the picture, which is why
            // the divisor is counted per pixel later.
            for (int x = 0; x < W; ++x) {
                out[x] = static_cast<int32_t>(s);
                if (x + R + 1 < W) s += m[x + R + 1];
                if (x - R >= 0) s -= m[x - R];
            }
        }
    });

    // Thinning: keep a magnitude only where it is a maximum across the edge.
    WorkPlane<int16_t> thin(count);
    // Reads only the finished magnitudes and writes only thin, so the result does not depend on
    // the band order. Border rows and columns stay 0, which keeps both neighbours a and b inside
    // the picture.
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            int16_t* out = thin.data() + at(0, y);
            std::fill(out, out + W, 0);
            if (y == 0 || y == H - 1) continue;
            for (int x = 1; x < W - 1; ++x) {
                const size_t i = at(x, y);
                const int32_t m = mag[i];
                if (m < low) continue;
                const int32_t ax = std::abs(gx[i]), ay = std::abs(gy[i]);
                size_t a, b;
                if (ax == 0) {
                    a = at(x, y - 1), b = at(x, y + 1);
                } else if (ay == 0) {
                    a = at(x - 1, y), b = at(x + 1, y);
                } else {
                    // The slope |gy| / |gx| in thousandths; 413 and 2415 stand close to the
                    // tangents of 22.5 and 67.5 degrees. With ax = 100 and ay = 30, q is 300 and
                    // the left and right neighbours are compared; with ay = 100, q is 1000 and the
                    // signs of the gradients choose the diagonal.
                    const int64_t q = (1000 * static_cast<int64_t>(ay)) / ax;
                    if (q <= 413) a = at(x - 1, y), b = at(x + 1, y);
                    else if (q >= 2415) a = at(x, y - 1), b = at(x, y + 1);
                    else if (static_cast<int64_t>(gx[i]) * gy[i] > 0) a = at(x - 1, y - 1), b = at(x + 1, y + 1);
                    else a = at(x + 1, y - 1), b = at(x - 1, y + 1);
                }
                // Ties count as maxima, so two equal neighbours across an edge both survive
                // instead of erasing each other.
                if (m >= mag[a] && m >= mag[b]) out[x] = static_cast<int16_t>(m);
            }
        }
    });
    mag = {};

    // Classification against the local mean magnitude: 2 strong, 1 weak.
    WorkPlane<uint8_t> cls(count, 0);
    {
        // How far an edge must stand out from its surroundings: 2.5 times the local mean at p5 =
        // 50, 1.5 times at 100, and half of that for a weak pixel. Busy texture raises its own
        // mean and so gives fewer lines.
        const float factor = 3.5f - 0.02f * p5;
        const float weakFactor = factor * 0.5f;
        ParallelForBands(0, H, 128, [&](int y0, int y1) {
            // Column sums of hsum over the rows of the current window, slid down the band.
            std::vector<int64_t> col(W, 0);
            // Each band sums its first window from scratch, up to 2 R + 1 rows, and needs nothing
            // from the band above. For later rows only the row y + R is added and the row y - R -
            // 1 removed.
            for (int yy = std::max(y0 - R, 0); yy <= std::min(y0 + R, H - 1); ++yy) {
                const int32_t* h = hsum.data() + at(0, yy);
                for (int x = 0; x < W; ++x) col[x] += h[x];
            }
            for (int y = y0; y < y1; ++y) {
                if (y > y0) {
                    if (y + R < H) {
                        const int32_t* h = hsum.data() + at(0, y + R);
                        for (int x = 0; x < W; ++x) col[x] += h[x];
                    }
                    if (y - R - 1 >= 0) {
                        const int32_t* h = hsum.data() + at(0, y - R - 1);
                        for (int x = 0; x < W; ++x) col[x] -= h[x];
                    }
                }
                // The window is clipped at the picture edge, so its true size is the divisor. In a
                // corner with R = 6 that is 7 x 7 = 49 pixels, not 169.
                const int rows = std::min(y + R, H - 1) - std::max(y - R, 0) + 1;
                const int16_t* n = thin.data() + at(0, y);
                uint8_t* c = cls.data() + at(0, y);
                for (int x = 0; x < W; ++x) {
                    if (n[x] <= 0) continue;
                    const int cols = std::min(x + R, W - 1) - std::max(x - R, 0) + 1;
                    const int64_t mean = col[x] / (static_cast<int64_t>(cols) * rows);
                    // Both limits must hold. At p5 = 50 with a local mean of 100, a magnitude of
                    // 220 passes 200 but not 2.5 * 100 = 250, so it is not strong; it passes 60
                    // and 125 and becomes weak.
                    if (n[x] >= high && n[x] >= RoundHalfEven(static_cast<double>(factor) * mean)) c[x] = 2;
                    else if (n[x] >= low && n[x] >= RoundHalfEven(static_cast<double>(weakFactor) * mean)) c[x] = 1;
                }
            }
        });
    }
    hsum = {};

    // Linking: every group of touching strong and weak pixels that holds a strong one
    // is a chain; short chains are dropped.
    const int minChain = std::max(5, RoundI(0.6 * cellSize));
    WorkPlane<uint8_t> kept(count, 0);
    {
        WorkPlane<uint8_t> visited(count, 0);
        std::vector<uint32_t> stack, chain;
        for (size_t start = 0; start < count; ++start) {
            // Only strong pixels start a group, so weak pixels that touch no such group are never
            // kept.
            if (cls[start] != 2 || visited[start]) continue;
            stack.clear();
            chain.clear();
            stack.push_back(static_cast<uint32_t>(start));
            // Pixels are marked when pushed, not when popped; otherwise one pixel could be pushed
            // by several neighbours and counted more than once in the chain length. The explicit
            // stack keeps long chains off the call stack. Positions are held in 32 bits, so the
            // pixel count has to fit in them.
            visited[start] = 1;
            while (!stack.empty()) {
                const uint32_t p = stack.back();
                stack.pop_back();
                chain.push_back(p);
                const int px = static_cast<int>(p % W), py = static_cast<int>(p / W);
                for (int dy = -1; dy <= 1; ++dy) {
                    const int ny = py + dy;
                    if (ny < 0 || ny >= H) continue;
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx;
                        if ((dx == 0 && dy == 0) || nx < 0 || nx >= W) continue;
                        const size_t q = at(nx, ny);
                        if (cls[q] == 0 || visited[q]) continue;
                        visited[q] = 1;
                        stack.push_back(static_cast<uint32_t>(q));
                    }
                }
            }
            if (static_cast<int>(chain.size()) >= minChain)
                for (uint32_t p : chain) kept[p] = 1;
        }
    }
    cls = {};
    CheckCancellation();

    // Stamping: soft round dots centred on the kept pixels; overlaps keep the maximum.
    const int T = p5 <= 25 ? 0 : std::min(RoundI((p5 - 20) / 20.0 * cellSize / 9.0), 12);
    // Upper limit for lines thickened at corners: half as much again, or at least one more, so T =
    // 10 allows 15.
    const int TMax = T + std::max(T / 2, 1);
    struct Stamp {
        // Centre, radius and peak darkness. Radius 0 selects the fixed 3 x 3 pattern instead of a
        // weight table.
        int x, y, r, ink;
    };
    std::vector<Stamp> stamps;
    for (size_t i = 0; i < count; ++i) {
        if (!kept[i]) continue;
        const int x = static_cast<int>(i % W), y = static_cast<int>(i / W);
        const int32_t n = thin[i];
        // Stronger edges print darker. At p5 = 50, where high is 200, a magnitude of 200 gives 150
        // + 10 + 30 = 190 and a magnitude of 60 gives 45 + 40 = 85.
        const int ink = std::min((150 * n) / std::max(high, 1) + p5 / 5 + 30, 255);
        int r = T;
        if (T >= 1 && n >= 1) {
            // Lines thicken where the gradient directions around the pixel disagree.
            double dsum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                    dsum += std::abs(gx[at(nx, ny)] - gx[i]) + std::abs(gy[at(nx, ny)] - gy[i]);
                }
            // Mean gradient difference relative to the pixel's own magnitude; n >= 1 above keeps
            // the divisor from being 0. With T = 10 and d = 0.75 the radius would grow by 6 to 16
            // and is held at TMax = 15. At d = 1.5 and beyond the line keeps its base radius.
            const double d = dsum / (9.0 * n);
            if (d > 0.35 && d < 1.5) r = std::min(T + RoundI((d - 0.35) * T * 1.5), TMax);
        }
        stamps.push_back({x, y, r, ink});
    }
    // Weights of a stamp of radius r: full inside r, fading to 0 at r + 1.
    std::vector<std::vector<float>> weights(TMax + 1);
    // One table per radius, shared read-only by the bands below. For r = 2 the offset (2, 1) lies
    // 2.24 from the centre and weighs about 0.76; the offset (3, 0) weighs 0.
    for (int r = 1; r <= TMax; ++r) {
        const int e = r + 1;
        weights[r].resize(static_cast<size_t>(2 * e + 1) * (2 * e + 1));
        for (int dy = -e; dy <= e; ++dy)
            for (int dx = -e; dx <= e; ++dx) {
                const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                weights[r][static_cast<size_t>(dy + e) * (2 * e + 1) + dx + e] =
                    static_cast<float>(Clamp(r + 1 - d, 0.0, 1.0));
            }
    }
    // The farthest any stamp extends from its centre row, fade included. If it were smaller than
    // the widest stamp, lines would be cut at band borders.
    const int reach = TMax + 1;
    ParallelForBands(0, H, kBandRows, [&](int y0, int y1) {
        // Stamps are in row-major order: find those whose reach touches the band.
        auto first = std::lower_bound(stamps.begin(), stamps.end(), y0 - reach,
                                      [](const Stamp& s, int y) { return s.y < y; });
        auto put = [&](int x, int y, int v) {
            // The row test confines each band to its own rows. A stamp across a border is visited
            // by both bands, each writing its part, so no two threads touch the same byte.
            if (x < 0 || x >= W || y < y0 || y >= y1 || v <= 0) return;
            uint8_t& m = map[at(x, y)];
            if (v > m) m = static_cast<uint8_t>(std::min(v, 255));
        };
        for (auto it = first; it != stamps.end() && it->y < y1 + reach; ++it) {
            const Stamp& s = *it;
            if (s.r == 0) {
                // The finest line is a soft 3 x 3 spot: an ink of 200 gives 200 in the middle, 130
                // at the sides and 60 at the corners.
                const int side = RoundI(0.65 * s.ink), corner = RoundI(0.3 * s.ink);
                put(s.x, s.y, s.ink);
                put(s.x - 1, s.y, side);
                put(s.x + 1, s.y, side);
                put(s.x, s.y - 1, side);
                put(s.x, s.y + 1, side);
                put(s.x - 1, s.y - 1, corner);
                put(s.x + 1, s.y - 1, corner);
                put(s.x - 1, s.y + 1, corner);
                put(s.x + 1, s.y + 1, corner);
            } else {
                const int e = s.r + 1;
                const std::vector<float>& wt = weights[s.r];
                for (int dy = -e; dy <= e; ++dy) {
                    const int y = s.y + dy;
                    if (y < y0 || y >= y1) continue;
                    for (int dx = -e; dx <= e; ++dx) {
                        const float f = wt[static_cast<size_t>(dy + e) * (2 * e + 1) + dx + e];
                        if (f > 0.0f) put(s.x + dx, y, RoundI(static_cast<double>(f) * s.ink));
                    }
                }
            }
        }
    });
}

// Multiplies the dots of one ink onto the paper, band by band in parallel. It is called once per
// ink, and a later ink darkens what the earlier ones left, which gives the mixed colours where
// dots overlap. Written pixels become opaque.
void ComicPrintDots(QImage& paper, const std::vector<ComicDot>& dots, const QColor& color, int bandRows) {
    if (paper.isNull() || dots.empty()) return;
    const int W = paper.width(), H = paper.height();
    bandRows = std::max(1, bandRows);
    const BandBuckets lists = BucketByBand(dots.size(), H, bandRows, [&](size_t i, float& top, float& bottom) {
        top = dots[i].y - dots[i].r;
        bottom = dots[i].y + dots[i].r;
    });
    const RowWriter paperRow(paper);  // detached here, before the bands write
    RunOnPoolThread([&] {
        ParallelFor(0, static_cast<int>(lists.size()), [&](int band) {
            if (lists[band].empty()) return;
            const int y0 = band * bandRows, rows = std::min(bandRows, H - y0);
            // The band's dots are drawn whole on white over every row they reach,
            // then the band's own rows are multiplied onto the paper.
            const int lo = std::min(lists.reachTop[band], y0);
            const int hi = std::max(lists.reachBottom[band], y0 + rows - 1);
            const int n = hi - lo + 1;
            thread_local std::vector<uint32_t> buffer;  // reused from band to band
            buffer.assign(static_cast<size_t>(W) * n, 0xFFFFFFFFu);
            // The image only wraps the buffer and does not own it, so the buffer must not be
            // resized while layer is in use. The row length of 4 * W matches the tightly packed
            // pixels.
            QImage layer(reinterpret_cast<uchar*>(buffer.data()), W, n, 4 * W, kPixelFormat);
            {
                // The inner scope ends the painter before the pixels are read below.
                QPainter p(&layer);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.translate(0, -lo);
                p.setPen(Qt::NoPen);
                // Within one ink the dots are painted over each other, not multiplied, so
                // overlapping dots of the same opaque colour do not get darker.
                p.setBrush(color);
                for (uint32_t k : lists[band]) {
                    const ComicDot& d = dots[k];
                    p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
                }
            }
            for (int y = y0; y < y0 + rows; ++y) {
                const uint32_t* in = ConstRow(layer, y - lo);
                uint32_t* out = paperRow(y);
                for (int x = 0; x < W; ++x) {
                    const uint32_t a = in[x], b = out[x];
                    // White is the neutral value of the multiplication, so untouched pixels can be
                    // skipped.
                    if (a == 0xFFFFFFFFu) continue;
                    out[x] = MakePix(255, Mul255(PixR(a), PixR(b)), Mul255(PixG(a), PixG(b)), Mul255(PixB(a), PixB(b)));
                }
            }
        });
    });
}

// Runs the whole print: contour map, smoothed picture, one dot layer per ink, softening, lines,
// then the source's alpha. p1 sets the cell size, p2 and p3 the smallest and largest dot in
// percent, p4 the amount of colour ink and p5 the contours, which are off below 1. The paper stays
// opaque until the last step; alpha is kept apart in its own plane.
void ComicPrintHalftone(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                        bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    if (source->width() < 2 || source->height() < 2) return;
    CheckCancellation();
    const int cellSize = ComicCellSize(p1);
    const float maxDot = p3 / 100.0f;
    // The smallest dot may not exceed the largest. With p2 = 70 and p3 = 40 both become 0.4, and
    // all dots come out at the same size.
    const float minDot = std::min(p2 / 100.0f, maxDot);
    const float maxR = cellSize / 2.0f;
    const float inkScale = p4 / 50.0f;

    auto progress = [&](int percent) {
        if (preview) SafeUpdatePreview(&dest, percent);
        else SafeUpdateProgress(percent);
    };

    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (src.isNull()) return;
    const int W = src.width(), H = src.height();
    const size_t count = static_cast<size_t>(W) * H;
    WorkPlane<uint8_t> alpha(count);
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            uint8_t* out = alpha.data() + static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x) out[x] = PixA(row[x]);
        }
    });
    CheckCancellation();

    // The contour lines come from the source alone: made first, their working
    // planes are not held beside the ink planes or the paper.
    WorkPlane<uint8_t> lines;
    // With contours off the plane stays empty, so every later read of it has to sit behind the
    // same p5 test.
    if (p5 >= 1) ComicContourMap(src, p5, cellSize, lines);
    CheckCancellation();

    // The smoothed picture the inks are separated from: every dot separates the pixel
    // at its centre.
    QImage smooth = cellSize >= 9 ? GaussianBlur(src, cellSize / 6.0f, cellSize / 6.0f, BlurEdge::Clamp) : src;
    if (smooth.isNull()) return;
    CheckCancellation();

    QImage paper = MakeLargeImage(W, H, kPixelFormat);
    if (paper.isNull()) return;
    const RowWriter paperRow(paper);
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) std::fill(paperRow(y), paperRow(y) + W, 0xFFFFFFFFu);
    });
    auto feedback = std::make_shared<Feedback>();

    for (int pos = 0; pos < 4; ++pos) {
        const int n = kInkOrder[pos];
        // Below p4 = 5 only black is printed and the result has no colour. The skipped inks leave
        // a jump in the progress, since pos still counts them.
        if (inkScale < 0.1f && n != 3) continue;
        CheckCancellation();
        const Ink& ink = kInks[n];

        // The screen: cells of CellSize along the rotated axes, covering the picture.
        const float s = std::sin(ink.angle), c = std::cos(ink.angle);
        // The picture's corners are turned into cell coordinates; a rotated rectangle has its
        // extremes there. The extra cell on each side in u0..v1 brings in dots centred just
        // outside whose edge still reaches the picture.
        float umin = 1e30f, umax = -1e30f, vmin = 1e30f, vmax = -1e30f;
        for (const auto& corner : {std::pair<float, float>{0.0f, 0.0f}, {float(W), 0.0f}, {0.0f, float(H)},
                                   {float(W), float(H)}}) {
            const float u = (corner.first * c + corner.second * s) / cellSize;
            const float v = (-corner.first * s + corner.second * c) / cellSize;
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
        const int u0 = static_cast<int>(std::floor(umin)) - 1, u1 = static_cast<int>(std::ceil(umax)) + 1;
        const int v0 = static_cast<int>(std::floor(vmin)) - 1, v1 = static_cast<int>(std::ceil(vmax)) + 1;
        const double total = std::max(1.0, static_cast<double>(u1 - u0 + 1) * (v1 - v0 + 1));
        int64_t visited = 0;
        std::vector<ComicDot> dots;
        for (int v = v0; v <= v1; ++v) {
            for (int u = u0; u <= u1; ++u) {
                // Counted before the skips below, so the progress follows the whole grid and not
                // only the cells that get a dot.
                ++visited;
                // The inverse of the corner rotation above: both must use the same angle and
                // signs, or the grid would no longer cover the picture.
                const float px = cellSize * (u * c - v * s);
                const float py = cellSize * (u * s + v * c);
                int ix = RoundI(px), iy = RoundI(py);
                // Centres up to one cell outside are kept and take their tone from the nearest
                // edge pixel, so the screen does not thin out along the border. The dot itself is
                // still drawn at px, py.
                if (ix < -cellSize || ix >= W + cellSize || iy < -cellSize || iy >= H + cellSize) continue;
                ix = Clamp(ix, 0, W - 1);
                iy = Clamp(iy, 0, H - 1);
                const size_t i = static_cast<size_t>(iy) * W + ix;
                if (alpha[i] == 0) continue;
                uint8_t inks[4];
                ComicSeparate(ConstRow(smooth, iy)[ix], inkScale, inks);
                float t = inks[n] / 255.0f;
                if (t > 0.0f) t = std::pow(t, 0.75f);
                // Together with the line above, the radius follows the tone to the power 0.5625,
                // close to a square root, so the dot's area grows roughly in step with the tone.
                // For a cell of 22, p3 = 100 and tone 0.5 it is 11 * 0.677, about 7.4 pixels.
                float r = maxR * maxDot * std::pow(t, 0.75f);
                // The lower limit holds for tone 0 too: with p2 above 0 even white areas carry
                // dots, as long as they reach the 0.4 pixels asked for below.
                r = std::max(r, maxR * minDot);
                if (r >= 0.4f) dots.push_back({px, py, r});
            }
            if ((v & 15) == 0) {
                // Each ink has 22 percent, 88 for all four. Halfway through the second ink this
                // gives 11 + 22 = 33.
                progress(std::min(88, RoundI(22.0 * visited / total + 22.0 * pos)));
                CheckCancellation();
            }
        }

        ComicPrintDots(paper, dots, QColor(ink.r, ink.g, ink.b), kBandRows);
        if (!preview && HasEffectHost()) {
            // A copy of its own for the display (the paper takes the next ink);
            // without memory for it this layer is simply not shown.
            const SharedPicture snap = MakeImage(paper.copy());
            if (snap) {
                {
                    std::lock_guard<std::mutex> lock(feedback->m);
                    feedback->FeedbackSnap = snap;
                }
                // The call captures only the shared Feedback and no locals, since it may run after
                // this function has ended. If several are waiting, each shows the newest print.
                Queue([feedback] {
                    if (HostGet(true, [](IEffectHost& h) { return h.GetCancel(); })) return;
                    SharedPicture shown;
                    {
                        std::lock_guard<std::mutex> lock(feedback->m);
                        shown = feedback->FeedbackSnap;
                    }
                    // Shown after the lock is released, so the worker does not wait for the
                    // display to store its next layer.
                    ShowEffectImage(shown, -1);
                });
            }
        }
    }

    smooth = QImage();

    // A touch of softening, as ink spreads on paper.
    paper = GaussianBlur(paper, 0.4f, 0.4f, BlurEdge::Clamp);
    CheckCancellation();
    if (paper.isNull()) return;

    if (p5 >= 1) {
        // A new writer is needed: the blur has replaced paper, and paperRow belongs to the earlier
        // image.
        const RowWriter softRow(paper);
        ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* row = softRow(y);
                const uint8_t* l = lines.data() + static_cast<size_t>(y) * W;
                const uint8_t* a = alpha.data() + static_cast<size_t>(y) * W;
                for (int x = 0; x < W; ++x) {
                    if (a[x] == 0 || l[x] == 0) continue;
                    // Line darkness scales the print down instead of replacing it, so soft line
                    // edges let the dots show through. A darkness of 190 keeps 65 / 255, which
                    // turns a channel of 200 into 50.
                    const uint32_t keep = 255 - l[x], p = row[x];
                    row[x] = MakePix(PixA(p), PixR(p) * keep / 255, PixG(p) * keep / 255, PixB(p) * keep / 255);
                }
            }
        });
        progress(95);
    }

    CheckCancellation();
    // The source's transparency: the print is premultiplied by the source's alpha.
    // Every pixel of a surface of the source's size is written below.
    if (dest.width() > W || dest.height() > H) dest.fill(0u);
    // A smaller destination receives the top left part of the print; nothing is scaled.
    const int dw = std::min(W, dest.width()), dh = std::min(H, dest.height());
    const RowWriter destRow(dest);
    ParallelForBands(0, dh, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* in = ConstRow(paper, y);
            const uint8_t* a = alpha.data() + static_cast<size_t>(y) * W;
            uint32_t* out = destRow(y);
            for (int x = 0; x < dw; ++x) {
                // The opaque print takes over the source's alpha here and its channels are
                // multiplied to match: at alpha 128 a channel of 200 is stored as 100.
                const uint32_t sa = a[x], p = in[x];
                if (sa == 0) out[x] = 0;
                else if (sa == 255) out[x] = p;
                else out[x] = MakePix(sa, PixR(p) * sa / 255, PixG(p) * sa / 255, PixB(p) * sa / 255);
            }
        }
    });

    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

} // namespace tq
