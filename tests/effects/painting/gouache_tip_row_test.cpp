#include "effects/painting/gouache_tip_row.h"

#include "gfx/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tq {
namespace {

struct TipRow {
    std::vector<uint8_t> alpha, heightInc, gate;
    std::vector<uint32_t> grain, paint;
    std::vector<uint16_t> heights;
};

// A row of `n` cells with every kind of cell: alpha 0 (no height), 255 and between;
// gates 0, 1, 63, 64 and between; heights at and near the cap; paint of any alpha.
TipRow RandomRow(int n, uint32_t seed) {
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    TipRow row;
    for (int c = 0; c < n; ++c) {
        const int kind = pick(0, 5);
        const int a = kind == 0 ? 0 : kind == 1 ? 255 : pick(1, 255);
        row.alpha.push_back(static_cast<uint8_t>(a));
        row.heightInc.push_back(static_cast<uint8_t>(a == 0 ? 0 : pick(0, a / 10)));
        const int gk = pick(0, 5);
        row.gate.push_back(static_cast<uint8_t>(gk == 0 ? 0 : gk == 1 ? 64 : gk == 2 ? 1 : gk == 3 ? 63 : pick(1, 64)));
        row.grain.push_back(MakePix(0, pick(0, 255), pick(0, 255), pick(0, 255)));
        row.paint.push_back(MakePix(pick(0, 1) ? 255 : pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255)));
        row.heights.push_back(static_cast<uint16_t>(pick(0, 1) ? pick(2980, 3000) : pick(0, 3000)));
    }
    return row;
}

// Stamps the row's first `n` cells (all when n < 0).
void Stamp(TipRow& r, int cells, int n = -1) {
    if (n < 0) n = static_cast<int>(r.alpha.size());
    if (cells == 0)
        StampGouacheTipRowPlain(r.alpha.data(), r.heightInc.data(), r.grain.data(), r.gate.data(), r.heights.data(),
                                r.paint.data(), n);
    else
        StampGouacheTipRowSteps(cells, r.alpha.data(), r.heightInc.data(), r.grain.data(), r.gate.data(),
                                r.heights.data(), r.paint.data(), n);
}

TEST(GouacheTipRow, PlainLoopBlendsCellsAsWorkedByHand) {
    struct Case {
        int a, heightInc, gate;
        uint32_t grain, paint;
        int height;
        uint32_t paintAfter;
        int heightAfter;
    };
    const Case cases[] = {
        // alpha 0: nothing at all
        {0, 0, 64, MakePix(0, 10, 20, 30), MakePix(200, 1, 2, 3), 500, MakePix(200, 1, 2, 3), 500},
        // full alpha, full gate: the grain colour, the alpha byte kept, height capped
        {255, 20, 64, MakePix(0, 10, 20, 30), MakePix(200, 1, 2, 3), 2990, MakePix(200, 10, 20, 30), 3000},
        // gate 0: height only
        {128, 5, 0, MakePix(0, 10, 20, 30), MakePix(255, 1, 2, 3), 7, MakePix(255, 1, 2, 3), 12},
        // gate 32, alpha 128: a = (32 x 128) >> 6 = 64; 200 over 100: v = 31900, (124 + 1 + 31900) >> 8 = 125;
        // 0 over 255: v = 48705, (190 + 1 + 48705) >> 8 = 191; 255 over 0: v = 16320, (63 + 1 + 16320) >> 8 = 64
        {128, 3, 32, MakePix(0, 200, 0, 255), MakePix(255, 100, 255, 0), 0, MakePix(255, 125, 191, 64), 3},
        // gate 1, alpha 255: a = 255 >> 6 = 3; 200 over 100: v = 25800, (100 + 1 + 25800) >> 8 = 101;
        // 0 over 255: v = 64260, (251 + 1 + 64260) >> 8 = 252; 255 over 0: v = 765, (2 + 1 + 765) >> 8 = 3
        {255, 1, 1, MakePix(0, 200, 0, 255), MakePix(255, 100, 255, 0), 0, MakePix(255, 101, 252, 3), 1},
        // gate 63, alpha 1: a = 63 >> 6 = 0, the colour stays
        {1, 0, 63, MakePix(0, 200, 0, 255), MakePix(255, 100, 255, 0), 0, MakePix(255, 100, 255, 0), 0},
    };
    for (const Case& c : cases) {
        uint8_t a = static_cast<uint8_t>(c.a), hi = static_cast<uint8_t>(c.heightInc), g = static_cast<uint8_t>(c.gate);
        uint32_t paint = c.paint;
        uint16_t height = static_cast<uint16_t>(c.height);
        StampGouacheTipRowPlain(&a, &hi, &c.grain, &g, &height, &paint, 1);
        EXPECT_EQ(paint, c.paintAfter) << "alpha " << c.a << " gate " << c.gate;
        EXPECT_EQ(height, c.heightAfter) << "alpha " << c.a << " gate " << c.gate;
    }
}

// Every vector form gives the plain loop's paint and heights, for rows of every length
// around the step widths (the last cells taken one by one or under a mask), and leaves
// the cells after the row alone.
TEST(GouacheTipRow, EveryStepWidthMatchesThePlainLoop) {
    for (const int cells : {1, 4, 8, 16}) {
        for (int n = 0; n <= 53; ++n) {
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                TipRow plain = RandomRow(n + 16, seed * 131 + n);
                TipRow stepped = plain;
                Stamp(plain, 0, n);
                Stamp(stepped, cells, n);
                ASSERT_EQ(stepped.paint, plain.paint) << "cells " << cells << " length " << n << " seed " << seed;
                ASSERT_EQ(stepped.heights, plain.heights) << "cells " << cells << " length " << n << " seed " << seed;
            }
        }
    }
    const int widest = GouacheTipRowWidth();
    EXPECT_TRUE(widest == 1 || widest == 4 || widest == 8 || widest == 16);
}

// Every grain channel over every old channel under every alpha (full gate) gives the
// plain loop's colour in every step width: the vector forms' rounding over its whole range.
TEST(GouacheTipRow, EveryBlendOfGrainOverOldUnderEveryAlphaMatchesThePlainLoop) {
    const int n = 256 * 256;
    std::vector<uint8_t> heightInc(n, 0), gate(n, 64), alpha(n);
    std::vector<uint32_t> grain(n), old(n);
    for (int i = 0; i < n; ++i) {
        const int g = i >> 8, o = i & 255;
        grain[i] = MakePix(0, g, 255 - g, g);
        old[i] = MakePix(255, o, o, 255 - o);
    }
    for (const int cells : {4, 8, 16}) {
        for (int a = 0; a <= 255; ++a) {
            std::fill(alpha.begin(), alpha.end(), static_cast<uint8_t>(a));
            std::vector<uint32_t> plain = old, stepped = old;
            std::vector<uint16_t> h1(n, 0), h2(n, 0);
            StampGouacheTipRowPlain(alpha.data(), heightInc.data(), grain.data(), gate.data(), h1.data(), plain.data(), n);
            StampGouacheTipRowSteps(cells, alpha.data(), heightInc.data(), grain.data(), gate.data(), h2.data(),
                                    stepped.data(), n);
            ASSERT_EQ(stepped, plain) << "cells " << cells << " alpha " << a;
        }
    }
}

// Stamps laid again and again over the same cells (as overlapping stamps of a stroke
// do) stay equal to the plain loop's, row after row.
TEST(GouacheTipRow, RepeatedStampsOverTheSameCellsMatchThePlainLoop) {
    TipRow plain = RandomRow(67, 99), stepped = plain;
    for (int round = 0; round < 40; ++round) {
        const TipRow fresh = RandomRow(67, 1000 + round);
        plain.alpha = stepped.alpha = fresh.alpha;
        plain.heightInc = stepped.heightInc = fresh.heightInc;
        plain.gate = stepped.gate = fresh.gate;
        plain.grain = stepped.grain = fresh.grain;
        Stamp(plain, 0);
        Stamp(stepped, GouacheTipRowWidth());
        ASSERT_EQ(stepped.paint, plain.paint) << "round " << round;
        ASSERT_EQ(stepped.heights, plain.heights) << "round " << round;
    }
}

// A whole tip laid in one call gives what the plain loop gives row by row over each
// row's cells max(c0, lo) .. min(c1, hi), for every row form, with the tip cut by the
// picture's edges on every side and rows of no nonzero cell.
TEST(GouacheTip, EveryFormOfAWholeTipMatchesThePlainLoopOverItsRows) {
    const int w = 61, h = 23;
    for (const int W2 : {1, 7, 24, 45}) {
        for (const int H2 : {1, 5, 12}) {
            // The tip's tables: random rows, alpha 0 outside a random span of each row.
            std::vector<uint8_t> alpha, heightInc;
            std::vector<uint32_t> grain;
            std::vector<int> lo(H2), hi(H2);
            std::mt19937 gen(static_cast<uint32_t>(W2 * 100 + H2));
            for (int r = 0; r < H2; ++r) {
                TipRow row = RandomRow(W2, static_cast<uint32_t>(W2 * 1000 + H2 * 10 + r));
                const int a = std::uniform_int_distribution<int>(0, W2 - 1)(gen);
                const int b = std::uniform_int_distribution<int>(0, W2 - 1)(gen);
                const int keep0 = r % 4 == 3 ? W2 : std::min(a, b), keep1 = std::max(a, b);
                lo[r] = W2;
                hi[r] = -1;
                for (int c = 0; c < W2; ++c) {
                    if (c < keep0 || c > keep1) row.alpha[c] = row.heightInc[c] = 0;
                    if (row.alpha[c] != 0) {
                        lo[r] = std::min(lo[r], c);
                        hi[r] = c;
                    }
                }
                alpha.insert(alpha.end(), row.alpha.begin(), row.alpha.end());
                heightInc.insert(heightInc.end(), row.heightInc.begin(), row.heightInc.end());
                grain.insert(grain.end(), row.grain.begin(), row.grain.end());
            }
            const TipRow picture = RandomRow(w * h, static_cast<uint32_t>(W2 + H2));
            const int hw = W2 / 2, hh = H2 / 2;
            for (const int sx : {0, 3, hw, 30, w - 1 - hw, w - 2, w - 1}) {
                for (const int sy : {0, hh, 11, h - 1}) {
                    const int r0 = std::max(0, hh - sy), r1 = std::min(H2 - 1, h - 1 - sy + hh);
                    const int c0 = std::max(0, hw - sx), c1 = std::min(W2 - 1, w - 1 - sx + hw);
                    if (r0 > r1) continue;
                    TipRow plain = picture;
                    for (int r = r0; r <= r1; ++r) {
                        const int from = std::max(c0, lo[r]), to = std::min(c1, hi[r]);
                        if (from > to) continue;
                        const size_t t = static_cast<size_t>(r) * W2 + from;
                        const size_t p = static_cast<size_t>(sy - hh + r) * w + (sx - hw) + from;
                        StampGouacheTipRowPlain(alpha.data() + t, heightInc.data() + t, grain.data() + t,
                                                plain.gate.data() + p, plain.heights.data() + p, plain.paint.data() + p,
                                                to - from + 1);
                    }
                    for (const int cells : {0, 1, 4, 8, 16}) {
                        TipRow stamped = picture;
                        GouacheTipStamp tip;
                        tip.alpha = alpha.data();
                        tip.heightInc = heightInc.data();
                        tip.grain = grain.data();
                        tip.tipOffset = static_cast<ptrdiff_t>(r0) * W2;
                        tip.tipStride = W2;
                        // The gate is the picture's own plane here.
                        tip.gate = stamped.gate.data();
                        tip.gateOffset = static_cast<ptrdiff_t>(sy - hh + r0) * w + (sx - hw);
                        tip.gateStride = w;
                        tip.heights = stamped.heights.data();
                        tip.paint = stamped.paint.data();
                        tip.pictureOffset = tip.gateOffset;
                        tip.pictureStride = w;
                        tip.lo = lo.data() + r0;
                        tip.hi = hi.data() + r0;
                        tip.rows = r1 - r0 + 1;
                        tip.c0 = c0;
                        tip.c1 = c1;
                        if (cells == 0)
                            StampGouacheTip(tip);
                        else
                            StampGouacheTipSteps(cells, tip);
                        ASSERT_EQ(stamped.paint, plain.paint)
                            << "cells " << cells << " tip " << W2 << "x" << H2 << " at " << sx << "," << sy;
                        ASSERT_EQ(stamped.heights, plain.heights)
                            << "cells " << cells << " tip " << W2 << "x" << H2 << " at " << sx << "," << sy;
                    }
                }
            }
        }
    }
}

// A stroke's tip tables: by hand for a few cells, then the vector form against the
// plain loop for every alpha under every height step, over rows of every length
// around the steps and grain steps that push each channel past both ends.
TEST(GouacheTipTables, AsWorkedByHandAndEveryFormMatchesThePlainLoop) {
    {
        // alpha 200, step 150: v = 30000, height 30000 div 2550 = 11, opacity 30127 div 255 = 118;
        // base (250, 3, 128) plus 10 and minus 9: (255, 13, 138) and (241, 0, 119).
        const uint8_t alpha[2] = {200, 1};
        const int8_t steps[2] = {10, -9};
        uint8_t opacity[2], height[2];
        uint32_t grain[2];
        MakeGouacheTipTablesPlain(alpha, steps, 2, 150, 250, 3, 128, opacity, height, grain);
        EXPECT_EQ(opacity[0], 118);
        EXPECT_EQ(height[0], 11);
        EXPECT_EQ(grain[0], MakePix(0, 255, 13, 138));
        // alpha 1: v = 150, opacity 277 div 255 = 1, height 0.
        EXPECT_EQ(opacity[1], 1);
        EXPECT_EQ(height[1], 0);
        EXPECT_EQ(grain[1], MakePix(0, 241, 0, 119));
    }
    std::mt19937 gen(3081);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    std::vector<uint8_t> alpha(256);
    std::vector<int8_t> steps(256);
    for (int a = 0; a < 256; ++a) {
        alpha[a] = static_cast<uint8_t>(a);
        steps[a] = static_cast<int8_t>(pick(-128, 127));
    }
    for (int hs = 0; hs <= 150; ++hs) {
        const int bR = pick(0, 255), bG = pick(0, 255), bB = pick(0, 255);
        std::vector<uint8_t> o1(256), h1(256), o2(256, 7), h2(256, 7);
        std::vector<uint32_t> g1(256), g2(256, 7);
        MakeGouacheTipTablesPlain(alpha.data(), steps.data(), 256, hs, bR, bG, bB, o1.data(), h1.data(), g1.data());
        MakeGouacheTipTables(alpha.data(), steps.data(), 256, hs, bR, bG, bB, o2.data(), h2.data(), g2.data());
        ASSERT_EQ(o2, o1) << "step " << hs;
        ASSERT_EQ(h2, h1) << "step " << hs;
        ASSERT_EQ(g2, g1) << "step " << hs;
    }
    for (int n = 0; n <= 70; ++n) {
        const int hs = pick(0, 150), bR = pick(0, 255), bG = pick(0, 255), bB = pick(0, 255);
        std::vector<uint8_t> a(n);
        std::vector<int8_t> st(n);
        for (int i = 0; i < n; ++i) {
            a[i] = static_cast<uint8_t>(pick(0, 255));
            st[i] = static_cast<int8_t>(pick(-128, 127));
        }
        // The cells after the row stay as they were.
        std::vector<uint8_t> o1(n + 40, 9), h1(n + 40, 9), o2 = o1, h2 = h1;
        std::vector<uint32_t> g1(n + 40, 9), g2 = g1;
        MakeGouacheTipTablesPlain(a.data(), st.data(), n, hs, bR, bG, bB, o1.data(), h1.data(), g1.data());
        MakeGouacheTipTables(a.data(), st.data(), n, hs, bR, bG, bB, o2.data(), h2.data(), g2.data());
        ASSERT_EQ(o2, o1) << "length " << n;
        ASSERT_EQ(h2, h1) << "length " << n;
        ASSERT_EQ(g2, g1) << "length " << n;
    }
}

// A stroke's tables scaled by nearest neighbour, each row's first and last cell of
// nonzero opacity beside: against the rule written out, for tips with empty rows and
// holes, scaled up, down and to their own size.
TEST(GouacheTipTables, ScaledTablesFollowTheNearestNeighbourRule) {
    std::mt19937 gen(3084);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int round = 0; round < 200; ++round) {
        const int brW = pick(1, 40), brH = pick(1, 25);
        const int W2 = round % 7 == 0 ? brW : pick(1, 2 * brW + 3), H2 = round % 5 == 0 ? brH : pick(1, 2 * brH + 3);
        const size_t n = static_cast<size_t>(brW) * brH;
        std::vector<uint8_t> opacity(n), height(n);
        std::vector<uint32_t> grain(n);
        for (size_t i = 0; i < n; ++i) {
            const int row = static_cast<int>(i) / brW;
            opacity[i] = static_cast<uint8_t>(row % 4 == 1 || pick(0, 2) == 0 ? 0 : pick(1, 255));
            height[i] = static_cast<uint8_t>(pick(0, 15));
            grain[i] = static_cast<uint32_t>(pick(0, 0xFFFFFF));
        }
        const size_t m = static_cast<size_t>(W2) * H2;
        std::vector<uint8_t> aOut(m + 8, 5), hOut(m + 8, 5);
        std::vector<uint32_t> gOut(m + 8, 5);
        std::vector<int> lo(H2 + 2, 9), hi(H2 + 2, 9);
        ScaleGouacheTipTables(opacity.data(), height.data(), grain.data(), brW, brH, W2, H2, aOut.data(), hOut.data(),
                              gOut.data(), lo.data(), hi.data());
        for (int r = 0; r < H2; ++r) {
            int first = W2, last = -1;
            for (int c = 0; c < W2; ++c) {
                const size_t i = static_cast<size_t>(r * brH / H2) * brW + c * brW / W2, t = static_cast<size_t>(r) * W2 + c;
                ASSERT_EQ(aOut[t], opacity[i]) << round << ": " << r << "," << c;
                ASSERT_EQ(hOut[t], height[i]) << round << ": " << r << "," << c;
                ASSERT_EQ(gOut[t], grain[i]) << round << ": " << r << "," << c;
                if (opacity[i] != 0) {
                    first = std::min(first, c);
                    last = c;
                }
            }
            ASSERT_EQ(lo[r], first) << round << ": row " << r;
            ASSERT_EQ(hi[r], last) << round << ": row " << r;
        }
        for (size_t t = m; t < m + 8; ++t) ASSERT_TRUE(aOut[t] == 5 && hOut[t] == 5 && gOut[t] == 5u) << round;
        ASSERT_TRUE(lo[H2] == 9 && hi[H2] == 9) << round;
    }
}

} // namespace
} // namespace tq
