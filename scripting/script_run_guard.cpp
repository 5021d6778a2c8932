#include "scripting/script_run_guard.h"

#include "engine/effect_context.h"

namespace tq {

ScriptRunGuard::ScriptRunGuard(ScriptWindow* window) : window_(window) {
    if (window_) eraseBackground_ = window_->EraseBackground();
    fixedSeedOn_ = FixedSeedOn();
    fixedSeed_ = FixedSeed();
}

ScriptRunGuard::~ScriptRunGuard() {
    // Restoring must not throw out of a destructor: a window gone meanwhile keeps what
    // it has.
    try {
        if (window_) window_->SetEraseBackground(eraseBackground_);
    } catch (...) {
    }
    SetFixedSeed(fixedSeedOn_, fixedSeed_);
}

} // namespace tq
