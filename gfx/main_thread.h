#pragma once
// Hand-over of work to the main (GUI) thread.
#include <functional>

namespace tq {

// True on the application's main thread, or when no application object exists.
bool IsMainThread();

// Runs fn on the main thread and waits for it. Runs it directly when already on the
// main thread or when no application object exists. An exception thrown by fn is
// rethrown to the caller.
void Synchronize(const std::function<void()>& fn);

// Queues fn to the main thread and returns at once; on the main thread (or without
// an application object) fn runs at once. Calls from one thread keep their order.
void Queue(std::function<void()> fn);

// Always defers fn to a later pass of the main event loop (runs it at once only
// when no application object exists).
void ForceQueue(std::function<void()> fn);

} // namespace tq
