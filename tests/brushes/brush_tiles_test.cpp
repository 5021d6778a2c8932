/*
 * Sends brush strokes through ProcessBrushTiles with a fake effect and checks which areas get
 * computed, what context each run sees and what the tile cache saves. The fixture registers
 * InvertAndRecord, which logs every run in g_runs; Runs() hands that log over and empties it. A
 * test therefore has to drain the log between strokes if a count is to stand for one stroke. Log,
 * switches and tile cache outlive a single test, so the fixture clears them before and after. The
 * last test needs no effect and checks masking and compositing directly.
 */
#include "brushes/brush_tiles.h"

#include "brushes/brush_tile_cache.h"
#include "brushes/brushed_compositing.h"
#include "engine/effect_dispatch.h"
#include "engine/kept_pictures.h"
#include "vector/pending_vector_result.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

using namespace tq;

namespace {

constexpr int kFake = 993;

// What the fake effect saw in one run.
struct RunRecord {
    QRect baseRect;  // the crop, from the brush base offset and the destination's size
    bool hasBase = false;
    bool hasWork = false;
    int seed = 0;
};

// Guards the log, so that runs on several threads may add to it. The effect reads the two switches
// below without the lock: change them only between strokes.
std::mutex g_mutex;
std::vector<RunRecord> g_runs;
// -1 matches no run, since the indices start at 0.
int g_throwOnRun = -1;          // the run (0-based) that raises
bool g_clearCacheInRun = false;  // every run empties the tile cache

// A local effect: each output pixel is the inverted source pixel at the same place,
// recording what the run saw.
void InvertAndRecord(const SharedPicture& source, QImage& dest, int, int, int, int, int, bool) {
    RunRecord r;
    r.baseRect = QRect(BrushBaseOffset(), dest.size());
    r.hasBase = BrushBasePicture() != nullptr;
    r.hasWork = !GetBrushWork().Dist.empty();
    r.seed = LastSeed();
    size_t index;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Taken under the same lock as the push, so no two runs share an index. Runs() empties the
        // log, which makes the numbering start again at 0.
        index = g_runs.size();
        g_runs.push_back(r);
    }
    if (g_clearCacheInRun) ClearBrushTileCache();
    // Raised after the run was logged, so a failing run still counts in Runs().
    if (static_cast<int>(index) == g_throwOnRun) throw std::runtime_error("tile failed");
    for (int y = 0; y < dest.height(); ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(source->constScanLine(y));
        uint32_t* out = reinterpret_cast<uint32_t*>(dest.scanLine(y));
        // Inverts the colour and forces full alpha: 0xFF102030 becomes 0xFFEFDFCF. The source has
        // to be at least as large as the destination, as the reads are not checked.
        for (int x = 0; x < dest.width(); ++x) out[x] = 0xFF000000u | (~in[x] & 0x00FFFFFFu);
    }
}

// An opaque picture whose every pixel differs from its neighbours.
SharedPicture Pattern(int w, int h) {
    Surface s = MakeSurface(w, h);
    // Pixel (3, 2) gets 3, 2 and 21 + 26 = 47. The masks keep the values in a byte, so the pattern
    // repeats after 256 columns or rows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.setPixel(x, y, MakePix(255, x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF));
    return MakeImage(s);
}

SharedPicture MaskOf(QSize size, const std::vector<QRect>& painted, uint32_t value = 0xFFFFFFFFu) {
    Surface s = MakeSurface(size.width(), size.height());
    // QRect's bottom() and right() are inclusive, hence <=: a 6 x 6 spot at 100 covers 100 to 105.
    for (const QRect& r : painted)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) s.setPixel(x, y, value);
    return MakeImage(s);
}

class BrushTiles : public ::testing::Test {
protected:
    void SetUp() override {
        SetTestEffectProc(kFake, InvertAndRecord);
        ClearBrushTileCache();
        Reset();
    }
    void TearDown() override {
        SetTestEffectProc(kFake, nullptr);
        ClearBrushTileCache();
        Reset();
    }
    // Also resets the switches, so a test that ends early can't make the next one throw or lose
    // its cache.
    static void Reset() {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_runs.clear();
        g_throwOnRun = -1;
        g_clearCacheInRun = false;
    }
    static std::vector<RunRecord> Runs() {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::vector<RunRecord> r = g_runs;
        g_runs.clear();
        return r;
    }
    // One stroke as the manual brush runs it.
    SharedPicture Stroke(const SharedPicture& mask, int reach, const QString& key, int64_t* work = nullptr,
                         BrushCrop* used = nullptr) {
        BrushCrop crop;
        // The crop comes from the mask's painted bounds, so two distant spots give one crop that
        // spans both.
        EXPECT_TRUE(BrushCropRect(base->size(), source->size(), MaskBoundsOf(mask), crop));
        if (used) *used = crop;
        int64_t w = 0;
        // Effect and parameters are the same in every stroke; a test that wants the cache to see
        // another effect passes another key.
        SharedPicture out = ProcessBrushTiles(base, source, mask, crop, BrushedEffect{kFake, {1, 2, 3, 4, 5}}, reach,
                                              key, w);
        if (work) *work = w;
        return out;
    }

    // Members are initialised in declaration order, so base has to stand before source, which
    // starts as the same picture.
    SharedPicture base = Pattern(640, 400);
    SharedPicture source = base;
};

// Two spots far apart: the tiles between them are never computed.
const std::vector<QRect> kTwoSpots = {QRect(100, 100, 6, 6), QRect(500, 300, 6, 6)};

// Compares `a` and `b` (crop-sized) over the painted pixels of `mask` at `crop`.
int PaintedDifferences(const SharedPicture& a, const SharedPicture& b, const SharedPicture& mask, const QRect& crop) {
    int differing = 0;
    // a and b are indexed from the crop's corner, the mask from the picture's, so only the mask
    // lookup adds the crop's offset.
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x)
            if (PixA(mask->pixel(crop.left() + x, crop.top() + y)) != 0 && a->pixel(x, y) != b->pixel(x, y))
                ++differing;
    return differing;
}

} // namespace

TEST_F(BrushTiles, TilePathEqualsTheWholeCropRunForALocalEffect) {
    const SharedPicture mask = MaskOf(base->size(), kTwoSpots);
    for (const QString& key : {QString(), QStringLiteral("k")}) {
        ClearBrushTileCache();
        BrushCrop crop;
        int64_t work = 0;
        const SharedPicture tiles = Stroke(mask, 48, key, &work, &crop);
        EXPECT_GT(Runs().size(), 1u) << key.toStdString();
        EXPECT_LT(work, int64_t(crop.baseCrop.width()) * crop.baseCrop.height()) << key.toStdString();
        const SharedPicture whole = RunEffectOnCrop(base, source, crop, BrushedEffect{kFake, {1, 2, 3, 4, 5}}, nullptr);
        // Drops the whole-crop run from the log; otherwise the next key's count would include it.
        Runs();
        // Fatal on a mismatch, because the comparison below reads both pictures over the full
        // crop.
        ASSERT_EQ(tiles->size(), crop.baseCrop.size());
        EXPECT_EQ(PaintedDifferences(tiles, whole, mask, crop.baseCrop), 0) << key.toStdString();
        // Tiles the mask does not touch keep the unprocessed source pixels.
        const QPoint between = QPoint(300, 200) - crop.baseCrop.topLeft();
        EXPECT_EQ(tiles->pixel(between), source->pixel(300, 200));
    }
}

TEST_F(BrushTiles, ReachZeroRunsTheWholeCropOnceWithTheGridAndTheBasePart) {
    const SharedPicture mask = MaskOf(base->size(), kTwoSpots);
    BrushCrop crop;
    int64_t work = 0;
    Stroke(mask, 0, QString(), &work, &crop);
    const std::vector<RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].baseRect, crop.baseCrop);
    EXPECT_TRUE(runs[0].hasBase);
    EXPECT_TRUE(runs[0].hasWork);
    EXPECT_EQ(work, int64_t(crop.baseCrop.width()) * crop.baseCrop.height());
    // The context is gone after the run.
    EXPECT_EQ(BrushBasePicture(), nullptr);
    EXPECT_TRUE(GetBrushWork().Dist.empty());
}

TEST_F(BrushTiles, WithoutCacheAMaskOverEveryTileRunsTheWholeCropOnce) {
    // Painted everywhere: tiles would cost at least 85 % of the crop.
    const SharedPicture mask = MaskOf(base->size(), {QRect(0, 0, 640, 400)});
    int64_t work = 0;
    BrushCrop crop;
    Stroke(mask, 48, QString(), &work, &crop);
    const std::vector<RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].hasWork);
    EXPECT_EQ(runs[0].baseRect, crop.baseCrop);
    EXPECT_EQ(work, 640 * 400);
}

TEST_F(BrushTiles, TileRunsHaveNoGridAndShareOneSeedPerStroke) {
    const SharedPicture mask = MaskOf(base->size(), kTwoSpots);
    Stroke(mask, 48, QString());
    const std::vector<RunRecord> first = Runs();
    ASSERT_GE(first.size(), 2u);
    for (const RunRecord& r : first) {
        EXPECT_FALSE(r.hasWork);
        EXPECT_TRUE(r.hasBase);
        EXPECT_EQ(r.seed, first[0].seed);
    }
    // With an empty key nothing is cached, so the same stroke runs again and has a seed to
    // compare.
    Stroke(mask, 48, QString());
    const std::vector<RunRecord> second = Runs();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second[0].seed, first[0].seed);
}

TEST_F(BrushTiles, AStrokeArchivesThePendingVectorResultOnceUnlessCollectingAPatch) {
    PendingVectorResult& vector = TheVectorResult();
    const SharedPicture mask = MaskOf(base->size(), kTwoSpots);
    for (bool patchMode : {false, true}) {
        vector.Reset();
        std::vector<VectorRegion> regions(1);
        regions[0].Color = 0xFFFF0000u;
        vector.StoreVectorResult(RegionList(std::move(regions)), {}, 640, 400, 0, 1, VectorDrawMode{}, false);
        vector.SetPatchMode(patchMode);
        // Measured as a difference, since the archive may already hold results: a plain stroke
        // adds one, a stroke in patch mode none.
        const size_t archived = vector.Archive().size();
        Stroke(mask, 48, QString());
        EXPECT_EQ(vector.HasContent(), patchMode);
        EXPECT_EQ(vector.Archive().size(), archived + (patchMode ? 0 : 1));
    }
    // The result object is shared with other tests, so patch mode must not stay on.
    vector.SetPatchMode(false);
    vector.Reset();
}

TEST_F(BrushTiles, TheCacheRunsOnlyNewTilesAndNoneOverDoneTiles) {
    const QRect spotA(100, 100, 6, 6), spotB(500, 300, 6, 6);
    const SharedPicture first = Stroke(MaskOf(base->size(), {spotA}), 48, "k");
    EXPECT_FALSE(Runs().empty());
    // The same stroke again: assembled from the cache alone.
    const SharedPicture again = Stroke(MaskOf(base->size(), {spotA}), 48, "k");
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(*again, *first);
    // A stroke over A and B computes only around B.
    Stroke(MaskOf(base->size(), {spotA, spotB}), 48, "k");
    const std::vector<RunRecord> runs = Runs();
    ASSERT_FALSE(runs.empty());
    // The square spans 96 to 127 both ways and holds all of spot A; a run that touched it would
    // repeat finished work.
    for (const RunRecord& r : runs) EXPECT_FALSE(r.baseRect.intersects(QRect(96, 96, 32, 32))) << r.baseRect.x();
}

TEST_F(BrushTiles, AnotherKeyOrBaseSizeDiscardsTheCache) {
    const SharedPicture mask = MaskOf(base->size(), kTwoSpots);
    Stroke(mask, 48, "k");
    const size_t cold = Runs().size();
    Stroke(mask, 48, "other");
    EXPECT_EQ(Runs().size(), cold);
    // Returning to the first key costs a full set of runs again: the stroke under the other key
    // replaced its tiles.
    Stroke(mask, 48, "k");
    EXPECT_EQ(Runs().size(), cold);
    // A base of another size (a frame) under the same key.
    base = Pattern(660, 420);
    // The mask is rebuilt at the new base size, while the source stays 640 x 400.
    Stroke(MaskOf(base->size(), kTwoSpots), 48, "k");
    EXPECT_FALSE(Runs().empty());
}

TEST_F(BrushTiles, AClearMidRunMarksNothing) {
    const SharedPicture mask = MaskOf(base->size(), kTwoSpots);
    // The effect now empties the cache while the stroke is still running, so its finished tiles
    // must not be marked as done afterwards.
    g_clearCacheInRun = true;
    Stroke(mask, 48, "k");
    const size_t cold = Runs().size();
    g_clearCacheInRun = false;
    Stroke(mask, 48, "k");
    EXPECT_EQ(Runs().size(), cold);
}

TEST_F(BrushTiles, AThrowingTileMarksNothingAndLeavesNoContext) {
    const SharedPicture mask = MaskOf(base->size(), kTwoSpots);
    g_throwOnRun = 1;
    EXPECT_THROW(Stroke(mask, 48, "k"), std::runtime_error);
    EXPECT_EQ(BrushBasePicture(), nullptr);
    EXPECT_TRUE(GetBrushWork().Dist.empty());
    EXPECT_EQ(Runs().size(), 2u);
    // The drained log counts from 0 again, so without this the next stroke's second run would
    // throw too.
    g_throwOnRun = -1;
    Stroke(mask, 48, "k");
    EXPECT_EQ(Runs().size(), 2u);  // the first tile too is computed again
    // Served from the cache alone, which shows that the stroke after the failure did mark its
    // tiles.
    Stroke(mask, 48, "k");
    EXPECT_TRUE(Runs().empty());
}

TEST(BrushedCompositing, OpacityZeroKeepsTheBaseAndOneReplacesPaintedPixels) {
    const SharedPicture base = Pattern(64, 48);
    Surface red = MakeSurface(20, 10);
    red.fill(0xFFFF0000u);
    // Mask: left half fully painted, right half unpainted.
    const SharedPicture maskCrop = MaskOf({20, 10}, {QRect(0, 0, 10, 10)});
    const SharedPicture masked = MaskBrushedCrop(MakeImage(red), maskCrop);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(masked->pixel(15, 3), 0u);
    const SharedPicture none = CompositeBrushedCrop(base, masked, 5, 7, 0.0f);
    EXPECT_EQ(*none, *base);
    const SharedPicture full = CompositeBrushedCrop(base, masked, 5, 7, 1.0f);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The crop sits at (5, 7) and its mask is painted 10 wide and 10 high: columns 5 to
            // 14, rows 7 to 16. The unpainted half, columns 15 to 24, must leave the base as it
            // was.
            const bool painted = x >= 5 && x < 15 && y >= 7 && y < 17;
            EXPECT_EQ(full->pixel(x, y), painted ? 0xFFFF0000u : base->pixel(x, y)) << x << "," << y;
        }
    // Half alpha in the mask halves the crop (colour and alpha).
    const SharedPicture half = MaskBrushedCrop(MakeImage(red), MaskOf({20, 10}, {QRect(0, 0, 20, 10)}, 0x80808080u));
    EXPECT_EQ(PixA(half->pixel(0, 0)), 0x80);
    // Red falls along with alpha, 255 to 128, as premultiplied pixels need.
    EXPECT_EQ(PixR(half->pixel(0, 0)), 0x80);
}
