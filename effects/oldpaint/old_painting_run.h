#pragma once
// The bridge between the effect engine and the old-painting renderers (palette knife
// 309, impressionist 310, watercolour 311, brushstrokes 312): the source picture
// into a painter's picture and an alpha plane, the renderer of the effect number,
// its progress as throttled intermediate pictures, the result back into the
// destination, and the palette knife's strokes into the vector result's slot.
#include "effects/oldpaint/op_brush.h"
#include "effects/oldpaint/painter_callbacks.h"
#include "gfx/image.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// The renderers, as the renderer library installs them. Each sizes and fills `out`
// (the source's size) from `src`.
struct OldPaintingRenderers {
    std::function<void(const OPImage& src, OPImage& out, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                       const OPProgress& progress, const OPBrushList& brushes, const OPStrokeProc& strokes)>
        paletteKnife;  // strokes: empty unless strokes are collected
    std::function<void(const OPImage& src, OPImage& out, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                       bool first, const OPProgress& progress, bool second)>
        impressionist;
    std::function<void(const OPImage& src, OPImage& out, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                       int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress)>
        watercolor;
    std::function<void(const OPImage& src, OPImage& out, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                       int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress,
                       const OPBrushList& brushes)>
        brushstrokes;
};

// The picture's pixels as a painter reads them: blue, green, red (un-premultiplied)
// in `img` and the alpha plane in `alpha`, which stays empty when every pixel is
// opaque. False, with both left empty, when the pixels cannot be read.
bool PainterPictureFromImage(const QImage& picture, OPImage& img, std::vector<uint8_t>& alpha);

// Install before any old painting runs (or, in tests, between runs).
void SetOldPaintingRenderers(OldPaintingRenderers renderers);

// Paints effect `effectId` (309..312; any other number takes the watercolour) from
// `source` into `dest` with the mapped parameters. Missing source or destination, or
// unreadable pixels, end the run silently with `dest` untouched. Cancellation and a
// stale preview raise the engine's silent abort (from the progress callback or the
// checks before and after the renderer); a cancelled run hands no strokes over.
// Throws an Exception when the effect's renderer is not installed.
void RunOldPainting(const SharedPicture& source, QImage& dest, bool preview, int32_t effectId, int32_t p1, int32_t p2,
                    int32_t p3, int32_t p4, int32_t p5, const OPBrushList& brushes, bool vectorOutput);

// For tests: the millisecond clock the intermediate pictures are throttled by
// (TickCount32 when empty).
void SetOldPaintingClockForTesting(std::function<uint32_t()> clock);

} // namespace tq
