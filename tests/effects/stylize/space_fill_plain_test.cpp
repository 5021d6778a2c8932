// The fast shape tests of the space-filling effects against plain loops written as the
// rules read: the evaluation (box spread from plain sums, then every sample in reading
// order), the free test and the marking, on a photograph partly covered by shapes.
#include "effects/effect_test_pictures.h"
#include "effects/stylize/space_fill_levels.h"
#include "effects/stylize/space_fill_shapes.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

using namespace tq;

namespace {

// The evaluation as a plain loop; box sums straight from the pixels.
bool PlainEvaluate(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR,
                   float edgeReject, float colorTolSq, bool withTables, SFDCandidate& out) {
    const SFDBox b = ShapeBox(ctx, kind, cx, cy, half, cosR, sinR, true);
    if (b.Empty()) return false;
    const int64_t boxPixels = static_cast<int64_t>(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
    if (withTables && half >= 6 && boxPixels >= 4) {
        int64_t s[6] = {};
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) {
                const uint32_t p = ctx.Pixel(x, y);
                const int64_t R = PixR(p), G = PixG(p), B = PixB(p);
                s[0] += R, s[1] += G, s[2] += B, s[3] += R * R, s[4] += G * G, s[5] += B * B;
            }
        const float n = static_cast<float>(boxPixels);
        const float mR = s[0] / n, mG = s[1] / n, mB = s[2] / n;
        const float var = (s[4] / n - mG * mG) + (s[3] / n - mR * mR) + (s[5] / n - mB * mB);
        if (var > 1.5f * colorTolSq) return false;
    }
    bool allEmpty = true;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) allEmpty = allEmpty && !ctx.IsCovered(x, y);
    const int step = half < 6 ? 1 : std::min(3, 1 + static_cast<int>(half / 8));
    int64_t sR = 0, sG = 0, sB = 0, sR2 = 0, sG2 = 0, sB2 = 0, count = 0;
    for (int y = b.y0; y <= b.y1; y += step)
        for (int x = b.x0; x <= b.x1; x += step) {
            if (!ShapeContainsPixel(kind, x, y, cx, cy, half, cosR, sinR)) continue;
            if (ctx.EdgeMap[static_cast<size_t>(y) * ctx.w + x] > edgeReject) return false;
            if (!allEmpty && ctx.IsCovered(x, y)) return false;
            const uint32_t p = ctx.Pixel(x, y);
            const int64_t R = PixR(p), G = PixG(p), B = PixB(p);
            sR += R, sG += G, sB += B, sR2 += R * R, sG2 += G * G, sB2 += B * B;
            ++count;
        }
    if (count < 2) return false;
    const float n = static_cast<float>(count);
    const float mR = sR / n, mG = sG / n, mB = sB / n;
    const float var = (sG2 / n - mG * mG) + (sR2 / n - mR * mR) + (sB2 / n - mB * mB);
    if (var > colorTolSq) return false;
    out.R8 = static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(mR)), 0, 255));
    out.G8 = static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(mG)), 0, 255));
    out.B8 = static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(mB)), 0, 255));
    out.Score = (1.0f - var / std::max(1.0f, colorTolSq)) * half * half;
    return true;
}

bool PlainIsFree(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR) {
    const SFDBox b = ShapeBox(ctx, kind, cx, cy, half, cosR, sinR, false);
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x)
            if (ctx.IsCovered(x, y) && ShapeContainsPixel(kind, x, y, cx, cy, half, cosR, sinR)) return false;
    return true;
}

struct Scene {
    QImage img;
    SFDContext ctx;
};

// A photograph with its analysis and, when `coverShapes`, random shapes marked covered
// (placed plainly: free by the plain test) until about `coverage` of it is covered.
void MakeScene(Scene& s, bool tables, double coverage, uint32_t seed) {
    s.img = tq::testing::Photo("coffee.png", 160)->copy();
    SFDContext& ctx = s.ctx;
    ctx.w = s.img.width();
    ctx.h = s.img.height();
    ctx.SrcRows.resize(ctx.h);
    for (int y = 0; y < ctx.h; ++y) ctx.SrcRows[y] = s.img.constScanLine(y);
    ctx.BuildEdgeMap();
    ctx.CollectContourPoints();
    ctx.InitTiles();
    if (tables) ctx.ComputeUniformIslands(1.5f, 30.0f, 900.0f);
    const int64_t goal = static_cast<int64_t>(coverage * ctx.w * ctx.h);
    uint32_t state = seed;
    for (int i = 0; i < 100000 && ctx.CoveredCount < goal; ++i) {
        const auto kind = static_cast<SFDShapeKind>(SFDContext::RngInt(state, 3));
        const float cx = SFDContext::RngFloat(state) * ctx.w, cy = SFDContext::RngFloat(state) * ctx.h;
        const float half = 0.5f + 12 * SFDContext::RngFloat(state);
        const float a = 7 * SFDContext::RngFloat(state);
        if (PlainIsFree(ctx, kind, cx, cy, half, std::cos(a), std::sin(a)))
            MarkShapeCovered(ctx, kind, cx, cy, half, std::cos(a), std::sin(a));
    }
}

} // namespace

// Every candidate the fast evaluation and free test answer as the plain loops do, at
// all sizes (sampled every pixel, every 2nd, every 3rd), turned, near the borders, on
// an empty picture and on pictures covered to a third and to nine tenths.
TEST(SpaceFillPlainLoops, EvaluationAndFreeTestAgreeWithThePlainLoops) {
    const SFDShapeKind kinds[] = {SFDShapeKind::Square, SFDShapeKind::Disc, SFDShapeKind::Triangle};
    int accepted = 0, rejected = 0, free = 0;
    for (double coverage : {0.0, 0.35, 0.9}) {
        for (bool tables : {false, true}) {
            Scene scene;
            MakeScene(scene, tables, coverage, 4242u + static_cast<uint32_t>(coverage * 100));
            const SFDContext& ctx = scene.ctx;
            // The bit map of covered pixels says what the byte map says.
            for (int y = 0; y < ctx.h; ++y)
                for (int x = 0; x < ctx.w; ++x) ASSERT_EQ(ctx.IsCoveredBit(x, y), ctx.IsCovered(x, y)) << x << "," << y;
            uint32_t state = 31337;
            for (int i = 0; i < 6000; ++i) {
                const SFDShapeKind kind = kinds[i % 3];
                const float cx = -4 + SFDContext::RngFloat(state) * (ctx.w + 8);
                const float cy = -4 + SFDContext::RngFloat(state) * (ctx.h + 8);
                const float half = 0.5f + 30 * SFDContext::RngFloat(state) * SFDContext::RngFloat(state);
                const float a = kind == SFDShapeKind::Disc ? 0 : 7 * SFDContext::RngFloat(state);
                const float cosR = std::cos(a), sinR = std::sin(a);
                const float edgeReject = 0.2f + 0.8f * SFDContext::RngFloat(state);
                const float tol = 100 + 3000 * SFDContext::RngFloat(state);
                SFDCandidate fast, plain;
                const bool f = EvaluateShape(ctx, kind, cx, cy, half, cosR, sinR, edgeReject, tol, fast);
                const bool p = PlainEvaluate(ctx, kind, cx, cy, half, cosR, sinR, edgeReject, tol, tables, plain);
                ASSERT_EQ(f, p) << i << " kind " << static_cast<int>(kind) << " half " << half << " at " << cx << ","
                                << cy << " coverage " << coverage;
                if (f) {
                    EXPECT_EQ(std::make_tuple(fast.R8, fast.G8, fast.B8), std::make_tuple(plain.R8, plain.G8, plain.B8));
                    EXPECT_EQ(fast.Score, plain.Score);
                    EXPECT_EQ(std::make_tuple(fast.X, fast.Y, fast.Half), std::make_tuple(cx, cy, half));
                }
                (f ? accepted : rejected)++;
                const bool isFree = ShapeIsFree(ctx, kind, cx, cy, half, cosR, sinR);
                ASSERT_EQ(isFree, PlainIsFree(ctx, kind, cx, cy, half, cosR, sinR)) << i;
                free += isFree;
            }
        }
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(rejected, 1000);
    EXPECT_GT(free, 1000);
}

// The shortcuts the passes take hold by the plain loops: a covered pixel within the
// inscribed disc (less a hundredth) makes every orientation of a shape sampled at
// every pixel fail and not free, and a covered neighbouring pixel keeps every shape
// from 1.01 (squares, discs) or 2.02 (triangles) out.
TEST(SpaceFillPlainLoops, InscribedDiscAndNeighbourShortcutsHold) {
    Scene scene;
    MakeScene(scene, true, 0.6, 777u);
    const SFDContext& ctx = scene.ctx;
    const SFDShapeKind kinds[] = {SFDShapeKind::Square, SFDShapeKind::Disc, SFDShapeKind::Triangle};
    uint32_t state = 2024;
    int shortcuts = 0, neighbours = 0;
    for (int i = 0; i < 4000; ++i) {
        const SFDShapeKind kind = kinds[i % 3];
        const float cx = SFDContext::RngFloat(state) * ctx.w, cy = SFDContext::RngFloat(state) * ctx.h;
        const float half = 0.5f + 5.49f * SFDContext::RngFloat(state);  // below 6: every pixel sampled
        const bool within = CoveredWithin(ctx, cx, cy, InscribedRadius(kind, half));
        // The plain answer: some covered pixel centre within the inscribed radius.
        const float r = InscribedRadius(kind, half) - 0.01f;
        bool plainWithin = false;
        for (int y = 0; y < ctx.h; ++y)
            for (int x = 0; x < ctx.w; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                plainWithin = plainWithin || (r > 0 && ctx.IsCovered(x, y) && dx * dx + dy * dy <= double(r) * r);
            }
        ASSERT_EQ(within, plainWithin) << i;
        if (!within) continue;
        ++shortcuts;
        for (int j = 0; j < 6; ++j) {
            const float a = 0.37f * j, cosR = std::cos(a), sinR = std::sin(a);
            SFDCandidate c;
            EXPECT_FALSE(PlainEvaluate(ctx, kind, cx, cy, half, cosR, sinR, 100.0f, 1e10f, true, c)) << i;
            EXPECT_FALSE(PlainIsFree(ctx, kind, cx, cy, half, cosR, sinR)) << i;
        }
    }
    for (int y = 1; y + 1 < ctx.h; y += 3)
        for (int x = 1; x + 1 < ctx.w; x += 3) {
            if (ctx.IsCovered(x, y) || !(ctx.IsCovered(x - 1, y) || ctx.IsCovered(x + 1, y) ||
                                         ctx.IsCovered(x, y - 1) || ctx.IsCovered(x, y + 1)))
                continue;
            ++neighbours;
            for (const SFDShapeKind kind : kinds) {
                const float from = 1.01f / InscribedRadius(kind, 1.0f);
                for (int j = 0; j < 8; ++j) {
                    const float a = 0.41f * j, cosR = std::cos(a), sinR = std::sin(a);
                    for (float half : {from, from * 1.3f, from * 2.5f})
                        EXPECT_FALSE(PlainIsFree(ctx, kind, x + 0.5f, y + 0.5f, half, cosR, sinR)) << x << "," << y;
                }
            }
        }
    EXPECT_GT(shortcuts, 500);
    EXPECT_GT(neighbours, 100);

    // Larger shapes sample every 2nd or 3rd pixel from their box's corner: a covered
    // pixel in the inscribed disc rejects exactly the orientations whose sample grid
    // it lies on.
    int phased = 0;
    for (int i = 0; i < 3000; ++i) {
        const SFDShapeKind kind = i % 2 ? SFDShapeKind::Square : SFDShapeKind::Triangle;
        const float cx = SFDContext::RngFloat(state) * ctx.w, cy = SFDContext::RngFloat(state) * ctx.h;
        const float half = 6 + 24 * SFDContext::RngFloat(state);
        const int step = SampleStep(half);
        ASSERT_EQ(step, half < 8 ? 1 : half < 16 ? 2 : 3);
        for (int j = 0; j < 5; ++j) {
            const float a = 0.3f * j, cosR = std::cos(a), sinR = std::sin(a);
            const uint32_t phase = SamplePhase(ShapeBox(ctx, kind, cx, cy, half, cosR, sinR, true), step);
            if (!CoveredPhasesWithin(ctx, cx, cy, InscribedRadius(kind, half), step, phase)) continue;
            ++phased;
            SFDCandidate c;
            EXPECT_FALSE(PlainEvaluate(ctx, kind, cx, cy, half, cosR, sinR, 100.0f, 1e10f, true, c)) << i;
        }
    }
    EXPECT_GT(phased, 300);
}

// The summed-area table wraps around far inside a large bright picture; the sums over
// the largest rectangle the effects ask about (257 x 257) still come out whole.
TEST(SpaceFillPlainLoops, LargestBoxSumsSurviveTheTablesWrapping) {
    QImage img = MakeSurface(700, 640);
    img.fill(0xFFFFFFFFu);
    reinterpret_cast<uint32_t*>(img.scanLine(600))[650] = 0xFF010203u;  // outside the box
    SFDContext ctx;
    ctx.w = img.width();
    ctx.h = img.height();
    ctx.SrcRows.resize(ctx.h);
    for (int y = 0; y < ctx.h; ++y) ctx.SrcRows[y] = img.constScanLine(y);
    ctx.BuildEdgeMap();
    ctx.CollectContourPoints();
    ctx.InitTiles();
    ctx.ComputeUniformIslands(1.5f, 60.0f, 100.0f);
    const SFDBoxSums s = ctx.SatBox(401, 300, 657, 556);
    const int64_t n = 257 * 257;
    EXPECT_EQ(s.R, 255 * n);
    EXPECT_EQ(s.G2, 255 * 255 * n);  // 4294836225, just below 2^32
    EXPECT_EQ(s.B2, 255 * 255 * n);
    const SFDBoxSums t = ctx.SatBox(600, 500, 699, 639);  // holds the darker pixel
    EXPECT_EQ(t.R, 255 * (100 * 140 - 1) + 1);
    EXPECT_EQ(t.B2, 255 * 255 * (100 * 140 - 1) + 9);
}

// The division-free remainder the seed picking uses is the remainder, for small and
// large divisors and dividends up to 2^32 - 1.
TEST(SpaceFillPlainLoops, FastModuloIsTheRemainder) {
    uint32_t state = 12345;
    for (uint32_t n : {2u, 3u, 7u, 16u, 100u, 4096u, 65537u, 1000003u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        const FastModulo mod(n);
        for (uint32_t x : {0u, 1u, n - 1, n, n + 1, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u}) ASSERT_EQ(mod(x), x % n) << x << " " << n;
        for (int i = 0; i < 20000; ++i) {
            SFDContext::RngStep(state);
            ASSERT_EQ(mod(state), state % n) << state << " " << n;
        }
    }
    for (int i = 0; i < 20000; ++i) {
        SFDContext::RngStep(state);
        const uint32_t n = 2 + state % 5000000;
        SFDContext::RngStep(state);
        ASSERT_EQ(FastModulo(n)(state), state % n) << state << " " << n;
    }
}

// The phases of the covered pixels within a disc, as a plain scan of every pixel finds
// them: for sample steps 1 to 4, every or some phases wanted, small and large discs,
// discs reaching over the borders, on pictures covered to a tenth, a half and nine
// tenths (a row of this picture starts anywhere in a 64-pixel word of the bit map).
TEST(SpaceFillPlainLoops, CoveredPhasesAgreeWithThePlainScan) {
    int some = 0, none = 0, partial = 0;
    for (double coverage : {0.1, 0.5, 0.9}) {
        Scene scene;
        MakeScene(scene, false, coverage, 9001u + static_cast<uint32_t>(coverage * 10));
        const SFDContext& ctx = scene.ctx;
        uint32_t state = 4711;
        for (int i = 0; i < 3000; ++i) {
            const float cx = -10 + SFDContext::RngFloat(state) * (ctx.w + 20);
            const float cy = -10 + SFDContext::RngFloat(state) * (ctx.h + 20);
            const float radius = 0.3f + 34 * SFDContext::RngFloat(state) * SFDContext::RngFloat(state);
            const int step = 1 + SFDContext::RngInt(state, 4);
            const uint32_t all = (1u << (step * step)) - 1;
            uint32_t wanted = all;
            if (i % 2) {
                SFDContext::RngStep(state);
                wanted = state & all;
            }
            const double r = static_cast<double>(radius) - 0.01;
            uint32_t plain = 0;
            for (int y = 0; y < ctx.h; ++y)
                for (int x = 0; x < ctx.w; ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    if (r > 0 && ctx.IsCovered(x, y) && dx * dx + dy * dy <= r * r)
                        plain |= 1u << ((y % step) * step + x % step);
                }
            plain &= wanted;
            const uint32_t fast = CoveredPhasesWithin(ctx, cx, cy, radius, step, wanted);
            ASSERT_EQ(fast, plain) << i << " at " << cx << "," << cy << " radius " << radius << " step " << step
                                   << " wanted " << wanted << " coverage " << coverage;
            (plain == 0 ? none : some)++;
            partial += plain != 0 && plain != wanted;
        }
    }
    EXPECT_GT(some, 1000);
    EXPECT_GT(none, 1000);
    EXPECT_GT(partial, 300);
}

// The sample phase worked out from the corner offsets is the phase of the evaluation
// box itself, for every kind, size and orientation, at centres inside the picture, at
// its borders and beyond them.
TEST(SpaceFillPlainLoops, SamplePhaseFromOffsetsIsTheBoxesPhase) {
    SFDContext ctx;
    ctx.w = 203;
    ctx.h = 157;
    const SFDShapeKind kinds[] = {SFDShapeKind::Square, SFDShapeKind::Disc, SFDShapeKind::Triangle};
    uint32_t state = 8080;
    int phasesSeen = 0;
    for (int i = 0; i < 4000; ++i) {
        const SFDShapeKind kind = kinds[i % 3];
        const float half = 0.5f + 40 * SFDContext::RngFloat(state);
        const float a = 7 * SFDContext::RngFloat(state);
        const float cosR = std::cos(a), sinR = std::sin(a);
        for (int step = 1; step <= 3; ++step) {
            const SamplePhaseFinder phaseAt(kind, half, cosR, sinR, step);
            for (int k = 0; k < 20; ++k) {
                const float cx = -20 + SFDContext::RngFloat(state) * (ctx.w + 40);
                const float cy = -20 + SFDContext::RngFloat(state) * (ctx.h + 40);
                const uint32_t expected = SamplePhase(ShapeBox(ctx, kind, cx, cy, half, cosR, sinR, true), step);
                ASSERT_EQ(phaseAt(cx, cy), expected)
                    << "kind " << static_cast<int>(kind) << " half " << half << " angle " << a << " at " << cx << "," << cy;
                phasesSeen |= static_cast<int>(expected);
            }
        }
    }
    EXPECT_EQ(phasesSeen, 0x1FF);  // every phase of the 3 x 3 grid occurs
}

// The last fill against the rule written out plainly: every pixel still uncovered, in
// reading order, gets the largest shape that is free (plain free test, an orientation
// drawn for every size tried) from the smallest size down by 0.7 to half 0.5, in its
// mean colour or, failing that at the last size, the pixel's own. Gaps of every width
// on pictures covered to a half, three quarters and nineteen twentieths.
TEST(SpaceFillPlainLoops, LastFillAgreesWithThePlainLoop) {
    const SFDShapeKind kinds[] = {SFDShapeKind::Square, SFDShapeKind::Disc, SFDShapeKind::Triangle};
    int shapes = 0;
    for (double coverage : {0.5, 0.75, 0.95})
        for (const SFDShapeKind kind : kinds)
            for (float minHalf : {1.3f, 3.2f, 7.5f}) {
                Scene fastScene, plainScene;
                const uint32_t sceneSeed = 606u + static_cast<uint32_t>(coverage * 100);
                MakeScene(fastScene, true, coverage, sceneSeed);
                MakeScene(plainScene, true, coverage, sceneSeed);
                SFDRun run;
                run.kind = kind;
                run.minHalf = minHalf;
                run.seed = 1969;
                std::swap(run.ctx, fastScene.ctx);
                run.total = static_cast<int64_t>(run.ctx.w) * run.ctx.h;
                std::vector<SFDCandidate> fast;
                run.DrawShape = [&](const SFDCandidate& c) { fast.push_back(c); };
                FillRemainingGaps(run);

                SFDContext& ctx = plainScene.ctx;
                std::vector<SFDCandidate> plain;
                uint32_t state = 1969u + 104723u;
                const float sym = kind == SFDShapeKind::Square ? 1.5707964f : kind == SFDShapeKind::Triangle ? 2.0943952f : 0.0f;
                for (int y = 0; y < ctx.h; ++y)
                    for (int x = 0; x < ctx.w; ++x) {
                        if (ctx.IsCovered(x, y)) continue;
                        const float cx = x + 0.5f, cy = y + 0.5f;
                        for (float half = std::max(minHalf, 0.5f);; half *= 0.7f) {
                            const bool last = half < 0.5f / 0.7f;
                            if (last) half = 0.5f;
                            float cosR = 1, sinR = 0;
                            if (sym > 0) {
                                const float a = SFDContext::RngFloat(state) * sym;
                                cosR = std::cos(a), sinR = std::sin(a);
                            }
                            if (!PlainIsFree(ctx, kind, cx, cy, half, cosR, sinR)) {
                                ASSERT_FALSE(last) << x << "," << y;  // the pixel alone always fits
                                continue;
                            }
                            SFDCandidate c;
                            if (!EvaluateShape(ctx, kind, cx, cy, half, cosR, sinR, 100.0f, 1e10f, c)) {
                                if (!last) continue;
                                const uint32_t p = ctx.Pixel(x, y);
                                c.X = cx, c.Y = cy, c.Half = half, c.CosR = cosR, c.SinR = sinR;
                                c.R8 = static_cast<uint8_t>(PixR(p)), c.G8 = static_cast<uint8_t>(PixG(p)),
                                c.B8 = static_cast<uint8_t>(PixB(p));
                            }
                            MarkShapeCovered(ctx, kind, cx, cy, half, cosR, sinR);
                            plain.push_back(c);
                            break;
                        }
                    }
                ASSERT_EQ(fast.size(), plain.size()) << static_cast<int>(kind) << " " << minHalf << " " << coverage;
                for (size_t i = 0; i < plain.size(); ++i) {
                    const SFDCandidate &f = fast[i], &p = plain[i];
                    ASSERT_EQ(std::make_tuple(f.X, f.Y, f.Half, f.CosR, f.SinR, f.R8, f.G8, f.B8),
                              std::make_tuple(p.X, p.Y, p.Half, p.CosR, p.SinR, p.R8, p.G8, p.B8))
                        << i << " kind " << static_cast<int>(kind) << " " << minHalf << " " << coverage;
                }
                EXPECT_EQ(run.ctx.CoveredCount, ctx.CoveredCount);
                for (int y = 0; y < ctx.h; ++y)
                    for (int x = 0; x < ctx.w; ++x) ASSERT_TRUE(run.ctx.IsCovered(x, y)) << x << "," << y;
                shapes += static_cast<int>(plain.size());
            }
    EXPECT_GT(shapes, 3000);
}

// The edge map against the rule written out: the Sobel magnitude of the luminance
// (77 R + 150 G + 29 B) / 256 at every inner pixel, 0 on the border, divided by the
// largest magnitude; on a photograph taller than many row bands and on a picture
// whose strongest edge lies in its last inner row.
TEST(SpaceFillPlainLoops, EdgeMapAgreesWithThePlainLoop) {
    QImage lastRowEdge = MakeSurface(97, 301);
    lastRowEdge.fill(0xFF808080u);
    for (int x = 0; x < 97; ++x) reinterpret_cast<uint32_t*>(lastRowEdge.scanLine(300))[x] = 0xFFFFFFFFu;
    for (int x = 40; x < 50; ++x) reinterpret_cast<uint32_t*>(lastRowEdge.scanLine(100))[x] = 0xFF909090u;
    const QImage pictures[] = {tq::testing::Photo("coffee.png", 333)->copy(), lastRowEdge};
    for (const QImage& img : pictures) {
        SFDContext ctx;
        ctx.w = img.width();
        ctx.h = img.height();
        ctx.SrcRows.resize(ctx.h);
        for (int y = 0; y < ctx.h; ++y) ctx.SrcRows[y] = img.constScanLine(y);
        ctx.BuildEdgeMap();
        auto L = [&](int x, int y) {
            const uint32_t p = ctx.Pixel(x, y);
            return (77 * static_cast<int>(PixR(p)) + 150 * static_cast<int>(PixG(p)) + 29 * static_cast<int>(PixB(p))) / 256;
        };
        std::vector<float> plain(static_cast<size_t>(ctx.w) * ctx.h, 0.0f);
        float largest = 0;
        for (int y = 1; y < ctx.h - 1; ++y)
            for (int x = 1; x < ctx.w - 1; ++x) {
                const int gx = L(x + 1, y - 1) + 2 * L(x + 1, y) + L(x + 1, y + 1) - L(x - 1, y - 1) - 2 * L(x - 1, y) -
                               L(x - 1, y + 1);
                const int gy = L(x - 1, y + 1) + 2 * L(x, y + 1) + L(x + 1, y + 1) - L(x - 1, y - 1) - 2 * L(x, y - 1) -
                               L(x + 1, y - 1);
                plain[static_cast<size_t>(y) * ctx.w + x] = std::sqrt(static_cast<float>(gx * gx + gy * gy));
                largest = std::max(largest, plain[static_cast<size_t>(y) * ctx.w + x]);
            }
        ASSERT_GT(largest, 0.0f);
        for (float& e : plain) e /= largest;
        ASSERT_EQ(ctx.EdgeMap.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(ctx.EdgeMap[i], plain[i]) << i % ctx.w << "," << i / ctx.w;
    }
}

// The seed picking against the rule written out: try after try, a point near a contour
// point (with probability contourFrac: a random point and angle, `half` away), else in
// a random open tile, else anywhere, kept 1.42 half from the border; the first whose
// pixel is uncovered, else the last after maxTries + 1 tries; the generator left where
// the chosen try left it. Pictures covered to nothing, a half, nineteen twentieths and
// all of it.
TEST(SpaceFillPlainLoops, SeedPickingAgreesWithThePlainLoop) {
    int retried = 0, exhausted = 0;
    for (double coverage : {0.0, 0.5, 0.95, 1.01}) {
        Scene scene;
        MakeScene(scene, false, std::min(coverage, 0.97), 3131u);
        SFDContext& ctx = scene.ctx;
        if (coverage > 1) {
            for (int y = 0; y < ctx.h; ++y)
                for (int x = 0; x < ctx.w; ++x)
                    if (!ctx.IsCovered(x, y)) ctx.CoverPixel(x, y);
        }
        ctx.CompactOpenTiles();
        uint32_t fastState = 99, plainState = 99;
        for (int i = 0; i < 3000; ++i) {
            const float half = 1 + (i % 17) * 2.5f;
            const float contourFrac = (i % 5) * 0.25f;
            const int maxTries = i % 7 == 0 ? i % 4 : 150;
            float fx = 0, fy = 0;
            ctx.PickSeed(maxTries, fastState, fx, fy, half, contourFrac);
            float px = 0, py = 0;
            float m = 1.42f * half;
            if (m > ctx.w / 2.0f - 1) m = std::max(1.0f, ctx.w / 2.0f - 1);
            if (m > ctx.h / 2.0f - 1) m = std::max(1.0f, ctx.h / 2.0f - 1);
            int tries = 0;
            for (int t = 0; t <= maxTries; ++t) {
                ++tries;
                bool nearContour = false;
                if (ctx.ContourCount > 0) nearContour = contourFrac > SFDContext::RngFloat(plainState);
                if (nearContour) {
                    const int k = SFDContext::RngInt(plainState, ctx.ContourCount);
                    const float a = SFDContext::RngFloat(plainState) * 2.0f * static_cast<float>(M_PI);
                    px = ctx.ContourPts[k].X + std::cos(a) * half;
                    py = ctx.ContourPts[k].Y + std::sin(a) * half;
                } else if (ctx.OpenTilesCount > 0) {
                    const int tile = ctx.OpenTiles[SFDContext::RngInt(plainState, ctx.OpenTilesCount)];
                    const int tx = tile % ctx.TilesX, ty = tile / ctx.TilesX;
                    const int tw = std::min(16 * (tx + 1), ctx.w) - 16 * tx, th = std::min(16 * (ty + 1), ctx.h) - 16 * ty;
                    px = 16 * tx + SFDContext::RngInt(plainState, tw) + 0.5f;
                    py = 16 * ty + SFDContext::RngInt(plainState, th) + 0.5f;
                } else {
                    px = m + SFDContext::RngFloat(plainState) * ((ctx.w - 1) - 2 * m);
                    py = m + SFDContext::RngFloat(plainState) * ((ctx.h - 1) - 2 * m);
                }
                px = std::clamp(px, m, (ctx.w - 1) - m);
                py = std::clamp(py, m, (ctx.h - 1) - m);
                const int cx = std::clamp(static_cast<int>(std::nearbyint(px)), 0, ctx.w - 1);
                const int cy = std::clamp(static_cast<int>(std::nearbyint(py)), 0, ctx.h - 1);
                if (!ctx.IsCovered(cx, cy)) break;
            }
            ASSERT_EQ(std::make_tuple(fx, fy, fastState), std::make_tuple(px, py, plainState))
                << i << " coverage " << coverage;
            retried += tries > 1;
            exhausted += tries == maxTries + 1 && maxTries > 0;
        }
    }
    EXPECT_GT(retried, 1000);
    EXPECT_GT(exhausted, 100);
}

// A size pass against its rule run by one thread: each worker's chain of trials in
// turn (seed, then the orientations, the best candidate of the trial kept), the
// candidates of all chains sorted and placed greedily where still free, sub-passes
// until the coverage goal or three passes without a placement. For every kind, sizes
// with one orientation fixed or drawn and with several, on pictures a third and nine
// tenths covered, with one, three and eight workers; more trials than one piece of
// work holds, so chains run in several pieces.
TEST(SpaceFillPlainLoops, SizePassAgreesWithThePlainLoop) {
    const SFDShapeKind kinds[] = {SFDShapeKind::Square, SFDShapeKind::Disc, SFDShapeKind::Triangle};
    int placedShapes = 0;
    for (double coverage : {0.3, 0.9})
        for (const SFDShapeKind kind : kinds)
            for (float half : {1.8f, 4.0f, 10.0f, 30.0f})
                for (int workers : {1, 3, 8}) {
                    const uint32_t sceneSeed = 4242u + static_cast<uint32_t>(coverage * 10);
                    const int trials = 2100;
                    const float contourFrac = 0.3f, edgeReject = 0.6f, tolerance = 900.0f;
                    const int q = 6;
                    const std::string what = std::to_string(static_cast<int>(kind)) + " half " + std::to_string(half) +
                                             " workers " + std::to_string(workers) + " coverage " +
                                             std::to_string(coverage);
                    Scene fastScene, plainScene;
                    MakeScene(fastScene, true, coverage, sceneSeed);
                    MakeScene(plainScene, true, coverage, sceneSeed);
                    fastScene.ctx.CompactOpenTiles();
                    plainScene.ctx.CompactOpenTiles();

                    SFDRun run;
                    run.kind = kind;
                    run.q = q;
                    run.NumWorkers = workers;
                    run.seed = 1969;
                    std::swap(run.ctx, fastScene.ctx);
                    run.total = static_cast<int64_t>(run.ctx.w) * run.ctx.h;
                    std::vector<SFDCandidate> fast;
                    run.DrawShape = [&](const SFDCandidate& c) { fast.push_back(c); };
                    SetRandSeed(777);
                    const int fastPlaced = RunSizePass(run, trials, 0, 95, half, contourFrac, edgeReject, tolerance);

                    SetRandSeed(777);
                    SFDContext& ctx = plainScene.ctx;
                    std::vector<SFDCandidate> plain;
                    const float sym = kind == SFDShapeKind::Square     ? 1.5707964f
                                      : kind == SFDShapeKind::Triangle ? 2.0943952f
                                                                       : 0.0f;
                    const int numRot = kind == SFDShapeKind::Disc ? 1 : RotationsFor(q, half);
                    const auto goal = static_cast<int64_t>(std::nearbyint(static_cast<double>(0.9998f) * run.total));
                    int misses = 0;
                    for (int subPass = 1; subPass <= 25; ++subPass) {
                        if (ctx.CoveredCount >= goal) break;
                        std::vector<SFDCandidate> all;
                        for (int k = 0; k < workers; ++k) {
                            const int n = trials / workers + (k == workers - 1 ? trials % workers : 0);
                            uint32_t state = static_cast<uint32_t>(k) * 7919u + 1969u + static_cast<uint32_t>(subPass) * 31337u + 7919u;
                            if (state == 0) state = 1;
                            for (int i = 0; i < n; ++i) {
                                float X = 0, Y = 0;
                                ctx.PickSeed(150, state, X, Y, half, contourFrac);
                                float best = -1;
                                SFDCandidate kept;
                                for (int j = 0; j < numRot; ++j) {
                                    float cosR = 1, sinR = 0;
                                    if (numRot > 1) {
                                        const float a = static_cast<float>(j) / static_cast<float>(numRot) * sym;
                                        cosR = std::cos(a), sinR = std::sin(a);
                                    } else if (sym > 0 && half > 2) {
                                        const float a = SFDContext::RngFloat(state) * sym;
                                        cosR = std::cos(a), sinR = std::sin(a);
                                    }
                                    SFDCandidate c;
                                    if (EvaluateShape(ctx, kind, X, Y, half, cosR, sinR, edgeReject, tolerance, c) &&
                                        c.Score > best) {
                                        kept = c;
                                        best = c.Score;
                                    }
                                }
                                if (best > -1) all.push_back(kept);
                            }
                        }
                        if (all.empty()) {
                            if (++misses > 2) break;
                            continue;
                        }
                        if (all.size() >= 2) SortCandidates(all, 0, static_cast<int>(all.size()) - 1);
                        int placedNow = 0;
                        for (const SFDCandidate& c : all)
                            if (PlainIsFree(ctx, kind, c.X, c.Y, c.Half, c.CosR, c.SinR)) {
                                MarkShapeCovered(ctx, kind, c.X, c.Y, c.Half, c.CosR, c.SinR);
                                plain.push_back(c);
                                ++placedNow;
                            }
                        ctx.CompactOpenTiles();
                        if (placedNow > 0)
                            misses = 0;
                        else if (++misses > 2)
                            break;
                    }
                    ASSERT_EQ(fastPlaced, static_cast<int>(plain.size())) << what;
                    ASSERT_EQ(fast.size(), plain.size()) << what;
                    for (size_t i = 0; i < plain.size(); ++i) {
                        const SFDCandidate &f = fast[i], &p = plain[i];
                        ASSERT_EQ(std::make_tuple(f.X, f.Y, f.Half, f.CosR, f.SinR, f.R8, f.G8, f.B8, f.Score),
                                  std::make_tuple(p.X, p.Y, p.Half, p.CosR, p.SinR, p.R8, p.G8, p.B8, p.Score))
                            << i << " " << what;
                    }
                    EXPECT_EQ(run.ctx.CoveredCount, ctx.CoveredCount) << what;
                    placedShapes += static_cast<int>(plain.size());
                }
    EXPECT_GT(placedShapes, 5000);
}
