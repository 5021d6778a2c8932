#pragma once
// Operation 900: the brushstroke frame started from the frame panel. It takes the
// main window's running number (900) so no effect starts meanwhile, paints on a
// global-pool thread counted among the window's background jobs (a close waits for
// it), reports progress, and finally replaces the result picture with the framed one
// and the source picture with the plainly framed source.
#include <QImage>

#include <cstdint>
#include <functional>

namespace tq {

// Main thread. Draws the task's seed from the process generator now, then returns at
// once. With the window's cancel flag set the task ends without changing anything.
// A failure is shown through the window's effect-failure message.
void AddBrushstrokesFrame(uint32_t borderColor, int borderWidth, int brushSize);

// Tests: a hook run on the task's thread just before it paints (empty: none).
void SetBrushFrameTaskHook(std::function<void()> hook);

} // namespace tq
