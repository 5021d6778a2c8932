/*
 * Prepares the pixels for colour counting by removing noise while keeping edges sharp. Lone
 * outliers are replaced first, since a blur would spread them; then come a light blur, a
 * similarity smoothing that reports progress, and a step that makes the softened edges steep
 * again. Each stage reads one buffer and writes another, which lets rows or strips be worked on in
 * parallel. The result goes to state.rgbBuf, taken from state.srcBuf, which stays unchanged.
 */
#include "effects/vectorize/vectorize_prefilter.h"

#include "effects/painting/similarity_smooth.h"
#include "effects/vectorize/vectorize_progress.h"
#include "engine/effect_context.h"
#include "gfx/blur.h"
#include "gfx/image.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cstring>

namespace tq {

PrefilterSettings PrefilterSettingsFor(int p2) {
    p2 = Clamp(p2, 0, 100);
    PrefilterSettings s;
    s.blurSigma = 0.016f * static_cast<float>(p2) + 0.4f;
    // Integer division makes radius and passes rise in steps: the passes are 1 up to 39, 2 from 40
    // and 3 from 80. At 100 the values are sigma 2, radius 7, 3 passes, range 100 and steepness
    // 2.5.
    s.smoothRadius = p2 / 15 + 1;
    s.smoothPasses = p2 / 40 + 1;
    s.rangeStrength = 0.8f * static_cast<float>(p2) + 20.0f;
    s.steepK = p2 <= 40 ? 1.0f : static_cast<float>((p2 - 40) / 60.0 * 1.5 + 1);
    return s;
}

namespace {
inline int Brightness(uint32_t c) { return PixelR(c) + PixelG(c) + PixelB(c); }
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
} // namespace

// Border pixels lack a full ring of neighbours and are copied as they are, as are pixels that are
// not fully opaque.
std::vector<uint32_t> SpikeMedian(const std::vector<uint32_t>& src, int w, int h) {
    std::vector<uint32_t> med = src;
    if (w < 3 || h < 3) return med;
    ParallelFor(1, h - 1, [&](int y) {
        for (int x = 1; x < w - 1; ++x) {
            const size_t p = static_cast<size_t>(y) * w + x;
            if (PixelA(src[p]) != 255) continue;
            const int s = Brightness(src[p]);
            size_t idx[8];
            int sum[8];
            int lo = 1 << 30, hi = -1;
            for (int k = 0; k < 8; ++k) {
                idx[k] = static_cast<size_t>(y + kNeighbourDy[k]) * w + (x + kNeighbourDx[k]);
                sum[k] = Brightness(src[idx[k]]);
                lo = std::min(lo, sum[k]);
                hi = std::max(hi, sum[k]);
            }
            // Only a pixel more than 45 outside its neighbours' whole brightness range counts as a
            // spike. With neighbours from 300 to 330, a sum of 376 is replaced and 375 stays.
            if (!(s > hi + 45 || s < lo - 45)) continue;
            for (int i = 1; i < 8; ++i) {  // stable insertion sort by brightness
                const int ks = sum[i];
                const size_t ki = idx[i];
                int j = i - 1;
                while (j >= 0 && sum[j] > ks) {
                    sum[j + 1] = sum[j];
                    idx[j + 1] = idx[j];
                    --j;
                }
                sum[j + 1] = ks;
                idx[j + 1] = ki;
            }
            // The fourth of eight sorted neighbours is the lower median. Copying a whole pixel
            // brings in no colour that was not already there.
            med[p] = src[idx[3]];
        }
    });
    return med;
}

std::vector<uint32_t> SteepenEdges(const std::vector<uint32_t>& src, int w, int h, float steepK) {
    std::vector<uint32_t> out = src;
    if (w < 3 || h < 3) return out;
    const double k = steepK;
    ParallelFor(1, h - 1, [&](int y) {
        for (int x = 1; x < w - 1; ++x) {
            const size_t p = static_cast<size_t>(y) * w + x;
            const uint32_t c = src[p];
            if (PixelA(c) != 255) continue;
            int wsum[3] = {0, 0, 0}, cmin[3] = {255, 255, 255}, cmax[3] = {0, 0, 0};
            int smin = 1 << 30, smax = -1;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint32_t n = src[p + static_cast<ptrdiff_t>(dy) * w + dx];
                    // The weights are 4 in the centre, 2 at the sides and 1 at the corners; they
                    // add up to 16, the divisor of the mean below.
                    const int wt = (2 - std::abs(dx)) * (2 - std::abs(dy));
                    const int ch[3] = {PixelR(n), PixelG(n), PixelB(n)};
                    for (int i = 0; i < 3; ++i) {
                        wsum[i] += wt * ch[i];
                        cmin[i] = std::min(cmin[i], ch[i]);
                        cmax[i] = std::max(cmax[i], ch[i]);
                    }
                    const int s = ch[0] + ch[1] + ch[2];
                    smin = std::min(smin, s);
                    smax = std::max(smax, s);
                }
            const int g = Brightness(c);
            const int range = smax - smin;
            // Pixels within a fifth of the range from either extreme already belong to one side of
            // the edge and stay. With brightness from 200 to 300, only values from 220 to 280 are
            // changed.
            if (5 * (g - smin) < range || 5 * (smax - g) < range) continue;
            const int ch[3] = {PixelR(c), PixelG(c), PixelB(c)};
            int res[3];
            for (int i = 0; i < 3; ++i) {
                const int mean = wsum[i] / 16;
                // Pushes the channel away from the local mean: 120 with mean 110 and k = 1.5
                // becomes 135. The limits of the 3 x 3 block prevent halos brighter or darker than
                // the surroundings.
                res[i] = Clamp(ch[i] + RoundI(k * (ch[i] - mean)), cmin[i], cmax[i]);
            }
            out[p] = (c & 0xFF000000u) | (static_cast<uint32_t>(res[0]) << 16) | (static_cast<uint32_t>(res[1]) << 8) |
                     static_cast<uint32_t>(res[2]);
        }
    });
    return out;
}

std::vector<std::pair<int, int>> BlurStrips(int height) {
    std::vector<std::pair<int, int>> strips;
    // A height of 300 gives (0, 128), (128, 128) and (256, 44); a height of 0 gives no strips.
    for (int y0 = 0; y0 < height; y0 += 128) strips.emplace_back(y0, std::min(128, height - y0));
    return strips;
}

void BlurInStrips(const QImage& image, QImage& surface, float sigma) {
    const int width = image.width(), height = image.height();
    // A surface that does not match in size or format is replaced by a blur of the whole picture
    // in one go.
    if (surface.isNull() || surface.format() != kPixelFormat || surface.size() != image.size()) {
        surface = GaussianBlur(image.convertToFormat(kPixelFormat), sigma, sigma, BlurEdge::Clamp);
        return;
    }
    const QImage src = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    const auto strips = BlurStrips(height);
    // bits() detaches a shared image, so it is called once here, before the parallel work, and the
    // strips write through the plain pointer.
    uchar* dst = surface.bits();
    const qsizetype dstStride = surface.bytesPerLine();
    ParallelFor(0, static_cast<int>(strips.size()), [&](int k) {
        WaitWhilePaused();
        const auto [y0, rows] = strips[static_cast<size_t>(k)];
        // Each strip is blurred with up to 32 extra rows on both sides, so that the clamped edge
        // of the cut piece does not show as a seam. For the strip at 128 in a height of 300, rows
        // 96 to 287 are blurred and only 128 to 255 are copied back.
        const int top = std::max(0, y0 - 32);
        const int bottom = std::min(height, y0 + rows + 32);
        const QImage part = src.copy(0, top, width, bottom - top);
        RequireAllocated(part);
        const QImage blurred = GaussianBlur(part, sigma, sigma, BlurEdge::Clamp);
        RequireAllocated(blurred);
        for (int r = 0; r < rows; ++r)
            std::memcpy(dst + static_cast<qsizetype>(y0 + r) * dstStride, blurred.constScanLine(y0 - top + r),
                        static_cast<size_t>(width) * 4);
    });
}

void RunPrefilter(VectorizeRunState& state, int p2) {
    const int w = state.w, h = state.h;
    p2 = Clamp(p2, 0, 100);
    // At 0 the source is passed on unchanged, and state.steepK is not set.
    if (p2 < 1) {
        state.rgbBuf = state.srcBuf;
        return;
    }
    const PrefilterSettings s = PrefilterSettingsFor(p2);
    QImage smoothSurf;
    {
        std::vector<uint32_t> med = SpikeMedian(state.srcBuf, w, h);
        // This image only wraps the memory of med, which must therefore outlive it. The block
        // frees both once the blur is done.
        const QImage medianImage(reinterpret_cast<const uchar*>(med.data()), w, h, static_cast<qsizetype>(w) * 4,
                                 kPixelFormat);
        // Allocating the surface in the matching size and format is what selects the strip path in
        // BlurInStrips.
        smoothSurf = QImage(w, h, kPixelFormat);
        RequireAllocated(smoothSurf);
        BlurInStrips(medianImage, smoothSurf, s.blurSigma);
    }
    SimilaritySmoothSurface_MT(
        smoothSurf, nullptr, s.smoothRadius, 30, s.smoothPasses, true, 1.5f, s.rangeStrength, 0,
        [&](float f) {
            // This stage takes the progress values from 5 on; f = 1 gives 30.
            const int p = RoundI(f * 25.0) + 5;
            // histOnly and quiet are tested before preview, so with either of them set no picture
            // is sent, only progress.
            if (state.histOnly || state.quiet)
                PreviewProgressOnly(ProgressInWindow(state.progLo, state.progSpan, p));
            else if (state.preview)
                SafeUpdatePreview(&smoothSurf, ProgressInWindow(state.progLo, state.progSpan, p));
            else {
                SafeUpdateProgress(p);
                if (VectFeedbackDue(state.feedbackTick, VectFeedbackNow(), 501)) PushVectFeedback(smoothSurf);
            }
        },
        1);
    CheckCancellation();
    // Starts as all zeros, which is what remains if the smoothing leaves no surface in the
    // expected format.
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h, 0);
    if (!smoothSurf.isNull() && smoothSurf.format() == kPixelFormat)
        for (int y = 0; y < h; ++y)
            std::memcpy(rgb.data() + static_cast<size_t>(y) * w, smoothSurf.constScanLine(y), static_cast<size_t>(w) * 4);
    // Frees the surface before SteepenEdges allocates its own output, which lowers the peak memory
    // use.
    smoothSurf = QImage();
    state.steepK = s.steepK;
    state.rgbBuf = SteepenEdges(rgb, w, h, s.steepK);
}

} // namespace tq
