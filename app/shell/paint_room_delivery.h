#pragma once
// A window's repaint gets room on the global pool: Qt splits large fills and scaled
// pictures across that pool and waits for the parts, and a running effect may hold
// every thread of it (its only one on two processors). The application object
// delivers every event through this, so every top-level window's repaint has it.
#include <functional>

class QEvent;

namespace tq {

// Calls `deliver` for `event`; within a MainThreadPaintScope when the event is a
// window's repaint request.
bool DeliverWithPaintRoom(const QEvent* event, const std::function<bool()>& deliver);

} // namespace tq
