#pragma once
// What the script engine needs of the main window. The window implements it with
// blocking hand-overs to the main thread (the engine calls from the script's worker
// thread and waits); tests implement it with a fake.
#include "gfx/image.h"

namespace tq {

class ScriptWindow {
public:
    virtual ~ScriptWindow() = default;

    // Makes `picture` the window's current picture and fits and centres the view on
    // it, so that effects that paint over the displayed picture paint over this one.
    virtual void ShowWorkingPicture(const SharedPicture& picture) = 0;

    // The "Erase background" switch.
    virtual bool EraseBackground() = 0;
    virtual void SetEraseBackground(bool on) = 0;
};

} // namespace tq
