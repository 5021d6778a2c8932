#pragma once
// Keeps the window's "Erase background" switch and the effect engine's fixed seed as
// they were before a script run and puts them back on every way out of the run
// (normal end, error, cancel), since a script may change both.
#include "scripting/script_window.h"

namespace tq {

class ScriptRunGuard {
public:
    explicit ScriptRunGuard(ScriptWindow* window);
    ~ScriptRunGuard();
    ScriptRunGuard(const ScriptRunGuard&) = delete;
    ScriptRunGuard& operator=(const ScriptRunGuard&) = delete;

private:
    ScriptWindow* window_;
    bool eraseBackground_ = false;
    bool fixedSeedOn_ = false;
    int fixedSeed_ = 0;
};

} // namespace tq
