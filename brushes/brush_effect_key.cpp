/*
 * Decides whether an effect's finished tiles can be kept and builds the name they are kept under.
 * The reach comes first; with a reach of 0 the key stays empty and the host is not asked for
 * anything.
 */
#include "brushes/brush_effect_key.h"

#include "gfx/picture_id.h"

namespace tq {

int BrushEffectReach(int effect, const EffectParams& params) {
    if (effect == 404) return kLookupReach;
    if (effect == 401 && params[4] >= 50) return kLookupReach;
    return 0;
}

BrushEffectKey BrushEffectCacheKey(int effect, const EffectParams& params) {
    BrushEffectKey out;
    out.reach = BrushEffectReach(effect, params);
    if (out.reach <= 0) return out;
    const uint64_t source = HostGet<uint64_t>(0, [](IEffectHost& h) { return PictureId(h.SourceImage()); });
    out.key = QStringLiteral("%1|%2,%3,%4,%5,%6|%7")
                  .arg(effect)
                  .arg(params[0])
                  .arg(params[1])
                  .arg(params[2])
                  .arg(params[3])
                  .arg(params[4])
                  .arg(source);
    // The table choice isn't among the five parameters, so without this part two tables would
    // share one key.
    if (effect == 404) {
        const LutChoice lut = HostGet<LutChoice>(LutChoice{}, [](IEffectHost& h) { return h.CurrentLut(); });
        out.key += QStringLiteral("|%1|%2|%3").arg(lut.name, lut.filePath).arg(lut.serial);
    }
    return out;
}

} // namespace tq
