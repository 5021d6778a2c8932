#pragma once
// What the gouache painting reads of its picture before it paints: the luma, the edge
// map and the strokes' direction field. They depend on the picture alone, so a preview
// keeps them for the next preview of the same picture (any slider moved); one picture
// is kept, a preview of another picture (or another crop) replaces it.
#include "gfx/image.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

struct GouacheAnalysis {
    int width = 0, height = 0;
    std::vector<uint8_t> luma;   // (28 B + 77 R + 151 G) >> 8 per pixel
    std::vector<uint16_t> edge;  // the 3 x 3 mean (edges clamped) of the steps to the right and below
    // The structure tensor's (xx - yy, 2 xy) summed over 8 x 8 blocks, then averaged
    // over 3 x 3 blocks twenty times; empty unless asked for.
    int fieldW = 0, fieldH = 0;
    std::vector<float> fieldX, fieldY;
};

// The analysis of `src` (pixel format, at least 1 x 1), with the field when asked.
std::shared_ptr<const GouacheAnalysis> MakeGouacheAnalysis(const QImage& src, bool withField);

// The analysis kept for `source` (same pixels) that has the field when asked, or null.
std::shared_ptr<const GouacheAnalysis> FindGouacheAnalysis(const SharedPicture& source, bool withField);
// Keeps `analysis` for `source`, in place of what was kept (the contour lines kept for
// another picture go with it).
void KeepGouacheAnalysis(const SharedPicture& source, std::shared_ptr<const GouacheAnalysis> analysis);

// The painting's contour lines depend on the picture and their strength alone: the
// lines of the last strength a preview drew are kept beside the analysis, for the next
// preview of the same picture at that strength (another slider moved).
// The lines kept for `source` (same pixels) at `strength`, or null.
std::shared_ptr<const std::vector<uint8_t>> FindGouacheContour(const SharedPicture& source, int strength);
// Keeps `contour` for `source` at `strength`, in place of the lines kept before.
void KeepGouacheContour(const SharedPicture& source, int strength, std::shared_ptr<const std::vector<uint8_t>> contour);

// Lets go of everything kept.
void ClearGouacheAnalysis();

} // namespace tq
