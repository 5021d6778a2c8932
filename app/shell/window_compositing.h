#pragma once
// Whether the desktop composites translucent windows. On X11 a compositing manager owns
// the selection "_NET_WM_CM_S<screen>"; without one a translucent window's clear pixels
// show whatever the server leaves there (black on a bare X server), so such windows
// draw themselves opaque. Wayland and the desktop systems always composite; the
// offscreen and framebuffer platforms never do.

namespace tq {

bool CompositorRunning();

// Tests pin the answer: 1 composited, 0 not, -1 asks the platform again.
void SetCompositorRunningForTesting(int running);

} // namespace tq
