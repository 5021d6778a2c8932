/*
 * Turns a picture into a byte map of contour ink. BuildContourMask fits the picture to the
 * requested size and blurs it, while the BuildContourMaskBlurred overloads take an already blurred
 * picture; both routes end in BuildInto. That routine goes from luminance to gradients, thins the
 * gradient ridges, classes them as weak or strong against absolute and local thresholds, links
 * them into chains, and stamps a pen mark for the pixels of long enough chains. The stages must
 * run in this order, since each consumes planes the previous one filled. The row-band passes run
 * in parallel and write only their own rows, while linking runs serially because a chain may cross
 * bands.
 */
#include "effects/drawing/contour_mask.h"

#include "effects/drawing/plane_memory.h"
#include "engine/effect_context.h"
#include "gfx/blur.h"
#include "gfx/large_buffer.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace tq {

namespace {

constexpr int kRowGrain = 16;

// Integer v * num / 100 rounded half to even, exact (no binary fraction error).
int RoundPercentOf(int v, int num) {
    // Integer division truncates towards zero, so a negative remainder is moved into 0..99 before
    // the tie test. With num 3, v = 50 gives 150, so q = 1 and r = 50, and the odd q goes up to 2;
    // v = 16 gives 48 and stays 0.
    const int p = v * num;
    int q = p / 100, r = p % 100;
    if (r < 0) { r += 100; --q; }
    if (r > 50 || (r == 50 && (q & 1))) ++q;
    return q;
}

// Luminance (0..255) of the blurred picture; transparent counts as black.
LargeArray<uint8_t> Luminance(const QImage& blurred, int w, int h) {
    LargeArray<uint8_t> lum = NewPlaneArray<uint8_t>(static_cast<size_t>(w) * h);
    ParallelForBands(0, h, kRowGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(blurred, y);
            uint8_t* out = lum.get() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x];
                const int a = PixA(p), r = PixR(p), g = PixG(p), b = PixB(p);
                if (a == 0) {
                    out[x] = 0;
                } else if (a == 255) {
                    // The weights add up to 1000, so opaque white gives exactly 255. The division
                    // truncates, while the branch below rounds.
                    out[x] = static_cast<uint8_t>((587 * g + 299 * r + 114 * b) / 1000);
                } else {
                    // Channels are premultiplied, so they are divided by alpha first; otherwise a
                    // change in alpha alone would look like an edge. Alpha 128 with a channel of
                    // 64 gives 127.5. The cap handles a channel larger than its alpha.
                    const double rr = std::min(255.0, r * 255.0 / a);
                    const double gg = std::min(255.0, g * 255.0 / a);
                    const double bb = std::min(255.0, b * 255.0 / a);
                    out[x] = static_cast<uint8_t>(RoundI(0.299 * rr + 0.587 * gg + 0.114 * bb));
                }
            }
        }
    });
    return lum;
}

} // namespace

// Derives thresholds, gains and pen sizes from the two sliders and the shorter picture side. Both
// sliders are clamped first, so out-of-range values act as 0 or 100.
ContourParams ContourParamsFor(int lineDetail, int lineWeight, int width, int height) {
    const int ld = Clamp(lineDetail, 0, 100);
    const int lw = Clamp(lineWeight, 0, 100);
    ContourParams c;
    // More detail lowers the strong threshold: 800 at 0, 200 at 50, 20 at 100. The two slopes meet
    // at 200. TLow is three tenths of it, so it runs from 240 down to 6 and stays positive, which
    // keeps flat pixels out of the thinning.
    if (ld <= 50) c.THigh = 800 - 12 * ld;
    else c.THigh = std::max(20, RoundI((1000.0 - 18.0 * (ld - 50)) / 5.0));  // 200 - 3.6 (ld - 50)
    c.TLow = (3 * c.THigh) / 10;
    // Factor on the local mean, from 3.5 at detail 0 to 1.5 at 100; weak pixels need half of that.
    c.K = static_cast<float>(3.5 - 0.02 * ld);
    c.WeakK = c.K * 0.5f;
    c.DetailGain = static_cast<float>(0.3 + 0.7 * ld / 100.0);
    c.WeightGain = static_cast<float>(0.6 + 0.4 * lw / 100.0);
    // Base pen radius: 0 up to weight 16, 1 from 17 to 49, 2 from 50. Weights from 84 round to 3
    // and are capped below.
    c.T = RoundPercentOf(lw, 3);  // Round(0.03 lw)
    if (c.T >= 3) c.T = 2;
    // Largest radius the widening at uneven gradients may reach: 1, 2 or 3 for T of 0, 1 or 2. The
    // stamping pass sizes its row margin from this, so a pen must not exceed it.
    c.TMax = c.T + std::max(c.T / 2, 1);
    const int side = std::max(0, std::min(width, height));
    // Both sizes grow with the picture. A shorter side of 3000 asks for chains of 10 pixels and a
    // window radius of 14 (25 before the clamp); a side of 600 gives 4 and 6.
    c.MinChain = std::max(4, side / 300);
    c.R = Clamp(side / 120, 6, 14);
    return c;
}

// A picture that is null, or a size under 3 pixels on a side, yields an all-zero map of the
// requested size, or an empty one if a dimension is not positive.
void BuildContourMask(const SharedPicture& source, int width, int height, int lineDetail, int lineWeight,
                      std::vector<uint8_t>& mask) {
    if (width < 3 || height < 3 || !source || source->isNull()) {
        mask.assign((width > 0 && height > 0) ? static_cast<size_t>(width) * height : 0, 0);
        return;
    }
    QImage canvas;
    if (source->width() == width && source->height() == height && source->format() == kPixelFormat) {
        // QImage shares its pixels on assignment, so a picture that already fits is not copied
        // here.
        canvas = *source;
    } else {
        canvas = MakeSurface(width, height);
        RequireAllocated(canvas);  // an empty map would pass for a picture without edges
        QPainter p(&canvas);
        // Source mode replaces pixels together with their alpha instead of blending them. The
        // picture is drawn unscaled at the top left, so a larger one is cropped. The painter ends
        // with this block, before the blur reads the canvas.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, *source);
    }
    const QImage blurred = GaussianBlur(canvas, 1.0f, 1.0f, BlurEdge::Clamp);
    RequireAllocated(blurred);
    // Drops this reference before the build allocates its planes; a canvas drawn above is freed
    // here.
    canvas = QImage();
    BuildContourMaskBlurred(blurred, width, height, lineDetail, lineWeight, mask);
}

namespace {

// Preconditions of BuildInto: at least 3 pixels each way for the 3 x 3 gradient, and dimensions
// and format that match, because rows are read as 32-bit premultiplied pixels with the caller's
// width. A null image has zero size and fails.
bool CanBuildFrom(const QImage& blurred, int width, int height) {
    return width >= 3 && height >= 3 && blurred.width() == width && blurred.height() == height &&
           blurred.format() == kPixelFormat;
}

size_t MaskSize(int width, int height) {
    return (width > 0 && height > 0) ? static_cast<size_t>(width) * height : 0;
}

// The map of a picture CanBuildFrom accepts, into `mask` (width * height entries,
// every one written).
void BuildInto(const QImage& blurred, int width, int height, int lineDetail, int lineWeight, uint8_t* mask) {
    const int W = width, H = height;
    const size_t count = static_cast<size_t>(W) * H;
    const ContourParams P = ContourParamsFor(lineDetail, lineWeight, W, H);
    const int detail = Clamp(lineDetail, 0, 100);
    auto at = [W](int x, int y) { return static_cast<size_t>(y) * W + x; };

    // Gradients (3 x 3 Sobel) on the interior; the border is 0. The planes keep
    // 16-bit entries (see SobelRow).
    LargeArray<int16_t> gx = NewPlaneArray<int16_t>(count), gy = NewPlaneArray<int16_t>(count),
                        M = NewPlaneArray<int16_t>(count);
    {
        // The luminance plane lives only in this block, so its memory is returned before the
        // thinning planes are allocated.
        const LargeArray<uint8_t> L = Luminance(blurred, W, H);
        ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
            std::vector<int32_t> rows(static_cast<size_t>(W) * 3);
            int32_t* const up = rows.data();
            int32_t* const mid = up + W;
            int32_t* const dn = mid + W;
            auto widen = [&](int y, int32_t* out) { std::copy_n(L.get() + at(0, y), W, out); };
            for (int y = y0; y < y1; ++y) {
                const size_t o = at(0, y);
                if (y == 0 || y == H - 1) {
                    std::fill_n(gx.get() + o, W, int16_t(0));
                    std::fill_n(gy.get() + o, W, int16_t(0));
                    std::fill_n(M.get() + o, W, int16_t(0));
                    continue;
                }
                widen(y - 1, up);
                widen(y, mid);
                widen(y + 1, dn);
                SobelRow(up, mid, dn, W, gx.get() + o, gy.get() + o, M.get() + o);
            }
        });
    }
    CheckCancellation();

    // Thinning, then classification against the local mean, in one pass over row
    // bands. Thinning keeps a pixel only where it is a maximum across the edge; the
    // class is 0 nothing, 1 weak, 2 strong. The local mean is the mean of M over the
    // (2R+1) x (2R+1) window clipped to the picture: column sums over the window's
    // rows slide down the band, and a running sum along the row gives each window.
    enum : uint8_t { kNone = 0, kWeak = 1, kStrong = 2, kVisited = 4, kKept = 8 };
    // Holds the gradient magnitude where a pixel survives thinning and 0 elsewhere. It is kept
    // past classification because stamping takes the ink strength from it.
    LargeArray<int16_t> N = NewPlaneArray<int16_t>(count);
    LargeArray<uint8_t> cls = NewPlaneArray<uint8_t>(count);
    constexpr int kClassRows = 64;  // several window heights, so the column sums' start-up is small
    ParallelForBands(0, H, kClassRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            int16_t* out = N.get() + at(0, y);
            std::fill_n(out, W, int16_t(0));
            if (y == 0 || y == H - 1) continue;
            for (int x = 1; x < W - 1; ++x) {
                const size_t i = at(x, y);
                const int32_t m = M[i];
                if (m < P.TLow) continue;
                const int32_t ax = std::abs(gx[i]), ay = std::abs(gy[i]);
                int dx1, dy1;  // offset of the first compared pixel; the second is opposite
                if (ax == 0) { dx1 = 0; dy1 = -1; }
                else if (ay == 0) { dx1 = -1; dy1 = 0; }
                else {
                    // Slope of the gradient times 1000, compared with the tangents of 22.5 and
                    // 67.5 degrees (about 0.414 and 2.414) to choose a horizontal, vertical or
                    // diagonal pair. For gx = 100, gy = -60, q is 600 and the signs differ, so the
                    // upper right and lower left neighbours are compared. The zero cases above
                    // keep the division defined.
                    const int64_t q = (1000LL * ay) / ax;
                    if (q <= 413) { dx1 = -1; dy1 = 0; }
                    else if (q >= 2415) { dx1 = 0; dy1 = -1; }
                    else if (static_cast<int64_t>(gx[i]) * gy[i] > 0) { dx1 = -1; dy1 = -1; }
                    else { dx1 = 1; dy1 = -1; }
                }
                const int32_t m1 = M[at(x + dx1, y + dy1)], m2 = M[at(x - dx1, y - dy1)];
                // Ties pass on both sides, so magnitudes 0, 400, 400, 0 across an edge keep both
                // middle pixels.
                if (m >= m1 && m >= m2) out[x] = static_cast<int16_t>(m);
            }
        }
        std::vector<int32_t> col(W, 0);     // at most 29 rows of at most 2040
        std::vector<int64_t> run(W + 1, 0);  // run[x] = sum of col[0 .. x-1]
        // Each band starts its own column sums, so bands do not depend on one another. With R = 6,
        // a band starting at row 64 first adds rows 58 to 70; the next row adds 71 and drops 58.
        int sumFrom = std::max(y0 - P.R, 0), sumTo = sumFrom;  // rows [sumFrom, sumTo) are in col
        for (int y = y0; y < y1; ++y) {
            const int wy0 = std::max(y - P.R, 0), wy1 = std::min(y + P.R, H - 1);
            for (; sumTo <= wy1; ++sumTo) {
                const int16_t* m = M.get() + at(0, sumTo);
                for (int x = 0; x < W; ++x) col[x] += m[x];
            }
            for (; sumFrom < wy0; ++sumFrom) {
                const int16_t* m = M.get() + at(0, sumFrom);
                for (int x = 0; x < W; ++x) col[x] -= m[x];
            }
            for (int x = 0; x < W; ++x) run[x + 1] = run[x] + col[x];
            uint8_t* out = cls.get() + at(0, y);
            const int16_t* nrow = N.get() + at(0, y);
            for (int x = 0; x < W; ++x) {
                const int32_t n = nrow[x];
                out[x] = kNone;
                if (n <= 0) continue;
                const int wx0 = std::max(x - P.R, 0), wx1 = std::min(x + P.R, W - 1);
                // The difference of two prefix sums covers columns wx0 to wx1 inclusive. Dividing
                // by the clipped area keeps the mean right at the borders: with R = 6, x = 2 and y
                // = 1 the window is 9 columns by 8 rows, so 72 pixels.
                const int64_t sum = run[wx1 + 1] - run[wx0];
                const int64_t area = static_cast<int64_t>(wx1 - wx0 + 1) * (wy1 - wy0 + 1);
                const int64_t mean = sum / area;
                // Both an absolute and a relative test must pass, so busy texture needs stronger
                // edges than flat areas. At detail 50 (THigh 200, K 2.5) with a local mean of 90,
                // a magnitude of 210 fails the strong limit of 225 but passes the weak limit of
                // 112.
                if (n >= P.THigh && n >= RoundHalfEven(static_cast<double>(P.K) * mean)) out[x] = kStrong;
                else if (n >= P.TLow && n >= RoundHalfEven(static_cast<double>(P.WeakK) * mean)) out[x] = kWeak;
            }
        }
    });
    // Later stages need gx, gy, N and cls, but not the magnitudes.
    M.reset();

    // Linking: each unvisited strong pixel starts a walk over its 8-connected strong
    // and weak neighbours; the walk's chain survives when it is long enough.
    {
        // An explicit stack avoids deep recursion on long chains. Pixel indices are stored as
        // int32_t, so width * height must fit in that type.
        std::vector<int32_t> stack, chain;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const size_t start = at(x, y);
                if (cls[start] != kStrong) continue;
                cls[start] |= kVisited;
                stack.push_back(static_cast<int32_t>(start));
                chain.clear();
                while (!stack.empty()) {
                    const int32_t p = stack.back();
                    stack.pop_back();
                    chain.push_back(p);
                    const int px = p % W, py = p / W;
                    for (int dy = -1; dy <= 1; ++dy) {
                        const int ny = py + dy;
                        if (ny < 0 || ny >= H) continue;
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = px + dx;
                            if ((dx == 0 && dy == 0) || nx < 0 || nx >= W) continue;
                            uint8_t& c = cls[at(nx, ny)];
                            if (c == kWeak || c == kStrong) {
                                // Marking at the push, not at the pop, puts a pixel on the stack
                                // once, so the chain size counts distinct pixels. The added bit
                                // also makes the value differ from kWeak and kStrong, which ends
                                // later matches.
                                c |= kVisited;
                                stack.push_back(static_cast<int32_t>(at(nx, ny)));
                            }
                        }
                    }
                }
                // Pixels of shorter chains keep their visited bit, and weak pixels no strong one
                // reached stay kWeak; stamping skips both, as it looks for kKept alone.
                if (static_cast<int>(chain.size()) >= P.MinChain)
                    for (int32_t p : chain) cls[p] = kKept;
            }
        }
    }
    CheckCancellation();

    // Stamping. Every write keeps the maximum, so the order of the stamps does not
    // matter; each band of map rows gathers the stamps of the kept pixels near it and
    // writes only its own rows.
    const int reach = P.TMax + 1;  // centre shift plus pen radius
    ParallelForBands(0, H, 32, [&](int y0, int y1) {
        // Clearing its own rows first lets the caller pass uninitialised memory.
        std::fill_n(mask + at(0, y0), static_cast<size_t>(y1 - y0) * W, uint8_t(0));
        // Drops anything outside the picture or this band's rows, so parallel bands do not write
        // the same entry; a stamp crossing a boundary is completed by the neighbouring band.
        auto put = [&](int x, int y, int v) {
            if (x < 0 || x >= W || y < y0 || y >= y1 || v <= 0) return;
            uint8_t& e = mask[at(x, y)];
            if (v > e) e = static_cast<uint8_t>(std::min(v, 255));
        };
        // With T = 2 the reach is 4, so the band of rows 32 to 63 scans kept pixels in rows 28 to
        // 67.
        const int sy0 = std::max(0, y0 - reach), sy1 = std::min(H, y1 + reach);
        for (int y = sy0; y < sy1; ++y) {
            for (int x = 0; x < W; ++x) {
                const size_t i = at(x, y);
                if (cls[i] != kKept) continue;
                const int32_t n = N[i];
                // The divisions inside the bracket are integer ones. At detail 50 and weight 100,
                // a magnitude of 200 gives 175 + 10 + 20 = 205, times 0.65, so ink 133; a
                // magnitude of 60 gives 52 + 30 = 82 and ink 53.
                const double inkRaw = static_cast<double>(P.DetailGain) *
                                      ((175 * n) / std::max(P.THigh, 1) + detail / 5 + 20) *
                                      static_cast<double>(P.WeightGain);
                const int ink = std::min(RoundI(inkRaw), 255);
                if (ink <= 0) continue;
                int r = P.T;
                if (P.T > 0 && n > 0) {
                    // Measures how much the gradient varies over the 3 x 3 neighbourhood, relative
                    // to this pixel's magnitude. Uneven spots get a wider pen: with T = 2, a value
                    // of 0.75 adds 1.2, rounded to 1, for radius 3. At 0.35 or below, and from 1.5
                    // up, the base radius stays.
                    double dis = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        const int ny = y + dy;
                        if (ny < 0 || ny >= H) continue;
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx;
                            if (nx < 0 || nx >= W) continue;
                            const size_t j = at(nx, ny);
                            dis += std::abs(gx[j] - gx[i]) + std::abs(gy[j] - gy[i]);
                        }
                    }
                    dis /= 9.0 * n;
                    if (dis > 0.35 && dis < 1.5) r = std::min(P.T + RoundI((dis - 0.35) * P.T * 1.5), P.TMax);
                }
                // Shifts the pen centre one pixel against the sign of the gradient on each axis;
                // this is the extra 1 in reach.
                const int cx = Clamp(gx[i] > 0 ? x - 1 : (gx[i] < 0 ? x + 1 : x), 0, W - 1);
                const int cy = Clamp(gy[i] > 0 ? y - 1 : (gy[i] < 0 ? y + 1 : y), 0, H - 1);
                if (cy + r + 1 < y0 || cy - r - 1 >= y1) continue;
                if (r == 0) {
                    // The thinnest pen is a soft 3 x 3 spot: ink 100 leaves 40 on the sides and 12
                    // on the corners.
                    const int side = RoundI(0.4 * ink), corner = RoundI(0.12 * ink);
                    put(cx, cy, ink);
                    put(cx - 1, cy, side);
                    put(cx + 1, cy, side);
                    put(cx, cy - 1, side);
                    put(cx, cy + 1, side);
                    put(cx - 1, cy - 1, corner);
                    put(cx + 1, cy - 1, corner);
                    put(cx - 1, cy + 1, corner);
                    put(cx + 1, cy + 1, corner);
                } else {
                    for (int dy = -r; dy <= r; ++dy) {
                        for (int dx = -r; dx <= r; ++dx) {
                            // Coverage falls off linearly over the last pixel of the disc. For r =
                            // 1 and ink 200, the centre gets 200, the sides 100 and the corners
                            // 17.
                            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                            if (d > r + 0.5) continue;
                            put(cx + dx, cy + dy, RoundI(Clamp(r + 0.5 - d, 0.0, 1.0) * ink));
                        }
                    }
                }
            }
        }
    });
}

} // namespace

// The map is zeroed before the check, so a rejected picture leaves a blank map of the right size.
void BuildContourMaskBlurred(const QImage& blurred, int width, int height, int lineDetail, int lineWeight,
                             std::vector<uint8_t>& mask) {
    mask.assign(MaskSize(width, height), 0);
    if (CanBuildFrom(blurred, width, height)) BuildInto(blurred, width, height, lineDetail, lineWeight, mask.data());
}

// Reuses a plane that already has the right size without clearing it. Otherwise the old contents
// are dropped before resizing, as nothing in them is needed. A rejected picture still gives a
// zeroed map.
void BuildContourMaskBlurred(const QImage& blurred, int width, int height, int lineDetail, int lineWeight,
                             WorkPlane<uint8_t>& mask) {
    const size_t count = MaskSize(width, height);
    if (!CanBuildFrom(blurred, width, height)) {
        mask.assign(count, 0);
        return;
    }
    if (mask.size() != count) {
        mask.clear();
        mask.shrink_to_fit();
        mask.resize(count);  // left unset: the build writes every entry
    }
    BuildInto(blurred, width, height, lineDetail, lineWeight, mask.data());
}

} // namespace tq
