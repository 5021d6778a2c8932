#include "gfx/side_pool.h"

#include <QThreadPool>

namespace tq {

QThreadPool* SidePool() {
    // Two threads: a file decodes while the last gallery picture is encoded. Never
    // deleted, so a task still running at exit does not outlive its pool.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

bool SidePoolBusy() { return SidePool()->activeThreadCount() > 0; }

} // namespace tq
