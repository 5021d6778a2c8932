#pragma once
// The painter's final picture: the canvas lit as a painted surface (paint height and
// stroke relief shaded with one light and a highlight, the canvas weave showing
// where paint is thin, an optional yellowed varnish) or, for previews, unlit; and
// the weave and grain textures the painter makes at start.
#include "effects/oldpaint/op_image.h"

namespace tq::classic {

class Painter;

class CanvasRender {
public:
    explicit CanvasRender(Painter& painter) : painter_(painter) {}

    // The final render (3 bytes per pixel, blue, green, red); lit waits for the
    // relief threads first.
    void Render(OPImage& dest, bool lit);
    // The canvas textures: the weave (WeaveN x WeaveN) and the 512 x 512 grain.
    void BuildWeave();
    void BuildGrain();

private:
    Painter& painter_;
};

} // namespace tq::classic
