#pragma once
// The last light touches: short, thin, light strokes on the brightest local peaks of
// the scene, bent along the flow, painted with the ordinary stroke machinery under a
// lighter style.
namespace tq::classic {

class Painter;

class HighlightLayer {
public:
    explicit HighlightLayer(Painter& painter) : painter_(painter) {}

    // Paints the highlights (nothing when the style has none); the painter's style
    // is lent to the strokes and restored after.
    void PaintHighlights();

private:
    Painter& painter_;
};

} // namespace tq::classic
