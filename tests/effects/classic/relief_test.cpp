// Impasto relief: the relief threads, their order, their failures and shutdown.
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace tq;
using namespace tq::classic;

namespace {

CPStyle ReliefStyle() {
    CPStyle s = CPStylePreset("oil");
    s.Brush = 2, s.Brush2 = -1, s.Thickness = 1.4f;
    return s;
}

// Crossing strokes: each later one lies over the earlier ones.
void KeepCrossingStrokes(Painter& p, int count) {
    // From stroke 0 to stroke 5 the first y goes from 40 to 70 while the second goes from 80 to
    // 50. The tests that repeat this loop by hand must keep the same arguments, or their planes
    // cannot be compared.
    for (int i = 0; i < count; ++i) {
        const float y = 40 + 6 * float(i);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(StrokeEvaluation(p).EvalStroke(BentLine(20 + 5 * float(i), y, 180, 120 - y, 10), 10,
                                                   0.3f + 0.05f * float(i), 0.4f, 0.5f, false, 100 + i));
        p.Commit.KeepStroke(p);
    }
}

// The reference for the threaded runs: the relief is worked out on the calling thread. The plane
// is returned as a copy because the painter is destroyed here.
FloatPlane InlineRelief(int count) {
    ThreadLimitPin pin(2);  // no relief threads
    auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
    EXPECT_EQ(p->Commit.ReliefThreadsRunning(), 0);
    KeepCrossingStrokes(*p, count);
    p->Commit.WaitRelief();
    return *p->HGv;
}

// Compares bits, not values, so 0.0 and -0.0 count as different. The sizes are checked first to
// keep memcmp inside both planes.
bool SamePlane(const FloatPlane& a, const FloatPlane& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
}

} // namespace

TEST(Relief, ThreadsForTheThreadCount) {
    struct Case {
        int limit, threads;
    };
    // The limits sit on both sides of each step: 2 and 3, 7 and 8, 11 and 12. The last row shows
    // that 16 still gives three threads.
    const Case cases[] = {{1, 0}, {2, 0}, {3, 1}, {7, 1}, {8, 2}, {11, 2}, {12, 3}, {16, 3}};
    for (const Case& c : cases) {
        ThreadLimitPin pin(c.limit);
        auto p = StrokePainter(FlatPicture(16, 16, 0x808080), ReliefStyle());
        EXPECT_EQ(p->Commit.ReliefThreadsRunning(), c.threads) << c.limit;
        p->Commit.WaitRelief();  // nothing pending: returns at once
    }
}

TEST(Relief, ZeroAlphaChangesNothing) {
    ThreadLimitPin pin(1);
    auto p = StrokePainter(FlatPicture(40, 30, 0x808080), ReliefStyle());
    // A pattern from 0 to 0.6 instead of a blank plane, so that scaling or clearing the old relief
    // would show as well as adding to it.
    for (size_t i = 0; i < p->HGv->size(); ++i) (*p->HGv)[i] = float(i % 7) * 0.1f;
    const FloatPlane before = *p->HGv;
    ReliefJob job;
    job.X0 = 5, job.Y0 = 4, job.BW = 20, job.BH = 10, job.K = 3, job.GvM = 0.2f, job.Keep = 1;
    job.RowL.assign(10, 6);
    job.RowR.assign(10, 20);
    job.RowL[3] = 30, job.RowR[3] = 10;  // an empty row
    for (std::vector<float>* v : {&job.SA, &job.SCv, &job.STmp, &job.SGr, &job.SHt, &job.SAh}) v->assign(200, 0.0f);
    // These buffers get values other than zero, so an unchanged plane is not merely the result of
    // a job that is blank throughout.
    for (size_t i = 0; i < 200; ++i) job.SCv[i] = 0.9f, job.SHt[i] = 1, job.SGr[i] = 0.5f;
    StrokeCommit::ShapeRelief(job);
    p->Commit.AddRelief(job);
    EXPECT_TRUE(SamePlane(*p->HGv, before));
    // The blur wrote zeros: no span around alpha.
    EXPECT_TRUE(std::all_of(job.SCv.begin(), job.SCv.end(), [](float v) { return v == 0; }));
}

TEST(Relief, ThreadsGiveTheInlineRelief) {
    const FloatPlane inlined = InlineRelief(6);
    // Two blank planes would also compare equal, so the reference must hold some relief.
    EXPECT_TRUE(std::any_of(inlined.begin(), inlined.end(), [](float v) { return v != 0; }));
    // These limits give one, two and three relief threads.
    for (int limit : {3, 8, 12}) {
        ThreadLimitPin pin(limit);
        auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
        KeepCrossingStrokes(*p, 6);
        // The plane may be read only after this wait; until then relief threads can still be
        // adding to it.
        p->Commit.WaitRelief();
        EXPECT_TRUE(SamePlane(*p->HGv, inlined)) << limit;
    }
}

TEST(Relief, AddedInKeepingOrderWhenTheSecondBlurEndsFirst) {
    const FloatPlane inlined = InlineRelief(2);
    ThreadLimitPin pin(8);  // two relief threads
    auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
    // Fatal on purpose: with a single thread, job 0 would spin in the hook below for a job 1 that
    // never gets to run.
    ASSERT_EQ(p->Commit.ReliefThreadsRunning(), 2);
    std::atomic<bool> secondShaped{false};
    std::atomic<int> order{0};
    // Plain ints are enough: each is written by one job and read only after WaitRelief.
    int firstShapedAt = -1, secondShapedAt = -1;
    p->Commit.OnReliefShapedForTesting = [&](const ReliefJob& job) {
        if (job.Seq == 1) {
            // The number is taken before the flag is raised. The other way round, job 0 could wake
            // and take 0 first.
            secondShapedAt = order++;
            secondShaped = true;
        } else {
            while (!secondShaped) std::this_thread::yield();  // the first blur ends last
            firstShapedAt = order++;
        }
    };
    KeepCrossingStrokes(*p, 2);
    p->Commit.WaitRelief();
    EXPECT_EQ(secondShapedAt, 0);
    EXPECT_EQ(firstShapedAt, 1);
    EXPECT_TRUE(SamePlane(*p->HGv, inlined));
}

TEST(Relief, FailureIsRaisedByTheNextWaitAndLaterJobsStillRun) {
    // Inline, the failure of the second stroke's relief leaves KeepStroke at once.
    FloatPlane withoutSecond;
    {
        ThreadLimitPin pin(2);
        auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
        int calls = 0;
        p->Commit.OnReliefShapedForTesting = [&](const ReliefJob&) {
            // The count is compared before it goes up, so calls 0 and 2 pass and call 1 throws.
            if (calls++ == 1) throw std::runtime_error("relief failed");
        };
        for (int i = 0; i < 3; ++i) {
            const float y = 40 + 6 * float(i);
            ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke(BentLine(20 + 5 * float(i), y, 180, 120 - y, 10), 10,
                                                        0.3f + 0.05f * float(i), 0.4f, 0.5f, false, 100 + i));
            if (i == 1) EXPECT_THROW(p->Commit.KeepStroke(*p), std::runtime_error);
            else p->Commit.KeepStroke(*p);
        }
        withoutSecond = *p->HGv;
    }
    const FloatPlane inlined = InlineRelief(3);
    // Shows that the second stroke's relief makes a difference; otherwise the last comparison
    // could not tell whether job 1 had been left out.
    EXPECT_FALSE(SamePlane(withoutSecond, inlined));
    ThreadLimitPin pin(8);
    auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
    p->Commit.OnReliefShapedForTesting = [](const ReliefJob& job) {
        if (job.Seq == 1) throw std::runtime_error("relief failed");
    };
    // On relief threads the failure does not come out of KeepStroke, so all three strokes are kept
    // and the exception waits for WaitRelief.
    KeepCrossingStrokes(*p, 3);
    EXPECT_THROW(p->Commit.WaitRelief(), std::runtime_error);
    EXPECT_EQ(p->Commit.RPending.load(), 0);
    // The failed job counts as done too; job 2 could not get its turn otherwise.
    EXPECT_EQ(p->Commit.RDone.load(), 3);
    EXPECT_NO_THROW(p->Commit.WaitRelief());  // raised once
    // Jobs 0 and 2 were added, in order.
    EXPECT_TRUE(SamePlane(*p->HGv, withoutSecond));
}

TEST(Relief, DestroyingAPainterAppliesTheQueuedJobs) {
    const FloatPlane inlined = InlineRelief(6);
    ThreadLimitPin pin(12);  // three relief threads, a queue of five
    auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
    std::atomic<bool> release{false};
    p->Commit.OnReliefShapedForTesting = [&](const ReliefJob& job) {
        // While job 0 is held nothing can be added, since the jobs go in by order. One thread has
        // job 0 and the other five fit the queue, so all six strokes can be kept before the
        // release.
        if (job.Seq == 0)
            while (!release) std::this_thread::yield();
    };
    KeepCrossingStrokes(*p, 6);
    EXPECT_GT(p->Commit.RPending.load(), 0);
    // This second owner keeps the plane alive after the painter is gone, so it can still be
    // compared.
    SharedFloats hgv = p->HGv;
    // Must come before the reset: the destructor finishes the queued jobs, and job 0 would spin
    // for ever.
    release = true;
    p.reset();
    EXPECT_TRUE(SamePlane(*hgv, inlined));
}

TEST(Relief, FailedShapingOfALaterJobDoesNotOvertakeAnEarlierOne) {
    // Inline reference: the third stroke's relief fails, the first two are added.
    FloatPlane firstTwo;
    {
        ThreadLimitPin pin(2);
        auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
        int calls = 0;
        p->Commit.OnReliefShapedForTesting = [&](const ReliefJob&) {
            if (calls++ == 2) throw std::runtime_error("relief failed");
        };
        for (int i = 0; i < 3; ++i) {
            const float y = 40 + 6 * float(i);
            ASSERT_TRUE(StrokeEvaluation(*p).EvalStroke(BentLine(20 + 5 * float(i), y, 180, 120 - y, 10), 10,
                                                        0.3f + 0.05f * float(i), 0.4f, 0.5f, false, 100 + i));
            if (i == 2) EXPECT_THROW(p->Commit.KeepStroke(*p), std::runtime_error);
            else p->Commit.KeepStroke(*p);
        }
        firstTwo = *p->HGv;
    }
    // Three relief threads: job 0 is still shaping when job 2 fails; a failed job
    // that counted itself done at once would let job 1 go first and leave job 0
    // waiting for a turn that has passed.
    ThreadLimitPin pin(12);
    auto p = StrokePainter(FlatPicture(200, 160, 0x808080), ReliefStyle());
    // Three threads are needed: job 0 spins in the hook and job 1 can hold a second thread while
    // it waits for its turn, which leaves the third for job 2. With fewer, job 2 might never start
    // and job 0 would never be let go.
    ASSERT_EQ(p->Commit.ReliefThreadsRunning(), 3);
    std::atomic<bool> thirdFailed{false};
    p->Commit.OnReliefShapedForTesting = [&](const ReliefJob& job) {
        if (job.Seq == 2) {
            // Set before the throw, as nothing after the throw runs and job 0 waits for this flag.
            thirdFailed = true;
            throw std::runtime_error("relief failed");
        }
        // With the right order RDone stays 0 here, because job 0 is the first to be counted. The
        // second loop therefore runs out its 20000 yields, and the bound keeps the test from
        // hanging.
        if (job.Seq == 0) {
            while (!thirdFailed) std::this_thread::yield();
            // Give a wrongly counted failure the chance to show.
            for (int i = 0; i < 20000 && p->Commit.RDone.load() == 0; ++i) std::this_thread::yield();
        }
    };
    KeepCrossingStrokes(*p, 3);
    EXPECT_THROW(p->Commit.WaitRelief(), std::runtime_error);
    EXPECT_EQ(p->Commit.RDone.load(), 3);
    EXPECT_TRUE(SamePlane(*p->HGv, firstTwo));
}
