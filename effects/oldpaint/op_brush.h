#pragma once
// A painter's brush stamp: 4 bytes a pixel, row-major. Byte 3 is the coverage
// (0 = none); bytes 0-2 darken the paint where the brush is stamped (0 = full
// colour). Brushes made from the user's imported tips carry the tip's coverage in
// byte 3 and zero shade (palette knife), or 255 minus the coverage in bytes 0-2 and
// 255 in byte 3 (brushstrokes).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {

struct OPBrush {
    int32_t W = 0;
    int32_t H = 0;
    std::vector<uint8_t> Px;  // W * H * 4 bytes

    // True when the brush has pixels: W, H positive and Px holding all of them.
    bool HasPixels() const {
        return W > 0 && H > 0 && Px.size() >= static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
    }
};

using OPBrushList = std::vector<OPBrush>;

} // namespace tq
