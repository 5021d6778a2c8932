#pragma once
// The effect routines of the old paintings: palette knife (309), impressionist (310),
// watercolour 3 (311) and brushstrokes 3 (312). Each maps its five sliders to the
// painter's ranges, takes the window's imported brushes and the palette knife's
// vector switch on the main thread, and runs the bridge.
#include "effects/oldpaint/op_brush.h"
#include "gfx/image.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>

namespace tq {

// What the entries read of the window.
struct OldPaintingWindowChoices {
    OPBrushList brushes309;          // the palette knife's imported brushes
    OPBrushList brushes312;          // the brushstrokes' imported brushes (256 x 256)
    bool paletteKnifeVector = false; // the "SVG format" switch
};

// Installed by the window (like the brush-sheet hook) and asked on the main thread
// at the start of 309 and 312; without it (no window) there are no imported brushes
// and no vector output.
void InstallOldPaintingChoicesHook(std::function<OldPaintingWindowChoices()> choices);

// The window's choices as a run takes them: read on the main thread by synchronous
// hand-over, brushes without pixels dropped.
OldPaintingWindowChoices TakeOldPaintingChoices();

// The five slider values of `effect` (309..312) mapped to the painter's parameters
// (SliderToByte with each effect's pairs, P3 held to 0..100; 309 turns P4 round).
std::array<int32_t, 5> OldPaintingParameters(int effect, int p1, int p2, int p3, int p4, int p5);

void PaletteKnife(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);
void OldImpressionist(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);
void OldWatercolor(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);
void OldBrushstrokes(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);

} // namespace tq
