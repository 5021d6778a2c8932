#pragma once
// Keeping the main window fitted to the display it is on.
#include <QRect>

#include <optional>

namespace tq {

// The window was found on display `displayIndex`; `lastIndex` is the display of the
// previous check (-1 before the first). When it moved to another display and is wider
// or taller than that display's work area, the new bounds: 98 % of the work area,
// centred in it. Otherwise nothing changes.
std::optional<QRect> WorkAreaRefit(const QRect& window, const QRect& workArea, int displayIndex, int lastIndex);

} // namespace tq
