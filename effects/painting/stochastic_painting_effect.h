#pragma once
// Effect 307, Stochastic painting: the settings its parameters give.
#include <cstdint>

namespace tq {

struct StochasticSettings {
    int minSize = 0, maxSize = 0;  // stroke sizes, pixels
    int precision = 1;
    int strokeAlpha = 255;
    int64_t strokeCount = 0;
    int scoringStep = 1;  // for strokes above 20 pixels
    int variants = 1;
};

StochasticSettings StochasticSettingsFor(int p1, int p2, int p3, int p4, int p5, int width, int height);

// The orientation map's height for a picture: round(min(w, 256) / w * h); 0 for a
// picture at least 512 times wider than high.
int StochasticMapHeight(int width, int height);

} // namespace tq
