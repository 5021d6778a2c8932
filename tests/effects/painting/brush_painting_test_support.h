#pragma once
// Helpers shared by the brush-painting effect tests: one run through the engine on a
// fresh surface, a fixed seed for a scope, and pixel counts.
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "gfx/image.h"

#include <array>
#include <cstdint>

namespace tq::testing {

inline QImage RunEffect(int effect, const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, effect, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

struct FixedSeedScope {
    explicit FixedSeedScope(int seed) {
        SetFixedSeed(true, seed);
        ThreadEffectContext() = EffectContext();
    }
    ~FixedSeedScope() { SetFixedSeed(false, 0); }
};

// Pixels whose word differs from `value`.
inline int CountNot(const QImage& img, uint32_t value) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += ConstRow(img, y)[x] != value;
    return n;
}

} // namespace tq::testing
