#pragma once
// Effect 101, pencil strokes (Pencil6, declared in drawing_effects.h): the pieces
// worth checking on their own.
#include "gfx/image.h"

#include <QImage>

namespace tq {

// Number of iterations of the stroke search for a picture of width x height and the
// "number of strokes" slider p3: 20 p3 + 100 in a preview, scaled by the picture's
// area in a full run.
int Pencil6Iterations(int width, int height, int p3, bool preview);

// The effect with a chosen look-ahead: up to `lookAhead` stroke candidates are drawn
// in advance and scored in parallel, then taken in order, and any whose picture
// changed meanwhile is scored again. 1 scores every candidate just when it is drawn.
// The result does not depend on the look-ahead.
void Pencil6WithLookAhead(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                          bool preview, int lookAhead);

} // namespace tq
