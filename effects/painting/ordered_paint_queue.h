#pragma once
// Paint jobs that run in the order they were added wherever their boxes meet, on one
// helper thread of the global pool while the adding thread goes on with its own work
// (and on the adding thread itself while it waits). At most two jobs run at once,
// and only over disjoint boxes: every pixel sees its jobs in order, as a plain loop
// over the jobs would. Jobs must write the picture only inside their boxes and share
// nothing else that they write.
// The adding thread reads the picture only where no pending job writes: Settle()
// returns once every job added so far whose box meets the region has run, so the
// picture it reads is the one a plain loop would read at that point.
#include "effects/painting/box_ordered_paint_queue.h"

namespace tq {

class OrderedPaintQueue : public BoxOrderedPaintQueue {
public:
    // Stops the helper once the job it runs is done; jobs that never ran are dropped
    // (call Finish() first to run them).
    OrderedPaintQueue() : BoxOrderedPaintQueue(1) {}
};

} // namespace tq
