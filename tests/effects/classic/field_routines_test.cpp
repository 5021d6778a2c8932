/*
 * Checks the numeric routines on float planes: splitting rows into bands, box and Gaussian blur,
 * blur within row spans, lattice noise, Lab conversion and upsampling to bytes. Small inputs are
 * compared with values worked out by hand, and larger blurs with slow plain loops. Routines that
 * accept a thread team are then run with several team sizes and must equal the run without a team
 * exactly. The ThreadLimitPin comes before the OPTeam it is meant to size, so keep that order.
 */
#include "effects/classic/box_blur.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/par_bands.h"
#include "effects/classic/rgb_to_lab.h"
#include "effects/classic/span_blur.h"
#include "effects/classic/upsample.h"
#include "effects/classic/value_noise.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

using namespace tq;
using namespace tq::classic;

namespace {

// Repeatable noise in [0, 1): the generator wraps modulo 2^32 and its upper 24 bits are divided by
// 2^24. A float holds 24 bits exactly, so no value rounds up to 1.
FloatPlane RandomPlane(int w, int h, uint32_t seed) {
    FloatPlane p(size_t(w) * h);
    uint32_t s = seed;
    for (float& v : p) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) / 16777216.0f;
    }
    return p;
}

// The plain box mean across rows, window clamped at the edges.
FloatPlane NaiveRows(const FloatPlane& src, int w, int h, int r) {
    FloatPlane out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            // Clamping repeats the edge sample, so the window has 2r + 1 entries even at a border
            // and the divisor stays constant. The sum is a double to keep the reference more exact
            // than the float result.
            for (int k = -r; k <= r; ++k) s += src[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
            out[size_t(y) * w + x] = static_cast<float>(s / (2 * r + 1));
        }
    return out;
}

FloatPlane NaiveCols(const FloatPlane& src, int w, int h, int r) {
    FloatPlane out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = -r; k <= r; ++k) s += src[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
            out[size_t(y) * w + x] = static_cast<float>(s / (2 * r + 1));
        }
    return out;
}

// The size check guards the indexing of b. ASSERT stops at the first bad sample instead of
// printing thousands, but it leaves only this helper; the calling test goes on.
void ExpectClose(const FloatPlane& a, const FloatPlane& b, float tol) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tol) << i;
}

} // namespace

TEST(ParBands, CountsAndBands) {
    ThreadLimitPin pin(4);
    OPTeam team;
    ASSERT_EQ(team.Size(), 4);
    std::mutex m;
    std::vector<std::pair<int, int>> calls;
    // Bands run on several threads at once, so the shared vector needs the lock. They also arrive
    // in no fixed order, which is why the results are sorted before comparing.
    auto record = [&](int lo, int hi) {
        const std::lock_guard<std::mutex> lock(m);
        calls.emplace_back(lo, hi);
    };
    ParBands(&team, 0, record);
    EXPECT_TRUE(calls.empty());
    ParBands(&team, 1, record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(0, 0));
    calls.clear();
    ParBands(nullptr, 9, record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(0, 8));
    calls.clear();
    ParBands(&team, 5, record);
    std::sort(calls.begin(), calls.end());
    ASSERT_EQ(calls.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(calls[k], std::make_pair(k, k));
    calls.clear();
    // 100 rows on 4 threads: 12 bands, k * 100 div 12.
    ParBands(&team, 100, record);
    std::sort(calls.begin(), calls.end());
    ASSERT_EQ(calls.size(), 12u);
    // Both ends are inclusive. Band 0 is 0..7, band 1 is 8..15 and band 11 is 91..99; each start
    // uses the same division as the previous end, so no row is lost or doubled.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(calls[k], std::make_pair(k * 100 / 12, (k + 1) * 100 / 12 - 1));
}

TEST(ParBands, TeamOfOneAndExceptions) {
    {
        ThreadLimitPin pin(1);
        OPTeam team;
        int calls = 0;
        ParBands(&team, 50, [&](int lo, int hi) {
            ++calls;
            EXPECT_EQ(lo, 0);
            EXPECT_EQ(hi, 49);
        });
        EXPECT_EQ(calls, 1);
    }
    ThreadLimitPin pin(4);
    OPTeam team;
    std::atomic<int> done{0};
    EXPECT_THROW(ParBands(&team, 40,
                          [&](int lo, int) {
                              // Counted before the throw, so the failing band is among the 12.
                              // Reading 12 straight after the exception also shows that ParBands
                              // waited for the other bands.
                              done.fetch_add(1);
                              if (lo == 0) throw std::runtime_error("band failed");
                          }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 12);  // every other band still ran
}

TEST(BoxBlur, RowsOfHand) {
    struct Case {
        FloatPlane in, out;
    };
    // With radius 2 the middle 10 lies in all five windows, giving 10 / 5 = 2 throughout. At the
    // left edge it is counted three times, then twice, then once: 30 / 5, 20 / 5, 10 / 5.
    const Case cases[] = {{{0, 0, 10, 0, 0}, {2, 2, 2, 2, 2}}, {{10, 0, 0, 0, 0}, {6, 4, 2, 0, 0}}};
    for (const Case& c : cases) {
        FloatPlane rows(5), cols(5);
        BlurRows(c.in.data(), rows.data(), 5, 2, 0, 0);
        BlurCols(c.in.data(), cols.data(), 1, 5, 2, 0, 0);  // the same values down a column
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(rows[i], c.out[i], 1e-5) << i;
            EXPECT_NEAR(cols[i], c.out[i], 1e-5) << i;
        }
    }
}

TEST(BoxBlur, MatchesThePlainLoopForEveryTeam) {
    struct Size {
        int w, h;
    };
    // 60 columns stay on the caller; 19,999 pixels stay on the caller; larger go to
    // the team.
    for (const Size sz : {Size{60, 400}, Size{199, 100}, Size{300, 170}, Size{500, 41}}) {
        const FloatPlane src = RandomPlane(sz.w, sz.h, 7u + sz.w);
        for (int r : {1, 3, 12}) {
            const FloatPlane rows = NaiveRows(src, sz.w, sz.h, r), cols = NaiveCols(src, sz.w, sz.h, r);
            FloatPlane plainH(src.size()), plainV(src.size());
            BoxBlurH(src, plainH, sz.w, sz.h, r, nullptr);
            BoxBlurV(src, plainV, sz.w, sz.h, r, nullptr);
            ExpectClose(plainH, rows, 2e-6f);
            ExpectClose(plainV, cols, 2e-6f);
            for (int limit : {2, 3, 8, 16}) {
                ThreadLimitPin pin(limit);
                OPTeam team;
                FloatPlane h(src.size()), v(src.size());
                BoxBlurH(src, h, sz.w, sz.h, r, &team);
                BoxBlurV(src, v, sz.w, sz.h, r, &team);
                // Exact equality, unlike the tolerance against the plain loops: the result must
                // not depend on where a band starts or how many threads run.
                EXPECT_EQ(h, plainH) << limit;
                EXPECT_EQ(v, plainV) << limit;
            }
        }
    }
}

TEST(GaussBlur, RadiiAndSmallSigma) {
    int32_t radii[3];
    GaussBoxRadii(1.0f, radii);
    // wIdeal = 2.236, wl = 1, wu = 3, m = Round(1.5) = 2: radii 0, 0, 1.
    EXPECT_EQ(radii[0], 0);
    EXPECT_EQ(radii[1], 0);
    EXPECT_EQ(radii[2], 1);
    // Sigma 3: wIdeal = sqrt(37) = 6.08, wl = 5, wu = 7, m = Round((108 - 75 - 60 - 9) / -24) = Round(1.5) = 2.
    GaussBoxRadii(3.0f, radii);
    // The first m = 2 passes take (wl - 1) / 2 = 2 and the remaining one takes (wu - 1) / 2 = 3.
    EXPECT_EQ(radii[0], 2);
    EXPECT_EQ(radii[1], 2);
    EXPECT_EQ(radii[2], 3);

    const FloatPlane src = RandomPlane(40, 30, 3);
    FloatPlane p = src;
    GaussBlur(p, 40, 30, 0.39f, nullptr);
    EXPECT_EQ(p, src);
    // Sigma 1 is one box pass of radius 1 each way.
    GaussBlur(p, 40, 30, 1.0f, nullptr);
    ExpectClose(p, NaiveCols(NaiveRows(src, 40, 30, 1), 40, 30, 1), 2e-6f);
    const FloatPlane copy = GaussBlurCopy(src, 40, 30, 1.0f, nullptr);
    EXPECT_EQ(copy, p);
}

TEST(GaussBlur, SameBytesForEveryTeam) {
    const FloatPlane src = RandomPlane(257, 190, 11);
    // Sigma 7.3 works out to radii 6, 7 and 7, so none of the passes is an empty one and a
    // difference in an early pass would carry into the next.
    const FloatPlane plain = GaussBlurCopy(src, 257, 190, 7.3f, nullptr);
    for (int limit : {2, 4, 8, 16}) {
        ThreadLimitPin pin(limit);
        OPTeam team;
        EXPECT_EQ(GaussBlurCopy(src, 257, 190, 7.3f, &team), plain) << limit;
    }
}

TEST(SpanBlur, InsideTheSpansOnly) {
    const int w = 30, h = 20, r = 2;
    FloatPlane src(size_t(w) * h, 0.0f);
    std::vector<int32_t> l(h), rt(h);
    for (int y = 0; y < h; ++y) {
        l[y] = 3 + y / 4;
        rt[y] = 20 + (y % 3);
    }
    l[1] = 10, rt[1] = 5;  // an empty row, away from the paint
    // Paint that stays 2r rows and columns inside the spans.
    for (int y = 6; y < 14; ++y)
        for (int x = 12; x < 17; ++x) src[size_t(y) * w + x] = static_cast<float>((x * 13 + y * 7) % 10) / 10;
    // Filled with 9 so that the zeros expected outside the spans, and across the empty row, must
    // really be written.
    FloatPlane rows(src.size(), 9.0f), both(src.size(), 9.0f);
    BlurRowsSpans(src.data(), rows.data(), w, h, r, l.data(), rt.data());
    // The plain loop knows nothing of spans, yet it can serve as the reference: the paint is far
    // enough inside that whatever a window reads beyond a span's end is 0 anyway.
    const FloatPlane naiveRows = NaiveRows(src, w, h, r);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= l[y] && x <= rt[y];
            EXPECT_NEAR(rows[size_t(y) * w + x], inside ? naiveRows[size_t(y) * w + x] : 0.0f, 1e-6) << x << "," << y;
        }
    // Deliberately too short for 30 columns; the routine has to grow this scratch buffer itself.
    std::vector<double> sums(3);
    BlurColsSpans(src.data(), both.data(), w, h, r, l.data(), rt.data(), sums);
    EXPECT_GE(sums.size(), size_t(w));
    const FloatPlane naiveCols = NaiveCols(src, w, h, r);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= l[y] && x <= rt[y];
            EXPECT_NEAR(both[size_t(y) * w + x], inside ? naiveCols[size_t(y) * w + x] : 0.0f, 1e-6) << x << "," << y;
        }
}

TEST(ValueNoise, HashValuesAndTheirMean) {
    EXPECT_EQ(CellHash(0, 0, 0), 0.0f);
    EXPECT_NEAR(CellHash(1, 0, 0), 0.0798620f, 1e-7);
    EXPECT_NEAR(CellHash(0, 1, 0), 0.6782859f, 1e-7);
    EXPECT_NEAR(CellHash(1, 1, 0), 0.9459004f, 1e-7);
    EXPECT_NEAR(CellHash(0, 0, 1), 0.8250481f, 1e-7);
    // Halfway between four lattice points the noise is their plain mean: (0 + 0.0798620 +
    // 0.6782859 + 0.9459004) / 4 = 0.426012.
    EXPECT_NEAR(ValueNoise(0, 0.5f, 0.5f), 0.426012f, 1e-6);
    // On whole coordinates, negative ones included, the noise is the lattice hash itself. Note
    // that the seed comes first in ValueNoise but last in CellHash.
    for (int i = -3; i < 4; ++i)
        for (int j = -2; j < 3; ++j) EXPECT_EQ(ValueNoise(5, float(i), float(j)), CellHash(i, j, 5));
    // The fractal sum of three octaves at a lattice point of all three.
    EXPECT_NEAR(FractalNoise(9, 0.0f, 0.0f),
                0.57f * CellHash(0, 0, 9) + 0.29f * CellHash(0, 0, 26) + 0.14f * CellHash(0, 0, 40), 1e-6);
}

TEST(ValueNoise, TiledNoiseRepeats) {
    for (float x : {0.0f, 3.25f, 63.5f, 100.75f})
        for (float y : {0.0f, 17.5f, 63.75f}) {
            // The steps of 64 and 128 are exact in float for these quarter fractions, so the
            // repeated samples can be compared without a tolerance.
            EXPECT_EQ(TiledNoise(64, 3, x, y), TiledNoise(64, 3, x + 64, y)) << x << "," << y;
            EXPECT_EQ(TiledNoise(64, 3, x, y), TiledNoise(64, 3, x, y + 128)) << x << "," << y;
        }
    // Inside the first period it is the plain noise, except at the wrapping cell.
    EXPECT_EQ(TiledNoise(64, 3, 10.5f, 20.25f), ValueNoise(3, 10.5f, 20.25f));
    // 63.5 lies between columns 63 and 64. The tiled noise takes column 0 in place of 64, so here
    // it has to differ.
    EXPECT_NE(TiledNoise(64, 3, 63.5f, 20.25f), ValueNoise(3, 63.5f, 20.25f));
}

TEST(RGBToLab, WhiteAndGrey) {
    float l, a, b;
    RGBToLab(1, 1, 1, l, a, b);
    EXPECT_NEAR(l, 100.0f, 1e-4);
    EXPECT_NEAR(a, 0.0f, 1e-4);
    EXPECT_NEAR(b, 0.0f, 1e-4);
    // The input is taken as linear light: 0.5 is used directly as Y. Decoding it as sRGB first
    // would give an L of about 53.4.
    RGBToLab(0.5f, 0.5f, 0.5f, l, a, b);
    // Y = 0.5, f = 0.793701: L = 116 f - 16 = 76.069.
    EXPECT_NEAR(l, 76.069f, 1e-3);
    EXPECT_NEAR(a, 0.0f, 1e-3);
    // Black falls on the straight part of f, where f(0) = 16 / 116; a cube root there would give L
    // = -16.
    RGBToLab(0, 0, 0, l, a, b);
    EXPECT_NEAR(l, 0.0f, 1e-3);  // 116 * 0.137931 - 16
}

TEST(Upsample, BytesOfTwoByTwo) {
    // Left column 0, right column 1: samples at -0.25 (held to 0), 0.25, 0.75, 1.25
    // (held to 0.999).
    const FloatPlane src = {0, 1, 0, 1};
    const BytePlane out = UpsampleBytes(src, 2, 2, 4, 3, 1.0f, nullptr);
    // 0.25 * 255 = 63.75 rounds to 64, 0.75 * 255 = 191.25 to 191, and 0.999 * 255 = 254.7 still
    // reaches 255.
    const uint8_t row[4] = {0, 64, 191, 255};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out[size_t(y) * 4 + x], row[x]) << x << "," << y;
    // Scale and clamp.
    const BytePlane half = UpsampleBytes({0.4f, 0.4f, 0.4f, 0.4f}, 2, 2, 3, 3, 0.5f, nullptr);
    EXPECT_EQ(half[4], 51);
    const BytePlane over = UpsampleBytes({3, 3, -1, -1}, 2, 2, 2, 2, 1.0f, nullptr);
    EXPECT_EQ(over[0], 255);
    EXPECT_EQ(over[3], 0);
}

TEST(Upsample, DirectionsWrap) {
    const double pi = 3.14159265358979323846;
    auto dir = [&](double theta) {
        const float c = static_cast<float>(std::cos(2 * theta)), s = static_cast<float>(std::sin(2 * theta));
        // The planes hold the cosine and sine of twice the angle, so directions half a turn apart
        // are the same, and half a turn maps to 256 steps. Four equal samples leave interpolation
        // nothing to change, which isolates the conversion to a byte.
        return UpsampleDir({c, c, c, c}, {s, s, s, s}, 2, 2, 2, 2, nullptr)[0];
    };
    EXPECT_EQ(dir(0), 0);
    EXPECT_EQ(dir(pi / 2), 128);
    EXPECT_EQ(dir(pi / 4), 64);
    // Within pi/512 below pi: rounds to 256, kept as 0.
    EXPECT_EQ(dir(pi - pi / 1024), 0);
    EXPECT_EQ(dir(pi - 3 * pi / 512), 254);  // 254.5, ties to even
    EXPECT_EQ(dir(pi - 3 * pi / 256), 253);
    EXPECT_EQ(UpsampleDir({0, 0, 0, 0}, {0, 0, 0, 0}, 2, 2, 3, 3, nullptr)[4], 0);
}

TEST(Upsample, SameBytesForEveryTeam) {
    const FloatPlane a = RandomPlane(50, 40, 1), b = RandomPlane(50, 40, 2);
    const BytePlane plainBytes = UpsampleBytes(a, 50, 40, 333, 271, 1.0f, nullptr);
    // The two noise planes stand in for cosine and sine, so these vectors are not of unit length.
    const BytePlane plainDir = UpsampleDir(a, b, 50, 40, 333, 271, nullptr);
    for (int limit : {2, 5, 16}) {
        ThreadLimitPin pin(limit);
        OPTeam team;
        EXPECT_EQ(UpsampleBytes(a, 50, 40, 333, 271, 1.0f, &team), plainBytes);
        EXPECT_EQ(UpsampleDir(a, b, 50, 40, 333, 271, &team), plainDir);
    }
}
