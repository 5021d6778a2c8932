/*
 * Takes a background worker through idle waits, single jobs, overlapping starts, throwing jobs and
 * destruction. Jobs write to captured locals, so each test joins the worker, through Wait or its
 * destructor, before it checks the results. An exception thrown in a job crosses to the calling
 * thread at that join or at the next Start.
 */
#include "effects/oldpaint/op_async.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tq {
namespace {

TEST(OPAsync, WaitWithoutAJobReturnsAtOnce) {
    OPAsync worker;
    worker.Wait();
    worker.Wait();
}

TEST(OPAsync, JobRunsOnItsOwnThreadAndWaitSeesItsWrites) {
    OPAsync worker;
    std::thread::id ranOn;
    std::vector<int> written;
    worker.Start([&] {
        ranOn = std::this_thread::get_id();
        written.assign(1000, 7);
    });
    worker.Wait();
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(written.size(), 1000u);
}

TEST(OPAsync, StartTwiceRunsBothJobsOneAfterTheOther) {
    OPAsync worker;
    std::vector<int> order;  // written by the jobs only, read after Wait
    worker.Start([&] {
        // The delay gives a second job that wrongly overlapped time to push 2 first.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        order.push_back(1);
    });
    worker.Start([&] { order.push_back(2); });
    worker.Wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(OPAsync, JobExceptionIsRethrownByTheNextWaitOrStartOnly) {
    OPAsync worker;
    worker.Start([] { throw std::runtime_error("job failed"); });
    EXPECT_THROW(worker.Wait(), std::runtime_error);
    worker.Wait();  // already taken
    // With no Wait here, the exception is still pending at the next Start.
    worker.Start([] { throw std::runtime_error("second"); });
    std::atomic<bool> thirdRan{false};
    EXPECT_THROW(worker.Start([&] { thirdRan = true; }), std::runtime_error);
    worker.Wait();
    EXPECT_FALSE(thirdRan.load());  // Start failed before it handed the job over
    worker.Start([&] { thirdRan = true; });
    worker.Wait();
    EXPECT_TRUE(thirdRan.load());
}

TEST(OPAsync, DestroyWaitsForTheJobAndDropsItsException) {
    std::atomic<bool> finished{false};
    {
        // The inner scope runs the destructor before the check. The flag is set just before the
        // throw, so true means the job got that far.
        OPAsync worker;
        worker.Start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            finished = true;
            throw std::runtime_error("dropped");
        });
    }
    EXPECT_TRUE(finished.load());
}

} // namespace
} // namespace tq
