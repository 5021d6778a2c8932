/*
 * Checks PatchFill on generated blocks and photograph crops, along with the per-level parameters
 * it works from. A block is a row-major array of pixel words with two byte planes of the same
 * length; PatchFill rewrites the pixels in place, so tests that compare results copy the input
 * first. The generated blocks paint their hole in a marker colour that the background cannot
 * contain, which turns "is it filled" into a count. The photograph test pins whole outputs by
 * digest instead.
 */
#include "brushes/patch_fill.h"

#include "gfx/exceptions.h"
#include "gfx/parallel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

namespace tq {
namespace {

TEST(PatchFillLevels, ParameterRows) {
    struct Case {
        int level, r;
        float distScale;
        int extR, lineHalf;
        float lineStep;
        int searchR;
    };
    // The expected scales fit 200 / max(r, 4), doubled once per level: 200 / 10 = 20 at level 0,
    // 200 / 4 x 4 = 200 at level 2, and 200 / 4 = 50 for r = 2.
    const Case cases[] = {
        {0, 10, 20.0f, 42, 24, 1.75f, 23},
        {2, 4, 200.0f, 15, 15, 1.0f, 14},
        {0, 2, 50.0f, 18, 18, 1.0f, 14},  // the hole width counts as at least 4 in the scale
    };
    for (const Case& c : cases) {
        const FillLevelParameters p = LevelParameters(c.level, c.r, false);
        EXPECT_FLOAT_EQ(p.distScale, c.distScale) << c.level << "," << c.r;
        EXPECT_EQ(p.extR, c.extR);
        EXPECT_EQ(p.lineHalf, c.lineHalf);
        EXPECT_FLOAT_EQ(p.lineStep, c.lineStep);
        EXPECT_EQ(p.searchR, c.searchR);
        EXPECT_EQ(p.netW, 0);
    }
}

// The weight doubles with the level number and stops at 16: level 4 gives the same 16 as level 2,
// where plain doubling would reach 64.
TEST(PatchFillLevels, NeuralWeightsHalvePerLevelDown) {
    EXPECT_EQ(LevelParameters(0, 10, true).netW, 4);
    EXPECT_EQ(LevelParameters(1, 10, true).netW, 8);
    EXPECT_EQ(LevelParameters(2, 10, true).netW, 16);
    EXPECT_EQ(LevelParameters(4, 10, true).netW, 16);
}

// A block of a diagonal colour ramp with a rectangular hole painted magenta.
struct FillBlock {
    int w, h;
    PixelWords px;
    BytePlane hole, excluded;
    // The planes take their length from px, which works because px is declared before them;
    // members initialise in declaration order.
    FillBlock(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_), hole(px.size(), 0), excluded(px.size(), 0) {
        // Red stays 0 in the ramp, so no background pixel can equal the magenta marker. At (12,
        // 18) the green byte is 30, giving 0xFF001E40.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = 0xFF000000u | uint32_t((x + y) % 256) << 8 | 0x40u;
    }
    // The upper bounds are exclusive and nothing is clipped, so the rectangle must lie inside the
    // block. Hole(12, 18, 15, 22) marks 3 x 4 = 12 pixels.
    void Hole(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                hole[size_t(y) * w + x] = 1;
                px[size_t(y) * w + x] = 0xFFFF00FFu;
            }
    }
    int Magenta() const {
        int n = 0;
        for (uint32_t c : px) n += c == 0xFFFF00FFu;
        return n;
    }
};

TEST(PatchFill, SmallBlockHasOneLevelAndFillsItsHole) {
    FillBlock b(27, 40);
    b.Hole(12, 18, 15, 22);
    const PixelWords before = b.px;
    PatchFillReport report;
    PatchFill(b.px, b.hole, b.excluded, b.w, b.h, 4, {}, {}, nullptr, &report);
    EXPECT_EQ(report.levels, 1);
    EXPECT_EQ(b.Magenta(), 0);
    for (size_t i = 0; i < b.px.size(); ++i)
        if (!b.hole[i]) {
            // Pixels outside the hole must keep their exact words, not just similar colours.
            EXPECT_EQ(b.px[i], before[i]) << i;
        }
}

TEST(PatchFill, LargerBlockBuildsAPyramid) {
    FillBlock b(120, 100);
    b.Hole(50, 30, 70, 70);
    PatchFillReport report;
    PatchFill(b.px, b.hole, b.excluded, b.w, b.h, 20, {}, {}, nullptr, &report);
    EXPECT_GE(report.levels, 3);
    EXPECT_EQ(b.Magenta(), 0);
}

TEST(PatchFill, NoDonorRaisesTheMessage) {
    FillBlock b(14, 14);
    b.Hole(4, 4, 10, 10);  // every interior pixel lies within 3 pixels of the hole
    try {
        PatchFill(b.px, b.hole, b.excluded, b.w, b.h, 6, {}, {}, nullptr);
        // FAIL records the failure and returns rather than throwing Exception, so the handler
        // below cannot mistake it for the expected error.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "nothing left around the stroke to fill it from");
    }
}

TEST(PatchFill, HolePixelsAtTheBorderAreFilled) {
    FillBlock b(60, 50);
    // The hole covers columns 0 to 7, so it has no known pixels on its left.
    b.Hole(0, 20, 8, 26);
    PatchFill(b.px, b.hole, b.excluded, b.w, b.h, 6, {}, {}, nullptr);
    EXPECT_EQ(b.Magenta(), 0);
}

TEST(PatchFill, ProgressRunsFromFiftyToNinetyAndItsExceptionLeavesAtOnce) {
    FillBlock b(120, 100);
    b.Hole(50, 30, 70, 70);
    // Taken before the first fill, so the cancelled run starts with the same unfilled hole.
    FillBlock copy = b;
    std::vector<int> seen;
    PatchFill(b.px, b.hole, b.excluded, b.w, b.h, 20, {}, {}, [&](int p) { seen.push_back(p); });
    // Without this the loop below would pass when no progress was reported at all.
    ASSERT_FALSE(seen.empty());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 50);
        EXPECT_LE(seen[i], 90);
        if (i > 0) {
            EXPECT_GE(seen[i], seen[i - 1]);
        }
    }
    int calls = 0;
    EXPECT_THROW(PatchFill(copy.px, copy.hole, copy.excluded, copy.w, copy.h, 20, {}, {},
                           [&](int) {
                               ++calls;
                               throw EAbort();
                           }),
                 EAbort);
    // A count of one shows that the callback is not called again once it has thrown.
    EXPECT_EQ(calls, 1);
}

// Hashes each word from its low byte up using shifts, so the result does not depend on the
// machine's byte order. The multiplication wraps modulo 2^64. Changing either constant or the byte
// order invalidates the pinned digests.
uint64_t Digest(const PixelWords& px) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : px)
        for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    return h;
}

struct PhotoCase {
    const char* file;
    int x, y, w, h;          // crop
    int hx, hy, hw, hh;      // hole rectangle in the crop
    uint64_t digest;
};

// Photograph crops with drawn holes: the fill is pinned by digest, repeats to the byte
// and does not depend on the number of threads (level 0 votes in several bands).
TEST(PatchFill, PhotographCropsGiveTheSameBytesForAnyThreadCount) {
    const PhotoCase cases[] = {
        {"coffee.png", 250, 150, 300, 220, 140, 60, 12, 90, 0x57b0c7e9262be32eull},
        {"camera.png", 100, 200, 320, 240, 100, 110, 90, 14, 0x51bb36f211aa9d0aull},
    };
    for (const PhotoCase& c : cases) {
        // A photograph that fails to load stays null through the conversion and the crop, so the
        // assertion below catches it.
        const QImage photo = QImage(QStringLiteral(TM_TESTDATA_DIR "/photos/") + QString::fromLatin1(c.file))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                 .copy(c.x, c.y, c.w, c.h);
        ASSERT_FALSE(photo.isNull()) << c.file;
        PixelWords px(size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y) std::memcpy(px.data() + size_t(y) * c.w, photo.constScanLine(y), size_t(c.w) * 4);
        BytePlane hole(px.size(), 0), excluded(px.size(), 0);
        // Only the plane marks the hole here; the photograph's own colours stay underneath it.
        for (int y = c.hy; y < c.hy + c.hh; ++y)
            for (int x = c.hx; x < c.hx + c.hw; ++x) hole[size_t(y) * c.w + x] = 1;
        std::vector<uint64_t> digests;
        // Runs 0 and 1 compare eight threads with one; runs 0 and 2 compare two runs with the same
        // limit.
        for (int threads : {8, 1, 8}) {
            SetThreadLimit(threads);
            PixelWords out = px;
            // Both crops have a longest hole side of 90, so both pass 16 here.
            PatchFill(out, hole, excluded, c.w, c.h, std::max(c.hw, c.hh) < 20 ? 14 : 16, {}, {}, nullptr);
            for (size_t i = 0; i < out.size(); ++i)
                if (!hole[i]) {
                    ASSERT_EQ(out[i], px[i]);
                }
            digests.push_back(Digest(out));
        }
        SetThreadLimit(0);
        EXPECT_EQ(digests[0], digests[1]) << c.file;
        EXPECT_EQ(digests[0], digests[2]) << c.file;
        EXPECT_EQ(digests[0], c.digest) << c.file;
    }
}

} // namespace
} // namespace tq
