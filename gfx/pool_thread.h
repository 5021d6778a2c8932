#pragma once
// Running work on a thread of Qt's global pool. Qt 6 splits every anti-aliased fill
// over the global pool unless the painting thread is one of the pool's own threads,
// which makes many small shapes painted from elsewhere several times slower.
#include <functional>

namespace tq {

// Runs fn on a thread of the global pool and waits for it; runs it directly when
// already on a pool thread or when no pool thread is free. Exceptions of fn pass to
// the caller.
void RunOnPoolThread(const std::function<void()>& fn);

} // namespace tq
