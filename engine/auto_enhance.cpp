/*
 * Enhances a picture in place on one 32-bit output surface, in passes that work on what the
 * previous one left. A luma histogram of the unchanged copy gives the tone curve; then blue areas
 * are smoothed, the curve and a saturation boost are applied, and a blurred luma plane supplies
 * the local contrast. The byte planes are shared scratch: a pass fills lumBuf, blurs it into
 * lumBlur and then reads both, so these steps cannot be reordered. The remaining functions compare
 * two pictures, look for visible pixels and copy a result into a destination.
 */
#include "engine/auto_enhance.h"

#include "gfx/parallel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace tq {

namespace {

// Round half to even for |v| < 2^51 without a library call: adding and removing
// 1.5 * 2^52 leaves the value rounded in the default rounding mode.
inline int RoundFast(double v) {
    constexpr double kMagic = 6755399441055744.0;
    return static_cast<int>((v + kMagic) - kMagic);
}
inline uint8_t ToByte(double v) {
    const int r = RoundFast(v);
    return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// Luma of a BGRA pixel's stored bytes.
inline int Luma(const uint8_t* p) {
    const int v = RoundFast(0.587 * p[1] + 0.299 * p[2] + 0.114 * p[0]);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Keeps a pixel a valid premultiplied value after its colour was changed.
inline void ClampToAlpha(uint8_t* p) {
    const uint8_t a = p[3];
    if (p[0] > a) p[0] = a;
    if (p[1] > a) p[1] = a;
    if (p[2] > a) p[2] = a;
}

constexpr int kGrain = 8;  // rows per parallel band

// Separable Gaussian of radius 5 (sigma 2) over byte planes, edges repeated.
struct Gauss11 {
    // Half of the symmetric kernel: k[0] is the centre, k[j] serves both neighbours at distance j.
    // The weights k[0] + 2 * (k[1] + ... + k[5]) add up to 1, so a flat area keeps its value.
    double k[6];
    Gauss11() {
        double sum = 1;
        for (int j = 1; j <= 5; ++j) sum += 2 * std::exp(-j * j / 8.0);
        for (int j = 0; j <= 5; ++j) k[j] = std::exp(-j * j / 8.0) / sum;
    }

    // `in` and `out` must be different rows, since pixels to the left are still read after their
    // results were written.
    void Horizontal(const uint8_t* in, uint8_t* out, int w) const {
        auto clamped = [&](int x) {
            double s = k[0] * in[x];
            for (int j = 1; j <= 5; ++j) s += k[j] * (in[std::min(w - 1, x + j)] + in[std::max(0, x - j)]);
            out[x] = ToByte(s);
        };
        // Only the columns from lo to hi can reach five pixels both ways without clamping. For w =
        // 12 these are 5 and 6; for w = 7 lo and hi are both 5, and the clamped loops do the whole
        // row.
        const int lo = std::min(5, w), hi = std::max(lo, w - 5);
        for (int x = 0; x < lo; ++x) clamped(x);
        for (int x = lo; x < hi; ++x) {
            double s = k[0] * in[x];
            s += k[1] * (in[x + 1] + in[x - 1]);
            s += k[2] * (in[x + 2] + in[x - 2]);
            s += k[3] * (in[x + 3] + in[x - 3]);
            s += k[4] * (in[x + 4] + in[x - 4]);
            s += k[5] * (in[x + 5] + in[x - 5]);
            out[x] = ToByte(s);
        }
        for (int x = hi; x < w; ++x) clamped(x);
    }

    // Row y of the vertical blur of `plane` (w x h), with a scratch row of w doubles.
    void VerticalRow(const uint8_t* plane, int w, int h, int y, uint8_t* out, double* acc) const {
        const uint8_t* c = plane + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) acc[x] = k[0] * c[x];
        // Adds up whole rows one after another instead of going down each column. The rows are
        // read from up to five above and below y, so `plane` must be complete and must not be the
        // output.
        for (int j = 1; j <= 5; ++j) {
            const uint8_t* dn = plane + static_cast<size_t>(std::min(h - 1, y + j)) * w;
            const uint8_t* up = plane + static_cast<size_t>(std::max(0, y - j)) * w;
            const double kj = k[j];
            for (int x = 0; x < w; ++x) acc[x] += kj * (dn[x] + up[x]);
        }
        for (int x = 0; x < w; ++x) out[x] = ToByte(acc[x]);
    }
};

// The tone curve on luma from the histogram, with the guard for bright pictures.
void BuildToneCurve(const std::vector<int64_t>& hist, int64_t count, uint8_t lut[256]) {
    // The darkest and the brightest 0.2 % of the pixels are ignored when the range is looked for:
    // 2000 of a million. The minimum of 1 matters for small pictures, where a clip of 0 would be
    // met by an empty bin at once.
    int64_t clip = static_cast<int64_t>(std::nearbyint(0.002 * static_cast<double>(count)));
    if (clip < 1) clip = 1;
    int lo = 0, hi = 255;
    int64_t cum = 0;
    for (int v = 0; v < 256; ++v) {
        cum += hist[v];
        if (cum >= clip) { lo = v; break; }
    }
    cum = 0;
    for (int v = 255; v >= 0; --v) {
        cum += hist[v];
        if (cum >= clip) { hi = v; break; }
    }
    // A picture of a single luma gives lo == hi, which would divide by zero below; the full range
    // is used instead.
    if (lo >= hi) { lo = 0; hi = 255; }

    constexpr double pi = std::numbers::pi;
    for (int v = 0; v < 256; ++v) {
        // Example with lo = 20, hi = 220 and v = 70: t is 0.25, the S-curve gives -0.099, the
        // shadow rule reduces that to -0.037 and the lift brings it to -0.017, so the entry
        // becomes 255 * 0.233 = 59.
        const double t = std::clamp(static_cast<double>(v - lo) / (hi - lo), 0.0, 1.0);
        double s = std::sin(pi * t) * 0.28 * (2 * t - 1);      // S-curve
        if (t < 0.5 && s < 0) s *= 1.5 * t;                      // gentler in deep shadows
        if (t < 0.45) s += 0.02 * std::sin(pi * t / 0.45);      // small shadow lift
        if (t > 0.6 && s > 0) s *= 1 - (t - 0.6) / 0.4;         // fades out toward white
        lut[v] = ToByte(255 * std::clamp(t + s, 0.0, 1.0));
    }

    // A picture that is already bright is brightened less (not at all on average
    // from a mean luma of 185).
    double sumIn = 0, sumOut = 0;
    // Both means come from the histogram alone, the second by weighting the mapped values with the
    // counts of their inputs, so the pixels need not be read again.
    for (int v = 0; v < 256; ++v) {
        sumIn += static_cast<double>(v) * hist[v];
        sumOut += static_cast<double>(lut[v]) * hist[v];
    }
    const double meanIn = sumIn / count, meanOut = sumOut / count;
    // k rises from 0 at a mean of 135 to 1 at 185. With a mean of 160 going to 170, k is 0.5, the
    // target is 165 and the table is scaled by 165 / 170.
    const double k = std::clamp((meanIn - 135) / 50, 0.0, 1.0);
    if (k > 0 && meanOut > meanIn && meanOut > 0.5) {
        const double target = meanOut + k * (meanIn - meanOut);
        for (int v = 0; v < 256; ++v) lut[v] = ToByte(lut[v] * target / meanOut);
    }
}

} // namespace

// The tone curve is built before the sky smoothing but applied after it, so it reflects the
// picture as it came in.
SharedPicture AutoEnhanceImage(const SharedPicture& source) {
    if (!source || source->isNull()) return source;
    const int W = source->width(), H = source->height();
    if (static_cast<int64_t>(W) * H == 0) return source;
    const size_t N = static_cast<size_t>(W) * H;

    // The pixels are worked on in place in the output surface (rows of exactly
    // W * 4 bytes in this format).
    Surface out(W, H, kPixelFormat);
    // Rows without padding let one index serve the surface and the planes alike: pixel o + x lies
    // at byte (o + x) * 4.
    if (out.isNull() || out.bytesPerLine() != static_cast<qsizetype>(W) * 4) return source;
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    uint8_t* const px = out.bits();
    ParallelForBands(0, H, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::copy_n(ConstRow(src, y), W, reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * W * 4));
    });
    std::vector<uint8_t> lumBuf(N), horizBuf(N), lumBlur(N);
    const Gauss11 gauss;

    // Histogram of luma (band histograms added up) and the tone curve.
    std::vector<int64_t> hist(256, 0);
    std::mutex histLock;
    // Bands count into an array of their own and take the lock once at the end, not per pixel.
    ParallelForBands(0, H, 64, [&](int y0, int y1) {
        int64_t local[256] = {};
        const uint8_t* p = px + static_cast<size_t>(y0) * W * 4;
        const uint8_t* end = px + static_cast<size_t>(y1) * W * 4;
        for (; p < end; p += 4) ++local[Luma(p)];
        std::lock_guard<std::mutex> guard(histLock);
        for (int v = 0; v < 256; ++v) hist[v] += local[v];
    });
    uint8_t lutY[256];
    BuildToneCurve(hist, static_cast<int64_t>(N), lutY);

    // Blurs lumBuf into lumBlur (via horizBuf); each direction one parallel pass.
    auto blurLum = [&] {
        ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const size_t o = static_cast<size_t>(y) * W;
                gauss.Horizontal(lumBuf.data() + o, horizBuf.data() + o, W);
            }
        });
        // The vertical pass reads rows that other bands have written, so the horizontal pass has
        // to be finished for the whole plane first. This is also why horizBuf is a separate plane.
        ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
            std::vector<double> acc(W);
            for (int y = y0; y < y1; ++y)
                gauss.VerticalRow(horizBuf.data(), W, H, y, lumBlur.data() + static_cast<size_t>(y) * W, acc.data());
        });
    };

    // Sky smoothing: flat areas of clearly blue pixels lose their noise, channel by
    // channel (blue, green, red); edges stay sharp.
    for (int ch = 0; ch < 3; ++ch) {
        // The channel is copied out first because the pass below overwrites it in place, while it
        // still needs the value from before the blur.
        ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const size_t o = static_cast<size_t>(y) * W;
                for (int x = 0; x < W; ++x) lumBuf[o + x] = px[(o + x) * 4 + ch];
            }
        });
        blurLum();
        ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const size_t o = static_cast<size_t>(y) * W;
                for (int x = 0; x < W; ++x) {
                    uint8_t* p = px + (o + x) * 4;
                    // Read from the surface, so the passes for green and red judge blueness by the
                    // blue that was already smoothed.
                    const int b = p[0], rg = std::max(p[1], p[2]);
                    if (!(b > 110 && rg + 20 < b)) continue;
                    // Fades the effect in: nothing at a blue lead of 20, full strength from 40 on.
                    const double e = std::clamp((b - rg - 20) / 20.0, 0.0, 1.0);
                    const int orig = lumBuf[o + x], blurred = lumBlur[o + x];
                    // A difference from the blur of 15 or less counts as noise, 25 or more as an
                    // edge. For red 100, blurred 82, with blue 180 and green 150: 0.7 * 0.5 =
                    // 0.35, which gives 93.7, stored as 94.
                    const double f = std::clamp((25 - std::abs(orig - blurred)) / 10.0, 0.0, 1.0) * e;
                    if (f > 0) {
                        p[ch] = ToByte((1 - f) * orig + f * blurred);
                        ClampToAlpha(p);
                    }
                }
            }
        });
    }

    // Tone curve and mid-tone saturation.
    double boost[256];
    for (int g = 0; g < 256; ++g) {
        double o = 1 + 0.08 * (255 - g) / 255 + 0.15 * std::sin(std::numbers::pi * g / 255);
        // Tapers the boost between 120 and 160: at 140 half of it is left, from 160 on the factor
        // is exactly 1.
        if (g > 120) o = 1 + std::max(0.0, (160 - g) / 40.0) * (o - 1);
        boost[g] = o;
    }
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = px + static_cast<size_t>(y) * W * 4;
            for (int x = 0; x < W; ++x, p += 4) {
                const int Y = Luma(p);
                // Luma can round to 0 for a pixel that is not quite black, such as blue 4 alone;
                // the ratio below would divide by it.
                if (Y == 0) {
                    p[0] = p[1] = p[2] = 0;
                    continue;
                }
                const int g = lutY[Y];
                const double ratio = static_cast<double>(g) / Y, o = boost[g];
                // The ratio moves the channel to the new luma, then its distance from that luma is
                // stretched. With Y = 100, g = 120 and a channel of 140: 168 after the ratio, and
                // 120 + 48 * 1.19 = 177.
                for (int c = 0; c < 3; ++c) p[c] = ToByte(g + (ratio * p[c] - g) * o);
                ClampToAlpha(p);
            }
        }
    });

    // Local contrast (clarity) on luma, sparing the highlights.
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        // Luma is measured again because the tone curve has changed the pixels since the last use
        // of the plane.
        for (int y = y0; y < y1; ++y) {
            const size_t o = static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x) lumBuf[o + x] = static_cast<uint8_t>(Luma(px + (o + x) * 4));
        }
    });
    blurLum();
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const size_t o = static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x) {
                const int L = lumBuf[o + x];
                if (L == 0) continue;
                // L = 100 over a blur of 90 gives a detail of 6 and a ratio of 1.06, applied to
                // all three channels so that the hue holds. Above 180 the effect shrinks, at 220
                // to 0.47 of it, and it is gone at 255.
                const double detail = (L - lumBlur[o + x]) * 0.6;
                const double protect = std::max(0.0, 1 - std::max(L - 180, 0) / 75.0);
                // The lower bound of 1 keeps a dark pixel beside a bright area from being pushed
                // to black.
                const double l2 = std::clamp(L + protect * detail, 1.0, 255.0);
                const double ratio = std::min(l2 / L, 4.0);
                uint8_t* p = px + (o + x) * 4;
                for (int c = 0; c < 3; ++c) p[c] = ToByte(ratio * p[c]);
                ClampToAlpha(p);
            }
        }
    });

    return Snapshot(out);
}

// Only sampled pixels count, so 0 does not prove that two pictures are equal: they may differ
// between the samples or not be comparable at all. One sampled pixel that is off by 3 in red adds
// 9.
double ImageDistance(const SharedPicture& a, const SharedPicture& b) {
    if (!a || !b || a->isNull() || b->isNull() || a->size() != b->size()) return 0;
    double sum = 0;
    for (int y = 0; y < a->height(); y += 10) {
        const uint32_t* ra = ConstRow(*a, y);
        const uint32_t* rb = ConstRow(*b, y);
        for (int x = 0; x < a->width(); x += 10) {
            const int dr = PixR(ra[x]) - PixR(rb[x]);
            const int dg = PixG(ra[x]) - PixG(rb[x]);
            const int db = PixB(ra[x]) - PixB(rb[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    return sum;
}

bool HasVisiblePixels(const QImage* pixmap) {
    if (!pixmap || pixmap->isNull()) return false;
    if (!pixmap->hasAlphaChannel()) return true;
    // Only alpha is looked at, so both 32-bit formats can be scanned as they are, without a
    // converted copy.
    const QImage img = (pixmap->format() == QImage::Format_ARGB32 || pixmap->format() == kPixelFormat)
                           ? *pixmap
                           : pixmap->convertToFormat(kPixelFormat);
    for (int y = 0; y < img.height(); ++y) {
        const uint32_t* row = ConstRow(img, y);
        for (int x = 0; x < img.width(); ++x)
            if (PixA(row[x]) >= 11) return true;
    }
    return false;
}

void CopyBackColourPop(const QImage* popOutput, QImage& destination, const std::function<void()>& redrawCanvas) {
    if (popOutput && !popOutput->isNull() && !destination.isNull()) {
        if (destination.format() != kPixelFormat) destination = destination.convertToFormat(kPixelFormat);
        // Clearing comes before the copy so that the part a smaller pop does not cover ends up
        // transparent; a larger pop is cut off at the destination's edges.
        destination.fill(Qt::transparent);
        const QImage src = popOutput->format() == kPixelFormat ? *popOutput : popOutput->convertToFormat(kPixelFormat);
        const int w = std::min(src.width(), destination.width());
        const int h = std::min(src.height(), destination.height());
        const RowWriter destinationRow(destination);
        for (int y = 0; y < h; ++y) std::copy_n(ConstRow(src, y), w, destinationRow(y));
    }
    if (redrawCanvas) redrawCanvas();
}

} // namespace tq
