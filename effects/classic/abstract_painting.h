#pragma once
// The abstract painting: no stroke is painted; the picture is the analysed scene of
// a painter built for the "abstract" style (its plane map cut into cubist pieces of
// a fixed palette) at the picture's resolution, and, on request, the same pieces as
// coloured polygons.
#include "effects/classic/cp_shape.h"
#include "effects/classic/cp_style.h"
#include "effects/oldpaint/op_image.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq::classic {

using PercentProgress = std::function<void(int32_t percent)>;

// The "abstract" preset under the user's P1..P5 (0..100) with the run's seed: P1
// scales the merge threshold, P2 the smallest plane (both by 2^((P - 50) / 50)), P3
// the outline tolerance (P3 / 50), P4 the cubist randomness (P4 / 50, at least
// 0.01) and P5 gives the facet lines (0 up to P5 8, 3 at 50, 4 at 51, 40 at 100).
CPStyle AbstractStyle(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t seed);

// The abstract painting of src (blue, green, red) into dest (resized to src's size).
// refLong, offX, offY, fullW, fullH place a preview crop as for CPPaint. shapes, when
// given, receives the pieces as polygons in dest's pixels. An exception from
// progress (called at 5 and 90) ends the run with nothing left running.
void CPAbstract(const OPImage& src, OPImage& dest, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                int32_t refLong, int32_t offX, int32_t offY, int32_t fullW, int32_t fullH,
                const PercentProgress& progress, std::vector<CPShape>* shapes, int32_t seed);

// The analysed scene of src under style st, as a picture of src's size. Pictures
// above 2,200,000 pixels are analysed at about 2,000,000 pixels and the scene scaled
// back up (the shapes with it).
void CPScenePaint(const OPImage& src, OPImage& dest, const CPStyle& st, int32_t refLong, int32_t offX, int32_t offY,
                  int32_t fullW, int32_t fullH, const PercentProgress& progress, std::vector<CPShape>* shapes);

} // namespace tq::classic
