/*
 * Runs PenThin on hand-made masks and checks which ink is left and which pass took each pixel
 * away. The mask is thinned in place, while a second array of the same row-major layout receives
 * the number of the removing pass and keeps its old entry where nothing was removed. The last
 * argument limits the number of passes.
 */
#include "effects/drawing/line_thinning.h"

#include <gtest/gtest.h>

#include <string>

using namespace tq;

namespace {

// One byte per pixel, row by row, zero meaning no ink; at() does no bounds check, so callers must
// stay within w and h.
struct Mask {
    int w, h;
    std::vector<uint8_t> m;
    Mask(int w_, int h_) : w(w_), h(h_), m(static_cast<size_t>(w_) * h_, 0) {}
    uint8_t& at(int x, int y) { return m[static_cast<size_t>(y) * w + x]; }
    void Fill(int x0, int y0, int x1, int y1, uint8_t v) {  // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) at(x, y) = v;
    }
};

} // namespace

TEST(LineThinning, ThickBarBecomesItsCentreLineWithPassNumbers) {
    Mask k(48, 21);
    k.Fill(4, 6, 43, 14, 200);  // 9 rows thick, centre row 10
    std::vector<uint8_t> passes;
    PenThin(k.m, passes, k.w, k.h, 24);
    ASSERT_EQ(passes.size(), k.m.size());
    // The bar covers columns 4 to 43; the columns near its short ends are left out, since thinning
    // may work on those from the side too.
    for (int x = 10; x <= 37; ++x) {
        for (int y = 0; y < k.h; ++y) {
            if (y == 10) {
                EXPECT_EQ(k.at(x, y), 200) << "centre line broken at " << x;
                EXPECT_EQ(passes[y * k.w + x], 0) << x;
            } else {
                EXPECT_EQ(k.at(x, y), 0) << x << "," << y;
            }
        }
        // Peeled one row from each side per pass: the pass numbers climb to the centre.
        for (int d = 1; d <= 4; ++d) {
            // Row 6 is d = 4 and goes in pass 5 - 4 = 1; row 9 is d = 1 and goes in pass 4.
            EXPECT_EQ(passes[(10 - d) * k.w + x], 5 - d) << x << " row " << 10 - d;
            EXPECT_EQ(passes[(10 + d) * k.w + x], 5 - d) << x << " row " << 10 + d;
        }
        EXPECT_EQ(passes[5 * k.w + x], 0);
    }
}

TEST(LineThinning, OnePixelLinesStayUnchanged) {
    Mask k(30, 30);
    for (int x = 3; x <= 26; ++x) k.at(x, 5) = 1;              // horizontal
    for (int y = 8; y <= 26; ++y) k.at(4, y) = 9;              // vertical
    for (int i = 0; i < 15; ++i) k.at(10 + i, 10 + i) = 255;   // diagonal
    for (int y = 12; y <= 20; ++y) k.at(24, y) = 7;            // an L
    // The foot of the L meets the diagonal at (20, 20), so a crossing must survive as well.
    for (int x = 17; x <= 24; ++x) k.at(x, 20) = 7;
    const std::vector<uint8_t> before = k.m;
    std::vector<uint8_t> passes(k.m.size(), 3);  // existing entries are kept
    PenThin(k.m, passes, k.w, k.h, 24);
    EXPECT_EQ(k.m, before);
    EXPECT_EQ(passes, std::vector<uint8_t>(k.m.size(), 3));
}

TEST(LineThinning, BorderIsNeverTouched) {
    Mask k(16, 12);
    k.Fill(0, 0, 9, 11, 1);  // a block on the left, bottom and top border
    std::vector<uint8_t> passes;
    PenThin(k.m, passes, k.w, k.h, 24);
    for (int x = 0; x < k.w; ++x) {
        EXPECT_EQ(k.at(x, 0), x <= 9 ? 1 : 0);
        EXPECT_EQ(k.at(x, k.h - 1), x <= 9 ? 1 : 0);
        EXPECT_EQ(passes[x], 0);
        EXPECT_EQ(passes[(k.h - 1) * k.w + x], 0);
    }
    for (int y = 0; y < k.h; ++y) {
        EXPECT_EQ(k.at(0, y), 1);
        EXPECT_EQ(passes[y * k.w], 0);
    }
    int removed = 0;
    for (uint8_t v : k.m) removed += v == 0;
    EXPECT_GT(removed, 0);  // the inside was thinned
}

TEST(LineThinning, PassLimitLeavesACore) {
    struct Case { int thickness, maxIter, keptRows; };
    // A pass takes one row from both faces: 9 rows keep 7 after one pass, and 61 rows keep 61 - 48
    // = 13 after 24.
    const Case cases[] = {{9, 1, 7}, {9, 2, 5}, {9, 24, 1}, {61, 24, 13}};
    for (const Case& c : cases) {
        const int h = c.thickness + 6, top = 3, cy = top + c.thickness / 2;
        Mask k(c.thickness + 80, h);
        k.Fill(3, top, k.w - 4, top + c.thickness - 1, 1);
        std::vector<uint8_t> passes;
        PenThin(k.m, passes, k.w, k.h, c.maxIter);
        const int x = k.w / 2;
        int rows = 0;
        for (int y = 0; y < h; ++y) rows += k.at(x, y) != 0;
        EXPECT_EQ(rows, c.keptRows) << c.thickness << " / " << c.maxIter;
        EXPECT_EQ(k.at(x, cy), 1) << c.thickness << " / " << c.maxIter;
        int maxPass = 0;
        for (uint8_t p : passes) maxPass = std::max<int>(maxPass, p);
        EXPECT_EQ(maxPass, std::min(c.maxIter, (c.thickness - 1) / 2)) << c.thickness;
    }
}

TEST(LineThinning, TinyOrShortMasksAreLeftAlone) {
    struct Case { int w, h; size_t maskLen; };
    // Sides under three pixels, an empty picture, and 50 mask bytes for 100 pixels: the mask stays
    // as it was, yet the pass array is still resized to w times h.
    const Case cases[] = {{2, 10, 20}, {10, 2, 20}, {0, 0, 0}, {10, 10, 50}};
    for (const Case& c : cases) {
        std::vector<uint8_t> m(c.maskLen, 1);
        std::vector<uint8_t> passes{5};
        PenThin(m, passes, c.w, c.h, 24);
        EXPECT_EQ(m, std::vector<uint8_t>(c.maskLen, 1)) << c.w << "x" << c.h;
        ASSERT_EQ(passes.size(), static_cast<size_t>(c.w) * c.h) << c.w << "x" << c.h;
        if (!passes.empty()) {
            EXPECT_EQ(passes[0], 5);
        }
        for (size_t i = 1; i < passes.size(); ++i) ASSERT_EQ(passes[i], 0);
    }
}
