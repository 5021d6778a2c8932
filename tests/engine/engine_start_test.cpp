#include "engine/engine_start.h"

#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <QThreadPool>

using namespace tq;

namespace {
struct PoolCase {
    int cpus;
    int limit;     // the "cores" setting, 0 = automatic
    int expected;  // the default pool's maximum
};
} // namespace

TEST(EngineStart, SizesTheDefaultPoolByTheEffectThreadRule) {
    const PoolCase cases[] = {
        {1, 0, 1},    // never below one
        {2, 0, 1},    // CPUs - 1 below 4 CPUs
        {3, 0, 2},
        {4, 0, 2},    // CPUs - 2 from 4 CPUs up
        {8, 0, 6},
        {32, 0, 12},  // 16 threads, the pool clamped to 12
        {8, 3, 3},    // a user limit below the CPUs
        {2, 6, 2},    // a user limit above them
    };
    for (const PoolCase& c : cases) {
        SetCpuCountForTesting(c.cpus);
        SetThreadLimit(c.limit);
        QThreadPool::globalInstance()->setMaxThreadCount(99);  // as an unsized pool would be
        StartEngine();
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), c.expected) << c.cpus << " " << c.limit;
        EXPECT_EQ(ThreadLimit(), c.limit) << c.cpus;  // the start keeps the user's limit
    }
    SetCpuCountForTesting(0);
    SetThreadLimit(0);
}
