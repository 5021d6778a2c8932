#pragma once
// Effect 304, Impasto brushstrokes: the settings its parameters give.

namespace tq {

struct ImpastoSettings {
    int minSize = 3, maxSize = 3;  // stroke sizes at full resolution, pixels
    double opacity = 1;
    int p3 = 0, p4 = 0;            // clamped to 0..100
    int refineBase = 2;            // brushes tried per stroke on the larger sizes
    int passes = 8;                // N: the run makes N + 1 passes
};

ImpastoSettings ImpastoSettingsFor(int p1, int p2, int p3, int p4, int p5);

// The settings with the stroke sizes kept within three times the picture's shorter
// side. A stroke is kept only when it improves the likeness by more than a share of
// its own area; a brush much larger than the picture finds too little picture under
// it for that, so no stroke would be kept and the page would stay blank.
ImpastoSettings ImpastoSettingsFitted(ImpastoSettings s, int width, int height);

// 2 when the picture has more than 1,920,000 pixels and quality is at most 97 (the
// search then runs at half size), else 1.
int ImpastoScaleFactor(int width, int height, int p4);

// The settings of pass a of N + 1 on a working canvas scaled down by `scale`.
struct ImpastoPass {
    int brushSize = 0;     // full resolution
    int workSize = 0;      // on the working canvas
    bool stochastic = false;
    int scanLimit = 0;
    int skipLimit = 0;
    int threshold = 0;
    int checkStep = 1;
    int refineCount = 1;
    int sideSteps = 0;
    int gridStep = 1;
    int densityLayers = 1;
};
ImpastoPass ImpastoPassFor(const ImpastoSettings& s, int a, int scale);

} // namespace tq
