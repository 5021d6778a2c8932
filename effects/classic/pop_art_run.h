#pragma once
// The pop-art print's part of the classic painters' bridge. A preview of a crop
// prints from the whole picture the window holds, so its panels, roles and colours
// are those of the full result; the analysis of the last previewed picture is kept
// for its simplification and ink values, so moving the palette or screen slider, or
// the pane, repaints without analysing again (with the same bytes).
#include "effects/classic/classic_painter_run.h"
#include "effects/oldpaint/op_image.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace tq::classic {

// Prints `working` (the picture given to the effect, with its alpha plane) into
// `dest`. `place` tells where a preview crop lies in the whole picture; a brushed
// tile is printed alone. Progress goes to the progress bar in a full run only;
// cancellation raises the engine's silent abort.
void RunPopArtPrint(const OPImage& working, const std::vector<uint8_t>& alpha, QImage& dest, bool preview,
                    const ClassicPlacement& place, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5);

// Drops the kept analysis.
void ForgetPopArtAnalysis();

} // namespace tq::classic
