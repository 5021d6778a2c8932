// Stamps laid in row bands, against PaintStampOver laying them one after another.
#include "effects/painting/brush_stamps.h"
#include "effects/painting/stamp_row_bands.h"
#include "gfx/image.h"
#include "gfx/parallel.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <cmath>

using namespace tq;

namespace {

// A lopsided brush (a ramp, a hole and a hard edge), so a turn or a shift shows.
BrushStamp Lopsided(int side) {
    std::vector<uint8_t> a(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int dx = x - side / 3, dy = y - side / 2;
            int v = dx * dx + dy * dy < side * side / 16 ? 0 : (x * 255) / side;
            if (y < side / 5) v = 255;
            a[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(v);
        }
    return MakeBrushStamp(std::move(a), side);
}

// The lopsided brush within a clear frame: only the texels from a fifth to two
// thirds across and from a quarter to nine tenths down are not 0.
BrushStamp Framed(int side) {
    const BrushStamp inner = Lopsided(side);
    std::vector<uint8_t> a = inner.alpha;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (x < side / 5 || x > side * 2 / 3 || y < side / 4 || y > side * 9 / 10) a[static_cast<size_t>(y) * side + x] = 0;
    return MakeBrushStamp(std::move(a), side);
}

QImage Painting(int width, int height) {
    QImage img = MakeSurface(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = MakePix(255, (x * 7) & 255, (y * 5) & 255, (x + y) & 255);
    return img;
}

struct Stroke {
    double cx, cy, angle, size, opacity;
    uint32_t colour;
};

std::vector<Stroke> RandomStrokes(int count, int width, int height, uint32_t seed) {
    LcgRandom r{seed};
    std::vector<Stroke> strokes;
    for (int k = 0; k < count; ++k) {
        const uint32_t a = 40 + r.Next(216);
        strokes.push_back({r.NextReal() * (width + 20) - 10, r.NextReal() * (height + 20) - 10,
                           r.NextReal() * 2 * M_PI, 3 + r.NextReal() * 60, 0.1 + r.NextReal(),
                           MakePix(a, r.Next(a + 1), r.Next(a + 1), r.Next(a + 1))});
    }
    return strokes;
}

int Differences(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += ConstRow(a, y)[x] != ConstRow(b, y)[x];
    return n;
}

} // namespace

// One stamp laid band by band, for bands of several heights, gives PaintStampOver's pixels.
TEST(StampRowBands, CoveredTexelsOfEachCopy) {
    const BrushStamp brush = Framed(64);
    const std::vector<QRect> covered = CoveredTexels(brush);
    ASSERT_EQ(covered.size(), brush.levels.size());
    // Full size: columns 12..42, rows 16..57, less what the lopsided brush leaves clear
    // there (its ramp is 0 in columns 0..0 only, its hole lies inside).
    EXPECT_EQ(covered[0], QRect(QPoint(12, 16), QPoint(42, 57)));
    const BrushStamp clear = MakeBrushStamp(std::vector<uint8_t>(16 * 16, 0), 16);
    for (const QRect& r : CoveredTexels(clear)) EXPECT_TRUE(r.isEmpty());
}

TEST(StampRowBands, AStampLaidBandByBandMatchesPaintStampOver) {
    const BrushStamp lopsided = Lopsided(64), framed = Framed(64);
    const std::vector<QRect> framedCovered = CoveredTexels(framed);
    const int W = 90, H = 70;
    struct Case {
        double cx, cy, angle, size, opacity;
    } cases[] = {
        {45, 35, 0, 40, 1},                // upright, whole
        {45.3, 35.7, 0.7, 64, 0.6},        // turned, full-size copy
        {10, 5, 2.9, 50, 1},               // clipped at the top left
        {85, 66, -1.2, 33, 0.8},           // clipped at the bottom right
        {40, 30, M_PI / 2, 13, 1},         // small: a coarser copy
        {20.5, 50.5, 4.0, 7, 0.3},         // tiny and faint
    };
    for (const Case& c : cases)
        for (int bandRows : {1, 5, 16, H})
            for (int form = 0; form < 3; ++form) {
            // The lopsided brush; the framed one; the framed one with its covered texels.
            const BrushStamp& brush = form == 0 ? lopsided : framed;
            const std::vector<QRect>* covered = form == 2 ? &framedCovered : nullptr;
            const uint32_t colour = MakePix(200, 150, 20, 90);
            QImage expected = Painting(W, H);
            PaintStampOver(expected, brush, c.cx, c.cy, c.angle, c.size, c.opacity, colour);
            const PreparedStamp s = PrepareStamp(W, H, brush, c.cx, c.cy, c.angle, c.size, c.opacity, colour, covered);
            // The widest runs, and runs of 16, 8 and 1 pixels at a time.
            for (int lanes : {0, 16, 8, 1}) {
                QImage banded = Painting(W, H);
                RowWriter rows(banded);
                for (int lo = 0; lo < H; lo += bandRows) {
                    if (lanes == 0) PaintPreparedStampRows(rows, s, lo, lo + bandRows - 1);
                    else PaintPreparedStampRowsInLanes(rows, s, lo, lo + bandRows - 1, lanes);
                }
                EXPECT_EQ(Differences(banded, expected), 0)
                    << c.cx << "," << c.cy << " bands of " << bandRows << " form " << form << " lanes " << lanes;
                EXPECT_GT(Differences(banded, Painting(W, H)), 0);  // something was laid
            }
        }
}

// Many overlapping stamps laid in bands on the pool (with finishes between) give the
// picture PaintStampOver gives laying them in order, with any number of threads.
TEST(StampRowBands, OverlappingStampsComeOutInTheirOrder) {
    const BrushStamp brush = Framed(48);
    const std::vector<QRect> covered = CoveredTexels(brush);
    const int W = 150, H = 211;
    const std::vector<Stroke> strokes = RandomStrokes(3000, W, H, 7);
    QImage expected = Painting(W, H);
    for (const Stroke& s : strokes)
        PaintStampOver(expected, brush, s.cx, s.cy, s.angle, s.size, s.opacity, s.colour);
    const int saved = QThreadPool::globalInstance()->maxThreadCount();
    for (int threads : {1, 2, 6}) {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        QImage banded = Painting(W, H);
        {
            StampRowBands bands(RowWriter(banded), H);
            for (size_t k = 0; k < strokes.size(); ++k) {
                const Stroke& s = strokes[k];
                bands.Add(PrepareStamp(W, H, brush, s.cx, s.cy, s.angle, s.size, s.opacity, s.colour,
                                       k % 2 ? &covered : nullptr));
                if (k == 1000) bands.Finish();
            }
            bands.Finish();
        }
        EXPECT_EQ(Differences(banded, expected), 0) << threads << " threads";
    }
    QThreadPool::globalInstance()->setMaxThreadCount(saved);
}

// The stamp laid at the lattice points only gives PaintStampOverLattice's points, for
// lattices of several steps, with and without the covered texels.
TEST(StampRowBands, TheLatticePointsMatchPaintStampOverLattice) {
    const BrushStamp brush = Framed(64);
    const std::vector<QRect> covered = CoveredTexels(brush);
    const int W = 97, H = 83;
    const std::vector<Stroke> strokes = RandomStrokes(300, W, H, 3);
    for (int lattice : {2, 3, 5})
        for (bool cut : {false, true}) {
            const int lw = (W - 1) / lattice + 1, lh = (H - 1) / lattice + 1;
            std::vector<uint32_t> expected(static_cast<size_t>(lw) * lh), got;
            for (size_t i = 0; i < expected.size(); ++i) expected[i] = MakePix(255, i & 255, (i * 3) & 255, 40);
            got = expected;
            for (const Stroke& s : strokes) {
                PaintStampOverLattice(expected.data(), lw, W, H, lattice, brush, s.cx, s.cy, s.angle, s.size, s.opacity,
                                      s.colour);
                PaintPreparedStampLattice(got.data(), lw, lattice,
                                          PrepareStamp(W, H, brush, s.cx, s.cy, s.angle, s.size, s.opacity, s.colour,
                                                       cut ? &covered : nullptr));
            }
            int differ = 0;
            for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
            EXPECT_EQ(differ, 0) << "lattice " << lattice << (cut ? " cut" : "");
        }
}
