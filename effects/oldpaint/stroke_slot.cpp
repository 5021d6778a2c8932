/*
 * Holds one process-wide stroke writer behind a mutex and passes each run's strokes to it.
 */
#include "effects/oldpaint/stroke_slot.h"

#include <memory>
#include <mutex>

namespace tq {

namespace {
std::mutex g_writerMutex;
std::shared_ptr<const StrokeSlotWriter> g_writer;
} // namespace

void SetStrokeSlotWriter(StrokeSlotWriter writer) {
    auto published = writer ? std::make_shared<const StrokeSlotWriter>(std::move(writer)) : nullptr;
    const std::lock_guard<std::mutex> lock(g_writerMutex);
    g_writer = std::move(published);
}

void WriteStrokeSlot(PaletteKnifeStrokes&& strokes) {
    // This copy keeps the writer alive once the lock is released, so replacing it meanwhile cannot
    // destroy it mid-call.
    std::shared_ptr<const StrokeSlotWriter> writer;
    {
        const std::lock_guard<std::mutex> lock(g_writerMutex);
        writer = g_writer;
    }
    if (writer) (*writer)(std::move(strokes));
}

} // namespace tq
