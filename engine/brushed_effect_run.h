#pragma once
// One manual-brush stroke as one effect run: the stroke may run the routine on many
// crops (tiles), but the run's setup happens once — the vector result is archived
// (not while the brush collects a patch), previews are waited for and the run's
// generator is seeded once per stroke, not once per tile.
#include "gfx/image.h"

#include <QImage>

namespace tq {

class BrushedEffectRun {
public:
    // Calling thread; raises what the setup raises (nothing is left installed then).
    explicit BrushedEffectRun(int effectNumber);
    ~BrushedEffectRun();
    BrushedEffectRun(const BrushedEffectRun&) = delete;
    BrushedEffectRun& operator=(const BrushedEffectRun&) = delete;

    // Runs the routine from `source` into `dest` (the source's size, holding what the
    // effect starts from) as a full run. A number without a routine leaves `dest` as
    // it is. Exceptions of the routine pass to the caller; the run stays usable.
    void Run(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5);

    int EffectNumber() const { return effect_; }

private:
    int effect_;
};

} // namespace tq
