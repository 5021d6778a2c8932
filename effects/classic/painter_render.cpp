// The painter's final picture: the canvas lit as a painted surface (paint height and
// stroke relief shaded with one light and a highlight, the canvas weave showing
// where paint is thin, an optional yellowed varnish) or, for previews, unlit; and
// the weave and grain textures the painter makes at start.
#include "effects/classic/gauss_blur.h"
#include "effects/classic/make_weave.h"
#include "effects/classic/painter.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// Eases from 0 to 1 with no slope at either end, so a term switched on through it shows no hard
// edge; 0.5 gives 0.5 and 0.25 gives about 0.16.
float Smooth(float x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

// The clamp must come before the cast, since converting an out-of-range float to a byte is
// undefined. Lit colours do leave 0..1 here.
uint8_t ToByte(float c) { return static_cast<uint8_t>(std::nearbyint(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

} // namespace

void Painter::BuildWeave() {
    Weave = std::make_shared<FloatPlane>(MakeWeave(St.WeaveSize * U, WeaveN));
}

void Painter::BuildGrain() {
    // c is the number of noise steps per pixel, with the grain size held to at least 0.8 pixel.
    // Each octave's period is its extent over the 512-pixel tile, rounded to a whole number: at U
    // = 2, c is about 0.455 and the periods are 233, 116 and 58.
    const float s = std::max(0.8f, 1.1f * U), c = 1 / s;
    const int32_t p1 = std::max(1, static_cast<int32_t>(std::nearbyint(512 * c)));
    const int32_t p2 = std::max(1, static_cast<int32_t>(std::nearbyint(256 * c)));
    const int32_t p3 = std::max(1, static_cast<int32_t>(std::nearbyint(128 * c)));
    auto grain = std::make_shared<FloatPlane>(size_t(512) * 512);
    ParFor(512, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i <= hi; ++i)
            for (int32_t j = 0; j < 512; ++j) {
                const float fj = float(j), fi = float(i);
                // The second and third octaves run at half and a quarter of the frequency, with
                // their own seeds. The weights sum to 1, and the mix is then stretched 2.2 times
                // around 0.5, so 0.7 becomes 0.94 and 0.75 is cut to 1.
                const float g1 = TiledNoise(p1, 91, c * fj, c * fi);
                const float g2 = TiledNoise(p2, 92, 0.5f * c * fj, 0.5f * c * fi);
                const float g3 = TiledNoise(p3, 93, 0.25f * c * fj, 0.25f * c * fi);
                (*grain)[size_t(i) * 512 + size_t(j)] =
                    std::clamp(0.5f + 2.2f * (0.3f * g1 + 0.4f * g2 + 0.3f * g3 - 0.5f), 0.0f, 1.0f);
            }
    });
    Grain = std::move(grain);
}

void Painter::Render(OPImage& dest, bool lit) {
    dest.SetSize(W, H);
    const float v = St.Varnish;
    const float* c0 = Cv[0]->data();
    const float* c1 = Cv[1]->data();
    const float* c2 = Cv[2]->data();
    // Takes most from blue and least from red, which turns the picture yellow: at full strength
    // the factors are 0.96, 0.88 and 0.65.
    auto varnish = [&](float& r, float& g, float& b) {
        if (v > 0) r *= 1 - 0.04f * v, g *= 1 - 0.12f * v, b *= 1 - 0.35f * v;
    };
    // The canvas planes are in red, green, blue order, but the output pixel is stored as blue,
    // green, red.
    auto put = [&](int32_t x, int32_t y, float r, float g, float b) {
        uint8_t* px = dest.Row(y) + size_t(x) * 3;
        px[0] = ToByte(b), px[1] = ToByte(g), px[2] = ToByte(r);
    };
    // The unlit path needs nothing but the canvas colours, so it returns before waiting for the
    // relief or making any of the blurred planes.
    if (!lit) {
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (int32_t y = lo; y <= hi; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    const size_t i = size_t(y) * W + size_t(x);
                    float r = c0[i], g = c1[i], b = c2[i];
                    varnish(r, g, b);
                    put(x, y, r, g, b);
                }
        });
        return;
    }
    // 1. The relief must be complete.
    WaitRelief();
    const size_t n = size_t(N);
    const float* hgt = Hgt->data();
    const float* hgv = HGv->data();
    // 2. Relief term: full where the picture has local contrast, a fifth in flat areas.
    FloatPlane grv(n);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i)
            grv[i] = 0.299f * c0[i] + 0.587f * c1[i] + 0.114f * c2[i];
    });
    const float s4 = std::max(0.5f, 4 * U);
    {
        // The distance of the luma from its blurred copy measures local contrast. The second blur,
        // after this block, spreads it so that the relief does not switch on and off from pixel to
        // pixel.
        const FloatPlane b = GaussBlurCopy(grv, W, H, s4, Team);
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) grv[i] = std::fabs(grv[i] - b[i]);
        });
    }
    GaussBlur(grv, W, H, s4, Team);
    // A contrast of 0.006 or less keeps 0.2 of the stroke relief, 0.018 keeps 0.6, and 0.03 or
    // more keeps it whole. From here on grv holds the weighted relief and no longer the luma.
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i)
            grv[i] = (0.2f + 0.8f * Smooth((grv[i] - 0.006f) / 0.024f)) * hgv[i];
    });
    // 3-5. The height field.
    const float embK = 2.1f * std::max(1.0f, std::sqrt(U / 2.25f));
    // Subtracting the wide blur from the narrow one leaves height differences of brush-mark size,
    // so a broad thick area is not lit as one big slope.
    FloatPlane hs = GaussBlurCopy(*Hgt, W, H, std::max(0.8f, 1.5f * U), Team);
    FloatPlane hb = GaussBlurCopy(*Hgt, W, H, 6 * U, Team);
    const float* weave = Weave->data();
    const int32_t wn = WeaveN;
    const float relief = St.Relief, canvasWeave = St.CanvasWeave;
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                // The weave tile repeats by the modulus. The offsets shift its phase and must not
                // make the sum negative, or the index would leave the tile.
                const float w = weave[size_t((x + WOffX) % wn) + size_t(wn) * size_t((y + WOffY) % wn)];
                // The weave fades with paint height: bare canvas shows it at full strength, height
                // 1 at about 0.22 and height 2 at about 0.05. hs is read and overwritten at the
                // same pixel, so the loop needs no second plane.
                hs[i] = 0.6f * ((0.15f * (hs[i] - hb[i]) + embK * grv[i]) * relief +
                                std::exp(-1.5f * hgt[i]) * 0.3f * canvasWeave * w);
            }
    });
    // 6-8.
    GaussBlur(hs, W, H, 0.5f, Team);
    // The local mean of the relief; the pixel loop takes a point above it as a ridge and one below
    // it as a groove.
    const FloatPlane hc = GaussBlurCopy(grv, W, H, 2 * std::max(1.0f, std::sqrt(U / 2.25f)), Team);
    const float ka = 1.1f * relief, kr = 0.8f * ka, kb = 1.4f * ka;
    // The plane hb is reused: it now holds a broader version of the finished height field, which
    // supplies the second, softer normal.
    hb = GaussBlurCopy(hs, W, H, std::max(1.0f, 1.5f * U), Team);
    // 9. Light.
    float lx = -0.5f, ly = -0.6f, lz = 0.62f;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= ll, ly /= ll, lz /= ll;
    // The half vector between the light and a viewer looking straight at the canvas along (0, 0,
    // 1). The light must already have unit length for this sum to be right.
    float hx = lx, hy = ly, hz = lz + 1;
    const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl, hy /= hl, hz /= hl;
    // What a level surface receives from the light. Shading is measured against it, so level paint
    // keeps its colour.
    const float flat = lz;
    const float specular = St.Specular, shininess = St.Shininess;
    // The highlight of a level surface, subtracted below for the same reason: without it the whole
    // picture would be lifted by a constant haze.
    const float spFlat = specular * std::pow(hz, shininess);
    // 10. Per pixel.
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y) {
            const int32_t yu = std::max(0, y - 1), yd = std::min(H - 1, y + 1);
            for (int32_t x = 0; x < W; ++x) {
                const int32_t xl = std::max(0, x - 1), xr = std::min(W - 1, x + 1);
                const size_t i = size_t(y) * W + size_t(x);
                float r = c0[i], g = c1[i], b = c2[i];
                varnish(r, g, b);
                // Ridges brighten all channels alike. Grooves divide, so strong ones approach
                // black without crossing it, and blue falls fastest, which keeps them warm: with
                // relief 1 and d = -0.5 the divisors are 1.44, 1.55 and 1.77.
                const float d = grv[i] - hc[i];
                if (d > 0) {
                    const float m = 1 + d * ka;
                    r *= m, g *= m, b *= m;
                } else {
                    r = r / (1 - d * kr), g = g / (1 - d * ka), b = b / (1 - d * kb);
                }
                // Builds the normal (-dx, -dy, 1) from the neighbours' heights and scales it to
                // unit length. At the borders the neighbour indices are clamped, so the slope
                // there comes from a one-pixel difference.
                auto normalDots = [&](const FloatPlane& f, float& ndl, float* ndh) {
                    const float dx = f[size_t(y) * W + size_t(xr)] - f[size_t(y) * W + size_t(xl)];
                    const float dy = f[size_t(yd) * W + size_t(x)] - f[size_t(yu) * W + size_t(x)];
                    const float inv = 1 / std::sqrt(dx * dx + dy * dy + 1);
                    const float nx = -dx * inv, ny = -dy * inv, nz = inv;
                    ndl = nx * lx + ny * ly + nz * lz;
                    if (ndh) *ndh = nx * hx + ny * hy + nz * hz;
                };
                float ndl, ndh, ndl2;
                normalDots(hs, ndl, &ndh);
                normalDots(hb, ndl2, nullptr);
                // Light comes from the fine normal alone, while shadow is 0.3 fine and 0.7 broad,
                // so it looks softer. If both normals are 0.1 below level the shade is -0.12; 0.1
                // above gives +0.12.
                const float shade = 1.2f * (0.3f * std::min(0.0f, ndl - flat) + std::max(0.0f, ndl - flat) +
                                            0.7f * std::min(0.0f, ndl2 - flat));
                // The test keeps a negative base out of pow, which would give NaN for a fractional
                // exponent.
                const float spec = ndh > 0 ? specular * std::pow(ndh, shininess) - spFlat : -spFlat;
                r = spec + r * (1 + shade), g = spec + g * (1 + shade), b = spec + b * (1 + shade);
                put(x, y, r, g, b);
            }
        }
    });
}

} // namespace tq::classic
