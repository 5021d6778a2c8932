/*
 * Pure arithmetic on a panel's scroll geometry, with no state between calls: one function picks
 * the visible cues, the other the offset a click leads to.
 */
#include "core/side_panel_scroll.h"

#include <algorithm>

namespace tq {

ScrollCueVisibility ScrollCuesFor(double viewportHeight, double contentHeight, double scrollY) {
    const bool canScroll = contentHeight > viewportHeight + 1;
    const bool atTop = scrollY <= 1;
    const bool atBottom = scrollY >= contentHeight - viewportHeight - 1;
    return {canScroll && !atBottom, canScroll && !atTop};
}

double ScrollCuePageTarget(double viewportHeight, double contentHeight, double scrollY, int direction) {
    const double maxOffset = std::max(0.0, contentHeight - viewportHeight);
    // A viewport of 400 pages by 340, so 60 units stay in view.
    const double page = 0.85 * viewportHeight;
    return std::min(maxOffset, std::max(0.0, scrollY + page * direction));
}

} // namespace tq
