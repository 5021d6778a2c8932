// Cartoon (501): slider values, the adaptive line finder with its hysteresis, and
// the line-only and layering modes of the effect.
#include "effects/effect_test_pictures.h"
#include "effects/stylize/cartoon_effect.h"
#include "effects/stylize/cartoon_smoothing_cache.h"
#include "effects/stylize/stylize_effects.h"
#include "engine/fake_host.h"
#include "gfx/image.h"
#include "gfx/rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

using namespace tq;
using tq::testing::FakeHost;

namespace {

struct ThresholdCase {
    int p2, T, low;
};

TEST(CartoonSettings, EdgeThresholdFollowsEdgeDetail) {
    const ThresholdCase cases[] = {{0, 800, 240}, {50, 200, 60}, {55, 182, 54}, {100, 20, 6}, {25, 500, 150}};
    for (const auto& c : cases) {
        const CartoonSettings s = CartoonSettingsFor(30, c.p2, 85, 40, 20, false);
        EXPECT_EQ(s.edgeThreshold, c.T) << "P2 " << c.p2;
        EXPECT_EQ(s.lowThreshold, c.low) << "P2 " << c.p2;
    }
}

TEST(CartoonSettings, LineRadiusRoundsHalvesToEven) {
    const struct {
        int p5, base, largest;
    } cases[] = {{0, 0, 1}, {9, 0, 1}, {10, 0, 1}, {20, 1, 2}, {30, 2, 3}, {100, 5, 7}};
    for (const auto& c : cases) {
        const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, c.p5, false);
        EXPECT_EQ(s.baseLineRadius, c.base) << "P5 " << c.p5;
        EXPECT_EQ(s.maxLineRadius, c.largest) << "P5 " << c.p5;
    }
}

TEST(CartoonSettings, PreviewCapsTheSmoothing) {
    const CartoonSettings full = CartoonSettingsFor(100, 55, 85, 40, 20, false);
    EXPECT_EQ(full.smoothRadius, 15);
    EXPECT_EQ(full.smoothPasses, 8);
    const CartoonSettings preview = CartoonSettingsFor(100, 55, 85, 40, 20, true);
    EXPECT_EQ(preview.smoothRadius, 6);
    EXPECT_EQ(preview.smoothPasses, 2);
    EXPECT_TRUE(CartoonSettingsFor(30, 55, 85, 0, 20, false).lineOnly);
}

std::vector<int> Plane(int w, int h, const std::function<int(int, int)>& f) {
    std::vector<int> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = f(x, y);
    return p;
}

// The line finder as plainly written: full-width integer maps, a 64-bit integral
// image, one pixel after another, every mark put in row order. The effect's quicker
// form (narrower maps, a wrapping integral image, rows in parallel) must give the
// same ink and the same labels.
std::vector<uint8_t> PlainInkMap(const std::vector<int>& luma, int w, int h, const CartoonSettings& s,
                                 std::vector<uint8_t>* labelsOut) {
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> ink(n, 0);
    if (w < 1 || h < 1) return ink;
    auto idx = [w](int x, int y) { return static_cast<size_t>(y) * w + x; };

    // Sobel gradients; the border keeps 0.
    std::vector<int> gxMap(n, 0), gyMap(n, 0), mag(n, 0);
    if (h > 2 && w > 2) {
        {
            for (int y = 1; y < h - 1; ++y) {
                const int* up = &luma[idx(0, y - 1)];
                const int* mid = &luma[idx(0, y)];
                const int* dn = &luma[idx(0, y + 1)];
                for (int x = 1; x < w - 1; ++x) {
                    const int gx = (up[x + 1] + 2 * mid[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + dn[x - 1]);
                    const int gy = (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
                    gxMap[idx(x, y)] = gx;
                    gyMap[idx(x, y)] = gy;
                    mag[idx(x, y)] = std::abs(gx) + std::abs(gy);
                }
            }
        }
    }

    // Integral image of the magnitudes.
    const size_t S = static_cast<size_t>(w) + 1;
    std::vector<int64_t> sat(S * (h + 1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sat[(y + 1) * S + x + 1] = mag[idx(x, y)] + sat[y * S + x + 1] + sat[(y + 1) * S + x] - sat[y * S + x];

    // Thinning along the gradient direction.
    const int T = s.edgeThreshold, lowT = s.lowThreshold;
    std::vector<int> thin(n, 0);
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const int M = mag[idx(x, y)];
            if (M < lowT || M <= 0) continue;
            const int ax = std::abs(gxMap[idx(x, y)]), ay = std::abs(gyMap[idx(x, y)]);
            int a, b;
            if (ax == 0) {
                a = mag[idx(x, y - 1)];
                b = mag[idx(x, y + 1)];
            } else if (ay == 0) {
                a = mag[idx(x - 1, y)];
                b = mag[idx(x + 1, y)];
            } else {
                const int r = ay * 1000 / ax;
                if (r <= 413) {
                    a = mag[idx(x - 1, y)];
                    b = mag[idx(x + 1, y)];
                } else if (r >= 2415) {
                    a = mag[idx(x, y - 1)];
                    b = mag[idx(x, y + 1)];
                } else if (static_cast<int64_t>(gxMap[idx(x, y)]) * gyMap[idx(x, y)] > 0) {
                    a = mag[idx(x - 1, y - 1)];
                    b = mag[idx(x + 1, y + 1)];
                } else {
                    a = mag[idx(x + 1, y - 1)];
                    b = mag[idx(x - 1, y + 1)];
                }
            }
            if (M >= a && M >= b) thin[idx(x, y)] = M;
        }
    }

    // Classification against the local mean magnitude.
    const int m = std::min(w, h);
    const int R = std::min(14, std::max(6, m / 120));
    std::vector<uint8_t> label(n, kCartoonNone);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - R), y1 = std::min(h - 1, y + R);
        for (int x = 0; x < w; ++x) {
            const int M = thin[idx(x, y)];
            if (M <= 0) continue;
            const int x0 = std::max(0, x - R), x1 = std::min(w - 1, x + R);
            const int64_t sum = sat[(y1 + 1) * S + x1 + 1] - sat[y0 * S + x1 + 1] - sat[(y1 + 1) * S + x0] + sat[y0 * S + x0];
            const int64_t mean = sum / (static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1));
            if (M >= T && M >= RoundHalfEven(s.highFactor * static_cast<double>(mean)))
                label[idx(x, y)] = kCartoonStrong;
            else if (M >= lowT && M >= RoundHalfEven(s.lowFactor * static_cast<double>(mean)))
                label[idx(x, y)] = kCartoonWeak;
        }
    }

    // Hysteresis with the length filter.
    const int minLen = std::max(4, m / 300);
    std::vector<int> stack, component;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (label[idx(x, y)] != kCartoonStrong) continue;
            stack.clear();
            component.clear();
            label[idx(x, y)] = kCartoonVisited;
            stack.push_back(static_cast<int>(idx(x, y)));
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                component.push_back(p);
                const int px = p % w, py = p / w;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0) continue;
                        const int qx = px + dx, qy = py + dy;
                        if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                        uint8_t& l = label[idx(qx, qy)];
                        if (l == kCartoonWeak || l == kCartoonStrong) {
                            l = kCartoonVisited;
                            stack.push_back(static_cast<int>(idx(qx, qy)));
                        }
                    }
                }
            }
            if (static_cast<int>(component.size()) >= minLen)
                for (int p : component) label[p] = kCartoonEdge;
        }
    }

    // Ink.
    auto put = [&](int x, int y, int v) {
        if (x < 0 || y < 0 || x >= w || y >= h || v <= 0) return;
        uint8_t& i = ink[idx(x, y)];
        if (v > i) i = static_cast<uint8_t>(std::min(255, v));
    };
    const int base = s.baseLineRadius;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (label[idx(x, y)] != kCartoonEdge) continue;
            const int M = thin[idx(x, y)];
            const int d = std::min(255, RoundI((175 * M / std::max(1, T) + s.edgeDetail / 5 + 20) * s.edgeDarkness / 100.0));
            if (d <= 0) continue;
            int r = base;
            if (base > 0 && M > 0) {
                const int gx = gxMap[idx(x, y)], gy = gyMap[idx(x, y)];
                int64_t sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = x + dx, qy = y + dy;
                        if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                        sum += std::abs(gxMap[idx(qx, qy)] - gx) + std::abs(gyMap[idx(qx, qy)] - gy);
                    }
                const double c = static_cast<double>(sum) / std::max(1, 9 * M);
                if (c > 0.35 && c < 1.5) r = std::min(s.maxLineRadius, base + RoundI((c - 0.35) * base * 1.5));
            }
            if (r == 0) {
                put(x, y, d);
                const int side = RoundI(0.65 * d), corner = RoundI(0.3 * d);
                put(x - 1, y, side);
                put(x + 1, y, side);
                put(x, y - 1, side);
                put(x, y + 1, side);
                put(x - 1, y - 1, corner);
                put(x + 1, y - 1, corner);
                put(x - 1, y + 1, corner);
                put(x + 1, y + 1, corner);
            } else {
                for (int dy = -(r + 1); dy <= r + 1; ++dy)
                    for (int dx = -(r + 1); dx <= r + 1; ++dx) {
                        const double sd = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                        if (sd > r + 1) continue;
                        put(x + dx, y + dy, RoundI(std::clamp(r + 1 - sd, 0.0, 1.0) * d));
                    }
            }
        }
    }
    if (labelsOut) *labelsOut = std::move(label);
    return ink;
}

// A luma plane of a photograph.
std::vector<int> PhotoLuma(const char* name, int width, int* h) {
    const SharedPicture photo = tq::testing::Photo(name, width);
    *h = photo->height();
    return Plane(width, *h, [&](int x, int y) {
        const QRgb c = photo->pixel(x, y);
        return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
    });
}

TEST(CartoonLines, EqualTheLineFinderAsPlainlyWritten) {
    struct Case {
        const char* photo;  // nullptr: a synthetic plane
        int w, h;
        int p2, p3, p5;
    };
    const Case cases[] = {
        {"coffee.png", 300, 0, 55, 85, 20},   {"coffee.png", 300, 0, 100, 100, 0},
        {"chelsea.png", 257, 0, 65, 70, 50},  {"astronaut.png", 240, 0, 80, 120, 100},
        {"chelsea.png", 130, 0, 50, 50, 30},  {nullptr, 37, 61, 90, 90, 60},
        {nullptr, 3, 3, 100, 100, 0},         {nullptr, 2, 9, 100, 100, 50},  // no lines: too small
        {nullptr, 200, 5, 100, 100, 100},
    };
    for (const Case& c : cases) {
        int h = c.h;
        const std::vector<int> luma =
            c.photo ? PhotoLuma(c.photo, c.w, &h)
                    : Plane(c.w, c.h, [](int x, int y) { return ((x * 37) ^ (y * 91) ^ (x * y)) % 256; });
        const CartoonSettings s = CartoonSettingsFor(30, c.p2, c.p3, 40, c.p5, false);
        std::vector<uint8_t> labels, plainLabels;
        const std::vector<uint8_t> ink = CartoonInkMap(luma, c.w, h, s, &labels);
        const std::vector<uint8_t> plain = PlainInkMap(luma, c.w, h, s, &plainLabels);
        const std::string what = std::string(c.photo ? c.photo : "synthetic") + " " + std::to_string(c.w) +
                                 " P2 " + std::to_string(c.p2) + " P5 " + std::to_string(c.p5);
        EXPECT_EQ(ink, plain) << what;
        EXPECT_EQ(labels, plainLabels) << what;
        if (c.w > 3) {
            EXPECT_GT(std::count_if(plain.begin(), plain.end(), [](uint8_t v) { return v > 0; }), 0) << what;
        }
    }
}

// A lone vertical step of 100 in luma: Sobel magnitude 400 on the two columns beside
// it, far above the edge threshold (182 at the default edge detail) and the local
// mean; both columns become ink, nothing else does.
TEST(CartoonLines, LoneStepBecomesInk) {
    const int w = 40, h = 40;
    const auto luma = Plane(w, h, [](int x, int) { return x < 20 ? 50 : 150; });
    const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, 0, false);
    std::vector<uint8_t> labels;
    const auto ink = CartoonInkMap(luma, w, h, s, &labels);
    for (int y = 1; y < h - 1; ++y) {
        EXPECT_EQ(labels[y * w + 19], kCartoonEdge) << y;
        EXPECT_EQ(labels[y * w + 20], kCartoonEdge) << y;
        // d = Round(((175 * 400 div 182) + 55 div 5 + 20) * 0.85) = Round(353.6) > 255.
        EXPECT_EQ(ink[y * w + 19], 255) << y;
    }
    for (int y = 0; y < h; ++y)
        for (int x : {0, 5, 16, 23, 30, 39}) EXPECT_EQ(ink[y * w + x], 0) << x << "," << y;
}

// The same step repeated every two pixels: every column has magnitude 400 too, but
// the local mean is 400 as well and strong pixels need 2.4 x the mean, weak ones
// 1.2 x: a busy area draws no lines.
TEST(CartoonLines, StepsInsideBusyTextureLeaveNoInk) {
    const int w = 48, h = 40;
    const auto luma = Plane(w, h, [](int x, int) { return (x / 2) % 2 ? 150 : 50; });
    const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, 0, false);
    const auto ink = CartoonInkMap(luma, w, h, s);
    for (int y = 8; y < h - 8; ++y)
        for (int x = 10; x < w - 10; ++x) EXPECT_EQ(ink[y * w + x], 0) << x << "," << y;
}

// Hysteresis: a step whose contrast fades from 80 at the top to 0 near the bottom.
// Rows with contrast of at least 46 are strong (4c >= 182); rows down to contrast 14
// are weak (4c >= 54) and are kept because they hang on the strong part; fainter
// rows (magnitude below 54 even with the small vertical gradient) stay bare. A separate step of contrast 30 is weak everywhere and, with no
// strong pixel to start from, leaves no ink.
TEST(CartoonLines, HysteresisKeepsWeakPixelsOnlyWhenJoinedToStrongOnes) {
    const int w = 60, h = 44;
    auto contrast = [](int y) { return std::max(0, 80 - 2 * y); };
    const auto luma = Plane(w, h, [&](int x, int y) {
        if (x >= 15 && x < 30) return 100 + contrast(y);
        if (x >= 42) return 130;
        return 100;
    });
    const CartoonSettings s = CartoonSettingsFor(30, 55, 85, 40, 0, false);
    std::vector<uint8_t> labels;
    const auto ink = CartoonInkMap(luma, w, h, s, &labels);
    auto inkAtStep = [&](int y) { return std::max(ink[y * w + 14], ink[y * w + 15]); };
    for (int y = 2; y <= 12; ++y) EXPECT_GT(inkAtStep(y), 0) << "strong row " << y;       // c >= 56
    for (int y = 20; y <= 30; ++y) EXPECT_GT(inkAtStep(y), 0) << "weak, joined row " << y;  // c 40..20
    for (int y = 36; y < h; ++y) EXPECT_EQ(inkAtStep(y), 0) << "faint row " << y;        // c <= 8
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(ink[y * w + 41], 0) << y;
        EXPECT_EQ(ink[y * w + 42], 0) << y;
        EXPECT_NE(labels[y * w + 41], kCartoonEdge);
    }
}

SharedPicture StepPicture(int w, int h, bool withHole) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = x < w / 2 ? 0xFF303030u : 0xFFD0D0D0u;
            if (withHole && y >= h - 8) c = 0;
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = c;
        }
    return MakeImage(img);
}

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

// Colour intensity 0: grey ink on white paper, the source's transparency kept.
TEST(CartoonEffect, LineOnlyModeDrawsGreyLinesOnWhite) {
    const SharedPicture src = StepPicture(64, 48, true);
    QImage dest = MakeSurface(64, 48);
    CartoonEffect(src, dest, 30, 55, 85, 0, 0, false);
    EXPECT_EQ(At(dest, 5, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(dest, 60, 10), 0xFFFFFFFFu);
    const uint32_t line = At(dest, 31, 10);
    EXPECT_EQ(PixA(line), 255);
    EXPECT_LT(PixR(line), 128);
    EXPECT_EQ(PixR(line), PixG(line));
    EXPECT_EQ(PixG(line), PixB(line));
    for (int x = 0; x < 64; ++x) EXPECT_EQ(At(dest, x, 45), 0u) << x;  // the hole stays transparent
}

// With "Erase background" off, only the ink is laid over the displayed picture in
// line-only mode.
TEST(CartoonEffect, LayersInkOverTheShownPicture) {
    FakeHost host;
    host.eraseBackground = false;
    host.current = tq::testing::Flat(64, 48, qRgb(10, 200, 30));
    const SharedPicture src = StepPicture(64, 48, false);
    QImage dest = MakeSurface(64, 48);
    CartoonEffect(src, dest, 30, 55, 85, 0, 0, false);
    EXPECT_EQ(At(dest, 5, 10), 0xFF0AC81Eu);
    EXPECT_EQ(At(dest, 60, 30), 0xFF0AC81Eu);
    const uint32_t line = At(dest, 31, 10);
    EXPECT_EQ(PixR(line), PixG(line));
    EXPECT_LT(PixR(line), 128);
}

// The colour mode keeps flat areas flat and boosts their colour.
TEST(CartoonEffect, ColourModeBoostsFlatAreas) {
    const SharedPicture src = tq::testing::Flat(40, 30, qRgb(100, 120, 140));
    QImage dest = MakeSurface(40, 30);
    CartoonEffect(src, dest, 30, 55, 85, 40, 20, false);
    // mean 120; saturation 1.56: 120 + 1.56 (c - 120) = 88.8, 120, 151.2 -> 89, 120, 151;
    // brightness 1.136: 101.1, 136.3, 171.5 -> 101, 136, 172.
    EXPECT_EQ(At(dest, 20, 15), 0xFF6588ACu);
}


// A preview reuses the colour layer of the last preview of the same picture with the
// same smoothing, and gives the very picture a fresh run gives: for another slider,
// another smoothing, another picture of the same size (whose layer it must not take).
TEST(CartoonEffect, PreviewsReuseTheColourLayerOnlyForTheSamePictureAndSmoothing) {
    const SharedPicture photo = tq::testing::Photo("coffee.png", 160);
    QImage other = photo->mirrored(true, false);
    const SharedPicture mirrored = MakeImage(other);
    auto preview = [](const SharedPicture& src, int p1, int p2) {
        QImage dest = MakeSurface(src->width(), src->height());
        CartoonEffect(src, dest, p1, p2, 85, 40, 20, true);
        return dest;
    };
    auto fresh = [&](const SharedPicture& src, int p1, int p2) {
        ClearCartoonSmoothing();
        const QImage out = preview(src, p1, p2);
        ClearCartoonSmoothing();
        return out;
    };
    const QImage first = fresh(photo, 30, 55), otherLines = fresh(photo, 30, 20);
    const QImage otherSmoothing = fresh(photo, 70, 55), otherPicture = fresh(mirrored, 30, 55);
    ASSERT_FALSE(first == otherLines);
    ASSERT_FALSE(first == otherSmoothing);

    ClearCartoonSmoothing();
    EXPECT_TRUE(preview(photo, 30, 55) == first);
    EXPECT_FALSE(FindCartoonSmoothing(photo, 30).isNull());
    // The same pixels in another picture object count as the same picture.
    EXPECT_FALSE(FindCartoonSmoothing(MakeImage(photo->copy()), 30).isNull());
    EXPECT_TRUE(preview(photo, 30, 20) == otherLines);
    EXPECT_TRUE(preview(photo, 70, 55) == otherSmoothing);
    EXPECT_TRUE(preview(mirrored, 70, 55) == fresh(mirrored, 70, 55));
    EXPECT_TRUE(preview(mirrored, 30, 55) == otherPicture);
    EXPECT_TRUE(FindCartoonSmoothing(photo, 30).isNull());  // replaced by the mirrored picture's
    ClearCartoonSmoothing();
}

} // namespace
