/*
 * Scales the default parameters by five slider positions, arranged so that 50 on every slider
 * gives back the defaults of the chosen look. Positions outside 0..100 are held to that range.
 */
#include "effects/filterchain/chain_params.h"

#include <algorithm>
#include <cmath>

namespace tq {

ChainParams ChainDefaults(bool illustration) {
    ChainParams p;
    if (illustration) p.Sat = 1.15f;
    return p;
}

float ChainFactor(int32_t p) {
    const int32_t held = std::clamp(p, 0, 100);
    return std::pow(2.0f, static_cast<float>(held - 50) / 50.0f);
}

ChainParams ChainParamsFor(bool illustration, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5) {
    ChainParams q = ChainDefaults(illustration);
    p2 = std::clamp(p2, 0, 100);
    p4 = std::clamp(p4, 0, 100);
    q.Size = ChainFactor(p1);
    q.Pre = q.Pre * (static_cast<float>(p2) / 100.0f + 0.5f);
    q.BilRange = static_cast<float>(p2) * q.BilRange / 50.0f;
    if (p2 == 0) q.BilN = 0;
    if (!illustration) {
        q.DabLen = q.DabLen * ChainFactor(p3);
        // The lower half fades sharpening out and softens, the upper half keeps SharpA and raises
        // the edge mask: 25 gives SharpA 0.79 and EdgeA -0.3, 75 gives 1.58 and 0.75.
        if (p4 <= 49) {
            q.SharpA = static_cast<float>(p4) * q.SharpA / 50.0f;
            q.EdgeA = -0.6f * static_cast<float>(50 - p4) / 50.0f;
        } else {
            q.EdgeA = static_cast<float>(p4 - 50) * 1.5f / 50.0f;
        }
    } else {
        q.LineW = q.LineW * ChainFactor(p3);
        // Ink reaches full strength at 20 already. Beyond that the slider works through LineEps,
        // which falls from 0.024 at 0 to 0 at 100 and so lets weaker responses count as lines.
        q.Ink = std::min(1.0f, static_cast<float>(p4) / 20.0f);
        if (p4 <= 49) q.LineEps = q.LineEps * std::pow(2.0f, static_cast<float>(50 - p4) / 25.0f);
        else q.LineEps = static_cast<float>(100 - p4) * q.LineEps / 50.0f;
        q.LinePhi = q.LinePhi * ChainFactor(p4);
    }
    q.Sat = static_cast<float>(std::clamp(p5, 0, 100)) * q.Sat / 50.0f;
    return q;
}

} // namespace tq
