/*
 * Runs one classic-painter effect from the engine's picture to the destination image.
 * RunClassicPainter checks the request, converts the source, works out where a preview crop or
 * brushed tile lies in the whole picture, and then either hands over to the pop-art or abstract
 * run or builds a style and calls CPPaint. While CPPaint works, its progress callback checks for
 * cancellation and now and then copies the unfinished painting into the destination. The finished
 * painting replaces those intermediate pictures at the end.
 */
#include "effects/classic/classic_painter_run.h"

#include "effects/classic/abstract_painting_run.h"
#include "effects/classic/cp_paint.h"
#include "effects/classic/cp_style.h"
#include "effects/classic/pop_art_run.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/painting_progress.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/exceptions.h"
#include "gfx/main_thread.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace tq::classic {

namespace {

std::mutex g_clockMutex;
std::function<uint32_t()> g_clock;

std::function<uint32_t()> Clock() {
    // Returns a copy made under the lock, so a run keeps one clock from start to end and calls it
    // without holding the mutex, even if a test swaps the clock meanwhile.
    const std::lock_guard<std::mutex> lock(g_clockMutex);
    return g_clock ? g_clock : std::function<uint32_t()>(&TickCount32);
}

} // namespace

void SetClassicPainterClockForTesting(std::function<uint32_t()> clock) {
    const std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock = std::move(clock);
}

ClassicPlacement PlaceClassicRun(int32_t w, int32_t h, bool framed, int32_t fullW, int32_t fullH, int32_t offX,
                                 int32_t offY) {
    ClassicPlacement p;
    if (framed) {
        p.RefLong = std::max(fullW, fullH);
        p.FullW = fullW, p.FullH = fullH;
        p.OffX = offX, p.OffY = offY;
    }
    // A 400 x 300 crop of a 1600 x 1200 picture keeps RefLong 1600; a 400 x 300 picture framed by
    // itself has 400 <= 400 and is marked as no part. An unframed run arrives with RefLong 0 and
    // ends the same way.
    if (p.RefLong <= std::max(w, h)) p.RefLong = 0, p.FullW = 0;
    return p;
}

void RunClassicPainter(const SharedPicture& source, QImage& dest, bool preview, int32_t effect, int32_t p1,
                       int32_t p2, int32_t p3, int32_t p4, int32_t p5) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    // Numbers are refused before any pixels are converted, so dest is still untouched when this
    // throws.
    if ((effect < 600 || effect > 611) && effect != 507 && effect != 508 && effect != 614)
        throw Exception("The painter of effect " + std::to_string(effect) + " is not available.");
    OPImage src;
    std::vector<uint8_t> alpha;
    if (!PainterPictureFromImage(*source, src, alpha)) return;
    const int32_t w = src.W, h = src.H;

    // The engine hands the whole picture's size and the crop's corner over at the
    // run's start; a brushed tile keeps its place in the whole picture.
    const bool tile = static_cast<bool>(BrushBasePicture());
    ClassicPlacement place;
    SharedPicture whole;
    if (preview || tile) {
        // The frame starts out as the working picture itself; if it stays so, PlaceClassicRun
        // reports that the picture is no part of a larger one.
        int ox = 0, oy = 0, fw = w, fh = h;
        PreviewFrame(true, w, h, ox, oy, fw, fh);
        // A brushed tile takes its corner from the brush, overriding the one from the preview
        // frame, while fw and fh stay as PreviewFrame left them.
        if (tile) {
            const QPoint at = BrushBaseOffset();
            ox = at.x(), oy = at.y();
        }
        place = PlaceClassicRun(w, h, true, fw, fh, ox, oy);
        // The city view builds its map from the whole picture.
        if (effect == 611)
            Synchronize([&] { whole = HostGet(SharedPicture(), [](IEffectHost& h) { return h.SourceImage(); }); });
    }
    if (effect == 614) {
        RunPopArtPrint(src, alpha, dest, preview, place, p1, p2, p3, p4, p5);
        return;
    }

    if (effect == 507) return RunAbstractPainting(src, alpha, dest, preview, tile, place, p1, p2, p3, p4, p5);

    OPImage wholeImg;
    std::vector<uint8_t> wholeAlpha;
    // The tests run in this order so that whole is dereferenced only when it exists. If any of
    // them fails, CPPaint gets a null pointer and the city-view map is built from src instead.
    const bool haveWhole =
        place.FullW > 0 && whole && !whole->isNull() && PainterPictureFromImage(*whole, wholeImg, wholeAlpha);

    const std::function<uint32_t()> clock = Clock();
    const uint32_t interval = preview ? 250u : 1000u;
    uint32_t lastTick = clock();
    // Captures the run's locals by reference, so it may only be called while this function is
    // active. Cancellation is checked before the size and time tests, so that it works even when
    // no picture is due.
    const OPProgress progress = [&](int32_t percent, const OPImage& picture) {
        CheckCancellation();
        // Only a picture of the working size is shown (a smaller one would be over-read).
        if (picture.W != w || picture.H != h) return;
        const uint32_t now = clock();
        // Unsigned subtraction survives the wrap of the 32-bit clock: from 4294967200 to 200 it
        // gives 296, enough for a preview's 250.
        if (now - lastTick < interval) return;
        lastTick = now;
        RGBBufferToImage(picture, alpha, w, h, dest);
        ShowPaintingProgress(dest, percent, preview);
    };

    CPStyle style = CPStyleForEffect(effect, p1, p2, p3, p4, p5);
    style.Seed = EffectSeed(style.Seed);
    OPImage out;
    CPPaint(src, out, style, progress, place.RefLong, place.OffX, place.OffY, place.FullW, place.FullH,
            haveWhole ? &wholeImg : nullptr);
    CheckCancellation();
    RGBBufferToImage(out, alpha, w, h, dest);
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

} // namespace tq::classic
