// The dynamic pencil plans its walks' starts ahead, several at a time; the generator
// then stands where one start after the other, each from where the last one left it,
// leaves it. Here a plain loop of the starts, written from the rules, counts the
// draws on pictures of every kind: starts found at once, starts found only after
// thousands of tries, and none at all.
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/dynamic_pencil_effect.h"
#include "fixture_rows.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tq;

namespace {

// The program's generator stepped by hand: seed * 134775813 + 1; a draw below n is
// (seed * n) >> 32.
struct Gen {
    uint32_t seed;
    int Below(int n) {
        seed = seed * 134775813u + 1u;
        return static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
    }
};

// The generator's state after the walks' draws on an opaque grey picture (grey[y * w
// + x]), without local contrast: for each walk, start tries (x, y, then a draw below
// 255 that must beat the grey level) until one is taken; two draws for a hatching
// angle where the picture is flat (gradient magnitude at most blend + 1); one draw;
// then a draw a step (two where the magnitude is below blend + 1), the pressure
// (768 - 3 grey) / 64 shrinking by length / 1500 + 0.7 a step until under 0.01.
uint32_t PlainStarts(const std::vector<int>& grey, int w, int h, int p1, int p2, int p3, uint32_t seed) {
    // Sliders as bytes: 255 p / 100 rounded, halves to even (50 gives 128).
    const int length = static_cast<int>(std::nearbyint(255 * p2 / 100.0));
    const int blend = static_cast<int>(std::nearbyint(255 * p3 / 100.0));
    auto g = [&](int x, int y) { return grey[y * w + x]; };
    Gen rng{seed};
    const int maxi = DynamicPencilIterations(w, h, p1);
    for (int i = 0; i <= maxi; ++i) {
        int x = 0, y = 0;
        bool found = false;
        for (int tries = 0; tries < kDynamicPencilStartTries && !found; ++tries) {
            x = std::clamp(rng.Below(w), 1, w - 2);
            y = std::clamp(rng.Below(h), 1, h - 2);
            found = rng.Below(255) > g(x, y);
        }
        if (!found) break;
        const int gy = 3 * g(x - 1, y - 1) + 10 * g(x, y - 1) + 3 * g(x + 1, y - 1) - 3 * g(x - 1, y + 1) -
                       10 * g(x, y + 1) - 3 * g(x + 1, y + 1);
        const int gx = 3 * g(x - 1, y - 1) + 10 * g(x - 1, y) + 3 * g(x - 1, y + 1) - 3 * g(x + 1, y - 1) -
                       10 * g(x + 1, y) - 3 * g(x + 1, y + 1);
        const int mag = std::abs(gy) + std::abs(gx);
        if (mag <= blend + 1) rng.Below(100), rng.Below(100);
        rng.Below(1);
        double pressure = (768 - 3 * g(x, y)) / 64;
        for (int k = 0; k < 5000;) {
            rng.Below(100);
            if (mag < blend + 1) rng.Below(1);
            ++k;
            pressure *= length / 1500.0 + 0.7;
            if (pressure < 0.01) break;
        }
    }
    return rng.seed;
}

QImage GreyImage(const std::vector<int>& grey, int w, int h) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = grey[y * w + x];
            FixtureRow(img, y)[x] = MakePix(255, v, v, v);
        }
    return img;
}

struct Picture {
    const char* name;
    int w, h;
    std::vector<int> grey;
};

// Noise: most tries take their start.
Picture Noise(int w, int h) {
    Picture p{"noise", w, h, std::vector<int>(static_cast<size_t>(w) * h)};
    Gen g{99};
    for (int& v : p.grey) v = g.Below(256);
    return p;
}

// White with a black dot every `spacing` pixels: a start takes some `spacing` tries,
// often many thousands.
Picture Dots(int w, int h, int spacing) {
    Picture p{"dots", w, h, std::vector<int>(static_cast<size_t>(w) * h, 255)};
    for (size_t k = spacing / 2; k < p.grey.size(); k += spacing) p.grey[k] = 0;
    return p;
}

// Pure white: no start is ever taken.
Picture White(int w, int h) { return {"white", w, h, std::vector<int>(static_cast<size_t>(w) * h, 255)}; }

TEST(DynamicPencilStarts, TheGeneratorEndsWhereThePlainStartsLeaveIt) {
    struct Case {
        Picture pic;
        int p1, p2, p3;
        uint32_t seed;
    };
    // Mostly pictures big enough for spans of thousands of walks, planned many at a
    // time.
    const Case cases[] = {
        {Noise(1000, 700), 10, 40, 20, 5},
        {Noise(1000, 700), 10, 50, 50, 10},  // sliders where 2.55 p is a half
        {Noise(1000, 700), 10, 0, 100, 6},  // flat everywhere: hatching and wavering
        {Noise(300, 200), 10, 40, 20, 7},   // spans too short to plan ahead
        {Dots(920, 920, 3000), 0, 40, 60, 8},
        {White(920, 920), 0, 40, 60, 9},
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 4));
    for (const Case& c : cases) {
        const SharedPicture src = MakeImage(GreyImage(c.pic.grey, c.pic.w, c.pic.h));
        QImage dest = MakeSurface(c.pic.w, c.pic.h);
        SetRandSeed(c.seed);
        DynamicPencil(src, dest, c.p1, c.p2, c.p3, 0, 0, false);
        EXPECT_EQ(GetRandSeed(), PlainStarts(c.pic.grey, c.pic.w, c.pic.h, c.p1, c.p2, c.p3, c.seed))
            << c.pic.name << " " << c.pic.w << "x" << c.pic.h << " " << c.p1 << "," << c.p2 << "," << c.p3;
    }
    pool->setMaxThreadCount(threads);
}

} // namespace
