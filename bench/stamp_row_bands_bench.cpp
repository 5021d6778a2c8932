// Prepared stamps laid as the stochastic painting lays its strokes of 100 pixels on a
// 900x900 region: whole rows (a band pass does this for every stroke) and the points
// of every fifth row and column (the scoring's lattice copy), with a 250-texel mark.
#include "effects/painting/stamp_row_bands.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kCell = 250, kSide = 900, kStep = 5, kStamps = 1024;

// The fixed seed gives both benchmarks the same stamps within one build, so their times compare
// like with like.
struct Fixture {
    tq::BrushStamp mark;
    std::vector<QRect> covered;
    std::vector<tq::PreparedStamp> stamps;
    Fixture() {
        std::mt19937 gen(307);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
        std::vector<uint8_t> alpha(static_cast<size_t>(kCell) * kCell, 0);
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                // An ellipse around (125, 125) with half-axes of 110 and 45 texels: the strict
                // test covers x 16 to 234 and y 81 to 169. Texels outside it keep alpha 0, and
                // those inside get at least 1.
                const double dx = (x - 125) / 110.0, dy = (y - 125) / 45.0;
                if (dx * dx + dy * dy < 1) alpha[static_cast<size_t>(y) * kCell + x] = static_cast<uint8_t>(pick(1, 255));
            }
        mark = tq::MakeBrushStamp(std::move(alpha), kCell);
        // Computed once for the mark and handed to each PrepareStamp by pointer.
        covered = tq::CoveredTexels(mark);
        for (int i = 0; i < kStamps; ++i)
            stamps.push_back(tq::PrepareStamp(kSide, kSide, mark, pick(0, kSide - 1), pick(0, kSide - 1),
                                              std::uniform_real_distribution<double>(0, 2 * M_PI)(gen), 100, 0.5,
                                              tq::MakePix(255, pick(0, 255), pick(0, 255), pick(0, 255)), &covered));
    }
};

void BM_StampRows(benchmark::State& state) {
    // The stamps are prepared before the loop, so only the laying is timed.
    const Fixture f;
    QImage painting(kSide, kSide, tq::kPixelFormat);
    // Filled once only: later iterations lay their stamps over what earlier ones left.
    painting.fill(0xFFFFFFFFu);
    const tq::RowWriter rows(painting);
    for (auto _ : state)
        for (const tq::PreparedStamp& s : f.stamps) tq::PaintPreparedStampRows(rows, s, 0, kSide - 1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStamps);
}
BENCHMARK(BM_StampRows)->Unit(benchmark::kMillisecond);

void BM_StampLattice(benchmark::State& state) {
    const Fixture f;
    // Coordinates 0, 5, ..., 895 give 899 / 5 + 1 = 180 points a side, 32,400 in all.
    const int side = (kSide - 1) / kStep + 1;
    std::vector<uint32_t> points(static_cast<size_t>(side) * side, 0xFFFFFFFFu);
    for (auto _ : state)
        for (const tq::PreparedStamp& s : f.stamps) tq::PaintPreparedStampLattice(points.data(), side, kStep, s);
    // Marks the points as used, so that the writes to them cannot be dropped as dead.
    benchmark::DoNotOptimize(points.data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStamps);
}
BENCHMARK(BM_StampLattice)->Unit(benchmark::kMillisecond);

} // namespace
