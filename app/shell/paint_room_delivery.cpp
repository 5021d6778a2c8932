/*
 * Runs the delivery callback once and returns its result; for an UpdateRequest the scope object
 * outlives the call.
 */
#include "app/shell/paint_room_delivery.h"

#include "gfx/parallel.h"

#include <QEvent>

namespace tq {

bool DeliverWithPaintRoom(const QEvent* event, const std::function<bool()>& deliver) {
    if (event && event->type() == QEvent::UpdateRequest) {
        const MainThreadPaintScope paintRoom;
        return deliver();
    }
    return deliver();
}

} // namespace tq
