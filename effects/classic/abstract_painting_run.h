#pragma once
// The bridge's run of the abstract painting: the pieces as a raster picture or, with
// the "SVG format" switch on, as white with the filled and outlined shapes; a plain
// full run also leaves the shapes in the vector result's stroke slot.
#include "effects/classic/classic_painter_run.h"
#include "effects/oldpaint/op_image.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace tq::classic {

// src/alpha: the working picture (w x h) read from the source; tile: a brushed-tile
// run is in progress. Cancellation raises the engine's silent abort.
void RunAbstractPainting(const OPImage& src, const std::vector<uint8_t>& alpha, QImage& dest, bool preview,
                         bool tile, const ClassicPlacement& place, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                         int32_t p5);

} // namespace tq::classic
