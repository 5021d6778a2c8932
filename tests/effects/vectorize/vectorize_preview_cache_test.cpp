// Vectorize previews of a crop: the palette of the whole picture through the moment
// cache, filled by a histogram run of the whole picture on a miss.
#include "effects/vectorize/vectorize_effect.h"
#include "effects/vectorize/vectorize_moment_cache.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/picture_id.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace tq;
using tq::testing::FakeHost;

namespace {

SharedPicture Stripes(int w, int h) {
    QImage img(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, (x / 10) % 2 ? 0xFFFF0000u : 0xFF00A000u);
    return MakeImage(img);
}

TEST(VectorizePreviewCache, CropPreviewsShareTheWholePictureMoments) {
    FakeHost host;
    ClearMomentCache();
    host.source = Stripes(80, 60);
    const SharedPicture crop = MakeImage(host.source->copy(0, 0, 40, 30));
    QImage dest(40, 30, kPixelFormat);
    dest.fill(0);
    const int stamps = TheVectorResult().StampCounter();
    Vectorize(crop, dest, 30, 15, 50, 35, 35, true);
    const std::string key = MomentCacheKey(PictureId(host.source), 15);
    const auto first = LookUpMomentCache(key);
    ASSERT_TRUE(first);
    double counted = 0;
    for (double c : first->count) counted += c;
    EXPECT_EQ(counted, 80.0 * 60.0);  // the whole picture, not the crop
    EXPECT_EQ(dest.pixel(5, 5), 0xFF00A000u);
    // A second crop hits: the entry is not made again.
    Vectorize(MakeImage(host.source->copy(20, 10, 40, 30)), dest, 30, 15, 50, 35, 35, true);
    EXPECT_EQ(LookUpMomentCache(key), first);
    // Another smoothing misses and replaces the one entry.
    Vectorize(crop, dest, 30, 40, 50, 35, 35, true);
    EXPECT_TRUE(LookUpMomentCache(MomentCacheKey(PictureId(host.source), 40)));
    EXPECT_FALSE(LookUpMomentCache(key));
    // Previews store nothing, and the nested requests are undone.
    EXPECT_EQ(TheVectorResult().StampCounter(), stamps);
    const VectorizeRequests after = VectorizeThreadRequests();
    EXPECT_FALSE(after.histOnly || after.nested);
    EXPECT_EQ(after.progSpan, 0);
    ClearMomentCache();
}

// Cancels the run at its first progress report, which a preview of a crop on a cache
// miss makes inside the quick run of the crop (window 0..30).
class CancelAtFirstProgress : public FakeHost {
public:
    void SetProgressPercent(int p) override {
        {
            std::lock_guard<std::mutex> lock(m);
            percents.push_back(p);
        }
        cancel = true;
    }
    std::mutex m;
    std::vector<int> percents;
};

TEST(VectorizePreviewCache, CancelInTheQuickCropRunEndsThePreview) {
    CancelAtFirstProgress host;
    ClearMomentCache();
    TheVectorResult().Reset();
    host.source = Stripes(80, 60);
    const SharedPicture crop = MakeImage(host.source->copy(0, 0, 40, 30));
    QImage dest(40, 30, kPixelFormat);
    dest.fill(0);
    const int stamps = TheVectorResult().StampCounter();
    EXPECT_THROW(Vectorize(crop, dest, 30, 15, 50, 35, 35, true), EAbort);
    // Stopped inside the quick run: no histogram run of the whole picture (window 30 and
    // up), no moments cached, nothing stored, and the thread's requests undone.
    ASSERT_FALSE(host.percents.empty());
    for (int p : host.percents) EXPECT_LE(p, 30);
    EXPECT_FALSE(LookUpMomentCache(MomentCacheKey(PictureId(host.source), 15)));
    EXPECT_EQ(TheVectorResult().StampCounter(), stamps);
    EXPECT_TRUE(TheVectorResult().State().VectRegions.empty());
    const VectorizeRequests after = VectorizeThreadRequests();
    EXPECT_FALSE(after.histOnly || after.nested);
    EXPECT_EQ(after.progLo, 0);
    EXPECT_EQ(after.progSpan, 0);
    ClearMomentCache();
}

TEST(VectorizePreviewCache, WholeSizePreviewUsesNoCache) {
    FakeHost host;
    ClearMomentCache();
    host.source = Stripes(40, 30);
    QImage dest(40, 30, kPixelFormat);
    dest.fill(0);
    Vectorize(host.source, dest, 30, 15, 50, 35, 35, true);
    EXPECT_FALSE(LookUpMomentCache(MomentCacheKey(PictureId(host.source), 15)));
    EXPECT_EQ(dest.pixel(15, 5), 0xFFFF0000u);
}

} // namespace
