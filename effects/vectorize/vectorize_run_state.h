#pragma once
// The working values of one Vectorize run, shared by its phases and the bodies of
// their parallel loops (held through a shared pointer: freed when the last holder
// lets go). Pixels are 32-bit premultiplied BGRA values, row-major.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

class VectorizeDumps;

// Palette index of a pixel without colour (transparent or almost).
constexpr uint8_t kNoColour = 255;
// The palette never holds more entries than this.
constexpr int kMaxPaletteEntries = 102;
// Colour cells of the histogram: 33 per axis, coordinate 0 an empty border.
constexpr int kColourCells = 33 * 33 * 33;

// The five colour moments of every histogram cell.
struct ColourMoments {
    std::vector<double> count, sumR, sumG, sumB, sumSq;
};

struct VectorizeRunState {
    int w = 0;
    int h = 0;
    bool preview = false;
    bool histOnly = false;   // the run only fills the moment cache
    bool quiet = false;      // no intermediate pictures, progress only
    int progLo = 0;          // progress window of a nested run (span 0: none)
    int progSpan = 0;
    uint32_t feedbackTick = 0;

    std::vector<uint32_t> srcBuf;   // source pixels
    std::vector<uint32_t> rgbBuf;   // prefiltered pixels
    float steepK = 1.0f;            // edge-steepening gain

    std::shared_ptr<const ColourMoments> cachedMoments;  // of the whole picture, when the cache hit
    int maxColours = 0;
    int mainColours = 0;            // box colours; entries from here on are extra colours
    int paletteSize = 0;            // box and extra colours
    std::array<uint8_t, kMaxPaletteEntries> palR{}, palG{}, palB{};
    std::vector<uint8_t> wuTag;     // colour cell -> palette index

    std::vector<uint8_t> indexMap;  // palette index per pixel (kNoColour: none)
    std::vector<uint8_t> hystSrc;   // frozen copy for the hysteresis pass

    std::vector<int32_t> labelMap;       // region per pixel
    int regionCount = 0;
    std::vector<int32_t> regionArea;     // pixels per region
    std::vector<uint8_t> regionPal;      // palette index per region (kNoColour: none)
    // Pixel pairs across region borders: 2p when pixel p and its right neighbour
    // differ, 2p + 1 when p and the pixel below differ.
    std::vector<uint32_t> boundaryPairs;
    int minArea = 1;                     // least region area
    int mergeProgBase = 0;               // progress window of the merging
    int mergeProgSpan = 0;
    int mergeProgTotal = 0;
    std::vector<uint8_t> chIdx;          // palette index per pixel after the clean-up

    std::shared_ptr<VectorizeDumps> dumps;  // developer dumps; null unless a dump folder is set
    int mergePass = 0;                      // numbers the merge dumps: 0, then 1
};

using VectorizeRun = std::shared_ptr<VectorizeRunState>;

// P when span is 0, else lo + (P limited to 0..100) * span div 100.
inline int ProgressInWindow(int lo, int span, int p) {
    if (span == 0) return p;
    const int c = p < 0 ? 0 : (p > 100 ? 100 : p);
    return lo + c * span / 100;
}

// The channels of a pixel value.
inline int PixelA(uint32_t c) { return static_cast<int>(c >> 24); }
inline int PixelR(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int PixelG(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int PixelB(uint32_t c) { return static_cast<int>(c & 0xFF); }

} // namespace tq
