// The palette knife's quads and stamp, worked by hand.
#include "effects/oldpaint/knife_quads.h"
#include "effects/oldpaint/knife_stamp.h"
#include "gfx/random.h"
#include "painter_test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace tq {
namespace {

using testing::ByteAt;
using testing::FlatPicture;

std::set<std::pair<int, int>> Painted(const OPImage& img) {
    std::set<std::pair<int, int>> out;
    for (int32_t y = 0; y < img.H; ++y)
        for (int32_t x = 0; x < img.W; ++x)
            if (ByteAt(img, x, y, 0) != 0) out.insert({x, y});
    return out;
}

TEST(KnifeQuads, CornersAndBoxOfAStrokeTurnedByNoneAndByAQuarter) {
    KnifeQuad q;
    KnifeBox box;
    // l = 4, s = 2: r cos phi = 2, r sin phi = 1.
    QuadCorners(q, box, 10, 10, 4, 2, 0);
    EXPECT_EQ(q, (KnifeQuad{{{8, 9}, {12, 9}, {12, 11}, {8, 11}}}));
    EXPECT_EQ(box, (KnifeBox{8, 9, 12, 11}));
    // A quarter turn: cos(phi + f) = -sin phi, sin(phi + f) = cos phi, cos(phi - f) =
    // sin phi, sin(phi - f) = -cos phi.
    QuadCorners(q, box, 10, 10, 4, 2, 90);
    EXPECT_EQ(q, (KnifeQuad{{{11, 8}, {11, 12}, {9, 12}, {9, 8}}}));
    EXPECT_EQ(box, (KnifeBox{9, 8, 11, 12}));
    // The report gets the same corners unrounded.
    const std::array<QPointF, 4> exact = QuadCornersExact(10, 10, 3, 1, 0);
    EXPECT_NEAR(exact[0].x(), 8.5, 1e-5);
    EXPECT_NEAR(exact[0].y(), 9.5, 1e-5);
    EXPECT_NEAR(exact[2].x(), 11.5, 1e-5);
    EXPECT_NEAR(exact[2].y(), 10.5, 1e-5);
}

TEST(KnifeQuads, AnUprightQuadFillsItsCornersInclusive) {
    // Rows 9 and 10 are spans 8..11; the outline adds column 12 and row 11.
    OPImage img = FlatPicture(16, 16, 0, 0, 0);
    FillQuad(img, KnifeQuad{{{8, 9}, {12, 9}, {12, 11}, {8, 11}}}, 7, 8, 9);
    std::set<std::pair<int, int>> expected;
    for (int y = 9; y <= 11; ++y)
        for (int x = 8; x <= 12; ++x) expected.insert({x, y});
    EXPECT_EQ(Painted(img), expected);
    EXPECT_EQ(ByteAt(img, 8, 9, 0), 7);
    EXPECT_EQ(ByteAt(img, 8, 9, 1), 8);
    EXPECT_EQ(ByteAt(img, 8, 9, 2), 9);
}

TEST(KnifeQuads, ADiamondIsFilledRowByRowAndOutlined) {
    // Crossings by hand: row 3 spans 4..5, row 4 3..6, row 5 2..7, row 6 3..6, row 7
    // 4..5; the outline steps add one pixel at each end of rows 3..7 and the two tips.
    const KnifeQuad diamond{{{5, 2}, {8, 5}, {5, 8}, {2, 5}}};
    OPImage img = FlatPicture(12, 12, 0, 0, 0);
    FillQuad(img, diamond, 1, 1, 1);
    std::set<std::pair<int, int>> expected;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (std::abs(x - 5) + std::abs(y - 5) <= 3) expected.insert({x, y});
    EXPECT_EQ(Painted(img), expected);

    // A band of rows paints exactly those rows of the whole quad; columns are held to
    // the given width.
    OPImage band = FlatPicture(12, 12, 0, 0, 0);
    FillQuadRows(band, diamond, 0x010101, 6, 4, 7);
    std::set<std::pair<int, int>> inBand;
    for (const auto& p : expected)
        if (p.second >= 4 && p.second < 7 && p.first < 6) inBand.insert(p);
    EXPECT_EQ(Painted(band), inBand);
}

// The fill as a plain loop: a division for every crossing and outline step.
int64_t PlainCeilDiv(int64_t a, int64_t b) { return int64_t(std::ceil(double(a) / double(b))); }

void PlainFillQuadRows(OPImage& img, const KnifeQuad& q, uint32_t colour, int32_t w, int32_t y0, int32_t y1) {
    int32_t ylo = q[0].Y, yhi = q[0].Y;
    for (const KnifePoint& p : q) ylo = std::min(ylo, p.Y), yhi = std::max(yhi, p.Y);
    if (yhi < y0 || ylo >= y1) return;
    ylo = std::max(ylo, y0);
    yhi = std::min(yhi, y1 - 1);
    auto set = [&](int64_t x, int64_t y) {
        if (x < 0 || x >= w || y < y0 || y >= y1) return;
        uint8_t* p = img.Row(int32_t(y)) + size_t(x) * 3;
        p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16);
    };
    for (int32_t y = ylo; y <= yhi; ++y) {
        std::vector<int64_t> xs;
        for (int i = 0; i < 4; ++i) {
            const KnifePoint& prev = q[size_t((i + 3) % 4)];
            const KnifePoint& cur = q[size_t(i)];
            if ((y < cur.Y) == (y < prev.Y)) continue;
            xs.push_back(cur.X + PlainCeilDiv(int64_t(y - cur.Y) * (prev.X - cur.X), prev.Y - cur.Y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int64_t x = std::max<int64_t>(xs[k], 0); x < std::min<int64_t>(xs[k + 1], w); ++x) set(x, y);
    }
    for (int i = 0; i < 4; ++i) {
        const KnifePoint& a = q[size_t(i)];
        const KnifePoint& b = q[size_t((i + 1) % 4)];
        const int32_t dx = b.X - a.X, dy = b.Y - a.Y;
        const int32_t sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
        if (std::abs(dx) >= std::abs(dy)) {
            const int32_t n = std::abs(dx);
            for (int32_t s = 0; s < n; ++s) set(a.X + sx * s, a.Y + PlainCeilDiv(2 * int64_t(s) * dy - n, 2 * int64_t(n)));
        } else {
            const int32_t n = std::abs(dy);
            for (int32_t s = 0; s < n; ++s) set(a.X + PlainCeilDiv(2 * int64_t(s) * dx - n, 2 * int64_t(n)), a.Y + sy * s);
        }
    }
}

TEST(KnifeQuads, TheFillEqualsThePlainLoopOnRandomQuadsAndBands) {
    LcgRandom rnd{2024};
    int painted = 0;
    for (int i = 0; i < 4000; ++i) {
        KnifeQuad q;
        if (i % 2 == 0) {
            // A stroke, partly outside now and then.
            KnifeBox box;
            QuadCorners(q, box, rnd.Next(70) - 5, rnd.Next(50) - 5, rnd.Next(60) + 1, rnd.Next(60) + 1, rnd.Next(360));
        } else {
            // Any four points: crossed, flat, repeated.
            for (KnifePoint& p : q) p = {rnd.Next(80) - 10, rnd.Next(60) - 10};
        }
        const uint32_t colour = 0x010203u * uint32_t(rnd.Next(80) + 1);
        const int32_t w = rnd.Next(3) == 0 ? 40 + rnd.Next(24) : 64;
        const int32_t y0 = rnd.Next(3) == 0 ? rnd.Next(48) : 0;
        const int32_t y1 = y0 + (rnd.Next(3) == 0 ? rnd.Next(48 - y0) + 1 : 48 - y0);
        OPImage fast = FlatPicture(64, 48, 0, 0, 0), plain = fast;
        FillQuadRows(fast, q, colour, w, y0, y1);
        PlainFillQuadRows(plain, q, colour, w, y0, y1);
        ASSERT_EQ(fast.Px, plain.Px) << "quad " << i;
        painted += Painted(fast).size() > 0;
    }
    EXPECT_GT(painted, 3000);
}

TEST(KnifeQuads, CopyRectIsHeldToBothPictures) {
    const OPImage a = FlatPicture(5, 4, 9, 9, 9);
    OPImage b = FlatPicture(3, 6, 0, 0, 0);
    CopyRect(a, b, -2, 1, 10, 10);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(ByteAt(b, x, y, 0), (y >= 1 && y < 4) ? 9 : 0) << x << "," << y;
}

OPBrush SmallBrush() {
    // 2 x 2: full coverage, except (1, 0) at 128; (1, 1) shaded by 51.
    OPBrush b;
    b.W = 2;
    b.H = 2;
    b.Px.assign(16, 0);
    for (int i = 0; i < 4; ++i) b.Px[size_t(i) * 4 + 3] = 255;
    b.Px[1 * 4 + 3] = 128;
    for (int k = 0; k < 3; ++k) b.Px[3 * 4 + size_t(k)] = 51;
    return b;
}

TEST(KnifeStamp, ASmallStampWorkedByHand) {
    // Unturned, 2 x 2 at (3, 3): the box's corner is (2, 2).
    OPImage canvas = FlatPicture(6, 6, 255, 255, 255);
    StampBrush(canvas, 100, 50, 0, SmallBrush(), 0, 3.7, 3.2, 2.9, 2.0, 0.4);
    // Full coverage: the colour itself (bytes: blue, green, red).
    EXPECT_EQ(ByteAt(canvas, 2, 2, 2), 100);
    EXPECT_EQ(ByteAt(canvas, 2, 2, 1), 50);
    EXPECT_EQ(ByteAt(canvas, 2, 2, 0), 0);
    EXPECT_EQ(ByteAt(canvas, 2, 3, 2), 100);
    // Coverage 128: (255 x 127 + 100 x 128) div 255 = 177, green 152, blue 127.
    EXPECT_EQ(ByteAt(canvas, 3, 2, 2), 177);
    EXPECT_EQ(ByteAt(canvas, 3, 2, 1), 152);
    EXPECT_EQ(ByteAt(canvas, 3, 2, 0), 127);
    // Shade 51 darkens: 100 x 204 div 255 = 80, 50 x 204 div 255 = 40.
    EXPECT_EQ(ByteAt(canvas, 3, 3, 2), 80);
    EXPECT_EQ(ByteAt(canvas, 3, 3, 1), 40);
    // Nothing else.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            if (x < 2 || x > 3 || y < 2 || y > 3) EXPECT_EQ(ByteAt(canvas, x, y, 1), 255) << x << "," << y;

    // Transparency 128 scales the coverage to 255 x 127 div 255 = 127; red:
    // (255 x 128 + 100 x 127) div 255 = 177.
    OPImage faint = FlatPicture(6, 6, 255, 255, 255);
    StampBrush(faint, 100, 50, 0, SmallBrush(), 128, 3, 3, 2, 2, 0);
    EXPECT_EQ(ByteAt(faint, 2, 2, 2), 177);
    EXPECT_EQ(ByteAt(faint, 2, 2, 0), 128);  // (255 x 128 + 0) div 255
    // Transparency 255 leaves the canvas alone.
    OPImage none = FlatPicture(6, 6, 255, 255, 255);
    StampBrush(none, 100, 50, 0, SmallBrush(), 255, 3, 3, 2, 2, 0);
    EXPECT_EQ(none.Px, FlatPicture(6, 6, 255, 255, 255).Px);
}

TEST(KnifeStamp, AStampAtTheBorderIsClipped) {
    OPImage canvas = FlatPicture(4, 4, 255, 255, 255);
    // Centred on (0, 0): the box starts at (-1, -1); only brush pixel (1, 1) lands.
    StampBrush(canvas, 0, 0, 0, SmallBrush(), 0, 0, 0, 2, 2, 0);
    EXPECT_EQ(ByteAt(canvas, 0, 0, 2), 0);
    int changed = 0;
    for (size_t i = 0; i < canvas.Px.size(); i += 3) changed += canvas.Px[i + 2] != 255;
    EXPECT_EQ(changed, 1);
}

} // namespace
} // namespace tq
