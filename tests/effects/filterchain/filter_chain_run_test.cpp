// The whole filter chain and its bridge: the same bytes on any pool size, previews at
// the whole picture's scale and dabs, transparency kept, and stops.
#include "effects/filterchain/chain_dabs.h"
#include "effects/filterchain/filter_chain.h"
#include "effects/filterchain/filter_chain_run.h"
#include "effects/oldpaint/old_painting_run.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"
#include "gfx/exceptions.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tq {
namespace {

// A picture with edges, gradients and texture in every channel.
OPImage Pattern(int32_t w, int32_t h) {
    OPImage img;
    img.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = img.Row(y) + x * 3;
            p[0] = uint8_t((x * 7 + y * 3) & 255);
            p[1] = uint8_t(((x / 9 + y / 7) % 2) ? 200 : 40);
            p[2] = uint8_t(128 + 100 * std::sin(x * 0.2) * std::cos(y * 0.15));
        }
    return img;
}

QImage ToPicture(const OPImage& img, uint8_t alpha) {
    QImage out(img.W, img.H, QImage::Format_ARGB32);
    for (int32_t y = 0; y < img.H; ++y)
        for (int32_t x = 0; x < img.W; ++x) {
            const uint8_t* p = img.Row(y) + x * 3;
            out.setPixel(x, y, qRgba(p[2], p[1], p[0], alpha));
        }
    return out.convertToFormat(kPixelFormat);
}

class FilterChainRun : public ::testing::Test {
protected:
    void TearDown() override {
        SetThreadLimit(0);
        SetCpuCountForTesting(0);
        SetFixedSeed(false, 0);
    }
};

TEST_F(FilterChainRun, AnyPoolSizeGivesTheSameBytes) {
    SetCpuCountForTesting(8);
    const OPImage src = Pattern(97, 61);
    for (bool illustration : {false, true}) {
        const ChainParams params = ChainParamsFor(illustration, 30, 70, 60, illustration ? 60 : 80, 60);
        OPImage reference;
        for (int limit : {1, 2, 8}) {
            SetThreadLimit(limit);
            OPImage out;
            FilterChain(src, out, illustration, params, 200, 13, 7, {});
            if (limit == 1) reference = out;
            else EXPECT_EQ(out.Px, reference.Px) << "limit " << limit << (illustration ? " illustration" : "");
        }
        EXPECT_NE(reference.Px, src.Px);
    }
}

TEST_F(FilterChainRun, ProgressRisesToAtMostNinetyNine) {
    const OPImage src = Pattern(40, 30);
    for (bool illustration : {false, true}) {
        std::vector<int32_t> seen;
        OPImage out;
        FilterChain(src, out, illustration, ChainDefaults(illustration), 0, 0, 0, [&](int32_t p) { seen.push_back(p); });
        ASSERT_FALSE(seen.empty());
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
        EXPECT_EQ(seen.back(), 99);
        EXPECT_GE(seen.front(), 0);
    }
}

TEST_F(FilterChainRun, AStopInProgressLeavesTheChain) {
    const OPImage src = Pattern(40, 30);
    int calls = 0;
    OPImage out;
    EXPECT_THROW(FilterChain(src, out, false, ChainDefaults(false), 0, 0, 0,
                             [&](int32_t) {
                                 if (++calls == 3) throw std::runtime_error("stop");
                             }),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
}

TEST_F(FilterChainRun, ThePreviewFiltersAtTheWholePicturesScaleAndPlace) {
    testing::FakeHost host;
    const OPImage whole = Pattern(300, 200);
    host.source = MakeImage(ToPicture(whole, 255));
    host.previewStart = QPoint(75, 50);
    OPImage crop;
    crop.SetSize(150, 100);
    for (int y = 0; y < 100; ++y) std::copy_n(whole.Row(y + 50) + 75 * 3, 150 * 3, crop.Row(y));
    QImage dest = MakeSurface(150, 100);
    RunFilterChain(MakeImage(ToPicture(crop, 255)), dest, true, false, 50, 50, 50, 50, 50);
    // The chain run by hand with the whole picture's longer side (S = 300 / 1138) and
    // the crop's place gives the same picture.
    OPImage want;
    FilterChain(crop, want, false, ChainParamsFor(false, 50, 50, 50, 50, 50), 300, 75, 50, {});
    OPImage got;
    std::vector<uint8_t> alpha;
    ASSERT_TRUE(PainterPictureFromImage(dest, got, alpha));
    EXPECT_EQ(got.Px, want.Px);
    // The crop's own side would filter at half the scale.
    OPImage ownScale;
    FilterChain(crop, ownScale, false, ChainParamsFor(false, 50, 50, 50, 50, 50), 150, 75, 50, {});
    EXPECT_NE(ownScale.Px, want.Px);
}

TEST_F(FilterChainRun, ABrushedTileKeepsItsPlaceInTheWholePicture) {
    testing::FakeHost host;
    const OPImage whole = Pattern(300, 200);
    host.source = MakeImage(ToPicture(whole, 255));
    host.previewStart = QPoint(5, 5);  // not the tile's place
    OPImage tile;
    tile.SetSize(150, 100);
    for (int y = 0; y < 100; ++y) std::copy_n(whole.Row(y + 50) + 75 * 3, 150 * 3, tile.Row(y));
    SetBrushBasePicture(host.source, QPoint(75, 50));
    QImage dest = MakeSurface(150, 100);
    RunFilterChain(MakeImage(ToPicture(tile, 255)), dest, false, true, 50, 50, 50, 50, 50);
    SetBrushBasePicture(nullptr, QPoint(0, 0));
    // The whole picture's scale and the tile's offset: the dabs go on across tiles.
    OPImage want;
    FilterChain(tile, want, true, ChainParamsFor(true, 50, 50, 50, 50, 50), 300, 75, 50, {});
    OPImage got;
    std::vector<uint8_t> alpha;
    ASSERT_TRUE(PainterPictureFromImage(dest, got, alpha));
    EXPECT_EQ(got.Px, want.Px);
}

TEST_F(FilterChainRun, ThePreviewsRegionMatchesTheWholeRunAwayFromItsBorder) {
    // Same scale, same dabs: inside the crop, away from its border (where the blurs
    // see different neighbours), the preview looks like the full run.
    const OPImage whole = Pattern(300, 200);
    OPImage crop;
    crop.SetSize(150, 100);
    for (int y = 0; y < 100; ++y) std::copy_n(whole.Row(y + 50) + 75 * 3, 150 * 3, crop.Row(y));
    const ChainParams params = ChainParamsFor(false, 50, 50, 50, 50, 50);
    OPImage full, part;
    FilterChain(whole, full, false, params, 300, 0, 0, {});
    FilterChain(crop, part, false, params, 300, 75, 50, {});
    int64_t diff = 0, n = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 40; x < 110; ++x)
            for (int c = 0; c < 3; ++c, ++n) diff += std::abs(part.Row(y)[x * 3 + c] - full.Row(y + 50)[(x + 75) * 3 + c]);
    EXPECT_LT(double(diff) / double(n), 1.0);
}

TEST_F(FilterChainRun, TransparencyIsKeptAndAFixedSeedRepeats) {
    const OPImage src = Pattern(30, 20);
    QImage dest = MakeSurface(30, 20);
    RunFilterChain(MakeImage(ToPicture(src, 128)), dest, false, true, 50, 50, 50, 50, 50);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(PixA(ConstRow(dest, y)[x]), 128u);
    // The dab noise's seed goes through the engine's seed: a fixed seed changes the
    // picture and repeats it.
    // (A picture big enough for dabs longer than a pixel.)
    const SharedPicture big = MakeImage(ToPicture(Pattern(240, 160), 255));
    SetFixedSeed(true, 4242);
    QImage first = MakeSurface(240, 160), second = MakeSurface(240, 160);
    RunFilterChain(big, first, false, false, 50, 50, 50, 50, 50);
    RunFilterChain(big, second, false, false, 50, 50, 50, 50, 50);
    EXPECT_EQ(first, second);
    SetFixedSeed(false, 0);
    QImage usual = MakeSurface(240, 160);
    RunFilterChain(big, usual, false, false, 50, 50, 50, 50, 50);
    EXPECT_NE(usual, first);
}

TEST_F(FilterChainRun, ACancelledRunStopsAndLeavesNoPicture) {
    testing::FakeHost host;
    const OPImage src = Pattern(30, 20);
    QImage dest = MakeSurface(30, 20);
    dest.fill(Qt::green);
    const QImage untouched = dest.copy();
    host.cancel = true;
    EXPECT_THROW(RunFilterChain(MakeImage(ToPicture(src, 255)), dest, false, false, 50, 50, 50, 50, 50), EAbort);
    EXPECT_EQ(dest, untouched);
    // Missing pictures end the run silently.
    host.cancel = false;
    RunFilterChain(nullptr, dest, false, false, 50, 50, 50, 50, 50);
    EXPECT_EQ(dest, untouched);
}

} // namespace
} // namespace tq
