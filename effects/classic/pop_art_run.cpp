/*
 * Runs the print for the effect window and writes the result to the destination image. A preview
 * of a crop is painted from an analysis of the whole source picture, kept between calls so that
 * palette or screen changes skip the costly pass. If that is not possible, or for a final run, the
 * working image is printed by itself. The kept analysis is shared state behind a mutex.
 */
#include "effects/classic/pop_art_run.h"

#include "effects/classic/pop_art_print.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"
#include "gfx/picture_id.h"

#include <memory>
#include <mutex>

namespace tq::classic {

namespace {

// The analysis of the last whole picture printed in a preview.
struct KeptAnalysis {
    // The key leaves out p4 and p5 because only the paint pass uses them.
    uint64_t picture = 0;
    int32_t p1 = 0, p2 = 0, p3 = 0;
    std::shared_ptr<const PopArtAnalysis> analysis;
};

std::mutex g_keptMutex;
KeptAnalysis g_kept;

// Hands out shared ownership, so an analysis being painted survives a Keep or ForgetPopArtAnalysis
// on another thread.
std::shared_ptr<const PopArtAnalysis> KeptFor(uint64_t picture, int32_t p1, int32_t p2, int32_t p3) {
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    if (g_kept.analysis && g_kept.picture == picture && g_kept.p1 == p1 && g_kept.p2 == p2 && g_kept.p3 == p3)
        return g_kept.analysis;
    return nullptr;
}

void Keep(uint64_t picture, int32_t p1, int32_t p2, int32_t p3, std::shared_ptr<const PopArtAnalysis> analysis) {
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    g_kept = {picture, p1, p2, p3, std::move(analysis)};
}

// The window's source picture, read on the main thread.
SharedPicture WholePicture() {
    SharedPicture whole;
    // The lambda writes to a local by reference, so the call has to finish before the return. If
    // nothing is assigned, the picture stays null and the caller falls back.
    Synchronize([&] { HostDo([&](IEffectHost& host) { whole = host.SourceImage(); }); });
    return whole;
}

// Prints the crop (place.OffX, place.OffY, w x h) of `whole`; false when the whole
// picture does not hold the crop or cannot be read.
bool PrintCropOfWhole(const SharedPicture& whole, const ClassicPlacement& place, int32_t w, int32_t h, int32_t p1,
                      int32_t p2, int32_t p3, int32_t p4, int32_t p5, const PrintPercent& percent, OPImage& out) {
    // A size mismatch means the placement was made for another picture, and its offsets would
    // select the wrong part.
    if (!whole || whole->isNull() || whole->width() != place.FullW || whole->height() != place.FullH) return false;
    if (place.OffX < 0 || place.OffY < 0 || place.OffX + w > place.FullW || place.OffY + h > place.FullH)
        return false;
    const uint64_t id = PictureId(whole);
    std::shared_ptr<const PopArtAnalysis> analysis = KeptFor(id, p1, p2, p3);
    OPTeam team(0);
    if (!analysis) {
        OPImage picture;
        std::vector<uint8_t> alpha;  // the print is opaque: alpha is dropped
        if (!PainterPictureFromImage(*whole, picture, alpha)) return false;
        alpha = {};
        analysis = std::make_shared<const PopArtAnalysis>(AnalysePopArt(picture, p1, p2, p3, &team, percent));
        // Reached only after a complete analysis: a cancellation thrown from percent skips it.
        Keep(id, p1, p2, p3, analysis);
    }
    PaintPopArt(*analysis, p4, p5, place.OffX, place.OffY, w, h, &team, percent, out);
    return true;
}

} // namespace

// A null analysis makes KeptFor miss whatever the key.
void ForgetPopArtAnalysis() { Keep(0, 0, 0, 0, nullptr); }

void RunPopArtPrint(const OPImage& working, const std::vector<uint8_t>& alpha, QImage& dest, bool preview,
                    const ClassicPlacement& place, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5) {
    const int32_t w = working.W, h = working.H;
    // The print's progress steps double as cancellation points, in previews too, which show no
    // percentage.
    const PrintPercent percent = [preview](int32_t p) {
        CheckCancellation();
        if (!preview) SafeUpdateProgress(p <= 0 ? 1 : p);
    };
    OPImage out;
    const bool crop = preview && place.FullW > 0 &&
                      PrintCropOfWhole(WholePicture(), place, w, h, p1, p2, p3, p4, p5, percent, out);
    // The zero width selects the whole working image, so here the four panels fit inside it.
    if (!crop) CPSerigraf(working, out, p1, p2, p3, p4, p5, 0, 0, 0, 0, percent);
    // A last chance to cancel before dest is written.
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
