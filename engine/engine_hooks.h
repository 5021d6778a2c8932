#pragma once
// Hooks through which the engine reaches subsystems built above it (the brush
// sheets). Each has a do-nothing default until its owner installs the real one at
// start-up.
#include "gfx/image.h"

#include <functional>

namespace tq {

struct EngineHooks {
    // Main-thread step before 302, 303, 304 and 307: prepares the working brush sheet.
    std::function<void(int effectNumber)> prepareBrushSheet;
};

EngineHooks& Hooks();

} // namespace tq
