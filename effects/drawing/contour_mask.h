#pragma once
// The contour line map: a byte per pixel saying how much ink the contour pen lays
// there (0 none .. 255 full). An edge detector of the gradient / thinning /
// hysteresis kind whose thresholds follow the local contrast, followed by a stamping
// of anti-aliased dots one pixel toward the darker side of each kept edge pixel.
//
// Runs on the calling effect's thread (its row loops on the global pool), keeps no
// shared state and may run in several effect runs at once.
#include "effects/drawing/plane_memory.h"
#include "gfx/image.h"

#include <cstdint>
#include <vector>

namespace tq {

// Settings derived from the two parameters and the picture size.
struct ContourParams {
    int THigh = 0;           // high threshold
    int TLow = 0;            // low threshold
    float K = 0;             // strong factor against the local mean
    float WeakK = 0;         // weak factor
    float DetailGain = 0;
    float WeightGain = 0;
    int T = 0;               // pen radius
    int TMax = 0;            // largest pen radius
    int MinChain = 0;        // shortest chain kept
    int R = 0;               // radius of the local-mean window
};
ContourParams ContourParamsFor(int lineDetail, int lineWeight, int width, int height);

// Fills `mask` with exactly width * height entries (row-major). `source` is drawn
// at (0, 0) unscaled (parts outside it count as transparent, i.e. black).
// `lineDetail` 0..100 lowers the thresholds and darkens the ink as it rises;
// `lineWeight` 0..100 widens and darkens the pen. Calls CheckCancellation after the
// gradients and after the linking; EAbort passes to the caller.
void BuildContourMask(const SharedPicture& source, int width, int height, int lineDetail, int lineWeight,
                      std::vector<uint8_t>& mask);

// The same for a caller that already holds the picture blurred with sigma 1 (edges
// clamped), of exactly width x height pixels; any other picture gives an empty map.
void BuildContourMaskBlurred(const QImage& blurred, int width, int height, int lineDetail, int lineWeight,
                             std::vector<uint8_t>& mask);
// The same into working-plane memory (huge pages, no zero-filling pass of its own).
void BuildContourMaskBlurred(const QImage& blurred, int width, int height, int lineDetail, int lineWeight,
                             WorkPlane<uint8_t>& mask);

// One row of Sobel gradients over a luminance plane: gx, gy and |gx| + |gy| for the
// interior columns from the rows above, at and below; the first and last columns get 0.
// Over a luminance of 0..255 the components stay within +-1020 and the magnitude
// within 2040, so 16-bit outputs hold them exactly.
template <typename Out>
inline void SobelRow(const int32_t* up, const int32_t* mid, const int32_t* dn, int width, Out* gx, Out* gy,
                     Out* mag) {
    gx[0] = gy[0] = mag[0] = 0;
    gx[width - 1] = gy[width - 1] = mag[width - 1] = 0;
    for (int x = 1; x < width - 1; ++x) {
        const int32_t hx = (up[x + 1] + 2 * mid[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + dn[x - 1]);
        const int32_t hy = (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
        gx[x] = static_cast<Out>(hx);
        gy[x] = static_cast<Out>(hy);
        mag[x] = static_cast<Out>((hx < 0 ? -hx : hx) + (hy < 0 ? -hy : hy));
    }
}

} // namespace tq
