// Effect 400, Orton filter: glow radius, exposure of the glow, strength of the
// screen blend, vibrance, darken or lighten.
#include "effects/photolab/orton_effect.h"

#include "effects/photolab/photolab_effects.h"
#include "effects/photolab/row_slices.h"
#include "engine/effect_context.h"
#include "gfx/blur.h"
#include "gfx/image.h"
#include "gfx/rounding.h"

#include <algorithm>

namespace tq {

// Lays a soft glow over a picture by screen-blending it with its own blur. The effect copies the
// source into dest, blurs that copy into a separate image, and then overwrites dest pixel by pixel
// with OrtonPixel. The blur has to be complete before the rows start, because they replace the
// pixels it reads. The settings are worked out once and only read by the slices.
OrtonSettings OrtonSettingsFor(int p2, int p3, int p4, int p5) {
    return {p2, p3, p4, 2 * p5 - 100};
}

uint32_t OrtonPixel(uint32_t o, uint32_t g, const OrtonSettings& s) {
    const uint32_t a = PixA(o);
    if (a <= 5) return o;
    int oc[3] = {PixR(o), PixG(o), PixB(o)};
    int gc[3] = {PixR(g), PixG(g), PixB(g)};
    // Lightening adds to the picture alone, while darkening scales picture and glow: p5 = 75 adds
    // 50, p5 = 30 gives a shift of -40 and a factor of 0.6.
    if (s.shift > 0) {
        for (int& c : oc) c = std::min(c + s.shift, 255);
    } else if (s.shift < 0) {
        const float f = static_cast<float>(s.shift) / 100.0f + 1.0f;
        for (int& c : oc) c = ClampByteRound(f * static_cast<float>(c));
        for (int& c : gc) c = ClampByteRound(f * static_cast<float>(c));
    }
    // The gain is proportional, so black stays black: at exposure 100 a glow of 100 becomes 150.
    if (s.exposure > 0)
        for (int& c : gc) c = std::min(c + (s.exposure * c) / 200, 255);
    int r[3];
    for (int i = 0; i < 3; ++i) {
        // Screen never falls below the picture's own value. For 100 and 150 it gives 192, and a
        // strength of 50 moves the pixel halfway there, to 146.
        const int screen = 255 - ((255 - oc[i]) * (255 - gc[i])) / 255;
        r[i] = std::clamp(oc[i] + ((screen - oc[i]) * s.strength) / 100, 0, 255);
    }
    if (s.vibrance > 0) {
        // Vibrance widens the distance from the luma: at 50, a channel of 120 with L = 100 becomes
        // 130.
        const int L = (29 * r[2] + 77 * r[0] + 150 * r[1]) >> 8;
        for (int& c : r) c = ClampByte(L + ((s.vibrance + 100) * (c - L)) / 100);
    }
    // Colour above alpha would be no valid premultiplied pixel.
    return ClampPremul(MakePix(a, r[0], r[1], r[2]));
}

void OrtonFilterEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                       bool preview) {
    (void)preview;
    if (!source || dest.isNull()) return;
    CopyIntoSurface(dest, *source);
    if (source->width() == 0 || source->height() == 0) return;
    const QImage glow = GaussianBlur(dest, static_cast<float>(p1), static_cast<float>(p1), BlurEdge::Clamp);
    RequireAllocated(glow);
    const OrtonSettings s = OrtonSettingsFor(p2, p3, p4, p5);
    const int w = std::min(dest.width(), glow.width()), h = std::min(dest.height(), glow.height());
    const RowWriter row(dest);
    const bool done = RunRowSlices(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* o = row(y);
            const uint32_t* g = ConstRow(glow, y);
            for (int x = 0; x < w; ++x) o[x] = OrtonPixel(o[x], g[x], s);
        }
    });
    if (!done) CheckCancellation();
}

} // namespace tq
