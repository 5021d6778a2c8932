// A warm painter allocates nothing per stroke but the traced polyline and, without
// relief threads or with an empty job pool, a relief job. Allocations are counted on
// the calling thread while a stroke runs, through a replaced operator new; the
// sanitizer builds keep their own allocator and skip the test.
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TM_COUNT_ALLOCATIONS 0
#else
#define TM_COUNT_ALLOCATIONS 1
#endif

namespace {

thread_local bool t_counting = false;
thread_local int t_allocations = 0;

} // namespace

#if TM_COUNT_ALLOCATIONS
void* operator new(std::size_t n) {
    if (t_counting) ++t_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace tq;
using namespace tq::classic;

namespace {

int StrokeAllocations(Painter& p, const StrokeCall& c) {
    t_allocations = 0;
    t_counting = true;
    const bool kept = StrokeEvaluation(p).RunStroke(c);
    if (kept) p.Commit.KeepStroke(p);
    t_counting = false;
    p.Commit.WaitRelief();
    EXPECT_TRUE(kept);
    return t_allocations;
}

} // namespace

TEST(StrokeAllocation, WarmPainterAllocatesOnlyThePolylineAndAJob) {
    if (!TM_COUNT_ALLOCATIONS) GTEST_SKIP() << "the sanitizers keep their own allocator";
    struct Case {
        int limit;
        int allocations;
    };
    // Limit 1: no team and no relief threads (a job per stroke); limit 8: a team of 6
    // and two relief threads, whose pool gives the job back.
    const Case cases[] = {{1, 2}, {8, 1}};
    for (const Case& k : cases) {
        ThreadLimitPin pin(k.limit);
        auto p = StrokePainter(ClassicPhoto("coffee.png", 320, 240), CPStylePreset("oil"));
        // Two strokes traced along the picture, kept in turn.
        StrokeCall calls[2];
        for (int i = 0; i < 2; ++i) {
            StrokeCall& c = calls[i];
            c.PX = 160 - 50 * float(i), c.PY = 120, c.Wf = i == 0 ? 20.0f : 6.0f, c.Seed = 17 + i;
            p->RefAt(c.PX, c.PY, c.TestR, c.TestG, c.TestB);
            c.R = c.TestR, c.G = c.TestG, c.B = c.TestB;
        }
        for (int warm = 0; warm < 6; ++warm) StrokeAllocations(*p, calls[warm % 2]);
        const size_t points =
            StrokeEvaluation(*p)
                .TraceStroke(calls[0].PX, calls[0].PY, calls[0].Wf, calls[0].TestR, calls[0].TestG, calls[0].TestB)
                .size();
        EXPECT_GT(points, size_t(10));
        EXPECT_EQ(StrokeAllocations(*p, calls[0]), k.allocations) << k.limit;
        EXPECT_EQ(StrokeAllocations(*p, calls[1]), k.allocations) << k.limit;
    }
}
