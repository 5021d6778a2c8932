#pragma once
// Pieces of the ballpoint pen sketch (effect 204). The effect routine itself,
// PenSketch, is declared in drawing_effects.h.
#include <QImage>

#include <cstdint>

namespace tq {

// The drawing so far: every stroke surface (opaque, white where nothing is drawn)
// multiplied onto the premultiplied base, the base's alpha kept. Null surfaces are
// skipped; all pictures have the base's size.
QImage SketchFeedbackImage(const QImage& base, const QImage* surfaces, int count);

// The clock that spaces the growing drawings a full run shows (milliseconds, any
// origin). Tests may replace it; null restores the steady clock.
void SetSketchFeedbackClockForTesting(int64_t (*clock)());

} // namespace tq
