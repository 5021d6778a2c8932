#pragma once
// Effect 302, Oil pastel: the settings its parameters give.

namespace tq {

struct OilPastelSettings {
    int base = 0;        // search budget, 25 x quality
    int minSize = 0;     // smallest brush, pixels
    int maxSize = 0;     // largest brush, pixels
    int rounds = 1;      // placement rounds per size step
    double opacity = 1;  // stamp opacity
};

// P1 >= P2 is corrected to P1 = P2 - 5 (never below 0); quality is at least 1,
// rounds at least 1, opacity at least 0.1.
OilPastelSettings OilPastelSettingsFor(int p1, int p2, int p3, int p4, int p5);

// A brush size kept between minSize and half the shorter side of the picture; the
// upper bound wins when the two cross.
int OilPastelClampSize(int r, int minSize, int width, int height);

} // namespace tq
