// Effect 405, denoise: despeckle, noise reduction (bilateral, then smoothing along
// edges and a masked low-frequency pull), colour noise, unblur and an edge clean-up,
// on luma and chroma byte planes.
#include "effects/photolab/denoise_effect.h"

#include "effects/photolab/denoise_filters.h"
#include "effects/photolab/photolab_effects.h"
#include "engine/effect_context.h"
#include "gfx/image.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

namespace tq {

// The luma weights 77, 150 and 29 add up to 256, so white gives exactly 255. In the chroma sums
// 32896 is 128 * 256 + 128: it puts neutral grey at 128, rounds the division and keeps the
// dividend positive. Pure blue works out as 65536 / 256 = 256, which is why the chroma results are
// clamped.
void DenoiseToYCbCr(uint32_t p, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const int B = PixB(p), G = PixG(p), R = PixR(p);
    y = static_cast<uint8_t>(std::min((29 * B + 128 + 77 * R + 150 * G) >> 8, 255));
    cb = ClampByte((128 * B - 43 * R - 85 * G + 32896) / 256);
    cr = ClampByte((128 * R - 107 * G - 21 * B + 32896) / 256);
}

// 15761408 is 240 * 65536 + 32768. The bias keeps every dividend positive, so the truncating
// division rounds to nearest, and the 240 outside takes it off again. The limit to alpha keeps the
// pixel valid as premultiplied: a neutral y of 120 with alpha 100 gives 100 in each channel.
uint32_t DenoiseFromYCbCr(int y, int cb, int cr, uint32_t alpha) {
    cb -= 128;
    cr -= 128;
    const int a = static_cast<int>(alpha);
    const int r = std::min<int>(ClampByte(y - 240 + (91881 * cr + 15761408) / 65536), a);
    const int g = std::min<int>(ClampByte(y + 240 - (22554 * cb + 46802 * cr + 15761408) / 65536), a);
    const int b = std::min<int>(ClampByte(y - 240 + (116130 * cb + 15761408) / 65536), a);
    return MakePix(alpha, r, g, b);
}

// Runs the filters in a fixed order on three planes, each stage changing them for the next: p1
// despeckles, p2 smooths luma, p4 smooths chroma and p5 unblurs. p3 takes effect only while p2 is
// above 0, where it lowers the tolerance for luma differences.
void Denoise(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || dest.isNull()) return;
    const int w = source->width(), h = source->height();
    if (static_cast<int64_t>(w) * h == 0) return;
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (src.isNull()) {
        CopyIntoSurface(dest, *source);
        return;
    }
    const size_t n = static_cast<size_t>(w) * h;
    BytePlane Y(n), Cb(n), Cr(n);
    ParallelForBands(0, h, 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                DenoiseToYCbCr(row[x], Y[i], Cb[i], Cr[i]);
            }
        }
    });
    if (preview) CopyIntoSurface(dest, src);  // the pushes show the untreated crop

    DenoiseSpan span([&](int value) {
        if (preview) SafeUpdatePreview(&dest, value);
        else SafeUpdateProgress(value);
    });

    span.Span(5, 20);
    // A higher p1 lowers the threshold and so replaces more pixels: 20 gives 50, 100 gives 10.
    if (p1 > 0) DespecklePlanes(span, Y, Cb, Cr, w, h, 60 - RoundI(p1 * 0.5));

    span.Span(20, 35);
    // The gradient energy at which edge weights reach one half. 392 is 8 * 7 * 7, what the formula
    // below gives for sr = 7; it stays in force when p2 is 0, since the mask and the final
    // clean-up still need a value.
    float E = 392.0f;
    std::vector<float> lumaRange;
    BytePlane guide;
    if (p2 > 0) {
        const int rb = RoundI(p2 / 30.0) + 1;
        // With p2 = 60 and p3 = 0 this is 18, so E becomes 2592. The floor of 2 keeps the divisor
        // of the range table from reaching zero when p3 is large.
        const float sr = std::max(static_cast<float>(p2) * 0.25f + 3.0f - 0.1f * static_cast<float>(p3), 2.0f);
        const float ss = static_cast<float>(rb) / 1.5f;
        std::vector<float> spatial(rb + 1);
        for (int i = 0; i <= rb; ++i) spatial[i] = std::exp(-static_cast<float>(i * i) / (2 * ss * ss));
        lumaRange.resize(256);
        for (int d = 0; d < 256; ++d) lumaRange[d] = std::exp(-static_cast<float>(d * d) / (2 * sr * sr));
        const BytePlane copy = Y;
        BilateralPlane(span, copy, Y, w, h, rb, spatial, lumaRange);
        span.Span(35, 45);
        guide = Y;
        E = 8 * sr * sr;
    }

    // The mask is eroded by the largest radius that LowFreqPlane will use with it. p2 = 60 and p4
    // = 30 give a base of 18: luma averages over radius 18, chroma over 36, and the erosion takes
    // 36.
    const int maskBase = RoundI(std::max(p2, p4) / 6.0) + 8;
    BytePlane mask;
    if (p2 > 0 || p4 > 0) FlatMaskPlane(span, E, Y, Cb, Cr, mask, w, h, p4 > 0 ? 2 * maskBase : maskBase);

    span.Span(45, 50);
    if (p2 > 0) {
        const int flow = RoundI(p2 / 25.0) + 2;
        for (int pass = 1; pass <= 2; ++pass) {
            const BytePlane copy = Y;
            FlowSmoothPlane(span, E, copy, Y, w, h, flow, lumaRange, false, mask);
            span.Span(45 + 5 * pass, 50 + 5 * pass);
        }
        LowFreqPlane(span, std::sqrt(static_cast<float>(p2) / 100.0f), Y, mask, w, h, maskBase);
    }
    // The filters' large working planes are not held through the chroma and unblur
    // passes, which make copies of their own.
    span.ReleaseScratch();

    span.Span(60, 65);
    if (p4 > 0) {
        // The guide is luma after the bilateral pass but before the flow passes. Without p2 it was
        // not filled, so the current luma serves.
        const BytePlane& g = p2 > 0 ? guide : Y;
        std::vector<float> chromaRange(256);
        for (int d = 0; d < 256; ++d) chromaRange[d] = std::exp(-static_cast<float>(d * d) / 392.0f);
        const int radius = RoundI(p4 / 25.0) + 1;
        {
            const BytePlane copy = Cb;
            GuidedChromaPlane(span, copy, Cb, g, w, h, radius, chromaRange);
        }
        span.Span(65, 70);
        {
            const BytePlane copy = Cr;
            GuidedChromaPlane(span, copy, Cr, g, w, h, radius, chromaRange);
        }
        span.Span(70, 75);
        const float strength = std::sqrt(static_cast<float>(p4) / 100.0f);
        LowFreqPlane(span, strength, Cb, mask, w, h, 2 * maskBase);
        LowFreqPlane(span, strength, Cr, mask, w, h, 2 * maskBase);
    }

    // The guide and the mask have served their last pass.
    BytePlane().swap(guide);
    BytePlane().swap(mask);

    span.Span(75, 85);
    if (p5 > 0) {
        UnblurPlane(span, static_cast<float>(p5) / 125.0f, Y, w, h, 2);
        span.Span(85, 90);
    }
    if (p2 > 0 || p5 > 0) {
        const std::vector<float> unit(256, 1.0f);
        const BytePlane copy = Y;
        // Uses the unit table, so that samples along the edge count by distance alone, and an
        // empty mask, since edge mode does not consult one.
        FlowSmoothPlane(span, E, copy, Y, w, h, 1, unit, true, BytePlane());
    }

    span.Span(90, 100);
    // Straight into Dest when it has the picture's size and format; otherwise through
    // a picture of its own that is then drawn into Dest.
    const bool direct = dest.size() == src.size() && dest.format() == kPixelFormat;
    QImage out = direct ? QImage() : QImage(w, h, kPixelFormat);
    if (!direct && out.isNull()) {
        CopyIntoSurface(dest, src);
    } else {
        QImage& target = direct ? dest : out;
        const RowWriter outRow(target);
        ParallelForBands(0, h, 32, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* in = ConstRow(src, y);
                uint32_t* o = outRow(y);
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    // The planes carry no alpha, so it comes from the source pixel.
                    o[x] = DenoiseFromYCbCr(Y[i], Cb[i], Cr[i], PixA(in[x]));
                }
            }
        });
        if (!direct) CopyIntoSurface(dest, out);
    }
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(95);
    }
}

} // namespace tq
