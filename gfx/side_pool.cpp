#include "gfx/side_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tq {

namespace {

// Runs while the application object is destroyed, before it deletes the global pool:
// a task still running here (a gallery thumbnail) uses that pool for its loops.
void FinishSidePoolWork() { SidePool()->waitForDone(); }

} // namespace

QThreadPool* SidePool() {
    // Two threads: a file decodes while the last gallery picture is encoded. Never
    // deleted, so a task still running at exit does not outlive its pool; its work is
    // finished before the application's end takes the global pool away.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        qAddPostRoutine(FinishSidePoolWork);
        return p;
    }();
    return pool;
}

bool SidePoolBusy() { return SidePool()->activeThreadCount() > 0; }

} // namespace tq
