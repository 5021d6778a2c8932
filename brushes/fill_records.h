#pragma once
// The records the smart eraser's fill algorithms share: structure lines, boundary
// axes, pyramid levels and the working state of one patch fill.
//
// Conventions: pixel words are BGRA premultiplied (blue in bits 0-7, alpha in bits
// 24-31); planes are row-major W x H arrays (index y * W + x); Round is the nearest
// integer with halves to even (std::nearbyint); integer division truncates; distances
// to and from the hole are 3-4 chamfer distances (3 per straight step, 4 diagonal).
#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

using PixelWords = std::vector<uint32_t>;
using BytePlane = std::vector<uint8_t>;

// The percent reporter of a long fill; it may throw to cancel.
using FillProgress = std::function<void(int percent)>;

// One structure line across the hole: end points A, B and the unit direction A -> B.
struct FillSegment {
    float ax = 0, ay = 0, bx = 0, by = 0;
    float ux = 0, uy = 0;
};

// Boundary axis of one pixel: unit direction along the hole's outline and its
// anisotropy k (1 where no direction dominates, 3 for a straight outline).
struct BoundaryAxis {
    float x = 0, y = 0, k = 1;
};

// Boundary axes of a level, kept for a box around the hole (the only place where
// they are not the flat axis); pixels outside the box have `flat`.
struct AxisPlane {
    int levelW = 0;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    BoundaryAxis flat;
    std::vector<BoundaryAxis> box;

    // Every pixel of a levelW x levelH level gets `axis`.
    void Fill(int width, int height, BoundaryAxis axis) {
        levelW = width;
        x0 = y0 = 0;
        w = width;
        h = height;
        flat = axis;
        box.assign(size_t(width) * size_t(height), axis);
    }
    const BoundaryAxis& At(int index) const {
        const int x = index % levelW - x0, y = index / levelW - y0;
        if (x < 0 || y < 0 || x >= w || y >= h) return flat;
        return box[size_t(y) * size_t(w) + size_t(x)];
    }
    BoundaryAxis& Ref(int index) {
        const int x = index % levelW - x0, y = index / levelW - y0;
        return box[size_t(y) * size_t(w) + size_t(x)];
    }
};

// One pyramid level; level 0 is the full block.
struct FillLevel {
    int w = 0, h = 0;
    uint32_t* col = nullptr;      // pixel words (level 0: the caller's array)
    PixelWords ownCol;            // storage of the coarser levels' colours
    BytePlane hole;               // 1 = pixel to fill
    BytePlane excluded;           // 1 = must not serve as a source
    std::vector<float> rare;      // rarity 0..1, empty when not built
    BytePlane p0;                 // probability x255 of class 0, empty when the model is off
    BytePlane lab;                // class 0, 1 or 255 (undecided)
    PixelWords net;               // neural first result, empty when none
};

// The working state of one patch fill (one per call).
struct FillContext {
    uint32_t seed = 0;
    int w = 0, h = 0;
    int cx = 0, cy = 0;
    float axisX = 0, axisY = 0, axisK = 1;
    int searchR = 0;
    int segIndex = 0;
    int extR = 0;
    float distScale = 0;
    float lineCost = 600.0f;
    std::vector<FillSegment> segs;
    std::vector<FillLevel> levels;
    int level = 0;
    int labelWeight = 300;
    BytePlane donor;
    int coherence = 400;
    std::vector<int> nnf;
    int target = 0;
    int bestCost = 0, bestPos = 0, bestPatch = 0;
    uint32_t* col = nullptr;
    const uint8_t* hole = nullptr;
    const uint8_t* excluded = nullptr;
    const uint32_t* net = nullptr;  // null when the level has none
    std::vector<int> rarePen;
    std::vector<int> depthW;
    int netW = 0;
    std::vector<int> segMap;
    AxisPlane axes;
    int n = 0;
    int r = 0;
    int w0 = 0, h0 = 0;
    const uint8_t* hole0 = nullptr;
    const uint32_t* col0 = nullptr;
    float rareScale = 300.0f;
    int lineHalf = 0;
    float lineStep = 0;
    std::vector<int> donors;
    std::vector<int> targets;
    std::vector<int> patchCost;
    std::vector<float> voteW;
    float depthBase = 1.3f;
    std::vector<int> dist;
    float c1[3] = {0, 0, 0}, c2[3] = {0, 0, 0};
};

inline int Blue(uint32_t c) { return int(c & 0xFF); }
inline int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
inline int Alpha(uint32_t c) { return int(c >> 24); }
inline int Channel(uint32_t c, int k) { return int((c >> (8 * k)) & 0xFF); }

// Round to the nearest integer, halves to even.
int RoundEven(double v);

template <typename T>
inline T EnsureRange(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace tq
