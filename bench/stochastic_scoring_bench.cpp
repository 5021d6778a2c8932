// The stochastic painting's stroke estimate, one try at a time, as the preview of a
// 900x900 region scores its strokes of 100 pixels: on lattice copies of every fifth
// row and column, with 38 marks cut to their rectangles of texels of 11 and more
// (about 830 KB in all, as the template sheet's), at random places, marks and turns.
#include "effects/painting/stochastic_scoring.h"
#include "core/picture_repository.h"
#include "gfx/image.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kCell = 250, kMarks = 38, kSide = 900, kStep = 5;

// One mark cut out of its cell. The offset is the place of its first texel in the alpha array
// shared by the marks; the bounds are inclusive and in cell coordinates, not relative to left and
// top.
struct Mark {
    size_t offset = 0;
    int left = 0, top = 0, width = 0, height = 0;
    int sumLow = 0, sumHigh = 0, differenceLow = 0, differenceHigh = 0;
    int slantLow[4] = {}, slantHigh[4] = {};
};

// First argument 1: the marks' slanted bounds given too (the 16-sided cut), 0: the
// octagon alone. Second: the lanes at most (16, 8 or 1).
void BM_StochasticScoringTry(benchmark::State& state) {
    const bool loose = state.range(0) == 0;
    const int lanes = static_cast<int>(state.range(1));
    std::mt19937 gen(307);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    auto real = [&] { return std::uniform_real_distribution<double>(0, 1)(gen); };
    // 899 / 5 + 1 = 180 points a side.
    const int lattice = (kSide - 1) / kStep + 1;
    std::vector<uint32_t> source(static_cast<size_t>(lattice) * lattice), painting(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = tq::MakePix(255, pick(0, 255), pick(0, 255), pick(0, 255));
        painting[i] = tq::MakePix(255, pick(0, 255), pick(0, 255), pick(0, 255));
    }
    // The marks as the effect cuts them: alpha 1 - luminance, each cut to the
    // rectangle of its texels of 11 and more.
    if (!tq::Repository()) tq::CreateRepository();
    const tq::SharedPicture sheetPicture = tq::Repository()->TemplateMatchingBrushes.Get();
    // Without the sheet there are no marks to score, so the run reports an error instead of a
    // time.
    if (!sheetPicture || sheetPicture->isNull()) {
        state.SkipWithError("no template sheet");
        return;
    }
    const QImage sheet = sheetPicture->convertToFormat(tq::kPixelFormat);
    std::vector<Mark> marks(kMarks);
    std::vector<uint8_t> alpha;
    for (int i = 0; i < kMarks; ++i) {
        std::vector<uint8_t> cell(static_cast<size_t>(kCell) * kCell, 0);
        // The sheet holds five cells a row: mark 7 is in column 2 of row 1, from texel (500, 250).
        // Where a cell passes the sheet's edge the loops stop early and its remaining texels stay
        // 0.
        for (int y = 0; y < kCell && (i / 5) * kCell + y < sheet.height(); ++y)
            for (int x = 0; x < kCell && (i % 5) * kCell + x < sheet.width(); ++x) {
                const uint32_t p = tq::Unpremultiply(sheet.pixel((i % 5) * kCell + x, (i / 5) * kCell + y));
                const double lum = (0.299 * tq::PixR(p) + 0.587 * tq::PixG(p) + 0.114 * tq::PixB(p)) / 255.0;
                // Dark is opaque: black gives 255 and white gives 0.
                cell[static_cast<size_t>(y) * kCell + x] = static_cast<uint8_t>(std::lround(255.0 * (1.0 - lum)));
            }
        // Each bound starts outside its possible range, so the first texel that counts replaces
        // it. In a cell x + y runs from 0 to 498 and x - y from -249 to 249. An x1 still at -1
        // afterwards means that no texel reached 11.
        int x0 = kCell, x1 = -1, y0 = kCell, y1 = -1, s0 = 2 * kCell, s1 = -1, d0 = kCell, d1 = -kCell;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (cell[static_cast<size_t>(y) * kCell + x] >= 11) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                    s0 = std::min(s0, x + y);
                    s1 = std::max(s1, x + y);
                    d0 = std::min(d0, x - y);
                    d1 = std::max(d1, x - y);
                }
        if (x1 < 0) continue;
        // The offset is the array's size before this mark's rows are appended below, which is
        // where its first texel will land.
        marks[i] = {alpha.size(), x0, y0, x1 - x0 + 1, y1 - y0 + 1, s0, s1, d0, d1};
        for (int k = 0; k < 4; ++k) {
            // The minimum starts at 1,048,576 and the maximum at its negative. With coordinates up
            // to 249 a texel replaces both as long as the absolute weights of a slant add up to
            // less than about 4,200.
            marks[i].slantLow[k] = 1 << 20;
            marks[i].slantHigh[k] = -(1 << 20);
        }
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (cell[static_cast<size_t>(y) * kCell + x] >= 11)
                    for (int k = 0; k < 4; ++k) {
                        const int v = tq::kSlants[k][0] * x + tq::kSlants[k][1] * y;
                        marks[i].slantLow[k] = std::min(marks[i].slantLow[k], v);
                        marks[i].slantHigh[k] = std::max(marks[i].slantHigh[k], v);
                    }
        // Only the rectangle is kept, row after row without gaps, so the mark's width is also its
        // row stride.
        for (int y = y0; y <= y1; ++y)
            alpha.insert(alpha.end(), &cell[static_cast<size_t>(y) * kCell + x0], &cell[static_cast<size_t>(y) * kCell + x1 + 1]);
    }
    // Four spare zero bytes keep a four-byte load that begins at the last texel inside the array.
    // This has to come before the tries are filled, since growing the array may move it and they
    // keep pointers into it.
    alpha.resize(alpha.size() + 4, 0);
    // The tries: strokes of 100 pixels anywhere in the region.
    constexpr int kTries = 4096;
    const double size = 100, half = size * 0.5;
    // Half the stroke times about the square root of 2 reaches the corners of the square at any
    // turn: 50 * 1.414 = 70.7, rounded up to 71.
    const int reach = static_cast<int>(std::ceil(half * 1.414));
    std::vector<tq::StrokeScoring> tries(kTries);
    // The tries hold bare pointers into source, painting and alpha, so none of the three may be
    // resized from here on.
    for (tq::StrokeScoring& s : tries) {
        const int x = pick(0, kSide - 1), y = pick(0, kSide - 1);
        const Mark& m = marks[pick(0, kMarks - 1)];
        const double rot = real() * 2 * M_PI;
        s.source = source.data();
        s.sourceStride = lattice;
        s.sourceDiv = kStep;
        s.painting = painting.data();
        s.paintingStride = lattice;
        s.paintingDiv = kStep;
        s.alpha = alpha.data() + m.offset;
        s.alphaLeft = m.left;
        s.alphaTop = m.top;
        s.alphaWidth = m.width;
        s.alphaHeight = m.height;
        s.sumLow = m.sumLow;
        s.sumHigh = m.sumHigh;
        s.differenceLow = m.differenceLow;
        s.differenceHigh = m.differenceHigh;
        // In the loose case the slant fields keep the defaults of StrokeScoring.
        if (!loose)
            for (int k = 0; k < 4; ++k) {
                s.slantLow[k] = m.slantLow[k];
                s.slantHigh[k] = m.slantHigh[k];
            }
        s.strokeAlpha = 128;
        // The colour of the lattice point at or before the stroke's centre; x = 899 gives column
        // 179, the last one.
        s.paintColour = source[static_cast<size_t>(y / kStep) * lattice + x / kStep];
        s.x = x;
        s.y = y;
        // Rows and columns are inclusive and cut to the region: x = 10 gives columns 0 to 81.
        s.r0 = std::max(0, y - reach);
        s.r1 = std::min(kSide - 1, y + reach);
        s.q0 = std::max(0, x - reach);
        s.q1 = std::min(kSide - 1, x + reach);
        s.step = kStep;
        // The turn is negated because it leads from the region back into the mark, and the scale
        // goes the same way: 250 / 100 = 2.5 texels per pixel.
        s.cs = std::cos(-rot);
        s.sn = std::sin(-rot);
        s.scale = kCell / size;
    }
    int64_t done = 0;
    for (auto _ : state) {
        // Scoring takes the tries as constants, so each iteration repeats the same 4096.
        for (const tq::StrokeScoring& s : tries) benchmark::DoNotOptimize(tq::ScoreStrokeInLanes(s, lanes));
        done += kTries;
    }
    state.SetItemsProcessed(done);
}
// The first two runs differ only in the slanted bounds, the last two only in the number of lanes.
BENCHMARK(BM_StochasticScoringTry)->Args({0, 16})->Args({1, 16})->Args({1, 8})->Unit(benchmark::kMillisecond);

} // namespace
