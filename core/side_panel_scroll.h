#pragma once
// Scrolling rules of the window's two side panels: which scroll cues ("more below",
// "more above") show for a viewport, and where a click on a cue pages to.

namespace tq {

struct ScrollCueVisibility {
    bool down = false;  // content continues below the viewport
    bool up = false;    // content continues above it
};

// `viewportHeight` of the panel, `contentHeight` of what it holds, `scrollY` the
// vertical scroll position. Within 1 unit of an end counts as at that end, so
// content only 1 unit taller than the panel shows no cue.
ScrollCueVisibility ScrollCuesFor(double viewportHeight, double contentHeight, double scrollY);

// The scroll position after a click on a cue: one page (0.85 of the viewport) down
// (`direction` +1) or up (-1), never past either end.
double ScrollCuePageTarget(double viewportHeight, double contentHeight, double scrollY, int direction);

} // namespace tq
