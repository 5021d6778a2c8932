#include "workspace/gallery_store.h"

#include "gfx/resample.h"
#include "workspace/image_history.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <random>

using namespace tq;

namespace {

SharedPicture Filled(int w, int h, QRgb colour) {
    QImage img(w, h, kPixelFormat);
    img.fill(colour);
    return MakeImage(img);
}

// Noise compresses badly, so its encoded copies are large.
SharedPicture Noise(int w, int h, uint32_t seed) {
    QImage img(w, h, kPixelFormat);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
    }
    return MakeImage(img);
}

TEST(GalleryAdditionsTest, WhatEachSavedStateAdds) {
    const SharedPicture photo = Filled(8, 6, 0xFF204060), result = Filled(8, 6, 0xFFFFFFFF);
    // Opening: source and result are the same picture: one source thumbnail.
    auto adds = GalleryAdditionsForSave(photo, photo, true);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].picture, photo);
    EXPECT_TRUE(adds[0].isSource);
    // A new source under a different result: the source, then the result.
    adds = GalleryAdditionsForSave(result, photo, true);
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0].picture, photo);
    EXPECT_TRUE(adds[0].isSource);
    EXPECT_EQ(adds[1].picture, result);
    EXPECT_FALSE(adds[1].isSource);
    // A result with equal pixels is no new picture.
    EXPECT_EQ(GalleryAdditionsForSave(Filled(8, 6, 0xFF204060), photo, true).size(), 1u);
    // An effect: the result only.
    adds = GalleryAdditionsForSave(result, photo, false);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].picture, result);
    EXPECT_FALSE(adds[0].isSource);
    EXPECT_TRUE(GalleryAdditionsForSave(nullptr, photo, false).empty());
}

TEST(GalleryStoreTest, CountsAfterOpenAndEachEffect) {
    // The history's save hook feeds the gallery as the window does.
    ImageHistory history;
    GalleryStore gallery;
    history.SetOnImageSaved([&](const SharedPicture& display, const SharedPicture& source, bool sourceChange) {
        for (const GalleryAddition& a : GalleryAdditionsForSave(display, source, sourceChange))
            gallery.Add(a.picture, a.isSource, a.isSource ? QStringLiteral("/pictures/photo.jpg") : QString());
    });
    const SharedPicture photo = Filled(40, 30, 0xFF336699);
    history.Save(photo, photo);
    ASSERT_EQ(gallery.Count(), 1);
    EXPECT_TRUE(gallery.Item(0).isSource);
    EXPECT_EQ(gallery.Item(0).fileName, QStringLiteral("/pictures/photo.jpg"));
    std::vector<SharedPicture> results;
    for (int run = 1; run <= 4; ++run) {
        results.push_back(Filled(40, 30, qRgb(run * 40, 0, 0)));
        history.Save(results.back(), photo);
        ASSERT_EQ(gallery.Count(), 1 + run);
        EXPECT_FALSE(gallery.Item(0).isSource);
        EXPECT_TRUE(gallery.Item(0).fileName.isEmpty());
    }
    history.Flush();
    // Newest first; the source is the oldest; each index still shows its own picture.
    EXPECT_TRUE(gallery.Item(4).isSource);
    for (int i = 0; i < 4; ++i) {
        const SharedPicture p = gallery.Picture(i);
        ASSERT_TRUE(p);
        EXPECT_NEAR(qRed(p->pixel(5, 5)), (4 - i) * 40, 2) << i;
    }
    EXPECT_EQ(gallery.Item(0).width, 40);
    EXPECT_EQ(gallery.Item(0).height, 30);
}

TEST(GalleryStoreTest, ThumbnailsFitTheBoxAndKeepTheShape) {
    GalleryStore gallery;
    gallery.Add(Filled(1000, 500, 0xFF00FF00), false);
    gallery.Add(Filled(300, 900, 0xFF00FF00), false);
    gallery.Add(Filled(50, 20, 0xFF00FF00), false);
    EXPECT_EQ(gallery.Item(2).thumbnail.size(), QSize(204, 102));
    EXPECT_EQ(gallery.Item(1).thumbnail.size(), QSize(68, 204));
    EXPECT_EQ(gallery.Item(0).thumbnail.size(), QSize(50, 20));  // never enlarged
    EXPECT_EQ(gallery.Item(2).thumbnail.pixel(100, 50), 0xFF00FF00u);
    EXPECT_FALSE(gallery.Add(nullptr, false));
    EXPECT_EQ(gallery.Count(), 3);
}

// A photograph's thumbnail (a large picture, averaged in blocks before the cubic
// filter) looks like the one the cubic filter makes from the whole picture.
TEST(GalleryStoreTest, ALargePicturesThumbnailMatchesThePlainFilter) {
    const QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png"));
    ASSERT_FALSE(photo.isNull());
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{4000, 3000}, Case{2999, 1201}, Case{1300, 650}}) {
        SCOPED_TRACE(c.width);
        const QImage large = ResizeImage(photo.convertToFormat(kPixelFormat), c.width, c.height, ResampleFilter::Mitchell);
        const QImage thumb = MakeGalleryThumbnail(large, 204);
        const QSize size = thumb.size();
        EXPECT_EQ(std::max(size.width(), size.height()), 204);
        const QImage plain = ResizeImage(large, size.width(), size.height(), ResampleFilter::Mitchell);
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                for (int shift : {0, 8, 16, 24}) {
                    const int d = std::abs(int((thumb.pixel(x, y) >> shift) & 0xFF) - int((plain.pixel(x, y) >> shift) & 0xFF));
                    sum += d;
                    worst = std::max(worst, d);
                }
        EXPECT_LT(sum / (size.width() * size.height() * 4.0), 1.5);
        EXPECT_LE(worst, 32);
    }
}

TEST(GalleryStoreTest, OlderItemsAreHeldEncodedAndDecodedOnUse) {
    GalleryStore gallery;
    const SharedPicture a = Filled(64, 48, 0xFF2040C0), b = Filled(64, 48, 0xFFC04020), c = Filled(64, 48, 0xFF808080);
    gallery.Add(a, true);
    gallery.Add(b, false);
    EXPECT_EQ(gallery.Item(1).picture, a);
    gallery.Add(c, false);
    // Only the newest two keep their picture; the oldest holds its encoded copy.
    EXPECT_EQ(gallery.Item(0).picture, c);
    EXPECT_EQ(gallery.Item(1).picture, b);
    EXPECT_FALSE(gallery.Item(2).picture);
    EXPECT_FALSE(gallery.Item(2).encoded.isEmpty());
    const SharedPicture back = gallery.Picture(2);
    ASSERT_TRUE(back);
    EXPECT_NE(back, a);
    EXPECT_EQ(back->size(), QSize(64, 48));
    const QRgb p = back->pixel(10, 10);
    EXPECT_NEAR(qRed(p), 0x20, 3);
    EXPECT_NEAR(qGreen(p), 0x40, 3);
    EXPECT_NEAR(qBlue(p), 0xC0, 3);
    EXPECT_FALSE(gallery.Picture(3));
    EXPECT_FALSE(gallery.Picture(-1));
}

TEST(GalleryStoreTest, TransparencySurvivesTheEncodedCopy) {
    GalleryStore gallery;
    gallery.Add(Filled(16, 16, qPremultiply(qRgba(255, 0, 0, 128))), false);
    gallery.Add(Filled(16, 16, 0xFF000000), false);
    gallery.Add(Filled(16, 16, 0xFF000000), false);
    const SharedPicture back = gallery.Picture(2);
    ASSERT_TRUE(back);
    EXPECT_EQ(qAlpha(back->pixel(3, 3)), 128);
}

TEST(GalleryStoreTest, EncodingsRunningLateLandOnTheirOwnItem) {
    // Encodings finish later, in reverse order; a cleared store ignores them.
    std::vector<std::pair<std::function<QByteArray()>, std::function<void(QByteArray)>>> jobs;
    GalleryStore gallery;
    gallery.SetJobRunner([&](std::function<QByteArray()> work, std::function<void(QByteArray)> done) {
        jobs.emplace_back(std::move(work), std::move(done));
    });
    for (int i = 0; i < 4; ++i) gallery.Add(Filled(20, 20, qRgb(i * 60, 0, 0)), false);
    ASSERT_EQ(jobs.size(), 2u);
    // Still held decoded while the encoding runs.
    EXPECT_TRUE(gallery.Item(3).picture);
    EXPECT_TRUE(gallery.Item(2).picture);
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) it->second(it->first());
    EXPECT_FALSE(gallery.Item(3).picture);
    EXPECT_FALSE(gallery.Item(2).picture);
    EXPECT_NEAR(qRed(gallery.Picture(3)->pixel(1, 1)), 0, 2);
    EXPECT_NEAR(qRed(gallery.Picture(2)->pixel(1, 1)), 60, 2);
    jobs.clear();
    gallery.Add(Filled(20, 20, 0xFF0000FF), false);
    ASSERT_EQ(jobs.size(), 1u);
    gallery.Clear();
    jobs[0].second(jobs[0].first());
    EXPECT_EQ(gallery.Count(), 0);
    // An encoding ending after the store is gone does nothing.
    auto store = std::make_unique<GalleryStore>();
    std::function<void(QByteArray)> late;
    store->SetJobRunner([&](std::function<QByteArray()>, std::function<void(QByteArray)> done) { late = done; });
    for (int i = 0; i < 3; ++i) store->Add(Filled(8, 8, 0xFF000000), false);
    store.reset();
    ASSERT_TRUE(late);
    late(QByteArray("x"));
}

TEST(GalleryStoreTest, ThumbnailsLandingLateGoToTheirOwnItem) {
    // Thumbnails are made later and land out of order, after newer items moved the
    // older ones along and after the oldest gave its picture to the encoder; the
    // listener hears each item's index at landing. A cleared or deleted store ignores them.
    std::vector<std::pair<std::function<QImage()>, std::function<void(QImage)>>> jobs;
    std::vector<int> heard;
    GalleryStore gallery;
    gallery.SetThumbnailRunner([&](std::function<QImage()> work, std::function<void(QImage)> done) {
        jobs.emplace_back(std::move(work), std::move(done));
    });
    gallery.SetThumbnailListener([&](int index) { heard.push_back(index); });
    const QRgb colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (QRgb c : colours) gallery.Add(Filled(40, 20, c), false);
    ASSERT_EQ(jobs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(gallery.Item(i).thumbnail.isNull());
        EXPECT_TRUE(gallery.Item(i).thumbnailPending);
    }
    EXPECT_FALSE(gallery.Item(2).picture);  // the red one is held encoded meanwhile
    // Landing order: green (index 1), red (2), blue (0).
    for (int job : {1, 0, 2}) jobs[size_t(job)].second(jobs[size_t(job)].first());
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(gallery.Item(i).thumbnailPending);
        ASSERT_EQ(gallery.Item(i).thumbnail.size(), QSize(40, 20)) << i;
        EXPECT_EQ(gallery.Item(i).thumbnail.pixel(20, 10), colours[2 - i]) << i;
    }
    jobs.clear();
    heard.clear();
    gallery.Add(Filled(8, 8, 0xFF000000), false);
    gallery.Clear();
    jobs[0].second(jobs[0].first());
    EXPECT_EQ(gallery.Count(), 0);
    EXPECT_TRUE(heard.empty());
    auto store = std::make_unique<GalleryStore>();
    std::function<void(QImage)> late;
    store->SetThumbnailRunner([&](std::function<QImage()>, std::function<void(QImage)> done) { late = done; });
    store->Add(Filled(8, 8, 0xFF000000), false);
    store.reset();
    ASSERT_TRUE(late);
    late(QImage(4, 4, QImage::Format_ARGB32_Premultiplied));
}

TEST(GalleryStoreTest, ManyRunsOnALargePictureStayWithinTheBound) {
    // 30 effect runs on a 2000 x 1500 picture: 360 MB if every picture were kept.
    GalleryStore::Limits limits;
    limits.encodedBudget = int64_t(24) << 20;
    GalleryStore gallery(limits);
    const int w = 2000, h = 1500, runs = 30;
    const int64_t picture = int64_t(w) * h * 4;
    const int64_t thumb = int64_t(GalleryStore::kThumbEdge) * 153 * 4;  // 204 x 153
    int64_t largest = 0;
    for (int run = 0; run < runs; ++run) {
        gallery.Add(Noise(w, h, run), run == 0);
        largest = std::max(largest, gallery.HeldBytes());
        const int64_t bound = int64_t(gallery.Count()) * thumb + 2 * picture + limits.encodedBudget;
        ASSERT_LE(gallery.HeldBytes(), bound) << "after run " << run;
    }
    EXPECT_EQ(gallery.Count(), runs);
    EXPECT_LE(gallery.EncodedBytes(), limits.encodedBudget);
    EXPECT_LT(largest, int64_t(runs) * picture / 4);
    // The newest are whole; the oldest kept only their thumbnails.
    EXPECT_TRUE(gallery.Picture(0));
    EXPECT_TRUE(gallery.Picture(2));
    EXPECT_FALSE(gallery.Picture(runs - 1));
    EXPECT_EQ(gallery.Item(runs - 1).thumbnail.size(), QSize(204, 153));
    EXPECT_TRUE(gallery.Item(runs - 1).isSource);
}

} // namespace
