// The stamp-painting effects (302, 303, 304, 307) with "Erase background" off: the
// strokes are layered over the shown picture.
#include "core/picture_repository.h"
#include "effects/effect_test_pictures.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace tq;
using tq::testing::FakeHost;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

double MeanDifference(const QImage& a, const QImage& b) {
    int64_t sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = ConstRow(a, y)[x], q = ConstRow(b, y)[x];
            sum += std::abs(int(PixR(p)) - int(PixR(q))) + std::abs(int(PixG(p)) - int(PixG(q))) +
                   std::abs(int(PixB(p)) - int(PixB(q)));
        }
    return static_cast<double>(sum) / (3.0 * a.width() * a.height());
}

} // namespace

TEST(BrushPaintingLayers, OverAFlatPictureStrokesOfTheSourceColourCoverIt) {
    // The shown picture is flat grey, the source a photograph: the layered strokes
    // bring the grey far closer to the photograph, and nothing of the grey is cleared
    // away (no pixel turns transparent).
    CreateRepository();
    SetFixedSeed(true, 12);
    const SharedPicture src = Photo("coffee.png", 150);
    const SharedPicture grey = Flat(src->width(), src->height(), qRgb(128, 128, 128));
    const struct {
        int effect;
        std::array<int, 5> p;
    } cases[] = {{302, {5, 30, 10, 30, 100}}, {303, {3, 20, 50, 50, 80}}, {304, {3, 15, 50, 50, 100}},
                 {307, {5, 20, 40, 50, 90}}};
    for (const auto& c : cases) {
        FakeHost host;
        host.eraseBackground = false;
        host.current = grey;
        host.source = src;
        ThreadEffectContext() = EffectContext();
        QImage dest = MakeSurface(src->width(), src->height());
        ProcessEffectOnSurface(src, dest, c.effect, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], false);
        const double before = MeanDifference(*grey, *src), after = MeanDifference(dest, *src);
        EXPECT_LT(after, before * 0.3) << c.effect << ": " << before << " -> " << after;
        int transparent = 0;
        for (int y = 0; y < dest.height(); ++y)
            for (int x = 0; x < dest.width(); ++x) transparent += PixA(ConstRow(dest, y)[x]) != 255;
        EXPECT_EQ(transparent, 0) << c.effect;
        EXPECT_TRUE(IsValidPremultiplied(dest)) << c.effect;
    }
    SetFixedSeed(false, 0);
}
