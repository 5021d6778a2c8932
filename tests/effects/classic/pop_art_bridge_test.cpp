// The pop-art print through the classic painters' bridge: a preview crop is printed
// from the whole picture the window holds and equals the same region of the full
// run, also when the kept analysis serves it; a brushed tile is printed alone.
#include "effects/classic/classic_painter_run.h"
#include "effects/classic/pop_art_print.h"
#include "effects/classic/pop_art_run.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"

#include "classic_test_pictures.h"
#include "team_pin.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using namespace classic;

QImage Photo(const char* name, int w, int h) {
    return QImage(ClassicPhotoPath(name))
        .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(kPixelFormat);
}

QImage FullRun(const SharedPicture& whole, const std::array<int, 5>& p) {
    QImage dest = MakeSurface(whole->width(), whole->height());
    RunClassicPainter(whole, dest, false, 614, p[0], p[1], p[2], p[3], p[4]);
    return dest;
}

// The painter is handed only the crop. The host carries the whole picture and the crop's top-left
// corner, and both must be set before the run.
QImage PreviewRun(testing::FakeHost& host, const SharedPicture& whole, const QRect& crop,
                  const std::array<int, 5>& p) {
    host.source = whole;
    host.previewStart = crop.topLeft();
    QImage dest = MakeSurface(crop.width(), crop.height());
    RunClassicPainter(MakeImage(whole->copy(crop)), dest, true, 614, p[0], p[1], p[2], p[3], p[4]);
    return dest;
}

TEST(PopArtBridge, APreviewCropEqualsTheSameRegionOfTheFullRun) {
    const ThreadLimitPin pin(4);
    // Nothing is kept from an earlier test, so the first case has to make its own analysis.
    ForgetPopArtAnalysis();
    testing::FakeHost host;
    const SharedPicture coffee = MakeImage(Photo("coffee.png", 600, 400));
    const SharedPicture cat = MakeImage(Photo("chelsea.png", 600, 400));
    // The order of the rows matters, as each is described by what changed since the one before. At
    // 600 x 400 the panels are 300 x 200, so the first crop, columns 241..370 and rows 151..247,
    // touches all four.
    struct Case {
        const char* what;
        SharedPicture whole;
        QRect crop;
        std::array<int, 5> p;
    } cases[] = {
        {"a crop over the panels' seam", coffee, QRect(241, 151, 130, 97), {50, 50, 50, 0, 50}},
        {"the kept analysis, another palette and screen", coffee, QRect(241, 151, 130, 97), {50, 50, 50, 70, 0}},
        {"the kept analysis, another place", coffee, QRect(17, 290, 200, 110), {50, 50, 50, 70, 0}},
        {"another simplification", coffee, QRect(17, 290, 200, 110), {80, 50, 50, 70, 0}},
        {"other ink values", coffee, QRect(17, 290, 200, 110), {80, 20, 90, 70, 0}},
        {"another picture of the same size", cat, QRect(17, 290, 200, 110), {80, 20, 90, 70, 0}},
    };
    for (const Case& c : cases) {
        // The preview goes first, so this case's own full run cannot have prepared an analysis for
        // it.
        const QImage preview = PreviewRun(host, c.whole, c.crop, c.p);
        const QImage full = FullRun(c.whole, c.p);
        EXPECT_TRUE(preview == full.copy(c.crop)) << c.what;
    }
    // Printed as a picture of its own, a crop makes its own four panels.
    const QRect crop(241, 151, 130, 97);
    // Alone, the 130 pixel wide crop splits at column 65. Within the whole picture the seam falls
    // at its column 300 - 241 = 59, so columns 59..64 come from different panels.
    const QImage own = FullRun(MakeImage(coffee->copy(crop)), {50, 50, 50, 0, 50});
    EXPECT_FALSE(own == FullRun(coffee, {50, 50, 50, 0, 50}).copy(crop));
}

TEST(PopArtBridge, ABrushedTileIsPrintedAlone) {
    testing::FakeHost host;
    const QImage whole = Photo("coffee.png", 600, 400);
    const QRect at(320, 160, 96, 64);
    host.source = MakeImage(whole);
    // The host and the brush base both hold the whole picture here. A print taken from it would
    // put the tile wholly in the right panels, as column 320 is past the seam at 300; alone, the
    // tile has its own seam at column 48.
    SetBrushBasePicture(MakeImage(whole), at.topLeft());
    QImage tile = MakeSurface(at.width(), at.height());
    RunClassicPainter(MakeImage(whole.copy(at)), tile, false, 614, 50, 50, 50, 0, 50);
    // Cleared before the reference run below, so that run has no brush base and none stays set for
    // later tests.
    SetBrushBasePicture(nullptr, {});
    EXPECT_TRUE(tile == FullRun(MakeImage(whole.copy(at)), {50, 50, 50, 0, 50}));
}

} // namespace
} // namespace tq
