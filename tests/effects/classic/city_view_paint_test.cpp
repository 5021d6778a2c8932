// The city view run whole and in a preview crop: the crop's map (levels and colour
// lattice) is the full run's, built from the whole picture the bridge hands over.
#include "classic_test_pictures.h"
#include "effects/classic/classic_painter_run.h"
#include "effects/classic/cp_paint.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"
#include "gfx/image.h"
#include "team_pin.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using namespace classic;

OPImage CropOf(const OPImage& whole, int x0, int y0, int w, int h) {
    OPImage out;
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::copy_n(whole.Row(y + y0) + x0 * 3, w * 3, out.Row(y));
    return out;
}

TEST(CityViewCrop, APreviewCropsMapIsTheFullRunsMap) {
    const OPImage whole = ClassicPhoto("chelsea.png", 1200, 800);
    const OPImage crop = CropOf(whole, 700, 100, 300, 200);
    const CPStyle st = CPStyleForEffect(611, 30, 60, 50, 50, 50);
    const auto full = MakeCityViewMap(st, whole, nullptr);
    const auto preview = MakeCityViewMap(st, crop, &whole);
    ASSERT_TRUE(full && preview);
    EXPECT_EQ(preview->Lo, full->Lo);
    EXPECT_EQ(preview->Scale, full->Scale);
    EXPECT_EQ(preview->Gam, full->Gam);
    EXPECT_TRUE(preview->Table == full->Table);
    EXPECT_EQ(preview->W, 800);
    EXPECT_EQ(preview->H, 533);
    // Built from the crop alone, the map is another one.
    const auto own = MakeCityViewMap(st, crop, nullptr);
    EXPECT_FALSE(own->Lo == full->Lo && own->Scale == full->Scale && own->Table == full->Table);
    // Only the city view has a map.
    EXPECT_EQ(MakeCityViewMap(CPStyleForEffect(610, 30, 60, 50, 50, 50), whole, nullptr), nullptr);
}

// The painting of a crop as the painter makes it, with or without the whole picture.
QImage PaintedAt(const QImage& crop, const QImage* whole, int ox, int oy, int fw, int fh) {
    OPImage src, out, all;
    std::vector<uint8_t> alpha, wholeAlpha;
    EXPECT_TRUE(PainterPictureFromImage(crop, src, alpha));
    if (whole) EXPECT_TRUE(PainterPictureFromImage(*whole, all, wholeAlpha));
    CPStyle st = CPStyleForEffect(611, 30, 60, 50, 50, 50);
    st.Seed = EffectSeed(st.Seed);
    CPPaint(src, out, st, {}, std::max(fw, fh), ox, oy, fw, fh, whole ? &all : nullptr);
    QImage dest = MakeSurface(crop.width(), crop.height());
    RGBBufferToImage(out, alpha, crop.width(), crop.height(), dest);
    return dest;
}

TEST(CityViewCrop, TheBridgeHandsTheWholePictureToAPreviewAndATile) {
    const ThreadLimitPin pin(4);
    const QImage photo = QImage(ClassicPhotoPath("astronaut.png")).scaled(1600, 1200).convertToFormat(kPixelFormat);
    // A dark corner: the crop alone would get other levels than the whole picture.
    const QImage crop = photo.copy(40, 1080, 64, 48);
    testing::FakeHost host;
    host.source = MakeImage(photo);
    host.previewStart = QPoint(40, 1080);
    QImage dest = MakeSurface(64, 48);
    RunClassicPainter(MakeImage(crop), dest, true, 611, 30, 60, 50, 50, 50);
    EXPECT_TRUE(dest == PaintedAt(crop, &photo, 40, 1080, 1600, 1200));
    EXPECT_FALSE(dest == PaintedAt(crop, nullptr, 40, 1080, 1600, 1200));

    // A brushed tile: its place from the tile's offset, its map from the whole picture.
    SetBrushBasePicture(MakeImage(photo), QPoint(320, 240));
    QImage tile = MakeSurface(64, 48);
    RunClassicPainter(MakeImage(crop), tile, false, 611, 30, 60, 50, 50, 50);
    SetBrushBasePicture(nullptr, {});
    EXPECT_TRUE(tile == PaintedAt(crop, &photo, 320, 240, 1600, 1200));

    // A preview of the whole picture is no crop: painted as a full run.
    host.previewStart = QPoint(0, 0);
    const QImage small = photo.scaled(160, 120);
    host.source = MakeImage(small);
    QImage all = MakeSurface(160, 120);
    RunClassicPainter(MakeImage(small), all, true, 611, 30, 60, 50, 50, 50);
    EXPECT_TRUE(all == PaintedAt(small, nullptr, 0, 0, 0, 0));
}

} // namespace
} // namespace tq
