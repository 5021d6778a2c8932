#pragma once
// Which brushed effects keep finished tiles, and under what name: the reach (pixels of
// context an effect reads around each pixel) and the key of the tile cache.
#include "engine/effect_host.h"

#include <QString>

namespace tq {

struct BrushEffectKey {
    QString key;  // empty: the effect keeps no tiles
    int reach = 0;
};

constexpr int kLookupReach = 48;

// The reach of an effect and its parameters: 48 for the colour look-up tables (404)
// and for Adjustments (401) with blur/sharpen at 50 or more, else 0.
int BrushEffectReach(int effect, const EffectParams& params);

// Main thread: reach and key; the key names the effect, its parameters and the
// window's source picture, and for 404 the chosen table and its load.
BrushEffectKey BrushEffectCacheKey(int effect, const EffectParams& params);

} // namespace tq
