#include "vector/vector_rendering.h"

#include "vector/pending_vector_result.h"
#include "vector_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tq;
using namespace tq::test;

namespace {

SharedPicture Render(PendingVectorResult& r, int w, int h, bool aa = true) { return RenderVectorResultToImage(r, w, h, aa); }

// A white 40 x 40 result with a red square from (10, 10) to (30, 30).
void StoreSquare(PendingVectorResult& r, float stroke, const VectorDrawMode& mode = {}, uint32_t backdrop = 0xFFFFFFFFu) {
    r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 10, 10, 20, 20)}), {}, 40, 40, backdrop, stroke, mode, false);
}

int Alpha(const SharedPicture& p, int x, int y) { return PixA(Pixel(p, x, y)); }
int Red(const SharedPicture& p, int x, int y) { return PixR(Pixel(p, x, y)); }

} // namespace

TEST(RenderVectorResult, PathsOnlyDrawsOutlinesInTheRegionsColoursWithoutBackdrop) {
    PendingVectorResult r;
    VectorDrawMode mode;
    mode.PathsOnly = true;
    mode.PathColor = 0;
    mode.PathWidth = 4;
    StoreSquare(r, 1, mode);
    const SharedPicture p = Render(r, 40, 40);
    ASSERT_TRUE(p);
    EXPECT_EQ(Pixel(p, 10, 20), 0xFFFF0000u);  // on the outline (4 wide: 8..12)
    EXPECT_EQ(Pixel(p, 8, 20), 0xFFFF0000u);
    EXPECT_EQ(Alpha(p, 20, 20), 0);  // no fill
    EXPECT_EQ(Alpha(p, 2, 2), 0);    // no backdrop
    EXPECT_EQ(Alpha(p, 13, 20), 0);  // beyond half the width

    mode.PathColor = 0xFF00FF00u;
    StoreSquare(r, 1, mode);
    EXPECT_EQ(Pixel(Render(r, 40, 40), 10, 20), 0xFF00FF00u);
}

TEST(RenderVectorResult, FlatFillUnlessSecondColourIsSet) {
    PendingVectorResult r;
    VectorRegion flat = RectRegion(0xFFFF0000u, 0, 0, 40, 10);
    flat.GradFrom = {0, 0};
    flat.GradTo = {40, 0};
    VectorRegion ramp = RectRegion(0xFFFF0000u, 0, 10, 40, 10);
    ramp.Color2 = 0xFF0000FFu;
    ramp.GradFrom = {0, 0};
    ramp.GradTo = {40, 0};
    // The same second colour as the first: still a gradient, so the first colour's alpha
    // applies once more (half of half).
    VectorRegion same = RectRegion(0x80FF0000u, 0, 20, 40, 10);
    same.Color2 = 0x80FF0000u;
    same.GradFrom = {0, 0};
    same.GradTo = {40, 0};
    VectorRegion half = RectRegion(0x80FF0000u, 0, 30, 40, 10);
    r.StoreVectorResult(Regions({flat, ramp, same, half}), {}, 40, 40, 0, 0, VectorDrawMode{}, false);
    const SharedPicture p = Render(r, 40, 40);
    ASSERT_TRUE(p);
    EXPECT_EQ(Pixel(p, 39, 5), 0xFFFF0000u);
    EXPECT_GT(Red(p, 1, 15), 240);
    EXPECT_LT(PixB(Pixel(p, 1, 15)), 15);
    EXPECT_LT(Red(p, 38, 15), 15);
    EXPECT_GT(PixB(Pixel(p, 38, 15)), 240);
    EXPECT_NEAR(Alpha(p, 20, 25), 64, 2);
    EXPECT_NEAR(Alpha(p, 20, 35), 128, 1);
}

TEST(RenderVectorResult, WithoutAntiAliasingNoSeamStrokeAndHardEdges) {
    PendingVectorResult r;
    r.StoreVectorResult(Regions({Region(0xFFFF0000u, {Polygon({{5.3f, 4.7f}, {33.2f, 9.1f}, {21.6f, 35.4f}})})}), {}, 40, 40,
                        0, 4, VectorDrawMode{}, false);
    const SharedPicture hard = Render(r, 40, 40, false);
    const SharedPicture soft = Render(r, 40, 40, true);
    ASSERT_TRUE(hard && soft);
    int partial = 0, softPartial = 0, hardCovered = 0, softCovered = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int a = Alpha(hard, x, y);
            partial += a != 0 && a != 255;
            softPartial += Alpha(soft, x, y) != 0 && Alpha(soft, x, y) != 255;
            hardCovered += a != 0;
            softCovered += Alpha(soft, x, y) != 0;
        }
    EXPECT_EQ(partial, 0);
    EXPECT_GT(softPartial, 0);
    // The 4-wide seam stroke grows the anti-aliased region by about two pixels all round.
    EXPECT_GT(softCovered, hardCovered + 100);
}

TEST(RenderVectorResult, NoSeamStrokeWhenStrokeIsZero) {
    PendingVectorResult r;
    StoreSquare(r, 0, {}, 0);
    const SharedPicture p = Render(r, 40, 40);
    EXPECT_EQ(Alpha(p, 30, 20), 0);
    EXPECT_EQ(Alpha(p, 9, 20), 0);
    EXPECT_EQ(Pixel(p, 29, 20), 0xFFFF0000u);
    StoreSquare(r, 4, {}, 0);
    const SharedPicture stroked = Render(r, 40, 40);
    EXPECT_EQ(Pixel(stroked, 31, 20), 0xFFFF0000u);
}

// Three passes over the fills, each in its own layer, against one pass laid under them.
TEST(RenderVectorResult, OverlayPassesOverAndOverlayUnder) {
    VectorDrawMode mode;
    mode.Overlay = true;
    mode.OverlayColor = 0xFF000000u;
    mode.OverlayWidth = 4;
    mode.OverlayOpacity = 0.5f;
    mode.OverlayPasses = 3;
    PendingVectorResult over;
    over.StoreVectorResult(Regions({RectRegion(0xFFFFFFFFu, 10, 10, 20, 20)}), {}, 40, 40, 0, 0, mode, false);
    const SharedPicture p = Render(over, 40, 40);
    ASSERT_TRUE(p);
    // On the outline inside the fill: white under black at 1 - 0.5^3 = 0.875.
    EXPECT_NEAR(Red(p, 11, 20), 32, 2);
    EXPECT_EQ(Alpha(p, 11, 20), 255);
    // Outside the fill: black outline alone, alpha 0.875.
    EXPECT_NEAR(Alpha(p, 8, 20), 223, 2);
    EXPECT_EQ(Pixel(p, 20, 20), 0xFFFFFFFFu);

    mode.OverlayUnder = true;
    PendingVectorResult under;
    under.StoreVectorResult(Regions({RectRegion(0xFFFFFFFFu, 10, 10, 20, 20)}), {}, 40, 40, 0, 0, mode, false);
    const SharedPicture u = Render(under, 40, 40);
    ASSERT_TRUE(u);
    // The outline drawn once, the white fill laid over it at half opacity.
    EXPECT_NEAR(Red(u, 11, 20), 128, 2);
    EXPECT_EQ(Alpha(u, 11, 20), 255);
    EXPECT_EQ(Pixel(u, 8, 20), 0xFF000000u);  // outline outside the fill, at full strength
    EXPECT_NEAR(Alpha(u, 20, 20), 128, 1);    // the fill alone, at the overlay's opacity
}

TEST(RenderVectorResult, MultiplyOverlayDarkensTheFills) {
    VectorDrawMode mode;
    mode.Overlay = true;
    mode.OverlayColor = 0xFF808080u;
    mode.OverlayWidth = 4;
    mode.OverlayMultiply = true;
    PendingVectorResult r;
    r.StoreVectorResult(Regions({RectRegion(0xFFFF0000u, 10, 10, 20, 20)}), {}, 40, 40, 0, 0, mode, false);
    const SharedPicture p = Render(r, 40, 40);
    // Red times grey: (128, 0, 0); plain source-over would give grey (128, 128, 128).
    EXPECT_NEAR(Red(p, 11, 20), 128, 2);
    EXPECT_EQ(PixG(Pixel(p, 11, 20)), 0);
}

TEST(AspectStretchFactor, OneScaleOrAVerticalCorrection) {
    EXPECT_FLOAT_EQ(AspectStretchFactor(1000, 500, 400, 200), 1.0f);
    EXPECT_FLOAT_EQ(AspectStretchFactor(1000, 500, 400, 400), 2.0f);
    EXPECT_FLOAT_EQ(AspectStretchFactor(1000, 500, 400, 200.9), 1.0f);
    EXPECT_FLOAT_EQ(AspectStretchFactor(0, 500, 400, 400), 1.0f);
}

TEST(RenderVectorResultToImage, ScaleFromWidthAndStretchedHeight) {
    PendingVectorResult r;
    // The lower right quarter of a 1000 x 500 result.
    r.StoreVectorResult(Regions({RectRegion(0xFF0000FFu, 500, 250, 500, 250)}), {}, 1000, 500, 0, 0, VectorDrawMode{}, false);
    const SharedPicture small = Render(r, 400, 200);  // S = 0.4, K = 1
    ASSERT_TRUE(small);
    EXPECT_EQ(Alpha(small, 199, 150), 0);
    EXPECT_EQ(Alpha(small, 201, 150), 255);
    EXPECT_EQ(Alpha(small, 300, 99), 0);
    EXPECT_EQ(Alpha(small, 300, 101), 255);
    const SharedPicture tall = Render(r, 400, 400);  // K = 2: the quarter reaches y 200..400
    ASSERT_TRUE(tall);
    EXPECT_EQ(Alpha(tall, 300, 198), 0);
    EXPECT_EQ(Alpha(tall, 300, 202), 255);
    EXPECT_EQ(Alpha(tall, 300, 399), 255);
    EXPECT_FALSE(Render(r, 0, 10));
}

TEST(RenderVectorResult, PatchesShowThroughTheirMaskAndOnlyWhenLive) {
    PendingVectorResult r;
    StoreSquare(r, 0, {}, 0xFFFFFFFFu);
    // A green patch over the left half of (0..20, 0..20), its mask covering x < 10.
    VectorPatch p = Patch(0, 0, 20, 20, Regions({RectRegion(0xFF00FF00u, 0, 0, 20, 20)}),
                          MaskText(20, 20, [](int x, int) { return x < 10 ? 255 : 0; }));
    const VectorDrawSnap before = r.SnapshotVectorResult();
    r.CommitPatch(p, nullptr);
    const SharedPicture shown = Render(r, 40, 40, false);
    EXPECT_EQ(Pixel(shown, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(shown, 15, 15), 0xFFFF0000u);  // mask 0: the red square stays
    // The snapshot taken before the patch does not hold it.
    const SharedPicture old = RenderSnapshotToImage(before, 40, 40, false);
    EXPECT_EQ(Pixel(old, 5, 5), 0xFFFFFFFFu);
    // A patch above the top stamp is not drawn.
    r.SetTopStamp(r.TopStamp() - 1);
    EXPECT_EQ(Pixel(Render(r, 40, 40, false), 5, 5), 0xFFFFFFFFu);
    // Half opacity.
    r.SetTopStamp(r.TopStamp() + 1);
    p.Opacity = 0.5f;
    r.CommitPatch(p, nullptr);
    const uint32_t mixed = Pixel(Render(r, 40, 40, false), 5, 5);
    EXPECT_EQ(PixG(mixed), 255);  // green over green
}

TEST(RenderVectorResult, MissingMaskOrUndersizedPatchFailsTheRender) {
    PendingVectorResult r;
    StoreSquare(r, 0);
    r.CommitPatch(Patch(0, 0, 10, 10, {}, "not a png"), nullptr);
    EXPECT_FALSE(Render(r, 40, 40));
    PendingVectorResult empty;
    StoreSquare(empty, 0);
    VectorPatch zero = Patch(0, 0, 10, 10, {}, FullMask(10, 10));
    zero.Width = 0;
    empty.CommitPatch(zero, nullptr);
    EXPECT_FALSE(Render(empty, 40, 40));
}

// A 10,000 x 10,000 patch is 100,000,000 pixels at scale 1 (over the limit) and
// 25,000,000 at scale 0.5.
TEST(RenderVectorResult, PatchLayerLimitDependsOnTheScale) {
    VectorDrawSnap snap;
    snap.W = snap.H = 10000;
    snap.Patches = PatchList({Patch(0, 0, 10000, 10000, Regions({RectRegion(0xFF00FF00u, 0, 0, 10000, 10000)}), {})});
    snap.Live = SharedArray<int>({0});
    snap.PatchPaths = SharedArray<SharedArray<QPainterPath>>(
        {SharedArray<QPainterPath>({QPainterPath(QPointF(0, 0))})});
    QPainterPath square;
    square.addRect(0, 0, 10000, 10000);
    snap.PatchPaths = SharedArray<SharedArray<QPainterPath>>({SharedArray<QPainterPath>({square})});
    QImage mask(10000, 10000, QImage::Format_Alpha8);
    ASSERT_FALSE(mask.isNull());
    mask.fill(255);
    snap.PatchMask = SharedArray<SharedPicture>({std::make_shared<const QImage>(std::move(mask))});

    Surface canvas = MakeSurface(64, 64);
    QPainter p(&canvas);
    EXPECT_FALSE(RenderVectorResult(snap, p, QRectF(0, 0, 10000, 10000), true));
    EXPECT_EQ(PixA(ConstRow(canvas, 10)[10]), 0);  // nothing drawn
    EXPECT_TRUE(RenderVectorResult(snap, p, QRectF(0, 0, 5000, 5000), true));
    p.end();
    EXPECT_EQ(ConstRow(canvas, 10)[10], 0xFF00FF00u);
}

TEST(RenderVectorResult, NothingForAnEmptyResultOrDestination) {
    PendingVectorResult r;
    StoreSquare(r, 0);
    const VectorDrawSnap snap = r.SnapshotVectorResult();
    Surface canvas = MakeSurface(8, 8);
    QPainter p(&canvas);
    EXPECT_FALSE(RenderVectorResult(snap, p, QRectF(0, 0, 0, 10), true));
    EXPECT_FALSE(RenderVectorResult(snap, p, QRectF(0, 0, 10, -1), true));
    EXPECT_FALSE(RenderVectorResult(VectorDrawSnap{}, p, QRectF(0, 0, 10, 10), true));
}

namespace {

// The reference: outlines flattened finely (cubics in 512 steps), even-odd crossings,
// and the distance to the nearest edge.
struct Flat {
    std::vector<std::vector<QPointF>> loops;
};

Flat Flatten(const VectorRegion& r) {
    Flat f;
    for (const VectorLoop& loop : r.Loops) {
        std::vector<QPointF> pts{QPointF(loop.Start.X, loop.Start.Y)};
        VecPoint prev = loop.Start;
        for (const VectorSegment& s : loop.Segments) {
            if (!s.IsCurve) {
                pts.emplace_back(s.P.X, s.P.Y);
            } else {
                for (int i = 1; i <= 512; ++i) {
                    const double t = i / 512.0, u = 1 - t;
                    const double x = u * u * u * prev.X + 3 * u * u * t * s.C1.X + 3 * u * t * t * s.C2.X + t * t * t * s.P.X;
                    const double y = u * u * u * prev.Y + 3 * u * u * t * s.C1.Y + 3 * u * t * t * s.C2.Y + t * t * t * s.P.Y;
                    pts.emplace_back(x, y);
                }
            }
            prev = s.P;
        }
        f.loops.push_back(pts);
    }
    return f;
}

bool InsideEvenOdd(const Flat& f, double x, double y) {
    bool inside = false;
    for (const auto& pts : f.loops)
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const QPointF a = pts[i], b = pts[j];
            if ((a.y() > y) != (b.y() > y) && x < (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x()) inside = !inside;
        }
    return inside;
}

double EdgeDistance(const Flat& f, double x, double y) {
    double best = 1e9;
    for (const auto& pts : f.loops)
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const QPointF a = pts[j], b = pts[i];
            const double dx = b.x() - a.x(), dy = b.y() - a.y();
            const double len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((x - a.x()) * dx + (y - a.y()) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(x - (a.x() + t * dx), y - (a.y() + t * dy)));
        }
    return best;
}

} // namespace

// An aliased render of curves and holes covers exactly the pixels whose centres lie
// inside by the even-odd rule (pixels whose centre is near an edge are left out).
TEST(RenderVectorResult, AliasedRenderMatchesEvenOddPointInPolygon) {
    VectorLoop blob;
    blob.Start = {10, 60};
    std::vector<VectorSegment> segs(4);
    segs[0] = {true, {10, 10}, {60, 5}, {70, 30}};
    segs[1] = {true, {90, 60}, {110, 90}, {70, 110}};
    segs[2] = {false, {}, {}, {40, 100}};
    segs[3] = {true, {20, 100}, {5, 90}, {10, 60}};
    blob.Segments = SharedArray<VectorSegment>(segs);
    VectorLoop hole;  // a curved hole
    hole.Start = {35, 50};
    std::vector<VectorSegment> h(2);
    h[0] = {true, {45, 30}, {65, 40}, {60, 60}};
    h[1] = {true, {55, 80}, {35, 75}, {35, 50}};
    hole.Segments = SharedArray<VectorSegment>(h);
    const VectorLoop crossing = Polygon({{50, 85}, {95, 85}, {95, 100}, {50, 100}});  // overlaps the blob: even-odd hole
    const VectorRegion region = Region(0xFF123456u, {blob, hole, crossing});
    PendingVectorResult r;
    r.StoreVectorResult(Regions({region}), {}, 120, 120, 0, 3, VectorDrawMode{}, false);
    const SharedPicture p = Render(r, 120, 120, false);
    ASSERT_TRUE(p);
    const Flat f = Flatten(region);
    int checked = 0, inside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            if (EdgeDistance(f, cx, cy) < 0.75) continue;
            const bool want = InsideEvenOdd(f, cx, cy);
            ++checked;
            inside += want;
            EXPECT_EQ(Alpha(p, x, y), want ? 255 : 0) << x << "," << y;
        }
    EXPECT_GT(checked, 12000);
    EXPECT_GT(inside, 3000);
}

// Drawing only part of a result (a small device, a translated painter, a clip) gives
// the very pixels of that part of a whole drawing: outlines and strokes that reach into
// it from outside are not left out.
TEST(RenderVectorResult, PartOfTheDrawingEqualsTheSamePartOfTheWhole) {
    PendingVectorResult r;
    std::vector<VectorRegion> regions;
    for (int i = 0; i < 60; ++i)
        regions.push_back(RectRegion(0xFF000000u | uint32_t(i * 40503), float(i % 10) * 10 - 3, float(i / 10) * 10 - 2, 9, 8));
    VectorDrawMode mode;
    mode.Overlay = true;
    mode.OverlayColor = 0xFF202020u;
    mode.OverlayWidth = 3;
    r.StoreVectorResult(RegionList(std::move(regions)), {}, 100, 60, 0xFFFFFFFFu, 2.5f, mode, false);
    const VectorDrawSnap snap = r.SnapshotVectorResult();
    for (const bool aa : {true, false}) {
        const SharedPicture whole = RenderSnapshotToImage(snap, 300, 180, aa);
        ASSERT_TRUE(whole);
        Surface part = MakeSurface(40, 30);
        {
            QPainter p(&part);
            p.translate(-97, -61);
            p.setClipRect(QRectF(100, 64, 30, 20));
            ASSERT_TRUE(RenderVectorResult(snap, p, QRectF(0, 0, 300, 180), aa));
        }
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool clipped = x + 97 < 100 || x + 97 >= 130 || y + 61 < 64 || y + 61 >= 84;
                EXPECT_EQ(ConstRow(part, y)[x], clipped ? 0u : Pixel(whole, x + 97, y + 61)) << x << "," << y << " aa " << aa;
            }
    }
}

// The banded drawing on the pool's threads gives the pixels of one painter over the
// whole picture: fills, gradients, seam strokes, overlays over and under, stretched
// vertically, with and without anti-aliasing.
TEST(RenderSnapshotToImage, BandsGiveThePixelsOfOnePainter) {
    std::vector<VectorRegion> regions;
    for (int i = 0; i < 90; ++i) {
        VectorLoop loop;
        const float x = float(i % 10) * 21 - 4, y = float(i / 10) * 17 - 3;
        loop.Start = {x, y};
        std::vector<VectorSegment> s(3);
        s[0] = {true, {x + 10, y - 6}, {x + 20, y + 4}, {x + 25, y + 2}};
        s[1] = {false, {}, {}, {x + 18, y + 22}};
        s[2] = {true, {x + 6, y + 25}, {x - 3, y + 12}, {x, y}};
        loop.Segments = SharedArray<VectorSegment>(std::move(s));
        VectorRegion r = Region(0xFF000000u | uint32_t(i * 2654435761u >> 8), {loop});
        if (i % 3 == 0) {
            r.Color2 = 0xFF00FF00u;
            r.GradFrom = {x, y};
            r.GradTo = {x + 25, y + 22};
        }
        regions.push_back(std::move(r));
    }
    for (const bool under : {false, true}) {
        VectorDrawMode mode;
        mode.Overlay = true;
        mode.OverlayUnder = under;
        mode.OverlayColor = 0xFF101010u;
        mode.OverlayWidth = 1.5f;
        mode.OverlayOpacity = 0.6f;
        mode.OverlayMultiply = under;
        mode.OverlayPasses = 2;
        PendingVectorResult r;
        r.StoreVectorResult(RegionList(regions), {}, 210, 150, 0xFFF0E0D0u, 1.25f, mode, false);
        const VectorDrawSnap snap = r.SnapshotVectorResult();
        for (const bool aa : {true, false})
            for (const QSize size : {QSize(420, 300), QSize(420, 517)}) {
                const SharedPicture one = RenderSnapshotToImageInBands(snap, size.width(), size.height(), aa, 1);
                const SharedPicture banded = RenderSnapshotToImageInBands(snap, size.width(), size.height(), aa, 7);
                ASSERT_TRUE(one && banded);
                EXPECT_EQ(*one, *banded) << "under " << under << " aa " << aa << " " << size.height();
            }
    }
}
