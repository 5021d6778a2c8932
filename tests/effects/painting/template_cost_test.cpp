// The chunked template cost against the sum written out pixel by pixel in the
// template's list order, with and without a best cost to beat.
#include "effects/painting/smooth_painting.h"
#include "effects/painting/template_cost.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace tq;

namespace {

struct Lcg {
    uint32_t v;
    uint32_t operator()(uint32_t n) {
        v = v * 1664525u + 1013904223u;
        return static_cast<uint32_t>((uint64_t(v) * n) >> 32);
    }
};

// A template of a size x size square, row by row: a few shapes that give runs of
// every length, gaps inside rows, lone pixels and runs touching either side.
BrushTemplate Shape(int size, int kind, Lcg& next) {
    BrushTemplate t;
    const int half = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool in = false;
            switch (kind) {
            case 0: in = true; break;                                    // the whole square
            case 1: in = std::abs(x - y) <= size / 5; break;             // a diagonal band
            case 2: in = next(3) != 0; break;                            // scattered
            case 3: in = x == 0 || x == size - 1 || (y == half && x % 3 == 1); break;  // edges and lone pixels
            default: in = (x + 2 * y) % (size + 1) < y % 9 + 1; break;   // runs of 1..9 at odd places
            }
            if (!in) continue;
            t.dx.push_back(static_cast<int16_t>(x - half));
            t.dy.push_back(static_cast<int16_t>(y - half));
            t.alpha.push_back(static_cast<uint8_t>(next(4) == 0 ? 255 : 10 + next(246)));
        }
    return t;
}

int64_t PlainSum(const BrushTemplate& t, const uint32_t* centre, int stride, int mR, int mG, int mB) {
    int64_t sum = 0;
    for (size_t k = 0; k < t.alpha.size(); ++k) {
        const uint32_t p = centre[t.dy[k] * stride + t.dx[k]];
        const int d = std::abs(int(PixG(p)) - mG) + std::abs(int(PixR(p)) - mR) + std::abs(int(PixB(p)) - mB);
        sum += (d * t.alpha[k]) >> 5;
    }
    return sum;
}

} // namespace

TEST(TemplateCost, EqualsThePlainSumAndStopsOnlyPastTheBest) {
    Lcg next{7};
    const int means[][3] = {{0, 0, 0}, {255, 255, 255}, {128, 3, 250}, {77, 190, 12}};
    for (int size : {8, 9, 16, 17, 25, 50})
        for (int kind = 0; kind < 5; ++kind) {
            const BrushTemplate t = Shape(size, kind, next);
            ASSERT_FALSE(t.alpha.empty());
            // The picture is the template square itself: every read must stay in it.
            const int stride = size;
            std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
            for (uint32_t& p : pixels) p = next(0xFFFFFFFFu);  // the alpha byte takes no part
            const uint32_t* centre = pixels.data() + (size / 2) * stride + size / 2;
            const TemplateCost cost(t, size, stride);
            for (const auto& m : means) {
                const int64_t plain = PlainSum(t, centre, stride, m[0], m[1], m[2]);
                for (bool wide : {false, true}) {
                    const TemplateCost::Result all = cost.Cost(centre, m[0], m[1], m[2], 999999999, wide);
                    EXPECT_EQ(all.cost, plain) << size << " " << kind << " " << wide;
                    EXPECT_TRUE(all.whole);
                    for (int64_t best : {int64_t(0), plain / 3, plain / 2, plain - 1, plain, plain + 1}) {
                        const TemplateCost::Result r = cost.Cost(centre, m[0], m[1], m[2], best, wide);
                        if (plain <= best) {
                            EXPECT_TRUE(r.whole) << size << " " << kind << " " << best;
                            EXPECT_EQ(r.cost, plain) << size << " " << kind << " " << best;
                        } else {
                            // Past the best: a part of the sum that already passed it.
                            EXPECT_GT(r.cost, best) << size << " " << kind;
                            EXPECT_LE(r.cost, plain) << size << " " << kind;
                            if (r.whole) {
                                EXPECT_EQ(r.cost, plain);
                            }
                        }
                    }
                }
            }
        }
}
