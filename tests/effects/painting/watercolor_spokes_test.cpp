// The spokes of a wash, walked eight at a time, reach where a plain loop over one
// spoke at a time reaches: pictures of smooth and noisy colour with a few pixels not
// opaque, transparent pictures, seeds near the edges, spoke counts that are and are
// not multiples of eight, every softness band and several colour limits.
#include "effects/painting/watercolor_spokes.h"

#include "effects/painting/watercolor_effect.h"
#include "gfx/image.h"
#include "gfx/rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {
namespace {

// The walk as the effect describes it, one step of one spoke at a time.
int PlainReach(const std::vector<uint32_t>& picture, int width, int height, bool transparent, double softness,
               int colorLimit, double cx, double cy, uint32_t seed, double angleCos, double angleSin, int budget0) {
    // The reach starts at 1, so a spoke that leaves the picture or spends its budget on its first
    // step still returns 1. An ordinary step costs at least 2, one for the colour and one for the
    // step itself: a budget of 10 goes 8, 6, 4, 2, 0 and gives a reach of 4.
    int budget = budget0, reach = 1;
    for (int k = 1; k <= budget0; ++k) {
        const int x = RoundI(cx + k * angleCos), y = RoundI(cy + k * angleSin);
        if (x < 0 || y < 0 || x >= width || y >= height) break;
        const uint32_t s = picture[static_cast<size_t>(y) * width + x];
        // Nearly clear pixels count as gaps only when the picture is marked transparent. Each one
        // halves the budget, and above softness 0.6 the first one ends the spoke without being
        // counted in the reach.
        if (transparent && (s >> 24) < 10) {
            budget /= 2;
            if (softness > 0.6) break;
        } else {
            const int d = SpokeColorDistance(s, seed);
            if (d > colorLimit) {
                // Whole-number division before the distance is taken off. With budget 40, softness
                // 0.5 and a distance of 80 over a limit of 60, 3 x 40 / 4 = 30, less 10 leaves 20,
                // and the step's own cost makes it 19.
                budget = (softness > 0.8 ? budget / 2 : 3 * budget / 4) - RoundI(d / 8.0);
            } else {
                budget -= std::max(1, RoundI(d / 16.0));
            }
        }
        budget -= 1;
        // Tested before the reach is updated, so the step that uses up the budget does not count.
        if (budget <= 0) break;
        reach = k;
    }
    return reach;
}

// The rows follow each other without padding, which is why the width also serves as the stride.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
};

// Smooth colour with noise below 2^(32 - noiseShift) and a few hard steps; one of
// `clearEvery` pixels is not opaque.
Picture MakePicture(int width, int height, uint32_t seed, int clearEvery, int noiseShift) {
    Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps round, giving a cheap sequence that depends only on the
            // seed passed in.
            seed = seed * 1664525u + 1013904223u;
            // The shift keeps the top bits: 31 leaves noise of 0 or 1, 28 leaves 0 to 15.
            const int noise = static_cast<int>(seed >> noiseShift);
            int r = std::clamp(x * 255 / width + noise, 0, 255), g = std::clamp(y * 255 / height + noise, 0, 255);
            int b = noiseShift > 30 ? 120 : (x / 23 + y / 17) % 2 ? 200 : 40;  // the quiet picture has no steps
            int a = 255;
            // The test for a positive clearEvery comes first, as 0 means a fully opaque picture
            // and would otherwise divide by zero. The alpha drawn may be anything from 0 to 255,
            // so some pixels fall below the limit of 10 and many do not.
            if (clearEvery > 0 && (seed >> 8) % clearEvery == 0) a = static_cast<int>((seed >> 12) & 255);
            // Colours are stored premultiplied: 200 at alpha 128 becomes 100.
            r = r * a / 255, g = g * a / 255, b = b * a / 255;
            p.pixels[static_cast<size_t>(y) * width + x] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    return p;
}

// For every mix of picture, transparency, softness, colour limit and spoke count, six walks are
// run through WalkSpokes, and each spoke is then repeated by PlainReach with the same inputs. The
// softness values fall on both sides of the 0.6 and 0.8 at which the plain walk changes its rule.
TEST(WatercolorSpokes, EightAtOnceReachWhereOneAtATimeReaches) {
    const Picture pictures[] = {MakePicture(150, 110, 1, 0, 31), MakePicture(150, 110, 2, 37, 28), MakePicture(97, 203, 3, 5, 28)};
    uint32_t seed = 99;
    // Gives 0 to n - 1, so n must be positive. The lowest eight bits are dropped because they
    // repeat quickly in this kind of generator.
    auto next = [&seed](int n) { return static_cast<int>(((seed = seed * 1664525u + 1013904223u) >> 8) % n); };
    int walks = 0, wrong = 0, longest = 0;
    std::string firstWrong;
    for (const Picture& picture : pictures)
        for (const bool transparent : {false, true})
            for (const double softness : {0.1, 0.5, 0.7, 0.9})
                for (const int colorLimit : {15, 60, 140})
                    for (const int spokes : {3, 8, 13, 25, 50}) {
                        // Taken in eights, 3 spokes fill no group, 8 fill one exactly, 13 leave
                        // five over, 25 leave one and 50 leave two.
                        std::vector<double> cosines(spokes), sines(spokes);
                        for (int j = 0; j < spokes; ++j) {
                            cosines[j] = std::cos(j * 2.0 * M_PI / spokes);
                            sines[j] = std::sin(j * 2.0 * M_PI / spokes);
                        }
                        SpokeSource source;
                        source.pixels = picture.pixels.data();
                        source.stride = static_cast<size_t>(picture.width);
                        source.width = picture.width;
                        source.height = picture.height;
                        source.transparent = transparent;
                        source.softness = softness;
                        source.colorLimit = colorLimit;
                        for (int w = 0; w < 6; ++w) {
                            // Some seeds on the edges, some not opaque.
                            const int sx = w == 0 ? 0 : w == 1 ? picture.width - 1 : next(picture.width);
                            // Walks 0 and 1 start in the first and last column, walk 2 in the last
                            // row.
                            const int sy = w == 2 ? picture.height - 1 : next(picture.height);
                            // Walk 3 takes the colour of its own start pixel with whatever alpha
                            // that has; the others take a random pixel's colour made opaque, so it
                            // need not resemble the place where the walk starts.
                            const uint32_t colour = w == 3 ? picture.pixels[static_cast<size_t>(sy) * picture.width + sx]
                                                           : picture.pixels[static_cast<size_t>(next(picture.height)) *
                                                                                picture.width +
                                                                            next(picture.width)] |
                                                                 0xFF000000u;
                            // The plain walk never returns less than 1, so a spoke left unwritten
                            // keeps its -1 and is counted as wrong.
                            std::vector<int> budgets(spokes), reaches(spokes, -1);
                            const int r = 1 + next(w % 2 ? 12 : 160);
                            // Each spoke has its own budget, up to about a quarter above r, so
                            // neighbours in a group of eight stop at different steps. With r = 12
                            // the budgets are 12 to 14.
                            for (int& b : budgets) b = r + next(r) / 4;
                            const double cx = sx + 0.5, cy = sy + 0.5;
                            WalkSpokes(source, cx, cy, colour, cosines.data(), sines.data(), budgets.data(), spokes,
                                       reaches.data());
                            for (int j = 0; j < spokes; ++j) {
                                const int plain = PlainReach(picture.pixels, picture.width, picture.height, transparent,
                                                             softness, colorLimit, cx, cy, colour, cosines[j], sines[j],
                                                             budgets[j]);
                                ++walks;
                                longest = std::max(longest, plain);
                                // The counter rises only on a mismatch, and only the first one is
                                // described, so a broken walk gives one readable message instead
                                // of thousands.
                                if (plain != reaches[j] && wrong++ == 0)
                                    firstWrong = "spoke " + std::to_string(j) + " of " + std::to_string(spokes) +
                                                 " from (" + std::to_string(sx) + ", " + std::to_string(sy) +
                                                 "): " + std::to_string(reaches[j]) + ", not " + std::to_string(plain);
                            }
                        }
                    }
    // The loops make 72 settings x 6 walks x 99 spokes = 42768 walks; the bound catches a loop
    // that has been cut short by mistake.
    EXPECT_GT(walks, 10000);
    EXPECT_GE(longest, 40);  // long spokes are walked too
    EXPECT_EQ(wrong, 0) << firstWrong;
}

} // namespace
} // namespace tq
