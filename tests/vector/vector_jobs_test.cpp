/*
 * Checks the asynchronous render, rotate and resize calls on a stored result: who owns the picture
 * meanwhile, what the answer holds, and what happens if the result changes before completion. Each
 * test stores a result, starts a job with an Answer's callback, and runs the main thread's events
 * until it is answered. Completions need that event loop, so whatever a test does between the call
 * and Wait happens before the completion. Refused requests are answered inside the call itself,
 * which is why they are checked without waiting.
 */
#include "vector/vector_jobs.h"

#include "gfx/rotated_size.h"
#include "vector/pending_vector_result.h"
#include "vector_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <optional>

using namespace tq;
using namespace tq::test;

namespace {

// Runs the main thread's events until `done` was answered (a safety limit only).
struct Answer {
    int calls = 0;
    SharedPicture picture;
    // The callback keeps a pointer to this Answer, so the Answer must stay in place until the job
    // has answered or its context is gone.
    VectorPictureDone Done() {
        return [this](const SharedPicture& p) {
            ++calls;
            picture = p;
        };
    }
    // Returns after the first answer, or after 20 seconds with calls still 0, so callers check
    // calls or picture afterwards.
    void Wait() {
        QElapsedTimer t;
        t.start();
        while (calls == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// A white result whose top left quarter is red: 120 x 80 gives red over 60 x 40. The returned
// picture is the owner that rotate and resize expect to be given.
SharedPicture StoreOwned(PendingVectorResult& r, int w, int h) {
    return r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 0, 0, w / 2.0f, h / 2.0f)}), {}, w, h, 0xFFFFFFFFu, 0,
                               VectorDrawMode{}, true);
}

} // namespace

TEST(RenderVectorizeToImageAsync, RendersOnThePoolAndAnswersOnce) {
    PendingVectorResult r;
    StoreOwned(r, 60, 40);
    Answer a;
    RenderVectorizeToImageAsync(r, 120, 80, nullptr, a.Done());
    a.Wait();
    ASSERT_EQ(a.calls, 1);
    ASSERT_TRUE(a.picture);
    EXPECT_EQ(a.picture->size(), QSize(120, 80));
    // The 60 x 40 result is drawn at twice its size, so red covers 60 x 40 of the 120 x 80
    // picture: (10, 10) is inside and (100, 70) is backdrop.
    EXPECT_EQ(Pixel(a.picture, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(a.picture, 100, 70), 0xFFFFFFFFu);
    Answer refused;
    RenderVectorizeToImageAsync(r, 0, 80, nullptr, refused.Done());
    EXPECT_EQ(refused.calls, 1);  // at once
    EXPECT_FALSE(refused.picture);
}

TEST(RenderVectorizeToImageAsync, GoneContextDropsTheAnswer) {
    PendingVectorResult r;
    StoreOwned(r, 60, 40);
    Answer a;
    auto* context = new QObject;
    RenderVectorizeToImageAsync(r, 60, 40, context, a.Done());
    // Deleted before any events run, so the completion cannot have been delivered yet.
    delete context;
    Answer after;
    // A second job without a context keeps the event loop running, which gives a wrongly delivered
    // first answer time to show up.
    RenderVectorizeToImageAsync(r, 60, 40, nullptr, after.Done());
    after.Wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(a.calls, 0);
}

TEST(RotateVectorizeResultAsync, QuarterTurnOwnsTheNewPictureWithANewStamp) {
    PendingVectorResult r;
    const SharedPicture owner = StoreOwned(r, 120, 80);
    ASSERT_TRUE(owner);
    // Read after the store, so that the turn alone accounts for the + 1 below.
    const int before = r.StampCounter();
    Answer a;
    RotateVectorizeResultAsync(r, owner, 90, false, nullptr, a.Done());
    EXPECT_FALSE(r.Owner());  // while it renders
    a.Wait();
    ASSERT_EQ(a.calls, 1);
    ASSERT_TRUE(a.picture);
    EXPECT_EQ(a.picture->size(), QSize(80, 120));
    EXPECT_EQ(r.Owner(), a.picture);
    EXPECT_EQ(r.BaseStamp(), before + 1);
    EXPECT_EQ(r.TopStamp(), before + 1);
    // The red quarter (top left) is now top right.
    EXPECT_EQ(Pixel(a.picture, 70, 10), 0xFFFF0000u);
    // A point (x, y) goes to (80 - y, x), so red x 0..60, y 0..40 becomes x 40..80, y 0..60. This
    // point lies to its left.
    EXPECT_EQ(Pixel(a.picture, 10, 10), 0xFFFFFFFFu);
    // The unturned state is archived.
    bool found = false;
    // The store was the first on a fresh result, hence stamp 1; width 120 tells the unturned state
    // from the 80 wide one.
    for (const VectorGeneration& g : r.Archive()) found |= g.BaseStamp == 1 && g.Width == 120;
    EXPECT_TRUE(found);
}

TEST(RotateVectorizeResultAsync, RefusedAtOnce) {
    PendingVectorResult r;
    const SharedPicture owner = StoreOwned(r, 120, 80);
    Answer tiny;
    RotateVectorizeResultAsync(r, owner, 0.0005f, false, nullptr, tiny.Done());
    EXPECT_EQ(tiny.calls, 1);
    EXPECT_FALSE(tiny.picture);
    Answer stranger;
    // The same pixels in a different picture object: ownership goes by identity, not by content.
    RotateVectorizeResultAsync(r, MakeImage(QImage(*owner)), 10, false, nullptr, stranger.Done());
    EXPECT_EQ(stranger.calls, 1);
    EXPECT_FALSE(stranger.picture);
    EXPECT_EQ(r.Owner(), owner);
    EXPECT_EQ(r.State().VectWidth, 120);
}

TEST(RotateVectorizeResultAsync, StaleCompletionLeavesTheTurnedDataUnowned) {
    PendingVectorResult r;
    const SharedPicture owner = StoreOwned(r, 120, 80);
    Answer a;
    RotateVectorizeResultAsync(r, owner, 10, true, nullptr, a.Done());
    // Replaces the result while the turn is still pending, which makes its completion stale. The
    // answer still comes, once, but without a picture.
    r.StoreVectorResult(Regions({RectRegion(0xFF00FF00u, 0, 0, 5, 5)}), {}, 30, 30, 0, 0, VectorDrawMode{}, false);
    // Taken after the second store, so any stamp added by the stale completion would show.
    const int counter = r.StampCounter();
    a.Wait();
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.picture);
    EXPECT_EQ(r.StampCounter(), counter);
    EXPECT_EQ(r.State().VectWidth, 30);
}

TEST(ResizeVectorizeResultAsync, ScalesOnlyWhenTheCompletionIsStillCurrent) {
    PendingVectorResult r;
    const SharedPicture owner = StoreOwned(r, 120, 80);
    const int stamp = r.BaseStamp();
    Answer a;
    ResizeVectorizeResultAsync(r, owner, 240, 100, nullptr, a.Done());
    // Unlike a rotation, which gives up the owner at once, a resize changes the stored data only
    // at completion.
    EXPECT_EQ(r.Owner(), owner);  // owned throughout the render
    a.Wait();
    ASSERT_TRUE(a.picture);
    EXPECT_EQ(a.picture->size(), QSize(240, 100));
    EXPECT_EQ(r.Owner(), a.picture);
    EXPECT_EQ(r.State().VectWidth, 240);
    EXPECT_EQ(r.State().VectHeight, 100);
    EXPECT_EQ(r.BaseStamp(), stamp);  // no new stamp
    // The red region's top right corner was (60, 0); the width factor 240 / 120 = 2 moves it to
    // (120, 0). Heights scale separately, by 100 / 80 = 1.25.
    EXPECT_EQ(r.State().VectRegions[0].Loops[0].Segments[0].P, (VecPoint{120, 0}));

    // Another effect stores a new result before the completion: it is not scaled.
    Answer stale;
    ResizeVectorizeResultAsync(r, a.picture, 60, 50, nullptr, stale.Done());
    r.StoreVectorResult(Regions({RectRegion(0xFF00FF00u, 0, 0, 5, 5)}), {}, 30, 30, 0, 0, VectorDrawMode{}, false);
    stale.Wait();
    EXPECT_EQ(stale.calls, 1);
    EXPECT_FALSE(stale.picture);
    EXPECT_EQ(r.State().VectWidth, 30);
    // The corner is where the new store put it, so the pending resize did not touch the newer
    // data.
    EXPECT_EQ(r.State().VectRegions[0].Loops[0].Segments[0].P, (VecPoint{5, 0}));

    Answer refused;
    ResizeVectorizeResultAsync(r, a.picture, 0, 10, nullptr, refused.Done());
    EXPECT_EQ(refused.calls, 1);
}
