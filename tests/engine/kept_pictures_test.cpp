/*
 * Checks how the engine keeps the picture under an effect's strokes: the rectangle remembered for
 * each picture, the multiplying of strokes over it, the choice of effects that keep it, and the
 * brush base. The tests touch state that outlives a single test, namely the area list, the forced
 * copy failures, the thread's effect context and the brush base. They therefore reset what they
 * change, and a FakeHost unregisters itself when it goes out of scope.
 */
#include "engine/kept_pictures.h"
#include "fixture_rows.h"

#include "engine/fake_host.h"
#include "engine/picture_copy.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tq;
using tq::testing::FakeHost;

namespace {
SharedPicture Flat(int w, int h, QColor c) {
    QImage i = MakeSurface(w, h);
    i.fill(c);
    return MakeImage(i);
}
} // namespace

TEST(PictureAreas, SixtyFourWithRecency) {
    ClearPictureAreas();
    std::vector<SharedPicture> pics;
    // The vector holds all 65 pictures alive, so a lost entry can only come from the limit of 64.
    for (int i = 0; i < 65; ++i) pics.push_back(Flat(10 + i, 10, Qt::white));
    for (int i = 0; i < 64; ++i) KeepPicture(pics[i], QRect(i, i, 5, 5));
    // Looking up the first keeps it; the second is evicted by the 65th instead.
    EXPECT_EQ(KeptRectFor(pics[0]), QRect(0, 0, 5, 5));
    // After the lookup of picture 0 the least recently used entry is picture 1, so that one makes
    // room.
    KeepPicture(pics[64], QRect(1, 2, 3, 4));
    EXPECT_EQ(KeptRectFor(pics[0]), QRect(0, 0, 5, 5));
    EXPECT_EQ(KeptRectFor(pics[1]), pics[1]->rect());  // forgotten: whole picture
    EXPECT_EQ(KeptRectFor(pics[64]), QRect(1, 2, 3, 4));
    // Re-keeping replaces the rectangle.
    KeepPicture(pics[2], QRect(9, 9, 1, 1));
    EXPECT_EQ(KeptRectFor(pics[2]), QRect(9, 9, 1, 1));
    EXPECT_EQ(KeptRectFor(nullptr), QRect(0, 0, 0, 0));
    ClearPictureAreas();
}

TEST(PictureAreas, EntriesDoNotKeepPicturesAlive) {
    ClearPictureAreas();
    std::weak_ptr<const QImage> weak;
    {
        SharedPicture p = Flat(5, 5, Qt::red);
        weak = p;
        KeepPicture(p, QRect(0, 0, 1, 1));
    }
    // The block held the only strong reference; an owning entry in the list would keep the picture
    // from expiring.
    EXPECT_TRUE(weak.expired());
}

TEST(KeptPicture, MultiplyLaysStrokesOverThePicture) {
    QImage dest = MakeSurface(2, 1);
    FixtureRow(dest, 0)[0] = MakePix(255, 0, 0, 0);   // black stroke
    FixtureRow(dest, 0)[1] = 0;                       // nothing drawn
    MultiplyKeptPicture(Flat(2, 1, QColor(200, 100, 50)), dest);
    EXPECT_EQ(FixtureRow(dest, 0)[0], MakePix(255, 0, 0, 0));
    // The stroke pixel stays black because multiplying by 0 gives 0, while the empty pixel takes
    // the picture's colour at full alpha.
    EXPECT_EQ(FixtureRow(dest, 0)[1], MakePix(255, 200, 100, 50));
    QImage untouched = MakeSurface(1, 1);
    MultiplyKeptPicture(nullptr, untouched);
    EXPECT_EQ(FixtureRow(untouched, 0)[0], 0u);
}

TEST(KeptPicture, NoMemoryToMultiplyLeavesTheOutputAsItWas) {
    QImage dest = MakeSurface(2, 1);
    dest.setPixel(0, 0, qRgba(0, 0, 0, 255));  // the effect's stroke
    // A deep copy, so the comparison at the end uses pixels the failed multiply cannot have
    // reached.
    const QImage output = dest.copy();
    FailPictureCopiesForTesting(1);
    EXPECT_THROW(MultiplyKeptPicture(Flat(2, 1, QColor(200, 100, 50)), dest), std::bad_alloc);
    FailPictureCopiesForTesting(0);
    EXPECT_EQ(dest, output);
}

TEST(KeptPicture, NoMemoryForThePartUnderAPreviewFails) {
    FakeHost host;
    host.current = Flat(50, 40, Qt::green);
    // The crop lies wholly inside the 50 x 40 picture, so a part has to be copied and the forced
    // failure is met.
    ThreadEffectContext().previewRect = QRect(10, 10, 20, 20);
    FailPictureCopiesForTesting(1);
    EXPECT_THROW(KeptPictureFor(200, true), std::bad_alloc);  // not a nil picture: the strokes would lose it
    FailPictureCopiesForTesting(0);
    // The context belongs to the thread, so a leftover crop would reach later tests run on it.
    ThreadEffectContext() = EffectContext{};
}

TEST(KeptPicture, WhichEffectsKeepAndWhen) {
    for (int n : {100, 101, 102, 200, 201}) EXPECT_TRUE(EffectKeepsPicture(n));
    for (int n : {103, 104, 202, 203, 204, 300}) EXPECT_FALSE(EffectKeepsPicture(n));
    EXPECT_EQ(KeptPictureFor(100, false), nullptr);  // no main window
    FakeHost host;
    host.current = Flat(50, 40, Qt::green);
    // Compares pointers: without a preview the host's own picture is handed out, not a copy.
    EXPECT_EQ(KeptPictureFor(100, false), host.current);
    EXPECT_EQ(KeptPictureFor(103, false), nullptr);
    host.eraseBackground = true;
    EXPECT_EQ(KeptPictureFor(100, false), nullptr);
    host.eraseBackground = false;
    // Preview crop partly outside the current picture: only the overlap.
    ThreadEffectContext().previewRect = QRect(30, 30, 40, 40);
    SharedPicture part = KeptPictureFor(200, true);
    ASSERT_TRUE(part);
    // The crop spans 30 to 70 both ways; cut to 50 x 40 that leaves 50 - 30 = 20 wide and 40 - 30
    // = 10 high.
    EXPECT_EQ(part->size(), QSize(20, 10));
    ThreadEffectContext() = EffectContext{};
}

TEST(KeptPicture, BrushBaseBelongsToItsThread) {
    FakeHost host;
    host.current = Flat(50, 40, Qt::green);
    SharedPicture base = Flat(8, 8, Qt::yellow);
    SetBrushBasePicture(base, QPoint(3, 4));
    // The brush base takes precedence over the host's current picture, which is set as well.
    EXPECT_EQ(KeptPictureFor(101, false), base);
    SharedPicture seen;
    std::thread other([&] { seen = BrushBasePicture(); });
    // Joining first makes the other thread's write to seen visible before it is checked.
    other.join();
    EXPECT_EQ(seen, nullptr);
    SetBrushBasePicture(nullptr, QPoint());
}
