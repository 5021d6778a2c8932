/*
 * Prepares two surface textures and converts the painted colour planes into an 8-bit picture,
 * either plainly or lit as relief. The plain path varnishes the colours and stores them. The lit
 * path first derives a relief plane from stroke relief and local contrast, mixes it with paint
 * height and weave into a height field, and then shades pixels by the slopes of that field.
 * BuildWeave must have run before a lit render, which reads the weave; the grain is not read here.
 * Rows are shared out through ParFor, whose upper bound is inclusive.
 */
#include "effects/classic/canvas_render.h"

#include "effects/classic/gauss_blur.h"
#include "effects/classic/make_weave.h"
#include "effects/classic/painter.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

float Smooth(float x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

// Clamping comes before the cast because converting an out-of-range float to an integer is
// undefined, and lit colours can leave 0..1.
uint8_t ToByte(float c) { return static_cast<uint8_t>(std::nearbyint(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

} // namespace

void CanvasRender::BuildWeave() {
    Painter& p = painter_;
    p.Weave = std::make_shared<FloatPlane>(MakeWeave(p.St.WeaveSize * p.U, p.WeaveN));
}

void CanvasRender::BuildGrain() {
    Painter& p = painter_;
    const float s = std::max(0.8f, 1.1f * p.U), c = 1 / s;
    // Each period is the rounded distance in noise units that 512 pixels span at the matching
    // frequency below. With U = 1, c is 0.909 and p1 is 465. The floor of 1 keeps a period from
    // reaching zero at large scales.
    const int32_t p1 = std::max(1, static_cast<int32_t>(std::nearbyint(512 * c)));
    const int32_t p2 = std::max(1, static_cast<int32_t>(std::nearbyint(256 * c)));
    const int32_t p3 = std::max(1, static_cast<int32_t>(std::nearbyint(128 * c)));
    auto grain = std::make_shared<FloatPlane>(size_t(512) * 512);
    p.ParFor(512, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i <= hi; ++i)
            for (int32_t j = 0; j < 512; ++j) {
                const float fj = float(j), fi = float(i);
                // The three weights sum to 1, and the sum is stretched 2.2 times about 0.5: a mix
                // of 0.6 becomes 0.72, while values below about 0.27 or above 0.73 clip.
                const float g1 = TiledNoise(p1, 91, c * fj, c * fi);
                const float g2 = TiledNoise(p2, 92, 0.5f * c * fj, 0.5f * c * fi);
                const float g3 = TiledNoise(p3, 93, 0.25f * c * fj, 0.25f * c * fi);
                (*grain)[size_t(i) * 512 + size_t(j)] =
                    std::clamp(0.5f + 2.2f * (0.3f * g1 + 0.4f * g2 + 0.3f * g3 - 0.5f), 0.0f, 1.0f);
            }
    });
    p.Grain = std::move(grain);
}

void CanvasRender::Render(OPImage& dest, bool lit) {
    Painter& p = painter_;
    dest.SetSize(p.W, p.H);
    const float v = p.St.Varnish;
    const float* c0 = p.Cv[0]->data();
    const float* c1 = p.Cv[1]->data();
    const float* c2 = p.Cv[2]->data();
    // At full varnish red keeps 96%, green 88% and blue 65%, which yellows the picture. The lit
    // path applies it before shading, so the highlight added later is not tinted.
    auto varnish = [&](float& r, float& g, float& b) {
        if (v > 0) r *= 1 - 0.04f * v, g *= 1 - 0.12f * v, b *= 1 - 0.35f * v;
    };
    auto put = [&](int32_t x, int32_t y, float r, float g, float b) {
        uint8_t* px = dest.Row(y) + size_t(x) * 3;
        px[0] = ToByte(b), px[1] = ToByte(g), px[2] = ToByte(r);
    };
    // The unlit path reads colour planes alone, so it can return without waiting for the relief
    // threads.
    if (!lit) {
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (int32_t y = lo; y <= hi; ++y)
                for (int32_t x = 0; x < p.W; ++x) {
                    const size_t i = size_t(y) * p.W + size_t(x);
                    float r = c0[i], g = c1[i], b = c2[i];
                    varnish(r, g, b);
                    put(x, y, r, g, b);
                }
        });
        return;
    }
    // 1. The relief must be complete.
    p.Commit.WaitRelief();
    const size_t n = size_t(p.N);
    const float* hgt = p.Hgt->data();
    const float* hgv = p.HGv->data();
    // 2. Relief term: full where the picture has local contrast, a fifth in flat areas.
    FloatPlane grv(n);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i)
            grv[i] = 0.299f * c0[i] + 0.587f * c1[i] + 0.114f * c2[i];
    });
    const float s4 = std::max(0.5f, 4 * p.U);
    {
        // The absolute difference from a blurred copy measures contrast at one pixel; the second
        // blur below spreads it into a local average. The copy is needed because grv is
        // overwritten while b is read.
        const FloatPlane b = GaussBlurCopy(grv, p.W, p.H, s4, p.Team);
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) grv[i] = std::fabs(grv[i] - b[i]);
        });
    }
    GaussBlur(grv, p.W, p.H, s4, p.Team);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        // Contrast up to 0.006 keeps 0.2 of the stroke relief, 0.018 keeps 0.6, and 0.03 or more
        // keeps it all. From here on grv holds weighted relief, no longer luminance.
        for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i)
            grv[i] = (0.2f + 0.8f * Smooth((grv[i] - 0.006f) / 0.024f)) * hgv[i];
    });
    // 3-5. The height field.
    const float embK = 2.1f * std::max(1.0f, std::sqrt(p.U / 2.25f));
    // Two blurs of the paint height are subtracted below, so broad thick areas cancel out and
    // ridges between the two scales remain.
    FloatPlane hs = GaussBlurCopy(*p.Hgt, p.W, p.H, std::max(0.8f, 1.5f * p.U), p.Team);
    FloatPlane hb = GaussBlurCopy(*p.Hgt, p.W, p.H, 6 * p.U, p.Team);
    const float* weave = p.Weave->data();
    const int32_t wn = p.WeaveN;
    const float relief = p.St.Relief, canvasWeave = p.St.CanvasWeave;
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < p.W; ++x) {
                const size_t i = size_t(y) * p.W + size_t(x);
                // The weave repeats every wn pixels. The offset coordinates must not be negative,
                // because % would then give a negative index.
                const float w = weave[size_t((x + p.WOffX) % wn) + size_t(wn) * size_t((y + p.WOffY) % wn)];
                // The weave fades with paint height h as exp(-1.5h): full on bare canvas, about
                // 22% at height 1. It lies outside the relief factor, so relief 0 still shows the
                // weave.
                hs[i] = 0.6f * ((0.15f * (hs[i] - hb[i]) + embK * grv[i]) * relief +
                                std::exp(-1.5f * hgt[i]) * 0.3f * canvasWeave * w);
            }
    });
    // 6-8.
    GaussBlur(hs, p.W, p.H, 0.5f, p.Team);
    const FloatPlane hc = GaussBlurCopy(grv, p.W, p.H, 2 * std::max(1.0f, std::sqrt(p.U / 2.25f)), p.Team);
    const float ka = 1.1f * relief, kr = 0.8f * ka, kb = 1.4f * ka;
    // hb is reused here for a wider blur of the finished height field, so this must follow the
    // last smoothing of hs.
    hb = GaussBlurCopy(hs, p.W, p.H, std::max(1.0f, 1.5f * p.U), p.Team);
    // 9. Light.
    float lx = -0.5f, ly = -0.6f, lz = 0.62f;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= ll, ly /= ll, lz /= ll;
    // The half vector between the light and a viewer looking straight down (0, 0, 1); the
    // highlight peaks where the surface normal meets it.
    float hx = lx, hy = ly, hz = lz + 1;
    const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl, hy /= hl, hz /= hl;
    // A level surface has normal (0, 0, 1), so its light term is lz. Subtracting this and spFlat
    // leaves level areas without shading or highlight.
    const float flat = lz;
    const float specular = p.St.Specular, shininess = p.St.Shininess;
    const float spFlat = specular * std::pow(hz, shininess);
    // 10. Per pixel.
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y) {
            const int32_t yu = std::max(0, y - 1), yd = std::min(p.H - 1, y + 1);
            for (int32_t x = 0; x < p.W; ++x) {
                const int32_t xl = std::max(0, x - 1), xr = std::min(p.W - 1, x + 1);
                const size_t i = size_t(y) * p.W + size_t(x);
                float r = c0[i], g = c1[i], b = c2[i];
                varnish(r, g, b);
                const float d = grv[i] - hc[i];
                if (d > 0) {
                    const float m = 1 + d * ka;
                    r *= m, g *= m, b *= m;
                } else {
                    // Here d is zero or negative, so the divisors are at least 1 for non-negative
                    // relief. At relief 1 and d = -0.5, red is divided by 1.44, green by 1.55 and
                    // blue by 1.77, which makes hollows darker and warmer.
                    r = r / (1 - d * kr), g = g / (1 - d * ka), b = b / (1 - d * kb);
                }
                // Takes the slope from the neighbours on both sides and normalises (-dx, -dy, 1).
                // At the borders the neighbour index is clamped to the pixel itself. The wide
                // field passes null because it needs no highlight.
                auto normalDots = [&](const FloatPlane& f, float& ndl, float* ndh) {
                    const float dx = f[size_t(y) * p.W + size_t(xr)] - f[size_t(y) * p.W + size_t(xl)];
                    const float dy = f[size_t(yd) * p.W + size_t(x)] - f[size_t(yu) * p.W + size_t(x)];
                    const float inv = 1 / std::sqrt(dx * dx + dy * dy + 1);
                    const float nx = -dx * inv, ny = -dy * inv, nz = inv;
                    ndl = nx * lx + ny * ly + nz * lz;
                    if (ndh) *ndh = nx * hx + ny * hy + nz * hz;
                };
                float ndl, ndh, ndl2;
                normalDots(hs, ndl, &ndh);
                normalDots(hb, ndl2, nullptr);
                // Brightening comes from the fine field alone, while darkening is split 0.3 fine
                // and 0.7 wide, which softens shadows. If both dots lie 0.1 below flat, shade is
                // -0.12.
                const float shade = 1.2f * (0.3f * std::min(0.0f, ndl - flat) + std::max(0.0f, ndl - flat) +
                                            0.7f * std::min(0.0f, ndl2 - flat));
                // The power is taken for a positive ndh only, since a negative base with a
                // fractional exponent gives NaN.
                const float spec = ndh > 0 ? specular * std::pow(ndh, shininess) - spFlat : -spFlat;
                r = spec + r * (1 + shade), g = spec + g * (1 + shade), b = spec + b * (1 + shade);
                put(x, y, r, g, b);
            }
        }
    });
}

} // namespace tq::classic
