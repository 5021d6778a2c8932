// Palette transfer (406) as an effect: where the reference and the measured picture
// come from, the caches, the swatches for the window, intensity and transparency.
#include "effects/effect_test_pictures.h"
#include "effects/photolab/palette_transfer_effect.h"
#include "effects/photolab/photolab_effects.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <array>

using namespace tq;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

QImage RunPT(const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    PaletteTransfer(src, dest, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

int MaxDiff(const QImage& a, const QImage& b) {
    int m = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = ConstRow(a, y)[x], q = ConstRow(b, y)[x];
            for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(int((p >> s) & 255) - int((q >> s) & 255)));
        }
    return m;
}

// A copy with its own id.
SharedPicture Copy(const SharedPicture& p) { return MakeImage(p->copy()); }

class SwatchHost : public tq::testing::FakeHost {
public:
    std::vector<std::vector<uint32_t>> swatches;
    void ShowPaletteSwatches(const std::vector<uint32_t>& s) override { swatches.push_back(s); }
};

class PaletteTransferTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPaletteTransferCaches(); }
    void TearDown() override {
        ThreadEffectContext() = EffectContext{};
        ClearPaletteTransferCaches();
    }
};

} // namespace

TEST_F(PaletteTransferTest, WithoutWindowUsesTheBuiltInReference) {
    const SharedPicture src = Photo("coffee.png", 96);
    const QImage alone = RunPT(src, {100, 50, 50, 50, 50});
    EXPECT_GT(MaxDiff(alone, *src), 20);  // recoloured
    SwatchHost host;
    host.paletteReference = BuiltInPaletteReference();
    EXPECT_EQ(MaxDiff(RunPT(src, {100, 50, 50, 50, 50}), alone), 0);
    // The window's own reference replaces it.
    host.paletteReference = Flat(8, 8, qRgb(200, 30, 40));
    EXPECT_GT(MaxDiff(RunPT(src, {100, 50, 50, 50, 50}), alone), 20);
}

TEST_F(PaletteTransferTest, IntensityAndTransparency) {
    QImage img = Photo("chelsea.png", 64)->copy();
    for (int y = 0; y < img.height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        row[0] = 0x00ABCDEFu;  // transparent, with colour bytes
        row[1] = qPremultiply(qRgba(qRed(row[1]), qGreen(row[1]), qBlue(row[1]), 100));
    }
    const SharedPicture src = MakeImage(img);
    const QImage none = RunPT(src, {0, 50, 50, 50, 50});
    const QImage full = RunPT(src, {100, 50, 50, 50, 50});
    EXPECT_LE(MaxDiff(none, *src), 1);
    EXPECT_GT(MaxDiff(full, *src), 20);
    for (int y = 0; y < img.height(); ++y) {
        EXPECT_EQ(ConstRow(full, y)[0], 0x00ABCDEFu);
        EXPECT_EQ(PixA(ConstRow(full, y)[1]), 100);
        // Opaque pixels at intensity 0 come back exactly.
        for (int x = 2; x < img.width(); ++x) ASSERT_EQ(ConstRow(none, y)[x], ConstRow(img, y)[x]);
    }
    // Every pixel below alpha 128: nothing to measure, the picture passes through.
    const SharedPicture faint = Flat(20, 10, qRgba(200, 100, 50, 127));
    EXPECT_EQ(MaxDiff(RunPT(faint, {100, 50, 50, 50, 50}), *faint), 0);
}

TEST_F(PaletteTransferTest, CachesFollowPicturesAndParameters) {
    SwatchHost host;
    host.paletteReference = BuiltInPaletteReference();
    const SharedPicture src = Photo("astronaut.png", 80);
    const int start = PaletteTableBuilds();
    const QImage first = RunPT(src, {100, 50, 50, 50, 50});
    EXPECT_EQ(PaletteTableBuilds(), start + 1);
    RunPT(src, {30, 50, 50, 50, 50});  // intensity alone: same table
    EXPECT_EQ(PaletteTableBuilds(), start + 1);
    RunPT(src, {100, 60, 50, 50, 50});
    EXPECT_EQ(PaletteTableBuilds(), start + 2);
    RunPT(src, {100, 60, 50, 50, 50});
    EXPECT_EQ(PaletteTableBuilds(), start + 2);
    // Another picture with the same pixels is another picture.
    const QImage ofCopy = RunPT(Copy(src), {100, 60, 50, 50, 50});
    EXPECT_EQ(PaletteTableBuilds(), start + 3);
    EXPECT_EQ(MaxDiff(ofCopy, RunPT(src, {100, 60, 50, 50, 50})), 0);
    EXPECT_EQ(PaletteTableBuilds(), start + 4);
    host.paletteReference = Copy(host.paletteReference);
    EXPECT_EQ(MaxDiff(RunPT(src, {100, 50, 50, 50, 50}), first), 0);
    EXPECT_EQ(PaletteTableBuilds(), start + 5);
    // Each slider of the table is in the key.
    for (std::array<int, 5> p : {std::array<int, 5>{100, 50, 51, 50, 50}, {100, 50, 50, 51, 50}, {100, 50, 50, 50, 51}}) {
        const int before = PaletteTableBuilds();
        RunPT(src, p);
        EXPECT_EQ(PaletteTableBuilds(), before + 1);
    }
}

TEST_F(PaletteTransferTest, SwatchesReachTheWindow) {
    SwatchHost host;
    host.paletteReference = BuiltInPaletteReference();
    const SharedPicture src = Photo("coffee.png", 64);
    RunPT(src, {100, 0, 50, 50, 50});
    RunPT(src, {100, 100, 50, 50, 50});
    ASSERT_EQ(host.swatches.size(), 2u);
    EXPECT_EQ(host.swatches[0].size(), 2u);
    EXPECT_EQ(host.swatches[1].size(), 16u);
    for (uint32_t c : host.swatches[1]) EXPECT_EQ(c >> 24, 0u);
}

TEST_F(PaletteTransferTest, PreviewMeasuresTheWholePicture) {
    SwatchHost host;
    host.paletteReference = BuiltInPaletteReference();
    const SharedPicture whole = Photo("chelsea.png", 120);
    host.source = whole;
    const QImage full = RunPT(whole, {80, 40, 60, 50, 70});
    const QRect crop(10, 20, 50, 30);
    ThreadEffectContext().isPreview = true;
    ThreadEffectContext().generation = host.generation;
    const QImage part = RunPT(MakeSubset(whole, crop), {80, 40, 60, 50, 70}, true);
    ThreadEffectContext() = EffectContext{};
    // The same table as the full run of the whole picture, so the same pixels.
    EXPECT_EQ(MaxDiff(part, full.copy(crop)), 0);
    // A full run of the crop alone measures the crop: other colours.
    EXPECT_GT(MaxDiff(RunPT(MakeSubset(whole, crop), {80, 40, 60, 50, 70}), full.copy(crop)), 0);
}
