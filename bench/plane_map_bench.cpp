// The classic painters' shared analysis stages on the pop-art print's analysis grid
// (the 12-megapixel benchmark picture reduced to 1500 x 1000):
//  - BM_DomainTransform/<limit>: the edge-preserving smoothing of three planes;
//  - BM_PlaneMap/<limit>: the whole segmentation with the print's coarse settings.
// <limit> is the thread limit (0: every core).
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "effects/classic/domain_transform.h"
#include "effects/classic/plane_map.h"
#include "gfx/resample.h"
#include "gfx/parallel.h"

#include <QImage>

using namespace tq;
using namespace tq::classic;

namespace {

struct GridPlanes {
    int32_t w = 1500, h = 1000;
    FloatPlane p[3];
};

const GridPlanes& Grid() {
    static const GridPlanes grid = [] {
        GridPlanes g;
        const QImage small =
            ResizeImage(bench::BenchPicture(), g.w, g.h, ResampleFilter::Mitchell).convertToFormat(QImage::Format_RGB888);
        for (FloatPlane& q : g.p) q.resize(size_t(g.w) * g.h);
        for (int32_t y = 0; y < g.h; ++y) {
            const uchar* s = small.constScanLine(y);
            for (int32_t x = 0; x < g.w; ++x)
                for (int c = 0; c < 3; ++c) g.p[c][size_t(y) * g.w + x] = s[x * 3 + c] / 255.0f;
        }
        return g;
    }();
    return grid;
}

void BM_DomainTransform(benchmark::State& state) {
    const GridPlanes& g = Grid();
    SetThreadLimit(int(state.range(0)));
    {
        OPTeam team(0);
        for (auto _ : state) {
            FloatPlane p[3] = {g.p[0], g.p[1], g.p[2]};
            DomainTransform({&p[0], &p[1], &p[2]}, g.w, g.h, &team, 4 * 0.9375f, 0.1f);
            benchmark::DoNotOptimize(p[0].data());
        }
    }
    SetThreadLimit(0);
}
BENCHMARK(BM_DomainTransform)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaneMap(benchmark::State& state) {
    const GridPlanes& g = Grid();
    const float u1 = 0.9375f;
    PlaneMapSettings s;
    s.Cell = 8 * u1, s.MaxCost = 9, s.MinArea = (20 * u1) * (20 * u1), s.SmoothSigma = 4 * u1;
    const FloatPlane* planes[3] = {&g.p[0], &g.p[1], &g.p[2]};
    SetThreadLimit(int(state.range(0)));
    {
        OPTeam team(0);
        for (auto _ : state) benchmark::DoNotOptimize(BuildPlaneMap(planes, g.w, g.h, &team, s));
    }
    SetThreadLimit(0);
}
BENCHMARK(BM_PlaneMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
