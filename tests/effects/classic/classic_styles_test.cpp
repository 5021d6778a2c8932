// Classic oil, the styles 601-611 and Modern art painted whole: the same bytes run after run and
// for every thread limit, the configured seed repeating the painting, a cancelled
// run leaving no thread behind, and a crop that sees the whole picture's textures.
#include "classic_test_pictures.h"
#include "effects/classic/cp_paint.h"
#include "effects/classic/painter.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <stdexcept>

namespace tq {
namespace {

using namespace classic;

// A 1600 x 1067 photograph and a 150 x 100 crop of it at (700, 420).
const OPImage& WholePhoto() {
    static const OPImage img = ClassicPhoto("coffee.png", 1600, 1067);
    return img;
}
constexpr int kCropX = 700, kCropY = 420, kCropW = 150, kCropH = 100;

OPImage Crop() {
    const OPImage& whole = WholePhoto();
    OPImage out;
    out.SetSize(kCropW, kCropH);
    for (int y = 0; y < kCropH; ++y)
        std::copy_n(whole.Row(y + kCropY) + kCropX * 3, kCropW * 3, out.Row(y));
    return out;
}

CPStyle FactoryStyle(int effect) {
    return CPStyleForEffect(effect, effect == 601 ? 40 : 30, 60, 50, 50, 50);
}

std::vector<uint8_t> PaintCrop(const CPStyle& st, const OPProgress& progress = {}) {
    static const OPImage crop = Crop();
    OPImage out;
    // The city view builds its map from the whole picture, as the bridge hands it over.
    CPPaint(crop, out, st, progress, 1600, kCropX, kCropY, 1600, 1067, st.Veduta == 2 ? &WholePhoto() : nullptr);
    return out.Px;
}

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

class ClassicStyles : public ::testing::TestWithParam<int> {};

TEST_P(ClassicStyles, SameBytesForEveryThreadLimitAndRunAfterRun) {
    const CPStyle st = FactoryStyle(GetParam());
    std::vector<uint8_t> first;
    {
        const ThreadLimitPin pin(1);
        first = PaintCrop(st);
    }
    ASSERT_EQ(first.size(), size_t(kCropW * kCropH * 3));
    for (int limit : {2, 3, 4, 8, 16}) {
        const ThreadLimitPin pin(limit);
        EXPECT_TRUE(PaintCrop(st) == first) << "thread limit " << limit;
    }
    const ThreadLimitPin pin(4);
    EXPECT_TRUE(PaintCrop(st) == first) << "again";
}

TEST_P(ClassicStyles, TheSeedRepeatsThePainting) {
    const ThreadLimitPin pin(4);
    CPStyle st = FactoryStyle(GetParam());
    st.Seed = 4242;
    const std::vector<uint8_t> a = PaintCrop(st);
    EXPECT_TRUE(PaintCrop(st) == a);
    st.Seed = 4243;
    EXPECT_FALSE(PaintCrop(st) == a);
}

TEST_P(ClassicStyles, ACancelledRunLeavesNoThread) {
    const ThreadLimitPin pin(8);
    // A finished run first: the program's shared worker pool is then up and stays
    // (its idle threads may only leave), so any thread more is the run's own.
    PaintCrop(FactoryStyle(GetParam()));
    const int before = ThreadCount();
    int calls = 0, during = 0;
    const OPProgress cancel = [&](int32_t, const OPImage&) {
        if (++calls == 3) {
            during = ThreadCount();
            throw std::runtime_error("cancelled");
        }
    };
    EXPECT_THROW(PaintCrop(FactoryStyle(GetParam()), cancel), std::runtime_error);
    EXPECT_EQ(calls, 3);
    EXPECT_GT(during, before);  // the run's own workers were up when it was cancelled
    EXPECT_LE(ThreadCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Effects, ClassicStyles, ::testing::Range(600, 612));
INSTANTIATE_TEST_SUITE_P(ModernArt, ClassicStyles, ::testing::Values(508));

TEST(ClassicCrop, FieldAndWeaveMatchTheWholePicture) {
    const ThreadLimitPin pin(4);
    const CPStyle st = FactoryStyle(608);
    Painter whole(WholePhoto(), st, 0, false, 0, 0, 0, 0, nullptr, false);
    Painter crop(Crop(), st, 1600, false, kCropX, kCropY, 1600, 1067, nullptr, false);
    ASSERT_FLOAT_EQ(whole.U, crop.U);
    for (int k = 0; k < 40; ++k) {
        const float x = float(k * 37 % kCropW), y = float(k * 53 % kCropH);
        for (int seed : {201, 204, 205})
            EXPECT_EQ(crop.Field(x, y, 45, seed), whole.Field(x + kCropX, y + kCropY, 45, seed)) << x << "," << y;
    }
    ASSERT_TRUE(whole.Weave && crop.Weave);
    ASSERT_EQ(whole.WeaveN, crop.WeaveN);
    const int n = whole.WeaveN;
    auto texel = [n](const Painter& p, int x, int y) {
        return (*p.Weave)[size_t((x + p.WOffX) % n) + size_t(n) * size_t((y + p.WOffY) % n)];
    };
    for (int y = 0; y < kCropH; y += 7)
        for (int x = 0; x < kCropW; x += 5) ASSERT_EQ(texel(crop, x, y), texel(whole, x + kCropX, y + kCropY));
}

} // namespace
} // namespace tq

namespace tq {
namespace {

TEST(ClassicCrop, VignetteFollowsTheWholePicture) {
    // A flat picture: every blur of the analysis is flat too, so the graded scene
    // differs from place to place by the vignette alone.
    const ThreadLimitPin pin(4);
    CPStyle st = CPStyleForEffect(605, 30, 60, 50, 50, 50);
    ASSERT_GT(st.Vignette, 0);
    const OPImage whole = DrawnPicture(1600, 1067, [](int, int) { return 0xA08060u; });
    OPImage crop = DrawnPicture(kCropW, kCropH, [](int, int) { return 0xA08060u; });
    Painter w(whole, st, 0, false, 0, 0, 0, 0, nullptr, false);
    Painter c(crop, st, 1600, false, kCropX, kCropY, 1600, 1067, nullptr, false);
    for (int y = 0; y < kCropH; y += 9)
        for (int x = 0; x < kCropW; x += 11)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(c.SceneAt(k, y * kCropW + x), w.SceneAt(k, (y + kCropY) * 1600 + x + kCropX))
                    << x << "," << y;
    // The corner of the whole picture is darker than the crop near its middle.
    EXPECT_LT(w.SceneAt(0, 0), c.SceneAt(0, 0));
}

} // namespace
} // namespace tq

namespace tq {
namespace {

TEST(ClassicPaint, ProgressClimbsFrom5To95WithPicturesOfThePaintingsSize) {
    const ThreadLimitPin pin(4);
    std::vector<int32_t> seen;
    bool sized = true;
    PaintCrop(FactoryStyle(600), [&](int32_t p, const OPImage& img) {
        seen.push_back(p);
        sized &= img.W == kCropW && img.H == kCropH;
    });
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(sized);
    EXPECT_EQ(seen.front(), 5);
    EXPECT_EQ(seen.back(), 95);  // the last report: the start of the 95-97 % stage
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << i;
}

} // namespace
} // namespace tq
