#pragma once
// Connects the window's picture side to the pending vector result: the hooks the
// canvas room's commands call (owner, re-render, turns and resizes drawn again from the
// vectors, stamps for undo, redo, the gallery and the fine rotation) and the history's
// stamp of each state. Background work answers on the main thread while `window` lives;
// turns and resizes drawn in the background count as the window's background work
// (closing waits for them, the vector view is not drawn meanwhile).
class QObject;

namespace tq {

struct RunState;
struct VectorResultHooks;
class ImageHistory;
class PendingVectorResult;

void InstallVectorResult(QObject* window, PendingVectorResult& result, VectorResultHooks& hooks, ImageHistory& history,
                         RunState& run);

} // namespace tq
