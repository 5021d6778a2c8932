#pragma once
// Hooks through which the engine reaches subsystems built above it (the pending
// vector result, the brush sheets). Each has a do-nothing default until its owner
// installs the real one at start-up.
#include "gfx/image.h"

#include <functional>

namespace tq {

struct EngineHooks {
    // Archives the pending vector result, then empties it (start of every full run).
    std::function<void()> archiveAndEmptyVectorResult;
    // True when the pending vector result has regions.
    std::function<bool()> vectorResultHasRegions;
    // Sets the picture the pending vector result belongs to.
    std::function<void(const SharedPicture&)> setVectorResultPicture;
    // Whether the manual brush is collecting vector regions (BrushVectorCapture).
    std::function<bool()> brushVectorCapture;
    // Main-thread step before 302, 303, 304 and 307: prepares the working brush sheet.
    std::function<void(int effectNumber)> prepareBrushSheet;
};

EngineHooks& Hooks();

} // namespace tq
