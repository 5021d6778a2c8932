/*
 * Joins the filter chain to the engine: it converts the source to a byte picture plus separate
 * alpha, works out scale and position, maps the sliders, runs the chain and writes the result with
 * that alpha into dest. The two looks share this path and differ only in the illustration flag. A
 * preview finishes with a picture update, a full run with a progress update.
 */
#include "effects/filterchain/filter_chain_run.h"

#include "effects/filterchain/filter_chain.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "engine/effect_context.h"
#include "engine/kept_pictures.h"

#include <algorithm>
#include <vector>

namespace tq {

void RunFilterChain(const SharedPicture& source, QImage& dest, bool preview, bool illustration, int32_t p1,
                    int32_t p2, int32_t p3, int32_t p4, int32_t p5) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    OPImage src;
    std::vector<uint8_t> alpha;
    if (!PainterPictureFromImage(*source, src, alpha)) return;
    const int32_t w = src.W, h = src.H;

    // A picture processed by itself sets its own scale and starts at the origin.
    int32_t refLong = std::max(w, h), offX = 0, offY = 0;
    const bool tile = static_cast<bool>(BrushBasePicture());
    if (preview || tile) {
        int ox = 0, oy = 0, fw = w, fh = h;
        // The frame size starts as the source's own. Taking the maximum gives a crop the scale of
        // the whole: a 500 x 400 piece of a 4000 x 3000 frame uses 4000, so blurs and dabs keep
        // their size.
        PreviewFrame(true, w, h, ox, oy, fw, fh);
        refLong = std::max({refLong, fw, fh});
        if (preview) {
            offX = ox;
            offY = oy;
        } else {
            // A tile keeps its place in the whole picture, so the dabs run on across
            // the tiles' borders.
            const QPoint at = BrushBaseOffset();
            offX = at.x();
            offY = at.y();
        }
    }

    ChainParams params = ChainParamsFor(illustration, p1, p2, p3, p4, p5);
    // Applied after the slider mapping, which builds a fresh ChainParams holding the default seed.
    params.Seed = EffectSeed(params.Seed);

    OPImage out;
    // The chain calls this after each chunk of rows, so a cancellation is noticed in the middle of
    // a stage. Progress of 0 is passed on as 1, and previews report none.
    FilterChain(src, out, illustration, params, refLong, offX, offY, [preview](int32_t percent) {
        CheckCancellation();
        if (!preview) SafeUpdateProgress(percent <= 0 ? 1 : percent);
    });
    // Last check before dest is written; up to here dest has not been touched.
    CheckCancellation();
    RGBBufferToImage(out, alpha, w, h, dest);
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

void ChainWatercolor(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    RunFilterChain(source, dest, preview, false, p1, p2, p3, p4, p5);
}

void ChainIllustration(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                       bool preview) {
    RunFilterChain(source, dest, preview, true, p1, p2, p3, p4, p5);
}

} // namespace tq
