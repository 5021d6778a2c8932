/*
 * Carries one painting from the source picture to the finished dest. The pixels are split into a
 * three-byte buffer and an alpha plane, the renderer for the effect number paints into a second
 * buffer, and the result is written back with the alpha or drawn as stroke regions. The renderer
 * set and the clock are copied under g_mutex, so replacing them does not disturb a run that
 * already holds them. Some palette knife runs also hand their strokes on through the stroke slot.
 */
#include "effects/oldpaint/old_painting_run.h"

#include "effects/oldpaint/painting_progress.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "effects/oldpaint/stroke_regions.h"
#include "effects/oldpaint/stroke_slot.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/exceptions.h"
#include "gfx/main_thread.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace tq {

namespace {

std::mutex g_mutex;  // guards the two replaceable parts below
// Starts as a default set rather than null, so a run can look into it without testing the pointer.
std::shared_ptr<const OldPaintingRenderers> g_renderers = std::make_shared<OldPaintingRenderers>();
std::function<uint32_t()> g_clock;

std::shared_ptr<const OldPaintingRenderers> Renderers() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    return g_renderers;
}

// Returns a copy, so the clock is called without the lock; with none installed it is TickCount32.
std::function<uint32_t()> Clock() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    return g_clock ? g_clock : std::function<uint32_t()>(&TickCount32);
}

[[noreturn]] void NoRenderer(int32_t effectId) {
    throw Exception("The painter of effect " + std::to_string(effectId) + " is not available.");
}

} // namespace

// Both outputs are emptied first, so a false return leaves no stale picture or alpha behind.
bool PainterPictureFromImage(const QImage& picture, OPImage& img, std::vector<uint8_t>& alpha) {
    img = {};
    alpha.clear();
    const std::vector<uint32_t> pixels = ReadPixelsUnpremul(picture);
    const int32_t w = picture.width(), h = picture.height();
    if (pixels.empty() || pixels.size() != size_t(w) * size_t(h)) return false;
    img.SetSize(w, h);
    alpha.resize(pixels.size());
    bool opaque = true;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        img.Px[i * 3] = PixB(p);
        img.Px[i * 3 + 1] = PixG(p);
        img.Px[i * 3 + 2] = PixR(p);
        alpha[i] = PixA(p);
        opaque &= alpha[i] == 255;
    }
    // An empty alpha plane stands for a wholly opaque picture.
    if (opaque) alpha = {};
    return true;
}

void SetOldPaintingRenderers(OldPaintingRenderers renderers) {
    auto published = std::make_shared<const OldPaintingRenderers>(std::move(renderers));
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_renderers = std::move(published);
}

void SetOldPaintingClockForTesting(std::function<uint32_t()> clock) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_clock = std::move(clock);
}

void RunOldPainting(const SharedPicture& source, QImage& dest, bool preview, int32_t effectId, int32_t p1, int32_t p2,
                    int32_t p3, int32_t p4, int32_t p5, const OPBrushList& brushes, bool vectorOutput) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    OPImage src;
    std::vector<uint8_t> alpha;
    if (!PainterPictureFromImage(*source, src, alpha)) return;
    const int32_t w = src.W, h = src.H;

    const std::function<uint32_t()> clock = Clock();
    const uint32_t interval = preview ? 250u : 1000u;
    uint32_t lastTick = clock();

    // Strokes are collected for the slot only in a full palette knife run with no brush base
    // picture, whether or not vector output is on.
    const bool collect = effectId == 309 && !preview && !BrushBasePicture();
    std::vector<StrokeRegion> regions;
    OPStrokeProc strokes;
    // Otherwise strokes stays an empty function, and the renderer receives it that way.
    if (vectorOutput || collect)
        strokes = [&regions](const std::array<QPointF, 4>& corners, uint32_t colour) {
            // Capacity goes 256, 512, 1024 and so on, so long runs seldom move the list.
            if (regions.size() == regions.capacity()) regions.reserve(std::max<size_t>(2 * regions.size(), 256));
            regions.push_back(MakeStrokeRegion(corners, colour));
        };

    const OPProgress progress = [&](int32_t percent, const OPImage& canvas) {
        // Comes before the time test, so cancelling is noticed at every progress call and not just
        // when a picture is shown.
        CheckCancellation();
        const uint32_t now = clock();
        // Unsigned subtraction survives the tick counter's wrap: from 4294967290 to 10 it gives
        // 16.
        if (now - lastTick < interval) return;
        lastTick = now;
        RGBBufferToImage(canvas, alpha, w, h, dest);
        ShowPaintingProgress(dest, percent, preview);
    };

    const std::shared_ptr<const OldPaintingRenderers> renderers = Renderers();
    OPImage out;
    auto means = [&](int32_t& r, int32_t& g, int32_t& b) {
        // The sums start above zero, so a single black pixel yields b = 69, g = 149, r = 116; the
        // effect fades as the pixel count grows. They are 64-bit because 255 per pixel passes the
        // 32-bit range at about 8.4 million pixels.
        int64_t sb = 69, sg = 149, sr = 116;
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
            sb += src.Px[i * 3];
            sg += src.Px[i * 3 + 1];
            sr += src.Px[i * 3 + 2];
        }
        // Not zero: PainterPictureFromImage has already turned away a picture without pixels.
        const int64_t n = int64_t(w) * h;
        r = int32_t(sr / n);
        g = int32_t(sg / n);
        b = int32_t(sb / n);
    };
    switch (effectId) {
        case 309:
            // Tested first, so a missing painter is reported by effect number instead of as a call
            // to an empty function.
            if (!renderers->paletteKnife) NoRenderer(effectId);
            renderers->paletteKnife(src, out, p1, p2, p3, p4, p5, progress, brushes, strokes);
            break;
        case 310:
            if (!renderers->impressionist) NoRenderer(effectId);
            renderers->impressionist(src, out, p1, p2, p3, p4, p5, false, progress, true);
            break;
        case 312: {
            if (!renderers->brushstrokes) NoRenderer(effectId);
            int32_t r, g, b;
            means(r, g, b);
            renderers->brushstrokes(src, out, p1, p2, p3, p4, p5, r, g, b, progress, brushes);
            break;
        }
        // Every number other than 309, 310 and 312 is painted as watercolour.
        default: {
            if (!renderers->watercolor) NoRenderer(effectId);
            int32_t r, g, b;
            means(r, g, b);
            renderers->watercolor(src, out, p1, p2, p3, p4, p5, r, g, b, progress);
            break;
        }
    }
    // Last chance to stop before the final result goes into dest and the stroke slot.
    CheckCancellation();
    regions.shrink_to_fit();

    if (vectorOutput) DrawStrokeRegions(regions, dest);
    else RGBBufferToImage(out, alpha, w, h, dest);

    if (collect) {
        PaletteKnifeStrokes handed;
        // The move empties regions, so it has to follow DrawStrokeRegions above.
        handed.regions = std::move(regions);
        handed.vectorOutput = vectorOutput;
        handed.strokeWidth = 1.0f;
        // With vector output dest holds the drawn strokes, so the painted pixels get a surface of
        // their own. Otherwise dest already shows them, and a deep copy keeps later changes to
        // dest out of the slot.
        if (vectorOutput) {
            QImage painted = MakeSurface(w, h);
            RequireAllocated(painted);
            RGBBufferToImage(out, alpha, w, h, painted);
            handed.image = MakeImage(std::move(painted));
        } else {
            handed.image = MakeImage(dest.copy());
        }
        WriteStrokeSlot(std::move(handed));
    }

    // An exception in any step above skips this closing report.
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

} // namespace tq
