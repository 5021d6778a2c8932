#pragma once
// Effect 303, Watercolor splashes: the settings its parameters give, and the
// gradient map it shares with effect 304.
#include <QImage>

#include <cstdint>
#include <vector>

namespace tq {

struct SplashSettings {
    int minSize = 3, maxSize = 3;  // stamp sides, pixels
    int density = 1;               // P3, at least 1
    double opacity = 1;
    int triesBase = 1;
    int candidates = 10;
    int passes = 10;  // N: the run makes N + 1 passes
    bool earlyAccept = true;
};

SplashSettings SplashSettingsFor(int p1, int p2, int p3, int p4, int p5);

// The stamp side of pass p of N + 1 (N >= 1).
int SplashPassSize(int p, int N, int minSize, int maxSize);

// The colour threshold of a pass: below it a place counts as painted already.
int SplashColorThreshold(int size, int minSize, int maxSize, int p4, bool doClear);

// Direction of the edges of a picture on a reduced copy.
struct GradientInfo {
    float Angle = 0;        // radians, of the brightness gradient
    uint8_t Magnitude = 0;  // min(255, |gx| + |gy|) of the Sobel sums
};

// Gradient of `small` (premultiplied, usually a reduced copy of the source) by the
// Sobel sums of L = (11 B + 30 R + 59 G) div 100; border entries stay 0.
std::vector<GradientInfo> GradientMapOf(const QImage& small);

} // namespace tq
