/*
 * Decides whether a window that has changed display must shrink, and works out the centred
 * replacement bounds.
 */
#include "core/work_area_fit.h"

#include <cmath>

namespace tq {

std::optional<QRect> WorkAreaRefit(const QRect& window, const QRect& workArea, int displayIndex, int lastIndex) {
    if (lastIndex == -1 || displayIndex == lastIndex) return std::nullopt;
    if (window.width() <= workArea.width() && window.height() <= workArea.height()) return std::nullopt;
    // Halves round to the even neighbour, as everywhere in the program.
    const int w = int(std::nearbyint(0.98 * workArea.width()));
    const int h = int(std::nearbyint(0.98 * workArea.height()));
    // A work area 1000 wide starting at 0 gives w = 980 and x = 0 + 20 / 2.0 = 10.
    const int x = int(std::nearbyint(workArea.left() + (workArea.width() - w) / 2.0));
    const int y = int(std::nearbyint(workArea.top() + (workArea.height() - h) / 2.0));
    return QRect(x, y, w, h);
}

} // namespace tq
