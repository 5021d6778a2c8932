#pragma once
// The brushed effect run: the effect computed for one crop of the base from the
// source's pixels, either in one run over the crop (reach-0 effects, with the
// distance grid published) or in runs over the 32 x 32 tiles the mask touches,
// grown by the effect's reach, reusing finished tiles of the same key.
#include "brushes/brush_crop.h"
#include "engine/effect_host.h"
#include "gfx/image.h"

#include <QString>

#include <cstdint>

namespace tq {

class BrushedEffectRun;

struct BrushedEffect {
    int number = 0;
    EffectParams params{};
};

// The effect run once on `crop`: the source's pixels there are what the effect starts
// from; the base's part there is published as the brush base picture and, with a
// mask, the crop's distance grid is published. Both are withdrawn afterwards, also
// when the effect raises. `run` is the stroke's run; without one the call is a run
// of its own.
SharedPicture RunEffectOnCrop(const SharedPicture& base, const SharedPicture& source, const BrushCrop& crop,
                              const BrushedEffect& effect, const SharedPicture& mask,
                              BrushedEffectRun* run = nullptr);

// The effect result for `crop` (its size). `work` receives the pixels the effect ran
// on. With a reach and a readable mask, only the tiles the mask touches are computed
// (from the cache when `key` is not empty); otherwise, or when tiles would save less
// than 15 % without a cache, one run over the crop. Exceptions of the effect pass to
// the caller; no tile of a failed call is marked done.
SharedPicture ProcessBrushTiles(const SharedPicture& base, const SharedPicture& source, const SharedPicture& mask,
                                const BrushCrop& crop, const BrushedEffect& effect, int reach, const QString& key,
                                int64_t& work);

} // namespace tq
