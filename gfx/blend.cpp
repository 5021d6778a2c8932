/*
 * Computes blends, colour matrices and 3x3 convolutions in float on premultiplied 32-bit pixels.
 * The image functions convert their input to kPixelFormat where needed, then split the rows with
 * ParallelForBands; each band writes only rows of its own range. Hue, saturation, colour and
 * luminosity blending needs straight colour, so BlendRow divides by alpha before using the Lum and
 * Sat helpers and weights the result by both alphas afterwards. Channels are rounded to bytes one
 * by one, so finished pixels go through ClampPremul to keep colour from exceeding alpha.
 */
#include "blend.h"

#include "image.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

namespace {

struct Rgb { float r, g, b; };

// The weights add up to 1, so adding d to all three channels moves the result by d; SetLum relies
// on this.
inline float Lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
// Brings channels back into 0..1 by shrinking their distance from the luminosity l, which keeps l
// and the order of the channels. With (1.5, 0.5, 0.5), l is 0.8 and the factor is 0.2 / 0.7,
// giving about (1, 0.714, 0.714), whose luminosity is still 0.8.
inline Rgb ClipColor(Rgb c) {
    const float l = Lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
    if (n < 0) {
        const float d = l - n;
        // For a grey, l and n can be equal; the test avoids dividing by zero.
        if (d > 0) c = {l + (c.r - l) * l / d, l + (c.g - l) * l / d, l + (c.b - l) * l / d};
    }
    if (x > 1) {
        const float d = x - l;
        if (d > 0) c = {l + (c.r - l) * (1 - l) / d, l + (c.g - l) * (1 - l) / d, l + (c.b - l) * (1 - l) / d};
    }
    return c;
}
inline Rgb SetLum(Rgb c, float l) {
    const float d = l - Lum(c);
    return ClipColor({c.r + d, c.g + d, c.b + d});
}
inline float Sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Stretches the channels so that the smallest becomes 0 and the largest s, with the middle one in
// proportion: (0.2, 0.6, 0.4) with s = 0.5 gives (0, 0.5, 0.25). The sorted pointers lead into the
// by-value parameter, so writing through them changes the colour returned.
inline Rgb SetSat(Rgb c, float s) {
    float* ch[3] = {&c.r, &c.g, &c.b};
    std::sort(ch, ch + 3, [](float* a, float* b) { return *a < *b; });
    float& mn = *ch[0];
    float& md = *ch[1];
    float& mx = *ch[2];
    if (mx > mn) {
        // The middle channel comes first, since it needs the old smallest and largest values.
        md = (md - mn) * s / (mx - mn);
        mx = s;
    } else {
        // A grey has no hue to stretch, so it becomes black whatever s is; SetLum then gives it
        // its luminosity.
        md = mx = 0;
    }
    mn = 0;
    return c;
}

inline uint32_t Pack(float a, float r, float g, float b) {
    // The clamp comes before the cast, because converting a negative float to an unsigned integer
    // is undefined.
    auto q = [](float v) { return static_cast<uint32_t>(std::clamp(std::nearbyint(v * 255.0f), 0.0f, 255.0f)); };
    return ClampPremul(MakePix(q(a), q(r), q(g), q(b)));
}

} // namespace

void BlendRow(uint32_t* dst, const uint32_t* src, int count, BlendMode mode, float opacity) {
    for (int x = 0; x < count; ++x) {
        const uint32_t s = src[x], d = dst[x];
        const float sa = PixA(s) / 255.0f * opacity, da = PixA(d) / 255.0f;
        const Rgb sp{PixR(s) / 255.0f * opacity, PixG(s) / 255.0f * opacity, PixB(s) / 255.0f * opacity};
        const Rgb dp{PixR(d) / 255.0f, PixG(d) / 255.0f, PixB(d) / 255.0f};
        // Handled before the skip for a transparent source: multiplying by alpha 0 must clear the
        // destination, whereas the other modes leave it as it is.
        if (mode == BlendMode::Modulate) {
            dst[x] = Pack(sa * da, sp.r * dp.r, sp.g * dp.g, sp.b * dp.b);
            continue;
        }
        if (sa <= 0) continue;
        const Rgb su = sa > 0 ? Rgb{sp.r / sa, sp.g / sa, sp.b / sa} : Rgb{0, 0, 0};
        const Rgb du = da > 0 ? Rgb{dp.r / da, dp.g / da, dp.b / da} : Rgb{0, 0, 0};
        Rgb b{};
        switch (mode) {
        // SetSat changes the luminosity too, so SetLum has to be the outer step.
        case BlendMode::Hue: b = SetLum(SetSat(su, Sat(du)), Lum(du)); break;
        case BlendMode::Saturation: b = SetLum(SetSat(du, Sat(su)), Lum(du)); break;
        case BlendMode::Color: b = SetLum(su, Lum(du)); break;
        case BlendMode::Luminosity: b = SetLum(du, Lum(su)); break;
        case BlendMode::Modulate: break;
        }
        // With sa = 0.5 and da = 1 the result is half the destination plus half of b, with alpha
        // 0.5 + 1 - 0.5 = 1.
        const float k = sa * da;
        dst[x] = Pack(sa + da - sa * da,
                      (1 - sa) * dp.r + (1 - da) * sp.r + k * b.r,
                      (1 - sa) * dp.g + (1 - da) * sp.g + k * b.g,
                      (1 - sa) * dp.b + (1 - da) * sp.b + k * b.b);
    }
}

void BlendImage(QImage& dst, const QImage& srcIn, QPoint at, BlendMode mode, float opacity) {
    if (dst.isNull() || srcIn.isNull() || opacity <= 0) return;
    const QImage src = srcIn.format() == kPixelFormat ? srcIn : srcIn.convertToFormat(kPixelFormat);
    RequireAllocated(src);
    // `at` may be negative or reach past the edge. At x = -10 the area starts at destination
    // column 0, and the source is read from column 10.
    const QRect area = QRect(at, src.size()).intersected(dst.rect());
    if (area.isEmpty()) return;
    const RowWriter dstRow(dst);
    // QRect::bottom() is the last row itself, while the band range ends before its second bound,
    // hence the + 1.
    ParallelForBands(area.top(), area.bottom() + 1, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            BlendRow(dstRow(y) + area.left(), ConstRow(src, y - at.y()) + (area.left() - at.x()), area.width(), mode,
                     opacity);
    });
}

void ApplyColorMatrix(QImage& image, const std::array<float, 20>& m) {
    if (image.isNull()) return;
    // The caller's image itself is replaced, so it comes back in kPixelFormat.
    if (image.format() != kPixelFormat) image = image.convertToFormat(kPixelFormat);
    RequireAllocated(image);
    const RowWriter imageRow(image);
    const int width = image.width();
    ParallelForBands(0, image.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) ColorMatrixRow(imageRow(y), imageRow(y), width, m);
    });
}

namespace {

// Round half to even of a float below 2^22 in magnitude without a library call:
// adding and taking away 1.5 x 2^23 leaves it rounded in the default mode, as
// nearbyint does (strict floating point keeps the pair).
inline float RoundHalfEven(float v) {
    // Floats from 2^23 to 2^24 are 1 apart, so the sum itself rounds: 2.5 becomes 2 and 3.5
    // becomes 4. The half extra above 2^23 keeps negative v in that range as well.
    constexpr float kShift = 12582912.0f;
    return (v + kShift) - kShift;
}

} // namespace

void ColorMatrixRow(const uint32_t* inRow, uint32_t* outRow, int count, const std::array<float, 20>& m) {
    // Pack's rounding for values already in 0..1.
    auto q = [](float v) { return static_cast<uint32_t>(RoundHalfEven(v * 255.0f)); };
    for (int x = 0; x < count; ++x) {
        const uint32_t u = Unpremultiply(inRow[x]);
        const float in[4] = {PixR(u) / 255.0f, PixG(u) / 255.0f, PixB(u) / 255.0f, PixA(u) / 255.0f};
        float o[4];
        // Row r starts at m[r * 5] and its translate is m[r * 5 + 4]. The clamp is needed here
        // because q does not clamp.
        for (int r = 0; r < 4; ++r)
            o[r] = std::clamp(m[r * 5] * in[0] + m[r * 5 + 1] * in[1] + m[r * 5 + 2] * in[2] + m[r * 5 + 3] * in[3] +
                                  m[r * 5 + 4],
                              0.0f, 1.0f);
        // Colour is premultiplied by the new alpha, not the old one: o = (1, 0.5, 0, 0.5) is
        // stored as red 128, green 64, blue 0, alpha 128.
        outRow[x] = ClampPremul(MakePix(q(o[3]), q(o[0] * o[3]), q(o[1] * o[3]), q(o[2] * o[3])));
    }
}

// One row of the 3x3 convolution with alpha convolved: the three source rows are
// spread into float planes (one per channel, one sample of edge on either side) so
// that each channel's taps run as plain vector loops. The taps are summed in the
// same order as the per-pixel form (row above, own row, row below; left to right).
void Convolve3x3AlphaRow(const uint32_t* const rows[3], uint32_t* out, int w, const std::array<float, 9>& k, float gain,
                         float bias, std::vector<float>& buf) {
    const size_t pw = static_cast<size_t>(w) + 2;
    // For w = 4 this is 12 * 6 + 16 = 88 floats, and the blue plane of the middle row starts at (4
    // + 2) * 6 = 36. A buffer kept between rows of equal width is not allocated again.
    buf.resize(pw * 12 + static_cast<size_t>(w) * 4);
    // Planes [row][channel] of width w + 2, then four result planes of width w.
    for (int r = 0; r < 3; ++r) {
        float* pr = buf.data() + (r * 4 + 0) * pw;
        float* pg = buf.data() + (r * 4 + 1) * pw;
        float* pb = buf.data() + (r * 4 + 2) * pw;
        float* pa = buf.data() + (r * 4 + 3) * pw;
        const uint32_t* src = rows[r];
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            pr[x + 1] = static_cast<float>(PixR(p));
            pg[x + 1] = static_cast<float>(PixG(p));
            pb[x + 1] = static_cast<float>(PixB(p));
            pa[x + 1] = static_cast<float>(PixA(p));
        }
        for (float* plane : {pr, pg, pb, pa}) {
            // Repeats the first and last pixel as the edge samples; this needs w to be at least 1.
            plane[0] = plane[1];
            plane[w + 1] = plane[w];
        }
    }
    float* res = buf.data() + pw * 12;
    for (int c = 0; c < 4; ++c) {
        const float* u0 = buf.data() + (0 * 4 + c) * pw;
        const float* u1 = buf.data() + (1 * 4 + c) * pw;
        const float* u2 = buf.data() + (2 * 4 + c) * pw;
        float* o = res + static_cast<size_t>(c) * w;
        // Pixel x sits at index x + 1 in its plane, so taps x to x + 2 are centred on it.
        for (int x = 0; x < w; ++x) {
            float acc = 0.0f;
            acc += k[0] * u0[x];
            acc += k[1] * u0[x + 1];
            acc += k[2] * u0[x + 2];
            acc += k[3] * u1[x];
            acc += k[4] * u1[x + 1];
            acc += k[5] * u1[x + 2];
            acc += k[6] * u2[x];
            acc += k[7] * u2[x + 1];
            acc += k[8] * u2[x + 2];
            const float v = std::clamp(gain * acc + bias * 255.0f, 0.0f, 255.0f) / 255.0f;
            // Already a whole number in 0..255, so the casts in the last loop lose nothing.
            o[x] = std::clamp(RoundHalfEven(v * 255.0f), 0.0f, 255.0f);
        }
    }
    const float* R = res;
    const float* G = res + w;
    const float* B = res + 2 * static_cast<size_t>(w);
    const float* A = res + 3 * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x)
        out[x] = ClampPremul(MakePix(static_cast<uint32_t>(A[x]), static_cast<uint32_t>(R[x]),
                                     static_cast<uint32_t>(G[x]), static_cast<uint32_t>(B[x])));
}

QImage Convolve3x3(const QImage& srcIn, const std::array<float, 9>& k, float gain, float bias, bool convolveAlpha) {
    if (srcIn.isNull()) return QImage();
    const QImage src = srcIn.format() == kPixelFormat ? srcIn : srcIn.convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int w = src.width(), h = src.height();
    // A separate picture, because each row also reads its neighbours, which must still hold source
    // pixels while other bands write.
    QImage dst(w, h, kPixelFormat);
    RequireAllocated(dst);
    const RowWriter dstRow(dst);
    if (convolveAlpha) {
        ParallelForBands(0, h, 16, [&](int y0, int y1) {
            // One buffer per band: threads do not share it, and the rows of a band reuse it.
            std::vector<float> buf;
            for (int y = y0; y < y1; ++y) {
                // Outside rows repeat the edge row, so a picture one row high passes the same row
                // three times.
                const uint32_t* rows[3] = {ConstRow(src, std::max(y - 1, 0)), ConstRow(src, y),
                                           ConstRow(src, std::min(y + 1, h - 1))};
                Convolve3x3AlphaRow(rows, dstRow(y), w, k, gain, bias, buf);
            }
        });
        return dst;
    }
    ParallelForBands(0, h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* out = dstRow(y);
            for (int x = 0; x < w; ++x) {
                float acc[4] = {};
                for (int j = -1; j <= 1; ++j) {
                    const uint32_t* row = ConstRow(src, std::clamp(y + j, 0, h - 1));
                    for (int i = -1; i <= 1; ++i) {
                        uint32_t p = Unpremultiply(row[std::clamp(x + i, 0, w - 1)]);
                        // The kernel is not mirrored: k[0] weights the upper left neighbour and
                        // k[4] the pixel itself.
                        const float kk = k[(j + 1) * 3 + (i + 1)];
                        acc[0] += kk * PixR(p);
                        acc[1] += kk * PixG(p);
                        acc[2] += kk * PixB(p);
                        acc[3] += kk * PixA(p);
                    }
                }
                for (auto& a : acc) a = std::clamp(gain * a + bias * 255.0f, 0.0f, 255.0f) / 255.0f;
                // Alpha comes from the pixel itself, so a transparent pixel stays transparent
                // whatever colour its neighbours give.
                const float a = PixA(ConstRow(src, y)[x]) / 255.0f;
                out[x] = Pack(a, acc[0] * a, acc[1] * a, acc[2] * a);
            }
        }
    });
    return dst;
}

} // namespace tq
