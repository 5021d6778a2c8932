/*
 * Turns a style's few paint colours into a table that maps a picture colour to the nearest colour
 * those paints can mix. The tubes are mixed in pairs, and for each cell of a 21-step RGB grid the
 * mixtures are shaded to the cell's luminance and compared in Lab. FetchPaletteLUT keeps the
 * latest table under a key made from the style, and PaletteLookup interpolates between its cells.
 * Mixing and shading work in linear light, while the grid and the stored colours are sRGB.
 */
#include "effects/classic/palette_lut.h"

#include "effects/classic/rgb_to_lab.h"
#include "effects/classic/unit_tables.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace tq::classic {

namespace {

// The cached table and its key change together under LoadLock(). The build counter is atomic
// instead, since BuildPaletteLUT can be called without that lock.
std::shared_ptr<const PaletteLUT> g_cache;
std::string g_cacheKey;
std::atomic<int> g_builds{0};

float ToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((double(c) + 0.055) / 1.055, 2.4));
}

float ToSrgb(float c) {
    if (c <= 0) return 0;
    if (c <= 0.0031308f) return 12.92f * c;
    return static_cast<float>(1.055 * std::pow(double(c), 1 / 2.4) - 0.055);
}

float Luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// The mixture shaded to a luminance, in linear light.
void ShadeLinear(const PaintMix& m, float targetY, float& r, float& g, float& b) {
    // Adds white to go brighter and scales towards black to go darker, so the result has the
    // target luminance: from 0.2 to 0.6, k is 0.5. The small floors avoid dividing by zero for
    // pure white or black.
    if (targetY > m.Y) {
        const float k = (targetY - m.Y) / std::max(1e-6f, 1 - m.Y);
        r = m.R + k * (1 - m.R), g = m.G + k * (1 - m.G), b = m.B + k * (1 - m.B);
    } else {
        const float k = targetY / std::max(1e-6f, m.Y);
        r = k * m.R, g = k * m.G, b = k * m.B;
    }
}

} // namespace

// Must cover each setting BuildPaletteLUT reads, or a changed style would get a stale table.
// Divisionism counts just as on or off, as it does there.
std::string PaletteKey(const CPStyle& style) {
    std::string key = std::to_string(style.MixSteps) + "/" + (style.Divisionism > 0 ? "1" : "0") + "/";
    const int n = std::clamp(style.PaletteCount, 0, 16);
    for (int i = 0; i < n; ++i) {
        // Six digits and the terminator fit; the mask keeps a set top byte from making the number
        // longer. The fixed width lets the colours follow one another without separators.
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", style.Palette[i] & 0xFFFFFFu);
        key += hex;
    }
    return key;
}

PaletteLUT BuildPaletteLUT(const CPStyle& style) {
    g_builds.fetch_add(1);
    PaletteLUT lut;
    const int n = std::clamp(style.PaletteCount, 0, 16);
    // Leaves the tables empty, which BuildScene takes as the sign to skip the lookup.
    if (n == 0) return lut;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = style.Palette[i];
        const float bytes[3] = {float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)};
        std::array<float, 3> t;
        // The floor keeps the logarithm below finite and stops a channel at zero from wiping out
        // that channel in each mixture.
        for (int k = 0; k < 3; ++k) t[k] = std::max(0.004f, ToLinear(bytes[k] / 255.0f));
        lut.Tubes.push_back(t);
    }
    const int s = std::max(1, style.MixSteps);
    const bool linear = style.Divisionism > 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            auto add = [&](float t) {
                PaintMix m;
                float c[3];
                for (int k = 0; k < 3; ++k) {
                    const float a = lut.Tubes[i][k], b = lut.Tubes[j][k];
                    // t is the share of tube i. Divisionism averages light, as dots seen from afar
                    // do; otherwise the geometric mean darkens, as blended paint does: 0.8 and 0.2
                    // in equal parts give 0.5 or 0.4.
                    c[k] = linear ? (1 - t) * b + t * a
                                  : static_cast<float>(std::exp(double(t) * std::log(double(a)) +
                                                                (1 - double(t)) * std::log(double(b))));
                }
                m.R = c[0], m.G = c[1], m.B = c[2];
                m.Y = Luminance(m.R, m.G, m.B);
                m.I = i, m.J = j, m.W = t;
                lut.Mixes.push_back(m);
            };
            // A tube paired with itself is added once, pure. A pair gets the inner steps: MixSteps
            // 4 gives shares of 0.75, 0.5 and 0.25, and MixSteps 1 gives no mixtures.
            if (i == j) add(1.0f);
            else
                for (int k = 1; k < s; ++k) add(1.0f - float(k) / float(s));
        }
    lut.Colors.resize(size_t(21 * 21 * 21) * 3);
    lut.BestMix.resize(size_t(21 * 21 * 21));
    for (int r = 0; r <= 20; ++r)
        for (int g = 0; g <= 20; ++g)
            for (int b = 0; b <= 20; ++b) {
                const float lr = ToLinear(r / 20.0f), lg = ToLinear(g / 20.0f), lb = ToLinear(b / 20.0f);
                const float y = Luminance(lr, lg, lb);
                float L, A, B;
                RGBToLab(lr, lg, lb, L, A, B);
                float best = FLT_MAX, br = lr, bg = lg, bb = lb;
                int32_t bestIndex = 0;
                for (size_t m = 0; m < lut.Mixes.size(); ++m) {
                    float sr, sg, sb;
                    // Shading to the cell's own luminance first makes the comparison turn on hue
                    // and chroma, so a dark paint can still serve a light colour.
                    ShadeLinear(lut.Mixes[m], y, sr, sg, sb);
                    float l2, a2, b2;
                    RGBToLab(sr, sg, sb, l2, a2, b2);
                    const float d = (l2 - L) * (l2 - L) + (a2 - A) * (a2 - A) + (b2 - B) * (b2 - B);
                    // On a tie the earlier mixture stays, which keeps the result independent of
                    // anything but palette order.
                    if (d < best) {
                        best = d;
                        bestIndex = static_cast<int32_t>(m);
                        br = sr, bg = sg, bb = sb;
                    }
                }
                // Red varies slowest and blue fastest; PaletteLookup relies on the same layout.
                const size_t cell = size_t((r * 21 + g) * 21 + b);
                lut.BestMix[cell] = bestIndex;
                lut.Colors[cell * 3 + 0] = ToSrgb(br);
                lut.Colors[cell * 3 + 1] = ToSrgb(bg);
                lut.Colors[cell * 3 + 2] = ToSrgb(bb);
            }
    return lut;
}

std::shared_ptr<const PaletteLUT> FetchPaletteLUT(const CPStyle& style) {
    const std::string key = PaletteKey(style);
    // Held during the build, so a second caller with the same style waits and then shares the
    // table instead of building it again.
    const std::lock_guard<std::mutex> lock(LoadLock());
    if (!g_cache || key != g_cacheKey) {
        g_cache = std::make_shared<const PaletteLUT>(BuildPaletteLUT(style));
        g_cacheKey = key;
    }
    // Callers share ownership, so a table in use survives its replacement in the cache. There is
    // room for one, so alternating between two styles rebuilds it each time.
    return g_cache;
}

// targetY is a linear luminance, whereas the colour handed back is sRGB.
void MixShade(const PaintMix& mix, float& r, float& g, float& b, float targetY) {
    float lr, lg, lb;
    ShadeLinear(mix, targetY, lr, lg, lb);
    r = ToSrgb(lr), g = ToSrgb(lg), b = ToSrgb(lb);
}

// Blends the eight grid colours around the input. The table must be filled, as its size is not
// checked.
void PaletteLookup(const std::vector<float>& colors, float& r, float& g, float& b, float inR, float inG, float inB) {
    int32_t cell[3];
    float f[3];
    const float in[3] = {inR, inG, inB};
    for (int k = 0; k < 3; ++k) {
        const float v = std::clamp(in[k], 0.0f, 1.0f) * 20;
        // An input of 1 gives v = 20; holding the cell at 19 with a fraction of 1 keeps the upper
        // neighbour inside the grid. An input of 0.52 gives cell 10 and fraction 0.4.
        cell[k] = std::min(19, static_cast<int32_t>(v));
        f[k] = v - float(cell[k]);
    }
    float out[3] = {0, 0, 0};
    for (int dr = 0; dr < 2; ++dr)
        for (int dg = 0; dg < 2; ++dg)
            for (int db = 0; db < 2; ++db) {
                const float w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
                const size_t i = size_t(((cell[0] + dr) * 21 + cell[1] + dg) * 21 + cell[2] + db) * 3;
                for (int k = 0; k < 3; ++k) out[k] += w * colors[i + k];
            }
    r = out[0], g = out[1], b = out[2];
}

int PaletteBuildsForTesting() { return g_builds.load(); }

// Forces the next fetch to build again. Tables already handed out stay valid, and the build
// counter is not reset.
void ClearPaletteCacheForTesting() {
    const std::lock_guard<std::mutex> lock(LoadLock());
    g_cache.reset();
    g_cacheKey.clear();
}

} // namespace tq::classic
