// Picture ids: one per picture, never reused for another.
#include "gfx/picture_id.h"

#include <gtest/gtest.h>

#include <set>

using namespace tq;

namespace {
SharedPicture Small() {
    QImage img(4, 4, kPixelFormat);
    img.fill(0);
    return MakeImage(img);
}
} // namespace

TEST(PictureId, OnePerPictureNeverReused) {
    EXPECT_EQ(PictureId(nullptr), 0u);
    const SharedPicture a = Small();
    const SharedPicture sameA = a;
    EXPECT_NE(PictureId(a), 0u);
    EXPECT_EQ(PictureId(a), PictureId(sameA));
    EXPECT_NE(PictureId(a), PictureId(Small()));
    // Pictures made and dropped one after another often reuse an address; each still
    // gets a new id.
    std::set<uint64_t> ids{PictureId(a)};
    for (int k = 0; k < 500; ++k) {
        const SharedPicture p = Small();
        EXPECT_TRUE(ids.insert(PictureId(p)).second) << k;
        EXPECT_EQ(PictureId(p), PictureId(p));
    }
    // The first picture, still alive after the registry was pruned, keeps its id.
    EXPECT_EQ(PictureId(a), *ids.begin());
}
