// Effect 501, Cartoon. The colour layer is a blurred, similarity-smoothed copy of the
// picture with boosted saturation and brightness; the ink layer comes from Sobel
// gradients of the lightly blurred luma, thinned along the gradient, classified
// against the mean magnitude around each pixel (busy areas need stronger edges) and
// joined by hysteresis, dropping short fragments. Lines thicken where the gradient
// direction is incoherent. With "Erase background" off the cartoon is laid over the
// shown picture.
#include "effects/stylize/cartoon_effect.h"
#include "effects/stylize/cartoon_smoothing_cache.h"

#include "effects/stylize/stylize_effects.h"

#include "effects/painting/painting_support.h"
#include "effects/painting/similarity_smooth.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/blur.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tq {

// Maps the sliders to working values. `p1` alone sets the smoothing: 40 gives radius 9, 5 passes,
// a range sigma of 72 and a pre-blur of 1.52. A preview caps the radius at 6 and the passes at 2.
CartoonSettings CartoonSettingsFor(int p1, int p2, int p3, int p4, int p5, bool preview) {
    CartoonSettings s;
    s.smoothRadius = RoundI(0.1 * p1) + 5;
    s.smoothPasses = RoundI(0.05 * p1) + 3;
    s.rangeSigma = 0.8f * p1 + 40.0f;
    s.preBlurSigma = 0.8f + 0.018f * p1;
    if (preview) {
        s.smoothPasses = std::min(s.smoothPasses, 2);
        s.smoothRadius = std::min(s.smoothRadius, 6);
    }
    // Two slopes that meet at 200 for p2 = 50: 0 gives 800, 100 gives 20. More detail means a
    // lower threshold.
    s.edgeThreshold = p2 <= 50 ? RoundI(800.0 - 12.0 * p2) : std::max(20, RoundI(200.0 - 3.6 * (p2 - 50)));
    s.lowThreshold = s.edgeThreshold * 3 / 10;
    // How far an edge must stand above its surroundings: p2 = 50 gives 2.5 times the local mean
    // for a strong edge and 1.25 times for a weak one.
    s.highFactor = 3.5f - 0.02f * p2;
    s.lowFactor = s.highFactor * 0.5f;
    s.lumiBoost = 1.0f + 0.0016f * p3;
    s.satBoost = 1.0f + 0.014f * p4;
    s.baseLineRadius = RoundI(0.05 * p5);
    // p5 = 100 gives a base of 5 and a limit of 7. With a base of 0 the limit is 1, but the ink
    // step does not widen such lines.
    s.maxLineRadius = s.baseLineRadius + std::max(1, s.baseLineRadius / 2);
    s.edgeDetail = p2;
    s.edgeDarkness = p3;
    s.lineOnly = p4 == 0;
    return s;
}

// Returns one ink strength of 0..255 per pixel. `luma` must hold w * h values. The stages build on
// each other in this order, and large tables are released as soon as the last stage that reads
// them is done. `labelsOut`, if given, receives the labels as the tracing left them.
std::vector<uint8_t> CartoonInkMap(const std::vector<int>& luma, int w, int h, const CartoonSettings& s,
                                   std::vector<uint8_t>* labelsOut) {
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> ink(n, 0);
    if (w < 1 || h < 1) return ink;
    auto idx = [w](int x, int y) { return static_cast<size_t>(y) * w + x; };
    constexpr int kBand = 16;

    // Sobel gradients; the border keeps 0. A luma of 0..255 gives components within
    // +-1020 and magnitudes up to 2040, held in 16 bits.
    std::vector<int16_t> gxMap(n, 0), gyMap(n, 0), mag(n, 0);
    if (h > 2 && w > 2) {
        ParallelForBands(1, h - 1, kBand, [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                const int* up = &luma[idx(0, y - 1)];
                const int* mid = &luma[idx(0, y)];
                const int* dn = &luma[idx(0, y + 1)];
                int16_t* gxRow = &gxMap[idx(0, y)];
                int16_t* gyRow = &gyMap[idx(0, y)];
                int16_t* magRow = &mag[idx(0, y)];
                for (int x = 1; x < w - 1; ++x) {
                    // Positive where the picture gets brighter to the right; `gy` likewise
                    // downwards. The thinning step relies on these signs to pick a diagonal.
                    const int gx = (up[x + 1] + 2 * mid[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + dn[x - 1]);
                    const int gy = (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
                    gxRow[x] = static_cast<int16_t>(gx);
                    gyRow[x] = static_cast<int16_t>(gy);
                    magRow[x] = static_cast<int16_t>(std::abs(gx) + std::abs(gy));
                }
            }
        });
    }

    // Integral image of the magnitudes, in 32 bits that wrap: a window's sum (at most
    // 29 x 29 x 2040) comes out exact from the wrapped corners. Rows are summed in
    // parallel, then the columns in parallel strips.
    const size_t S = static_cast<size_t>(w) + 1;
    std::vector<uint32_t> sat(S * (h + 1), 0);
    ParallelForBands(0, h, kBand, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            // Starts again on each row, so the rows do not depend on each other and can run in any
            // order. After this pass the table holds sums along rows only.
            uint32_t run = 0;
            const int16_t* m = &mag[idx(0, y)];
            uint32_t* out = &sat[(y + 1) * S + 1];
            for (int x = 0; x < w; ++x) out[x] = run += static_cast<uint32_t>(m[x]);
        }
    });
    ParallelForBands(1, static_cast<int>(S), 256, [&](int lo, int hi) {
        // Within a strip the rows must go from top to bottom, as each adds the finished row above
        // it. Row 1 has only the zero row above, so the loop starts at 2.
        for (int y = 2; y <= h; ++y) {
            uint32_t* row = &sat[y * S];
            const uint32_t* above = row - S;
            for (int x = lo; x < hi; ++x) row[x] += above[x];
        }
    });

    // Thinning along the gradient direction.
    const int T = s.edgeThreshold, lowT = s.lowThreshold;
    std::vector<int16_t> thin(n, 0);
    ParallelForBands(1, std::max(1, h - 1), kBand, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            // Leaves out the outermost pixels, so the neighbour reads below stay inside the
            // picture.
            for (int x = 1; x < w - 1; ++x) {
                const int M = mag[idx(x, y)];
                if (M < lowT || M <= 0) continue;
                const int ax = std::abs(gxMap[idx(x, y)]), ay = std::abs(gyMap[idx(x, y)]);
                int a, b;
                // Handled first, as `ax` is the divisor further down.
                if (ax == 0) {
                    a = mag[idx(x, y - 1)];
                    b = mag[idx(x, y + 1)];
                } else if (ay == 0) {
                    a = mag[idx(x - 1, y)];
                    b = mag[idx(x + 1, y)];
                } else {
                    // The slope in thousandths. Up to 413 (about 22 degrees) the gradient counts
                    // as horizontal, from 2415 (about 68 degrees) as vertical, and between them as
                    // diagonal: gx = 100 and gy = 50 give 500, a diagonal.
                    const int r = ay * 1000 / ax;
                    if (r <= 413) {
                        a = mag[idx(x - 1, y)];
                        b = mag[idx(x + 1, y)];
                    } else if (r >= 2415) {
                        a = mag[idx(x, y - 1)];
                        // Equal signs mean the gradient runs between upper left and lower right,
                        // so those two neighbours are compared; otherwise the other diagonal is
                        // used.
                        b = mag[idx(x, y + 1)];
                    } else if (gxMap[idx(x, y)] * gyMap[idx(x, y)] > 0) {
                        a = mag[idx(x - 1, y - 1)];
                        b = mag[idx(x + 1, y + 1)];
                    } else {
                        a = mag[idx(x + 1, y - 1)];
                        b = mag[idx(x - 1, y + 1)];
                    }
                }
                // Ties pass, so a ridge of two equal pixels keeps both and is not lost.
                if (M >= a && M >= b) thin[idx(x, y)] = static_cast<int16_t>(M);
            }
        }
    });
    mag = std::vector<int16_t>();

    // Classification against the local mean magnitude.
    const int m = std::min(w, h);
    // Half the window side, kept within 6..14: a shorter side of 900 gives 7, and 1680 or more
    // gives 14.
    const int R = std::min(14, std::max(6, m / 120));
    std::vector<uint8_t> label(n, kCartoonNone);
    ParallelForBands(0, h, kBand, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            // The window is cut off at the picture's edge, and the mean below divides by the
            // pixels really covered.
            const int y0 = std::max(0, y - R), y1 = std::min(h - 1, y + R);
            for (int x = 0; x < w; ++x) {
                const int M = thin[idx(x, y)];
                if (M <= 0) continue;
                const int x0 = std::max(0, x - R), x1 = std::min(w - 1, x + R);
                const uint32_t sum =
                    sat[(y1 + 1) * S + x1 + 1] - sat[y0 * S + x1 + 1] - sat[(y1 + 1) * S + x0] + sat[y0 * S + x0];
                const int64_t mean = static_cast<int64_t>(sum) / (static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1));
                // An edge has to pass both the fixed threshold and the local one. With T = 200,
                // factors 2.5 and 1.25 and a mean of 200, a magnitude of 600 is strong (at least
                // 500) and 300 is weak (at least 250).
                if (M >= T && M >= RoundHalfEven(s.highFactor * static_cast<double>(mean)))
                    label[idx(x, y)] = kCartoonStrong;
                else if (M >= lowT && M >= RoundHalfEven(s.lowFactor * static_cast<double>(mean)))
                    label[idx(x, y)] = kCartoonWeak;
            }
        }
    });
    sat = std::vector<uint32_t>();

    // Hysteresis with the length filter.
    const int minLen = std::max(4, m / 300);
    std::vector<int> stack, component;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Only strong pixels start a trace. Weak ones join when they are connected to it
            // through any of the eight neighbours; the rest stay weak and draw nothing.
            if (label[idx(x, y)] != kCartoonStrong) continue;
            stack.clear();
            component.clear();
            label[idx(x, y)] = kCartoonVisited;
            // Positions are held as int, so w * h must fit in one. The explicit stack keeps long
            // edges from running into deep recursion.
            stack.push_back(static_cast<int>(idx(x, y)));
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                component.push_back(p);
                const int px = p % w, py = p / w;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0) continue;
                        const int qx = px + dx, qy = py + dy;
                        if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                        uint8_t& l = label[idx(qx, qy)];
                        if (l == kCartoonWeak || l == kCartoonStrong) {
                            // Marked when pushed, not when popped, so a pixel with several traced
                            // neighbours enters the component once.
                            l = kCartoonVisited;
                            stack.push_back(static_cast<int>(idx(qx, qy)));
                        }
                    }
                }
            }
            // A component that is too short keeps the visited label: it is neither traced again
            // nor drawn.
            if (static_cast<int>(component.size()) >= minLen)
                for (int p : component) label[p] = kCartoonEdge;
        }
    }

    // Ink: the largest of the marks that reach a pixel, whatever their order. Each
    // band of rows takes the marks of the edge pixels within reach of it and keeps
    // only what falls on its own rows.
    const int base = s.baseLineRadius;
    // The widest radius plus one pixel for the soft rim. If a mark could extend further than this,
    // lines would be cut at band borders.
    const int reach = std::max(base, s.maxLineRadius) + 1;
    ParallelForBands(0, h, kBand, [&](int lo, int hi) {
        // Rows outside lo..hi are refused, so no two bands write the same pixel and no lock is
        // needed. Keeping the larger value makes the order of the marks irrelevant.
        auto put = [&](int x, int y, int v) {
            if (x < 0 || y < lo || x >= w || y >= hi || v <= 0) return;
            uint8_t& i = ink[idx(x, y)];
            if (v > i) i = static_cast<uint8_t>(std::min(255, v));
        };
        for (int y = std::max(0, lo - reach); y < std::min(h, hi + reach); ++y) {
            for (int x = 0; x < w; ++x) {
                if (label[idx(x, y)] != kCartoonEdge) continue;
                const int M = thin[idx(x, y)];
                // Stronger edges give darker ink. With detail 50 and darkness 100, a magnitude
                // equal to T gives 175 + 10 + 20 = 205, and twice T reaches the cap of 255. A
                // darkness of 0 gives no ink at all.
                const int d =
                    std::min(255, RoundI((175 * M / std::max(1, T) + s.edgeDetail / 5 + 20) * s.edgeDarkness / 100.0));
                if (d <= 0) continue;
                int r = base;
                if (base > 0 && M > 0) {
                    const int gx = gxMap[idx(x, y)], gy = gyMap[idx(x, y)];
                    int64_t sum = 0;
                    // Adds up how much the gradients around the pixel differ from its own; the
                    // centre adds 0 and neighbours outside the picture are left out.
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int qx = x + dx, qy = y + dy;
                            if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                            sum += std::abs(gxMap[idx(qx, qy)] - gx) + std::abs(gyMap[idx(qx, qy)] - gy);
                        }
                    const double c = static_cast<double>(sum) / std::max(1, 9 * M);
                    // With a base of 5 and a limit of 7, c = 0.5 adds 1 pixel (0.15 * 5 * 1.5 =
                    // 1.125). Values from 1.5 upwards fall back to the base radius.
                    if (c > 0.35 && c < 1.5) r = std::min(s.maxLineRadius, base + RoundI((c - 0.35) * base * 1.5));
                }
                if (y + r + 1 < lo || y - r - 1 >= hi) continue;  // its mark misses this band
                if (r == 0) {
                    put(x, y, d);
                    // The thinnest line still gets a soft rim: d = 200 puts 130 on the four sides
                    // and 60 on the corners.
                    const int side = RoundI(0.65 * d), corner = RoundI(0.3 * d);
                    put(x - 1, y, side);
                    put(x + 1, y, side);
                    put(x, y - 1, side);
                    put(x, y + 1, side);
                    put(x - 1, y - 1, corner);
                    put(x + 1, y - 1, corner);
                    put(x - 1, y + 1, corner);
                    put(x + 1, y + 1, corner);
                } else {
                    // The rows are limited to the band beforehand, which spares work on pixels
                    // that `put` would refuse.
                    for (int dy = std::max(-(r + 1), lo - y); dy <= std::min(r + 1, hi - 1 - y); ++dy)
                        for (int dx = -(r + 1); dx <= r + 1; ++dx) {
                            const double sd = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                            if (sd > r + 1) continue;
                            // Full strength up to the radius, then down to 0 one pixel further
                            // out. With r = 2 and d = 200, an offset of (1, 2) lies 2.236 away and
                            // gets 0.764 * 200, so 153.
                            put(x + dx, y + dy, RoundI(std::clamp(r + 1 - sd, 0.0, 1.0) * d));
                        }
                }
            }
        }
    });
    // Moved out last, because the ink step still reads the labels.
    if (labelsOut) *labelsOut = std::move(label);
    return ink;
}

namespace {

// Turns a premultiplied channel back into a straight one: 64 at alpha 128 gives 127. Alpha 0
// returns the value as it is, which avoids a division by zero.
inline int Straight(int c, int a) { return a == 255 || a == 0 ? c : std::min(255, c * 255 / a); }

} // namespace

// Leaves `dest` alone when a picture is null, a side is below 2 or the sizes differ. `dest` is
// first written after the last CheckCancellation call, so work on it does not start before the
// result is complete.
void CartoonEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    const int w = source->width(), h = source->height();
    if (w < 2 || h < 2 || dest.width() != w || dest.height() != h) return;
    if (!preview) SafeUpdateProgress(5);
    const CartoonSettings s = CartoonSettingsFor(p1, p2, p3, p4, p5, preview);

    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint32_t> src = ReadPixelsPremul(*source);
    if (src.size() != n) return;
    CheckCancellation();
    if (!preview) SafeUpdateProgress(8);

    // Layering over the shown picture.
    bool doClear = true;
    bool origLoaded = false;
    std::vector<uint32_t> orig;
    const QRect PR = CurrentPreviewRect();
    if (HasEffectHost()) {
        SharedPicture shown;
        Synchronize([&] {
            if (!preview || PreviewKeepsPicture(preview)) {
                doClear = HostGet(true, [](IEffectHost& host) { return host.EraseBackground(); });
                if (!doClear) shown = CurrentPictureFor(preview, PR);
            }
        });
        // A shown picture of another size cannot be matched pixel by pixel; the result then starts
        // from transparent pixels.
        if (!doClear && shown && shown->width() == w && shown->height() == h) {
            orig = ReadPixelsPremul(*shown);
            origLoaded = orig.size() == n;
        }
    }

    // Colour layer.
    std::vector<uint32_t> smoothed;
    std::vector<uint32_t> beforeInk;
    // With lines only there is no colour layer to compute; the compose step fills these zeros with
    // grey values.
    if (s.lineOnly) smoothed.assign(n, 0);
    if (!s.lineOnly) {
        // A preview of the picture the last one showed, with the same smoothing,
        // takes the colour layer kept from it.
        QImage smoothSurf = preview ? FindCartoonSmoothing(source, p1) : QImage();
        // The kept layer is found by the source and `p1`, which is enough because every smoothing
        // setting comes from `p1`. A setting that depended on another slider would have to join
        // the key, or previews would show an outdated layer.
        if (smoothSurf.isNull()) {
            smoothSurf = GaussianBlur(*source, s.preBlurSigma, s.preBlurSigma, BlurEdge::Clamp);
            RequireAllocated(smoothSurf);
            if (smoothSurf.format() != kPixelFormat) smoothSurf = smoothSurf.convertToFormat(kPixelFormat);
            SimilaritySmoothSurface_MT(
                smoothSurf, nullptr, s.smoothRadius, 30, s.smoothPasses, true, 1.5f, s.rangeSigma, 0,
                [&](float f) {
                    if (preview)
                        SafeUpdatePreview(&smoothSurf, RoundI(50.0 * f) + 10);
                    else
                        SafeUpdateProgress(RoundI(48.0 * f) + 10);
                },
                1);
            // Kept before the colour boost, so a change of brightness or saturation can reuse it.
            if (preview) KeepCartoonSmoothing(source, p1, smoothSurf);
        }
        if (preview)
            SafeUpdatePreview(&smoothSurf, 62);
        else
            SafeUpdateProgress(62);
        CheckCancellation();
        smoothed = ReadPixelsPremul(smoothSurf);
        if (smoothed.size() != n) throw std::bad_alloc();
        // The smoothed colours before boost and ink, needed by the layering at the end. Previews
        // and runs that erase the background go without this copy.
        if (!preview && !doClear) beforeInk = smoothed;
        if (!preview) {
            // The flat colours are shown while the lines are found; the run does not
            // wait. The surface is not written again, so the picture shares its pixels.
            const SharedPicture snap = MakeImage(smoothSurf);
            if (snap)
                Queue([snap] {
                    HostDo([&](IEffectHost& h) {
                        // The queued call may run late; once the effect number is back at -1 the
                        // snapshot must not replace the final picture.
                        if (h.CurrentEffectNumber() == -1 || h.Destroying()) return;
                        h.SetCurrentImage(snap);
                        h.RedrawCanvas();
                    });
                });
        }
        smoothSurf = QImage();

        // Colour boost.
        const float sat = s.satBoost, lumi = s.lumiBoost;
        ParallelForBands(0, h, 16, [&](int lo, int hi) {
            for (size_t i = static_cast<size_t>(lo) * w; i < static_cast<size_t>(hi) * w; ++i) {
                const uint32_t p = smoothed[i];
                const int A = PixA(p);
                if (A == 0) continue;
                int c[3] = {PixR(p), PixG(p), PixB(p)};
                // The boost works on straight colours, so translucent pixels are divided by their
                // alpha here and multiplied by it again below.
                if (A < 255)
                    for (int& v : c) v = ClampToByte(v * 255 / A);
                // Taken before the loop overwrites the channels. With saturation 1.7 and
                // brightness 1.08, (200, 100, 60) has a mean of 120, spreads to (255, 86, 18) and
                // ends as (255, 93, 19).
                const int mean = (c[0] + c[1] + c[2]) / 3;
                for (int& v : c) {
                    v = ClampToByte(RoundI(sat * static_cast<float>(v - mean) + static_cast<float>(mean)));
                    v = ClampToByte(RoundI(lumi * static_cast<float>(v)));
                    if (A < 255) v = v * A / 255;
                }
                smoothed[i] = MakePix(A, c[0], c[1], c[2]);
            }
        });
    }

    if (!preview) SafeUpdateProgress(67);
    CheckCancellation();

    // Luma of the lightly blurred source.
    std::vector<int> luma(n, 0);
    {
        // Blurred from the source and not taken from the colour layer, so the lines do not depend
        // on the smoothing slider `p1`.
        const QImage blurred = GaussianBlur(*source, 1.0f, 1.0f, BlurEdge::Clamp);
        RequireAllocated(blurred);
        ParallelForBands(0, h, 16, [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                const uint32_t* row = ConstRow(blurred, y);
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = row[x];
                    const int A = PixA(p);
                    int& L = luma[static_cast<size_t>(y) * w + x];
                    // Fully transparent pixels count as black, which also avoids dividing by their
                    // alpha.
                    if (A == 0) L = 0;
                    else if (A == 255) L = (299 * PixR(p) + 587 * PixG(p) + 114 * PixB(p)) / 1000;
                    else {
                        auto un = [A](int c) { return std::clamp(255.0 * c / A, 0.0, 255.0); };
                        L = RoundI(0.299 * un(PixR(p)) + 0.587 * un(PixG(p)) + 0.114 * un(PixB(p)));
                    }
                }
            }
        });
    }
    if (!preview) SafeUpdateProgress(76);
    CheckCancellation();
    const std::vector<uint8_t> ink = CartoonInkMap(luma, w, h, s);
    luma = std::vector<int>();
    if (!preview) SafeUpdateProgress(87);
    CheckCancellation();

    // Compose the ink.
    ParallelForBands(0, h, 16, [&](int lo, int hi) {
        for (size_t i = static_cast<size_t>(lo) * w; i < static_cast<size_t>(hi) * w; ++i) {
            const int A = PixA(src[i]);
            // Judged by the source's alpha: pixels that were fully transparent there receive no
            // ink.
            if (A == 0) continue;
            const int k = ink[i];
            if (s.lineOnly) {
                // White paper with dark lines, premultiplied: no ink gives v = A, full ink gives
                // 0.
                const int v = (255 - k) * A / 255;
                smoothed[i] = MakePix(A, v, v, v);
            } else if (k > 0) {
                const uint32_t p = smoothed[i];
                // Darkens the colour and keeps the alpha: ink 51 turns a channel of 200 into 200 *
                // 204 / 255 = 160.
                smoothed[i] =
                    MakePix(PixA(p), PixR(p) * (255 - k) / 255, PixG(p) * (255 - k) / 255, PixB(p) * (255 - k) / 255);
            }
        }
    });
    if (!preview) SafeUpdateProgress(94);
    CheckCancellation();

    dest.fill(Qt::transparent);
    RowWriter out(dest);
    if (doClear) {
        for (int y = 0; y < h; ++y) std::copy_n(&smoothed[static_cast<size_t>(y) * w], w, out(y));
    } else {
        std::vector<uint32_t> result = origLoaded ? std::move(orig) : std::vector<uint32_t>(n, 0);
        // Without the copy, as in previews and with lines only, just the inked pixels replace the
        // shown picture.
        const bool haveCopy = !beforeInk.empty();
        ParallelForBands(0, h, 16, [&](int lo, int hi) {
            for (size_t i = static_cast<size_t>(lo) * w; i < static_cast<size_t>(hi) * w; ++i) {
                const uint32_t sp = src[i];
                const int A = PixA(sp);
                if (A == 0) continue;
                if (ink[i] > 0) {
                    result[i] = smoothed[i];
                } else if (haveCopy) {
                    // Squared distance to the source pixel in straight colours, so pixels of
                    // different alpha can be compared.
                    auto dist = [&](uint32_t a) {
                        const int aa = PixA(a);
                        const int dr = Straight(PixR(a), aa) - Straight(PixR(sp), A);
                        const int dg = Straight(PixG(a), aa) - Straight(PixG(sp), A);
                        const int db = Straight(PixB(a), aa) - Straight(PixB(sp), A);
                        return dr * dr + dg * dg + db * db;
                    };
                    // The cartoon colour wins where its smoothed form is strictly closer to the
                    // source than the picture below it. If the shown picture equals the source,
                    // its distance is 0 and it stays. The test uses the colours before the boost,
                    // but the boosted pixel is written.
                    if (dist(beforeInk[i]) < dist(result[i])) result[i] = smoothed[i];
                }
            }
        });
        for (int y = 0; y < h; ++y) std::copy_n(&result[static_cast<size_t>(y) * w], w, out(y));
    }
    if (preview)
        SafeUpdatePreview(&dest, 101);
    else
        SafeUpdateProgress(100);
}

} // namespace tq
