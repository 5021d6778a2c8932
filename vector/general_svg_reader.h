#pragma once
// The general SVG reader: any SVG document's visible filled and stroked shapes
// (paths and the basic shapes, in groups with inherited styles, CSS by type, class
// and id, transforms, gradients as their first stop colour) become regions of one
// opaque colour each, fitted into a picture whose size follows the document and the
// open-size rule. Text, images, markers, patterns, masks, clipping and filters are not
// drawn. Touches no shared state; any thread.
#include "vector/vector_records.h"

#include <QByteArray>
#include <QPainterPath>

#include <vector>

namespace tq {

// The scale factor of the open-size rule for a document whose longest side is
// `longestSide`: `openSize` > 0 scales it to that side (up or down); the automatic
// setting (< 0) enlarges documents below 1024 to 1024 when `allowUpscale`; otherwise 1.
float SvgOpenScale(bool allowUpscale, float longestSide, int openSize);

// A path (in its fill rule) as a region of colour `colour`: every contour a loop
// (open contours closed), quadratics as cubics; Area is the bounding box's area.
VectorRegion SvgPathToRegion(const QPainterPath& path, uint32_t colour);

struct GenericSvgDrawing {
    std::vector<VectorRegion> regions;
    int width = 0, height = 0;  // the picture size, open size applied
};

// Documents whose longest side would exceed this are scaled down to it.
inline constexpr int kGenericSvgMaxSide = 8192;

// True and `out` when the document (UTF-8 text) gives at least one region and a usable
// size. `openSize`: -1 automatic, 0 the document's size, 64..8192 the longest side.
bool ParseGenericSvg(const QByteArray& svg, int openSize, GenericSvgDrawing& out);

} // namespace tq
