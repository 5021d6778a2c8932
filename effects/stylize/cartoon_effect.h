#pragma once
// Cartoon: flat, edge-preserving colour areas with boosted colour, and dark ink lines
// from an edge detector whose thresholds follow the local amount of detail.
#include <cstdint>
#include <vector>

namespace tq {

// The values the five sliders give.
struct CartoonSettings {
    int smoothRadius = 0;     // similarity smoothing window radius
    int smoothPasses = 0;
    float rangeSigma = 0;     // bilateral range strength
    float preBlurSigma = 0;   // blur before the smoothing
    int edgeThreshold = 0;    // T: the least magnitude of a strong edge pixel
    int lowThreshold = 0;     // the least magnitude of a weak edge pixel
    float highFactor = 0;     // strong pixels reach this multiple of the local mean
    float lowFactor = 0;      // weak pixels reach this multiple of the local mean
    float lumiBoost = 1;
    float satBoost = 1;
    int baseLineRadius = 0;
    int maxLineRadius = 0;
    int edgeDetail = 0;       // P2, part of the ink darkness
    int edgeDarkness = 0;     // P3, ink darkness in percent
    bool lineOnly = false;    // colour intensity 0: ink lines on white
};
CartoonSettings CartoonSettingsFor(int p1, int p2, int p3, int p4, int p5, bool preview);

// Edge labels of the line finder.
enum : uint8_t { kCartoonNone = 0, kCartoonWeak = 1, kCartoonStrong = 2, kCartoonEdge = 3, kCartoonVisited = 255 };

// The line finder on a w x h luma plane (0..255, row-major): Sobel gradients,
// thinning along the gradient, classification against the local mean magnitude,
// hysteresis that drops components shorter than the minimum edge length, and the
// ink map (0 = no ink) of the kept edges. `labels`, when given, receives the
// labels after the hysteresis (edge pixels kCartoonEdge).
std::vector<uint8_t> CartoonInkMap(const std::vector<int>& luma, int w, int h, const CartoonSettings& s,
                                   std::vector<uint8_t>* labels = nullptr);

} // namespace tq
