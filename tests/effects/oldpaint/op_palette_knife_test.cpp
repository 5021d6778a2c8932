// The palette knife renderer (309): its generator, passes and scales, its brushes,
// the scoring of candidates, progress, repeatability for any team size and seed,
// cancellation, and a run through the bridge.
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/op_palette_knife.h"
#include "effects/oldpaint/painter_hooks.h"
#include "effects/oldpaint/stroke_slot.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/parallel.h"
#include "painter_test_pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <vector>

namespace tq {
namespace {

using testing::BusyPicture;
using testing::ByteAt;
using testing::FlatPicture;

// The seed hook, pause hook, thread limit and CPU count set here are global, so a value left
// behind would reach later tests. TearDown runs even when an ASSERT ends a test early, which is
// why some tests leave a hook or a limit in place.
class PaletteKnife : public ::testing::Test {
protected:
    void SetUp() override {
        // The hand-worked draws and the comparisons between runs need the default seed, so a hook
        // from elsewhere must be gone before the renderer starts.
        SetOPSeedHook(nullptr);
        LoadOldBrushes();
    }
    void TearDown() override {
        SetOPSeedHook(nullptr);
        SetOPPauseHook(nullptr);
        SetThreadLimit(0);
        SetCpuCountForTesting(0);
    }
};

TEST_F(PaletteKnife, TheFirstDrawsComeFromSeed1969) {
    // 639 x 431 at P3 0: one pass count, pass 0 at scale 5 on 127 x 86, MinSize
    // 20 div 5 + 1 = 5, MaxSize 80 div 5 + 1 = 17; one trial point, lside drawn (p >=
    // Passes div 4 = 0), sside divisor 5. The draws of seed 1969, worked by hand:
    // x, y = Rnd(125) + 2, Rnd(84) + 2 = 100, 56; trial 44, 61 (its error is not 0, so
    // it is kept); lside Rnd(17) + 5 = 11; sside Rnd(11) + 11 div 5 + 1 = 10; angle
    // 140. The second candidate: trial 96, 41, lside 14, sside 13, angle 286.
    const OPImage src = FlatPicture(639, 431, 40, 90, 160);
    OPImage dst;
    std::vector<KnifeCandidate> first;
    PaletteKnifeObserver watch;
    // The callback fires for each round, and only the first n entries of cands belong to it. The
    // empty() check keeps the opening round, since later rounds would overwrite the values worked
    // out above.
    watch.round = [&](const std::vector<KnifeCandidate>& cands, int32_t n, int32_t) {
        if (first.empty()) first.assign(cands.begin(), cands.begin() + n);
    };
    OldPainting4Observed(src, dst, 20, 80, 0, 0, 1, {}, {}, {}, watch);
    // ASSERT, not EXPECT: the lines below index first[0] and first[1], which must exist.
    ASSERT_EQ(first.size(), 3u);  // P5 1: NC 1, N 3
    EXPECT_EQ(first[0].X, 44);
    EXPECT_EQ(first[0].Y, 61);
    EXPECT_EQ(first[0].lside, 11);
    EXPECT_EQ(first[0].sside, 10);
    EXPECT_EQ(first[0].Angle, 140);
    // Col holds red in bits 16 to 23 and blue in the lowest byte, while FlatPicture was given blue
    // first: 160, 90, 40 become A0, 5A, 28.
    EXPECT_EQ(first[0].Col, 0xA05A28u);  // red 160, green 90, blue 40
    EXPECT_EQ(first[1].X, 96);
    EXPECT_EQ(first[1].Y, 41);
    EXPECT_EQ(first[1].lside, 14);
    EXPECT_EQ(first[1].sside, 13);
    EXPECT_EQ(first[1].Angle, 286);
}

TEST_F(PaletteKnife, PassesAndScales) {
    struct Pass {
        int32_t scale, dw, dh;
    };
    // Runs the whole renderer for one P3 and returns what the pass callback saw, in the order the
    // passes ran.
    auto passes = [](int32_t p3) {
        std::vector<Pass> seen;
        PaletteKnifeObserver watch;
        watch.pass = [&](int32_t, int32_t, int32_t scale, int32_t dw, int32_t dh) { seen.push_back({scale, dw, dh}); };
        OPImage dst;
        OldPainting4Observed(BusyPicture(639, 431), dst, 8, 20, p3, 0, 1, {}, {}, {}, watch);
        return seen;
    };
    // P3 0: G = sqrt(49 x 91 x 61 / 275217) = 0.994, Passes = 99 div 100 + 1 = 1; two
    // passes, the second already at scale 1.
    const std::vector<Pass> two = passes(0);
    // The pass index runs from 0 to Passes inclusive, so there is one pass more than the formula
    // gives: 1 yields two here and 9 yields ten below.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].scale, 5);
    EXPECT_EQ(two[0].dw, 127);
    EXPECT_EQ(two[0].dh, 86);
    EXPECT_EQ(two[1].scale, 1);
    EXPECT_EQ(two[1].dw, 639);
    EXPECT_EQ(two[1].dh, 431);
    // P3 1: Passes = 894 div 100 + 1 = 9; p x 100 div 9 = 0, 11, 22, 33, 44, 55, 66,
    // 77, 88, 100 give the scales 5, 4, 3, 3, 2, 2, 1, 1, 1, 1.
    const std::vector<Pass> ten = passes(1);
    std::vector<int32_t> scales;
    for (const Pass& p : ten) scales.push_back(p.scale);
    EXPECT_EQ(scales, (std::vector<int32_t>{5, 4, 3, 3, 2, 2, 1, 1, 1, 1}));
    // The scaled sizes are rounded down: 639 / 4 = 159 at scale 4 and 431 / 3 = 143 at scale 3, as
    // 639 / 5 = 127 and 431 / 5 = 86 were at scale 5.
    EXPECT_EQ(ten[1].dw, 639 / 4);
    EXPECT_EQ(ten[2].dh, 431 / 3);
}

TEST_F(PaletteKnife, PicturesUnder28PixelsComeBackUnchanged) {
    // One narrow, one low and one tiny picture: either side below 28 is enough to skip the
    // painting, and then not even the first progress call is made.
    for (const auto& [w, h] : {std::pair{27, 200}, std::pair{200, 27}, std::pair{1, 1}}) {
        const OPImage src = BusyPicture(w, h);
        OPImage dst;
        int calls = 0;
        OldPainting4(src, dst, 20, 80, 25, 0, 30, [&](int32_t, const OPImage&) { ++calls; }, {}, {});
        EXPECT_EQ(dst.Px, src.Px) << w << " x " << h;
        EXPECT_EQ(dst.W, w);
        EXPECT_EQ(calls, 0);
    }
    // 28 x 28 is painted.
    const OPImage src = BusyPicture(28, 28);
    OPImage dst;
    int calls = 0;
    OldPainting4(src, dst, 20, 80, 25, 0, 30, [&](int32_t, const OPImage&) { ++calls; }, {}, {});
    EXPECT_NE(dst.Px, src.Px);
    EXPECT_GT(calls, 0);
}

TEST_F(PaletteKnife, BuiltInBrushesStampOnlyOneToFourAndTheUsersReplaceThem) {
    const OPImage src = BusyPicture(200, 140);
    std::set<const OPBrush*> used;
    PaletteKnifeObserver watch;
    // Brushes are told apart by address, so the renderer has to stamp with the elements of the
    // bank or of the caller's list themselves. A copy would fail the set comparisons even with
    // equal pixels.
    watch.stamp = [&](const OPBrush& b) { used.insert(&b); };
    OPImage dst;
    OldPainting4Observed(src, dst, 8, 80, 3, 0, 20, {}, {}, {}, watch);
    const std::array<OPBrush, 5>& bank = OldBrushes();
    // Equality of sets asks for two things: entry 0 of the bank is never stamped, and each of the
    // other four is stamped at least once in the run.
    EXPECT_EQ(used, (std::set<const OPBrush*>{&bank[1], &bank[2], &bank[3], &bank[4]}));

    OPBrushList mine(2);
    for (OPBrush& b : mine) {
        b.W = 8;
        b.H = 4;
        b.Px.assign(8 * 4 * 4, 0);
        // Four bytes a pixel: the fourth is set to 255 and the other three stay 0.
        for (size_t i = 3; i < b.Px.size(); i += 4) b.Px[i] = 255;
    }
    // Without this the addresses from the first run would stay in the set. In the caller's list
    // entry 0 is used too, unlike in the built-in bank.
    used.clear();
    OldPainting4Observed(src, dst, 8, 80, 3, 0, 20, {}, mine, {}, watch);
    EXPECT_EQ(used, (std::set<const OPBrush*>{&mine[0], &mine[1]}));
}

TEST_F(PaletteKnife, FullTransparencyReportsStrokesOnAWhiteCanvas) {
    const OPImage src = BusyPicture(150, 100);
    OPImage dst;
    int strokes = 0, rounds = 0, chosen = 0;
    PaletteKnifeObserver watch;
    watch.round = [&](const std::vector<KnifeCandidate>&, int32_t, int32_t c) {
        ++rounds;
        // c is the index of the candidate the round kept, negative when it kept none.
        chosen += c >= 0;
    };
    OldPainting4Observed(src, dst, 8, 80, 2, 255, 20, {}, {},
                         [&](const std::array<QPointF, 4>&, uint32_t colour) {
                             ++strokes;
                             EXPECT_EQ(colour & 0xFF000000u, 0u);
                         },
                         watch);
    EXPECT_GT(strokes, 10);
    // Each kept candidate is reported exactly once, even though at transparency 255 it leaves no
    // mark on the canvas.
    EXPECT_EQ(strokes, chosen);
    EXPECT_LT(chosen, rounds * 2);
    for (uint8_t b : dst.Px) ASSERT_EQ(b, 255);
}

TEST_F(PaletteKnife, ACandidateIsScoredOnItsVisiblePartAndTheScratchIsGivenBack) {
    // A black source, a white painting; the stroke of 4 x 2 at (0, 0) reaches
    // columns -2..2 and rows -1..1, of which columns 0..2 and rows 0..1 are visible:
    // 6 pixels, each 255^2 before and 0 after.
    const OPImage source = FlatPicture(10, 10, 0, 0, 0);
    const OPImage dest = FlatPicture(10, 10, 255, 255, 255);
    OPImage scratch = FlatPicture(12, 12, 255, 255, 255);
    std::vector<KnifeCandidate> cands(1);
    KnifeCandidate& c = cands[0];
    c.X = 0, c.Y = 0, c.lside = 4, c.sside = 2, c.Angle = 0, c.Col = 0;
    QuadCorners(c.P, c.Box, 0, 0, 4, 2, 0);
    // The corners reach -2 and -1, but the box is used for pixels and must start inside the
    // picture. The upper ends, 2 and 1, already lie within 10 x 10.
    c.Box.minx = std::max(c.Box.minx, 0), c.Box.miny = std::max(c.Box.miny, 0);
    // One slot of sums for each call: 0 for the whole height, 1 and 2 for the two bands, so that
    // bands never add into the same slot.
    std::vector<KnifePart> parts(3);
    std::vector<uint16_t> before;
    KnifeErrorPlane(source, dest, before);
    // Black against white is the largest error there is, and 65025 still fits the 16 bits of an
    // entry, whose limit is 65535.
    EXPECT_EQ(before[0], 65025);
    EvalCandidates(cands, 1, 0, 10, source, dest, before, scratch, parts, 0);
    EXPECT_EQ(parts[0].Cnt, 6);
    EXPECT_EQ(parts[0].Before, 6 * 65025);
    EXPECT_EQ(parts[0].After, 0);
    // Scoring draws into the scratch, so it must be white again afterwards; leftover pixels would
    // count in the score of the next candidate.
    EXPECT_EQ(scratch.Px, FlatPicture(12, 12, 255, 255, 255).Px);
    // Two bands give the same sums between them.
    EvalCandidates(cands, 1, 0, 1, source, dest, before, scratch, parts, 1);
    EvalCandidates(cands, 1, 1, 10, source, dest, before, scratch, parts, 2);
    // The end row of a band is excluded. Rows 0 and 1 hold 3 visible pixels each, so an inclusive
    // end would count row 1 twice and give 9.
    EXPECT_EQ(parts[1].Cnt + parts[2].Cnt, 6);
    EXPECT_EQ(parts[1].Before + parts[2].Before, 6 * 65025);
    EXPECT_EQ(scratch.Px, FlatPicture(12, 12, 255, 255, 255).Px);
}

TEST_F(PaletteKnife, APictureLikeTheCanvasAttractsNoStroke) {
    // Every candidate's improvement is 0 on a white source: nothing is kept, nothing
    // reported, the canvas stays white.
    int kept = 0, rounds = 0, reported = 0;
    PaletteKnifeObserver watch;
    watch.round = [&](const std::vector<KnifeCandidate>&, int32_t, int32_t c) {
        ++rounds;
        kept += c >= 0;
    };
    OPImage dst;
    OldPainting4Observed(FlatPicture(200, 140, 255, 255, 255), dst, 8, 40, 2, 0, 20, {}, {},
                         [&](const std::array<QPointF, 4>&, uint32_t) { ++reported; }, watch);
    EXPECT_GT(rounds, 10);
    // A white stroke on white has error 0 before and after. A candidate therefore needs a real
    // gain to be kept; a tie is not enough.
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(reported, 0);
    for (uint8_t b : dst.Px) ASSERT_EQ(b, 255);
    // A dark area attracts strokes.
    OPImage dark = FlatPicture(200, 140, 255, 255, 255);
    for (int32_t y = 40; y < 100; ++y)
        for (int32_t x = 60; x < 140; ++x)
            for (int k = 0; k < 3; ++k) dark.Row(y)[x * 3 + k] = 20;
    // kept is still 0 from the white run, so whatever it counts now comes from the dark rectangle.
    OldPainting4Observed(dark, dst, 8, 40, 2, 0, 20, {}, {}, {}, watch);
    EXPECT_GT(kept, 0);
}

TEST_F(PaletteKnife, ProgressStartsAtZeroAndNeverReaches100) {
    std::vector<int32_t> seen;
    OPImage dst;
    OldPainting4(BusyPicture(200, 140), dst, 8, 80, 4, 0, 12, [&](int32_t p, const OPImage& canvas) {
        seen.push_back(p);
        // Progress is handed the working canvas, which is wider than the picture: 200 / 7 = 28,
        // plus 1 is 29, times 7 is 203. The formula exceeds the width even when 7 divides it.
        EXPECT_EQ(canvas.W, 7 * (200 / 7 + 1));
    }, {}, {});
    ASSERT_GT(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    for (size_t i = 1; i < seen.size(); ++i) {
        // Equal values in a row are allowed, a step back is not.
        EXPECT_GE(seen[i], seen[i - 1]);
        EXPECT_LT(seen[i], 100);
    }
    EXPECT_GE(seen.back(), 90);
}

TEST_F(PaletteKnife, TheSameBytesForAnyTeamSizeTwiceAndForAConfiguredSeed) {
    // The team size follows the CPU count as well as the limit; pinning 8 gives the larger limits
    // real workers on any machine.
    SetCpuCountForTesting(8);
    const OPImage src = BusyPicture(300, 200);
    std::vector<std::array<QPointF, 4>> reference;
    OPImage first;
    // Limit 1 must come first because it supplies the reference. 8 appears twice so that two runs
    // of the same team, with their threads timed differently, are compared as well.
    for (int limit : {1, 2, 8, 8}) {
        SetThreadLimit(limit);
        OPImage out;
        std::vector<std::array<QPointF, 4>> quads;
        bool banded = false;
        PaletteKnifeObserver watch;
        watch.round = [&](const std::vector<KnifeCandidate>& cands, int32_t n, int32_t) {
            int64_t area = 0;
            // Adds up the pixels of the round's boxes, both edges included, hence the + 1. At
            // least one round must reach 8000, so the comparison does not rest on small rounds
            // alone.
            for (int32_t c = 0; c < n; ++c)
                area += int64_t(cands[size_t(c)].Box.maxx - cands[size_t(c)].Box.minx + 1) *
                        (cands[size_t(c)].Box.maxy - cands[size_t(c)].Box.miny + 1);
            banded |= area >= 8000;
        };
        OldPainting4Observed(src, out, 8, 80, 2, 30, 30, {}, {},
                             [&](const std::array<QPointF, 4>& q, uint32_t) { quads.push_back(q); }, watch);
        EXPECT_TRUE(banded);
        if (limit == 1) {
            first = out;
            reference = quads;
        } else {
            EXPECT_EQ(out.Px, first.Px) << "limit " << limit;
            // The quads are compared in order, so the strokes must be laid in the same sequence,
            // not merely end in the same picture.
            EXPECT_EQ(quads, reference) << "limit " << limit;
        }
    }
    // The hook gives both runs the same seed, so they must agree with each other and differ from
    // the default seed's picture. TearDown removes it.
    SetOPSeedHook([](int) { return 4242; });
    OPImage a, b;
    OldPainting4(src, a, 8, 80, 2, 30, 30, {}, {}, {});
    OldPainting4(src, b, 8, 80, 2, 30, 30, {}, {}, {});
    EXPECT_EQ(a.Px, b.Px);
    EXPECT_NE(a.Px, first.Px);
}

TEST_F(PaletteKnife, AnExceptionFromProgressLeavesTheRunAndTheNextRunWorks) {
    SetCpuCountForTesting(8);
    SetThreadLimit(4);
    const OPImage src = BusyPicture(200, 140);
    int calls = 0, strokes = 0;
    OPImage dst;
    EXPECT_THROW(OldPainting4(src, dst, 8, 80, 3, 0, 20, [&](int32_t, const OPImage&) {
        if (++calls == 4) throw std::runtime_error("stop");
    }, {}, [&](const std::array<QPointF, 4>&, uint32_t) { ++strokes; }), std::runtime_error);
    // Exactly 4: once the callback has thrown, the run makes no further progress call.
    EXPECT_EQ(calls, 4);
    const int laidBefore = strokes;
    OPImage again, reference;
    OldPainting4(src, again, 8, 80, 3, 0, 20, {}, {}, {});
    OldPainting4(src, reference, 8, 80, 3, 0, 20, {}, {}, {});
    EXPECT_EQ(again.Px, reference.Px);
    // The later runs were given no stroke callback, so a higher count could only come from work of
    // the aborted run still going on.
    EXPECT_EQ(strokes, laidBefore);
}

// Through the bridge: a half-transparent picture keeps its alpha, the output is
// valid premultiplied; a cancelled full run hands no strokes over, a finished one
// does, a preview never.
class PaletteKnifeBridge : public PaletteKnife {
protected:
    void SetUp() override {
        PaletteKnife::SetUp();
        OldPaintingRenderers r;
        r.paletteKnife = &OldPainting4;
        SetOldPaintingRenderers(r);
        // The writer captures this fixture, so TearDown has to clear it before the object goes
        // away.
        SetStrokeSlotWriter([this](PaletteKnifeStrokes&& s) { handed.push_back(std::move(s)); });
    }
    void TearDown() override {
        SetOldPaintingRenderers({});
        SetStrokeSlotWriter({});
        SetOldPaintingClockForTesting({});
        PaletteKnife::TearDown();
    }
    static SharedPicture Translucent(int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32);
        // The left half gets alpha 128 and the right half 255, so one picture covers both cases.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgba((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255, x < w / 2 ? 128 : 255));
        return MakeImage(img.convertToFormat(kPixelFormat));
    }
    std::vector<PaletteKnifeStrokes> handed;
};

TEST_F(PaletteKnifeBridge, TransparencyIsKeptAndTheOutputIsPremultiplied) {
    testing::FakeHost host;
    QImage dest = MakeSurface(120, 90);
    RunOldPainting(Translucent(120, 90), dest, true, 309, 8, 80, 2, 0, 20, {}, false);
    bool painted = false;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t p = ConstRow(dest, y)[x];
            ASSERT_EQ(PixA(p), x < 60 ? 128u : 255u) << x << "," << y;
            ASSERT_LE(PixR(p), PixA(p));
            ASSERT_LE(PixG(p), PixA(p));
            ASSERT_LE(PixB(p), PixA(p));
            // Only opaque pixels can prove painting: bare white under alpha 128 is 0x80808080 when
            // premultiplied, which differs from 0xFFFFFFFF without any stroke.
            painted |= p != 0xFFFFFFFFu && PixA(p) == 255;
        }
    EXPECT_TRUE(painted);
    EXPECT_TRUE(handed.empty());  // a preview hands nothing over
}

TEST_F(PaletteKnifeBridge, ACancelledRunHandsNoStrokesOverAFinishedOneDoes) {
    testing::FakeHost host;
    uint32_t ticks = 0;
    // Each reading moves the clock on by 2000, and the sixth raises the cancel flag, so the run is
    // stopped after it has begun and at the same reading every time.
    SetOldPaintingClockForTesting([&] {
        if (++ticks == 6) host.cancel = true;
        return ticks * 2000;
    });
    QImage dest = MakeSurface(120, 90);
    EXPECT_THROW(RunOldPainting(Translucent(120, 90), dest, false, 309, 8, 80, 3, 0, 20, {}, false), EAbort);
    EXPECT_TRUE(handed.empty());
    // ticks is not reset and is already past 6, so the clock does not raise the flag again during
    // the second run.
    host.cancel = false;
    RunOldPainting(Translucent(120, 90), dest, false, 309, 8, 80, 3, 0, 20, {}, false);
    // One entry after two runs: the cancelled run added nothing, then or later, and the finished
    // run handed over once.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_GT(handed[0].regions.size(), 10u);
    EXPECT_FALSE(handed[0].vectorOutput);
}


// A pause point that throws on its 40th call: an exception inside a team procedure.
std::atomic<int> g_pauses{0};
// A type of its own, unrelated to std::exception, so the test cannot pass on some other error.
struct Stopped {};
void ThrowingPause() {
    // The threads of the team call this at the same time, hence the atomic counter. Comparing the
    // incremented value with == lets exactly one call throw while the others carry on.
    if (++g_pauses == 40) throw Stopped{};
}

TEST_F(PaletteKnife, AnExceptionInATeamProcedureLeavesTheRunAndTheNextRunWorks) {
    SetCpuCountForTesting(8);
    SetThreadLimit(4);
    const OPImage src = BusyPicture(200, 140);
    OPImage reference;
    OldPainting4(src, reference, 8, 80, 3, 0, 20, {}, {}, {});
    // Must be zeroed before the hook is set: a count left at 40 or more by an earlier run would
    // never equal 40 again, and nothing would throw.
    g_pauses = 0;
    SetOPPauseHook(&ThrowingPause);
    OPImage dst;
    EXPECT_THROW(OldPainting4(src, dst, 8, 80, 3, 0, 20, {}, {}, {}), Stopped);
    SetOPPauseHook(nullptr);
    // Other threads may still pass pause points after the throwing call, so the count can end
    // above 40.
    EXPECT_GE(g_pauses.load(), 40);
    // dst is reused on purpose: whatever the stopped run left in it must not show in the new
    // result, which has to match the picture painted before the failure.
    OldPainting4(src, dst, 8, 80, 3, 0, 20, {}, {}, {});
    EXPECT_EQ(dst.Px, reference.Px);
}

} // namespace
} // namespace tq
