// Effect 300, Watercolor: thousands of translucent star-shaped washes. Each wash
// starts where the painting differs most from the source (best of a few random
// tries), sends spokes outward until the source colour changes too much and fills
// the polygon through the spoke ends with the seed's colour. Washes start large and
// shrink as the run goes on. The painting is then smoothed with the similarity
// filter, lifted with the vibrance finish, darkened along edges with pen strokes and
// sharpened. With "Erase background" off the washes are layered over the shown
// picture and only those that bring it closer to the source are kept.
#include "effects/painting/watercolor_effect.h"


#include "effects/painting/painting_effects.h"

#include "core/debug_log.h"
#include "effects/painting/edge_strokes.h"
#include "effects/painting/painting_support.h"
#include "effects/painting/similarity_smooth.h"
#include "effects/painting/source_alpha.h"
#include "effects/painting/wash_fill.h"
#include "effects/painting/watercolor_spokes.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/pool_thread.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tq {

namespace {

const char* BoolText(bool b) { return b ? "True" : "False"; }

// Reads the steady clock, so phase times and the push interval don't jump when the system time is
// changed. Its zero point is arbitrary, and only differences between two calls mean something.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Distance of two premultiplied pixel words (a weighted RGB distance, widened by the
// alpha difference); pixels under alpha 10 count as empty.
namespace {

// Weights the red and blue differences by the mean red of the two pixels and green by a fixed 4,
// then takes the root. Black against white gives 765, so the result isn't limited to a byte.
// Different alphas stretch it by up to half: alphas 255 and 153 differ by 102, which multiplies
// the distance by 1.2.
inline int ColorDistance(uint32_t a, uint32_t b) {
    if (a == b) return 0;  // what the formula gives, without the square root
    const int aa = PixA(a), ab = PixA(b);
    // Two empty pixels count as equal whatever colour bits they hold. One empty pixel against a
    // visible one is a flat 255, which is less than a strong colour difference can reach.
    if (aa < 10 || ab < 10) return (aa < 10 && ab < 10) ? 0 : 255;
    const int ra = PixR(a), rb = PixR(b);
    const int rmean = (ra + rb) >> 1;
    const int dR = ra - rb, dG = static_cast<int>(PixG(a)) - PixG(b), dB = static_cast<int>(PixB(a)) - PixB(b);
    const int D = (((512 + rmean) * dR * dR) >> 8) + 4 * dG * dG + (((767 - rmean) * dB * dB) >> 8);
    const int d = RoundI(std::sqrt(static_cast<double>(D)));
    if (aa == ab) return d;
    return RoundI((1.0 + 0.5 * std::abs(aa - ab) / 255.0) * d);
}

} // namespace

// Gives code outside this file the same metric that picks the seeds, so a change to the weights
// moves both.
int SpokeColorDistance(uint32_t a, uint32_t b) { return ColorDistance(a, b); }

namespace {

// Holds the one probe shared by all runs. It is created empty on first use and returned by
// reference so that the setter can replace it.
std::function<void()>& FillProbe() {
    static std::function<void()> probe;
    return probe;
}

} // namespace

// Replaces the probe without a lock, so set it while no run is painting. A cleared canvas hands it
// to the wash queue when painting begins, while a layered run calls it before filling each wash.
// An empty function turns it off there.
void SetWatercolorFillProbe(std::function<void()> probe) { FillProbe() = std::move(probe); }

// p1 sets the number of washes, p2 the spoke count and how closely washes follow detail, p3 their
// size and p4 their opacity in percent; p5 goes to the edge strokes. dest must already have the
// size of the source, otherwise the call returns and leaves it untouched. Cancelling leaves the
// function by a raise, with dest possibly half painted.
void CentralSpokeEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                        bool preview) {
    const int64_t startTick = NowMs();
    int paths = 0, plannedPaths = 0;
    const int generation = ThreadEffectContext().generation;
    DebugLogFmt("CS.Start: preview=%s generation=%d source=%dx%d params=%d,%d,%d,%d,%d cpus=%d", BoolText(preview),
                generation, source ? source->width() : 0, source ? source->height() : 0, p1, p2, p3, p4, p5,
                CpuCount());
    if (!source || source->isNull() || dest.isNull()) {
        DebugLog(QStringLiteral("CS.Start: invalid nil source or destination"));
        return;
    }
    // Captures the counters by reference, so the log line shows how far the run had got at the
    // moment of the cancel.
    auto abortIfCancelled = [&] {
        if (!IsEffectCancelled()) return;
        DebugLogFmt("CS.Cancel: preview=%s generation=%d currentGeneration=%d paths=%d/%d elapsed=%dms",
                    BoolText(preview), generation, HostGet(0, [](IEffectHost& h) { return h.PreviewGeneration(); }),
                    paths, plannedPaths, static_cast<int>(NowMs() - startTick));
        CheckCancellation();  // raises (a full run first hides the progress bar)
    };
    abortIfCancelled();

    // Everything below reads pixels as 32-bit words, so another format is converted first. srcBits
    // and the spoke source keep raw pointers into src, which therefore has to stay alive and
    // unmodified until the washes are done.
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (src.isNull() || src.width() == 0 || src.height() == 0) return;
    const int w = src.width(), h = src.height();
    if (dest.width() != w || dest.height() != h) return;
    const uint32_t* srcBits = ConstRow(src, 0);
    // Stride in pixels rather than bytes, because srcBits is indexed by words.
    const size_t srcStride = static_cast<size_t>(src.bytesPerLine()) / 4;
    auto srcAt = [srcBits, srcStride](int x, int y) { return srcBits[static_cast<size_t>(y) * srcStride + x]; };

    // Transparent: more than one pixel in a thousand not fully opaque.
    bool transparent = false;
    {
        // At 800x600 the limit is 480, so the 481st pixel that isn't opaque decides it. Pictures
        // under 1000 pixels have a limit of 0, where a single one is enough. The test runs after
        // each full row and ends the scan early.
        int64_t count = 0;
        const int64_t limit = static_cast<int64_t>(w) * h / 1000;
        for (int y = 0; y < h && !transparent; ++y) {
            const uint32_t* row = ConstRow(src, y);
            for (int x = 0; x < w; ++x) count += PixA(row[x]) != 255;
            transparent = count > limit;
        }
    }
    // A transparent source starts on an empty canvas, so places no wash reaches stay empty instead
    // of turning white.
    const uint32_t backgroundColor = transparent ? 0u : 0xFFFFFFFFu;
    const QRect PR = CurrentPreviewRect();

    // Starting canvas.
    bool doClear = true;
    SharedPicture base;
    const SharedPicture brushBase = BrushBasePicture();
    if (HasEffectHost()) {
        Synchronize([&] {
            // Without a host, or in a preview that doesn't keep the picture, this is skipped and
            // the run starts on a cleared canvas. When layering, the brush base takes precedence
            // over the shown picture.
            if (!preview || PreviewKeepsPicture(preview)) {
                doClear = HostGet(true, [](IEffectHost& host) { return host.EraseBackground(); });
                if (!doClear) base = brushBase ? brushBase : CurrentPictureFor(preview, PR);
            }
        });
    }
    // A layered run paints into workBuf, and dest receives copies of it. shapeSurf holds one wash
    // at a time, so that it can be judged before it touches the painting.
    QImage workBuf, shapeSurf;
    if (doClear) {
        dest.fill(backgroundColor);
    } else {
        workBuf = MakeSurface(w, h);
        shapeSurf = MakeSurface(w, h);
        RequireAllocated(workBuf);
        RequireAllocated(shapeSurf);
        if (base) {
            QPainter p(&workBuf);
            p.drawImage(0, 0, *base);
        }
    }
    // Drops this run's hold on the picture before the long painting loop.
    base.reset();
    const bool layerMode = !doClear;

    // A preview scales with the side length of the picture: 400x400 with p1 = 4 gives 0.2 * 400 *
    // 5 = 400 washes, against 2500 for a full run.
    int shapeCount = preview ? std::max(50, RoundI(0.2 * std::sqrt(static_cast<double>(w) * h) * (p1 + 1)))
                             : 500 * (p1 + 1);
    const int N = std::max(3, p2 / 2);
    // One entry more than there are spokes: the last repeats the first angle, which closes the
    // polygon.
    std::vector<double> cosT(N + 1), sinT(N + 1);
    for (int j = 0; j <= N; ++j) {
        cosT[j] = std::cos(j * 2.0 * M_PI / N);
        sinT[j] = std::sin(j * 2.0 * M_PI / N);
    }
    // A higher p2 means more spokes, a stricter colour limit and less blur between neighbouring
    // spokes. At p2 = 50 there are 25 spokes, L0 is 100, the limit is 100 on a cleared canvas or
    // 50 when layering, and sigma is 0.55.
    const double t = std::clamp(p2 / 100.0, 0.0, 1.0);
    const int L0 = RoundI(140.0 - 80.0 * t);
    const int colorLimit = doClear ? L0 : std::max(15, L0 / 2);
    const double sigma = 0.8 - 0.5 * t;
    // Bell-shaped weights for a spoke and three neighbours on each side. They aren't normalised
    // here, so users must divide by gSum.
    double g[7], gSum = 0;
    for (int k = -3; k <= 3; ++k) gSum += g[k + 3] = std::exp(-0.5 * (k / sigma) * (k / sigma));

    // Random numbers: from the clock unless a fixed seed is set.
    LcgRandom& rng = CurrentRandom();
    rng.seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    rng.seed = static_cast<uint32_t>(EffectSeed(static_cast<int>(rng.seed)));

    // Applies only when both sides exceed 2048: 4096x3072 gives 3.0, while a long narrow picture
    // stays at 1. It raises both the number of washes and their size.
    const double areaScale =
        (w > 2048 && h > 2048) ? std::min(5.0, static_cast<double>(w) * h / 4194304.0) : 1.0;
    shapeCount = RoundI(areaScale * shapeCount);
    const double S = (0.2 * p3 + 0.02 * p3 * p3) * areaScale;
    const double opacity = std::clamp(p4, 0, 100) / 100.0;
    // Extra washes per step, none in the first half and rising to 4 at the end, because late
    // washes are small. With 1000 steps, step 750 gets 2 extra and step 1000 gets 4, so five
    // washes.
    auto extraOf = [&](int i) { return std::max(0, RoundI(8.0 * (i - shapeCount / 2) / shapeCount)); };
    for (int i = 1; i <= shapeCount; ++i) plannedPaths += extraOf(i) + 1;
    const int smoothThreads = std::min(EffectThreadCount(), 8);
    DebugLogFmt("CS.Setup: size=%dx%d shapes=%d plannedPaths=%d spokes=%d clear=%s sanity=%s alpha=%s "
                "smoothThreads=%d elapsed=%dms",
                w, h, shapeCount, plannedPaths, N, BoolText(doClear), BoolText(layerMode), BoolText(transparent),
                smoothThreads, static_cast<int>(NowMs() - startTick));
    const int64_t mainTick = NowMs();
    int logMark = 10;

    RowWriter paintRows(doClear ? dest : workBuf);
    std::vector<int> length(N), reachOf(N), budgets(N);
    SpokeSource spokeSource;
    spokeSource.pixels = srcBits;
    spokeSource.stride = srcStride;
    spokeSource.width = w;
    spokeSource.height = h;
    spokeSource.transparent = transparent;
    spokeSource.softness = t;
    spokeSource.colorLimit = colorLimit;
    std::vector<double> scratch(N);
    QPolygonF polygon(N + 1);
    int64_t lastPush = NowMs();
    // The shapes are filled anti-aliased: from a thread outside the global pool every
    // fill would fan out over the pool, so they are painted on a pool thread that
    // answers for this run. On a cleared canvas they are painted in order on a helper
    // thread while this one chooses and measures the next washes, reading the
    // painting only where every wash queued before is painted (more helpers were
    // slower on a busy machine: the washes of one run mostly overlap).
    const EffectContext run = ThreadEffectContext();
    RunOnPoolThread([&] {
        const AdoptedEffectContext adopted(run);
        std::unique_ptr<WashQueue> washes;
        // washes is null exactly when layering, and the tests on it below rely on that.
        if (doClear) washes = std::make_unique<WashQueue>(dest, 1, FillProbe());
        RowWriter shapeRows(shapeSurf);
        for (int i = 1; i <= shapeCount; ++i) {
            abortIfCancelled();
            const int extra = extraOf(i);
            // Base reach in pixels, falling linearly to 1 at the last step. With p3 = 10 and no
            // area scaling S is 4, so the reach starts near 37 and is 19 halfway. The added 1
            // keeps it from reaching zero.
            const int r = RoundI((S + 0.5) * 8.0 * (shapeCount - i) / shapeCount) + 1;
            for (int path = 0; path <= extra; ++path) {
                abortIfCancelled();
                ++paths;
                // Seed: best of at most 8 tries.
                int best = -1, sx = 0, sy = 0;
                // best starts at -1, so the first try is always taken and the seed is valid even
                // where painting and source already agree.
                for (int tr = 0; tr < 8; ++tr) {
                    const int x = rng.Next(w);
                    const int y = rng.Next(h);
                    // Must come before the read. The pixel decides the seed and, through the early
                    // exit, how many random numbers are drawn, so reading it before its queued
                    // washes are painted would make a fixed seed give varying results.
                    if (washes) washes->Settle(x, y);
                    const uint32_t s = srcAt(x, y), p = paintRows(y)[x];
                    const int d = ColorDistance(s, p);
                    if (d > best) {
                        best = d;
                        sx = x;
                        sy = y;
                    }
                    // Bare white canvas over a source pixel that isn't white is taken at once,
                    // without further tries. Empty source pixels are excluded because a seed there
                    // paints nothing.
                    if (doClear && p == 0xFFFFFFFFu && s != 0xFFFFFFFFu && !(transparent && PixA(s) < 10)) {
                        sx = x;
                        sy = y;
                        break;
                    }
                }
                const uint32_t c = srcAt(sx, sy);
                if (transparent && PixA(c) < 10) continue;
                const double cx = sx + 0.5, cy = sy + 0.5;

                // Spokes.
                for (int j = 0; j < N; ++j) budgets[j] = r + rng.Next(r) / 4;
                // Leaves one raw reach per spoke in reachOf, from which the polygon lengths are
                // made next.
                WalkSpokes(spokeSource, cx, cy, c, cosT.data(), sinT.data(), budgets.data(), N, reachOf.data());
                if (N >= 5) {
                    for (int j = 0; j < N; ++j) {
                        double sum = 0;
                        // Blurs around the circle. The second + N is needed because % keeps the
                        // sign: with 25 spokes, j = 0 and k = -3 give -3, then 22. With only 3 or
                        // 4 spokes the raw reaches are kept.
                        for (int k = -3; k <= 3; ++k) sum += reachOf[((j + k) % N + N) % N] * g[k + 3];
                        scratch[j] = sum / gSum;
                    }
                    for (int j = 0; j < N; ++j) length[j] = RoundI(scratch[j]);
                } else {
                    length = reachOf;
                }
                for (int j = 0; j <= N; ++j)
                    polygon[j] = QPointF(cx + length[j % N] * cosT[j], cy + length[j % N] * sinT[j]);

                // Unpremultiplied paint colour of the seed.
                const uint32_t cu = Unpremultiply(c);
                // At p4 = 40 an opaque seed paints with alpha 102. In a transparent picture the
                // seed's own alpha scales this too, so a seed of alpha 128 gives 51.
                const int alpha = transparent ? RoundI(opacity * PixA(c)) : RoundI(opacity * 255.0);
                const QColor colour(PixR(cu), PixG(cu), PixB(cu), alpha);

                if (doClear) {
                    // Only queues the wash. Until Settle or Finish has been called, dest may lag
                    // behind.
                    washes->Add(polygon, colour);
                } else {
                    if (FillProbe()) FillProbe()();
                    const QRectF bounds = polygon.boundingRect();
                    // The box is inclusive at both ends and cut to the canvas, since the pixel
                    // loops below index rows without further checks.
                    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.left())));
                    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(bounds.right())));
                    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.top())));
                    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(bounds.bottom())));
                    if (x0 > x1 || y0 > y1) continue;
                    // Clears leftovers of earlier washes, but only inside this box. That is enough
                    // because nothing outside it is read for this wash.
                    for (int y = y0; y <= y1; ++y) std::fill(shapeRows(y) + x0, shapeRows(y) + x1 + 1, 0u);
                    {
                        // The painter lives in its own block so that drawing has ended before the
                        // rows are read back.
                        QPainter sp(&shapeSurf);
                        sp.setRenderHint(QPainter::Antialiasing, true);
                        sp.setPen(Qt::NoPen);
                        sp.setClipRect(QRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1));
                        sp.setBrush(colour);
                        sp.drawPolygon(polygon);
                    }
                    const int shortest = *std::min_element(length.begin(), length.end());
                    const int longest = *std::max_element(length.begin(), length.end());
                    const double irr = longest == 0 ? 0.0 : 1.0 - static_cast<double>(shortest) / longest;
                    // Even outlines must improve the painting more than ragged ones. Equal spokes
                    // need a factor of 1.7; with the shortest 10 and the longest 20, irr is 0.5
                    // and the factor 1.5; a spoke of length 0 lowers it to 1.3.
                    const double gain = std::max(1.0, 1.7 - 0.4 * irr);
                    int64_t n = 0, errBefore = 0, errAfter = 0;
                    for (int y = y0; y <= y1; ++y) {
                        const uint32_t* sh = shapeRows(y);
                        const uint32_t* pt = paintRows(y);
                        const uint32_t* so = ConstRow(src, y);
                        for (int x = x0; x <= x1; ++x) {
                            const uint32_t q = sh[x];
                            const int sa = PixA(q);
                            if (sa == 0) continue;
                            ++n;
                            const uint32_t p = pt[x], s = so[x];
                            // Compares the three colour channels and leaves alpha out. The blend
                            // is the same as in the write loop below, so the error measured
                            // belongs to the pixels that would be stored.
                            for (int shift = 0; shift <= 16; shift += 8) {
                                const int pc = (p >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
                                const int nc = static_cast<int>((q >> shift) & 0xFF) + pc * (255 - sa) / 255;
                                errBefore += std::abs(pc - sc);
                                errAfter += std::abs(nc - sc);
                            }
                        }
                    }
                    // With a factor of 1.5, an error falling from 9000 to 5000 passes, as 9000
                    // exceeds 7500. The second test accepts any wash whose result stays within 18
                    // per pixel over three channels, about 6 each, even if the error didn't fall.
                    // A wash that covered no pixel fails both.
                    const bool accept = (errBefore > 0 && errBefore > gain * errAfter) || (n > 0 && errAfter <= 18 * n);
                    if (accept) {
                        for (int y = y0; y <= y1; ++y) {
                            const uint32_t* sh = shapeRows(y);
                            uint32_t* pt = paintRows(y);
                            for (int x = x0; x <= x1; ++x) {
                                const uint32_t q = sh[x];
                                const int sa = PixA(q);
                                if (sa == 0) continue;
                                uint32_t out = 0;
                                // Source-over on premultiplied values, this time including alpha.
                                // A wash channel of 80 with alpha 102 over 200 gives 80 + 200 *
                                // 153 / 255 = 200.
                                for (int shift = 0; shift <= 24; shift += 8) {
                                    const int v = static_cast<int>((q >> shift) & 0xFF) +
                                                  static_cast<int>((pt[x] >> shift) & 0xFF) * (255 - sa) / 255;
                                    out |= static_cast<uint32_t>(ClampByte(v)) << shift;
                                }
                                pt[x] = out;
                            }
                        }
                    }
                }

                // Display.
                if (preview) {
                    if (i % std::max(1, shapeCount / 20) == 0) {
                        // The helper must have painted everything queued before dest is shown.
                        // Painting covers 0 to 75 percent, leaving the rest to the finishing
                        // steps.
                        if (washes) washes->Finish();
                        if (layerMode) CopyIntoSurface(dest, workBuf);
                        SafeUpdatePreview(&dest, RoundI(static_cast<double>(i) / shapeCount * 75.0));
                    }
                } else if (NowMs() - lastPush >= 201) {
                    if (HasEffectHost()) {
                        if (washes) washes->Finish();
                        // A deep copy, because the queued call may run later, while painting goes
                        // on in the original.
                        const SharedPicture snap = MakeImage((layerMode ? workBuf : dest).copy());
                        const int pct = RoundI(static_cast<double>(i) / shapeCount * 75.0);
                        if (snap) Queue([snap, pct] { ShowEffectImage(snap, pct); });
                    }
                    abortIfCancelled();
                    // Taken after the push, so the time spent on finishing and copying doesn't
                    // count towards the next interval.
                    lastPush = NowMs();
                }
            }
            const int pct = i * 75 / shapeCount;
            // Logs at 10, 25, 40, 55 and 70 percent.
            if (pct >= logMark) {
                DebugLogFmt("CS.Main: %d%% paths=%d/%d phase=%dms total=%dms", pct, paths, plannedPaths,
                            static_cast<int>(NowMs() - mainTick), static_cast<int>(NowMs() - startTick));
                logMark += 15;
            }
        }
        // The smoothing reads dest directly, so the last queued washes have to be in it by now.
        if (washes) washes->Finish();
    });
    DebugLogFmt("CS.Main: complete paths=%d/%d phase=%dms total=%dms", paths, plannedPaths,
                static_cast<int>(NowMs() - mainTick), static_cast<int>(NowMs() - startTick));
    shapeSurf = QImage();
    abortIfCancelled();
    if (layerMode) {
        CopyIntoSurface(dest, workBuf);
        workBuf = QImage();
    }

    // Smoothing at half size.
    DebugLogFmt("CS.Smooth: start threads=%d downsample=2 total=%dms", smoothThreads,
                static_cast<int>(NowMs() - startTick));
    const int64_t smoothTick = NowMs();
    SimilaritySmoothSurface_MT(
        dest, nullptr, 5, 30, 3, false, 1.2f, 5.0f, smoothThreads,
        [&](float f) {
            // Maps the filter's own fraction onto 75 to 90 percent; 0.4 shows as 81.
            const int pct = RoundI(15.0f * f) + 75;
            if (preview) SafeUpdatePreview(&dest, pct);
            else SafeUpdateProgress(pct);
        },
        2);
    abortIfCancelled();
    const int64_t postTick = NowMs();
    DebugLogFmt("CS.Smooth: complete phase=%dms total=%dms", static_cast<int>(postTick - smoothTick),
                static_cast<int>(postTick - startTick));
    if (preview) SafeUpdatePreview(&dest, 92);

    // Works from a snapshot because dest is also the output.
    VibrancePop(Snapshot(dest), dest, 8, 5, 2, 40, 70, preview);
    if (preview) SafeUpdatePreview(&dest, 95);
    // Takes the source as well as the painting, and has to follow the vibrance step so that the
    // strokes aren't recoloured by it.
    EdgeStrokeOverlay(source, dest, 5, 230, 10, 0, p5);
    abortIfCancelled();
    if (preview) SafeUpdatePreview(&dest, 98);
    // A layered result gets the smaller amount, 10 instead of 40.
    SharpenImage(nullptr, &dest, doClear ? 40 : 10);
    // Comes after the finishing steps, so that none of them can alter the alpha it sets.
    KeepSourceAlpha(dest, src);

    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
    DebugLogFmt("CS.Done: preview=%s paths=%d/%d post=%dms total=%dms", BoolText(preview), paths, plannedPaths,
                static_cast<int>(NowMs() - postTick), static_cast<int>(NowMs() - startTick));
}

} // namespace tq
