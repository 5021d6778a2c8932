/*
 * Raises the saturation of the palette in place by scaling each entry's channels away from their
 * luma.
 */
#include "effects/vectorize/vectorize_vibrance.h"

#include "gfx/rounding.h"

#include <algorithm>

namespace tq {

void PaletteVibrance(VectorizeRunState& s) {
    for (size_t i = 0; i < static_cast<size_t>(kMaxPaletteEntries); ++i) {
        double ch[3] = {static_cast<double>(s.palR[i]), static_cast<double>(s.palG[i]), static_cast<double>(s.palB[i])};
        const double lum = 0.299 * ch[0] + 0.587 * ch[1] + 0.114 * ch[2];
        const double mx = std::max({ch[0], ch[1], ch[2]}), mn = std::min({ch[0], ch[1], ch[2]});
        // Black has no saturation to measure and would divide by zero.
        if (mx == 0) continue;
        // A grey entry starts at 1.35, a fully saturated one at 1.
        double k = 1 + 0.35 * (1 - (mx - mn) / mx);
        // The channel nearest to overflow limits k: lum 200 and c 250 allow at most 55 / 50 = 1.1.
        for (double c : ch)
            if (lum < c && lum + (c - lum) * k > 255) k = std::min(k, (255 - lum) / (c - lum));
        k = std::max(k, 1.0);
        for (double& c : ch) c = static_cast<double>(RoundI(Clamp(lum + (c - lum) * k, 0.0, 255.0)));
        s.palR[i] = static_cast<uint8_t>(ch[0]);
        s.palG[i] = static_cast<uint8_t>(ch[1]);
        s.palB[i] = static_cast<uint8_t>(ch[2]);
    }
}

} // namespace tq
