// Effects 500 Mosaic, 502 Circles and 503 Triangles: the picture is covered with
// flat-coloured shapes, largest first, each placed only where its pixels are free,
// uniform and not crossed by a strong edge. Previews work on a 1.5x enlarged crop,
// full runs on a picture smoothed by halving and doubling, with both shape sizes
// divided by 1.5, so shapes keep their size relative to the picture.
#include "effects/stylize/space_fill_effects.h"

#include "effects/stylize/space_fill_analysis_cache.h"
#include "effects/stylize/space_fill_drawing_queue.h"
#include "effects/stylize/space_fill_levels.h"
#include "effects/stylize/stylize_effects.h"

#include "effects/painting/painting_support.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/main_thread.h"
#include "gfx/rounding.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tq {

// Runs one space-filling effect from slider values to finished picture. SpaceFillSizes turns the
// sliders into sizes, trial count and tolerance; RunSpaceFilling prepares a working picture,
// analyses it or takes over a kept analysis, marks the pixels that may not receive shapes, fills
// the destination and hands the placement to RunSpaceFillLevels. Accepted shapes come back through
// run.DrawShape and are painted by the queue's thread into the same image the feedback shows, so
// the queue is settled before that image is read.
SFDSizes SpaceFillSizes(int p1, int p2, int p3, int p4, int p5, int w, int h, bool preview) {
    SFDSizes s;
    s.trialsBase = 180 * p1 + 500;
    s.minHalf = p2 / 100.0f * 6.5f + 1.5f;
    s.maxHalf = std::min(p3 / 100.0f * 58.0f + 2.0f, 0.45f * static_cast<float>(std::min(w, h)));
    // Keeps a range of sizes when the sliders contradict each other: p2 = 100 and p3 = 0 give 8
    // and 2, and since 8 > 1.4 the minimum becomes max(1.5, 1.0) = 1.5.
    if (s.minHalf > 0.7f * s.maxHalf) s.minHalf = std::max(1.5f, 0.5f * s.maxHalf);
    if (!preview) {
        s.maxHalf = s.maxHalf / 1.5f;
        s.minHalf = s.minHalf / 1.5f;
    }
    // p4 from 0 to 100 gives a tolerance of 5 to 120, kept squared as 25 to 14400.
    const float tol = p4 / 100.0f * 115.0f + 5.0f;
    s.colorTolSq = tol * tol;
    // One more orientation for every 10 steps of p5: 0 gives 4, 80 gives 12. RotationsFor lowers
    // this for larger shapes.
    s.q = RoundI(p5 / 80.0 * 8) + 4;
    return s;
}

namespace {

void ClearTo(QImage& img, bool transparent) { img.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white)); }

// Premultiplied `top` over `below`.
uint32_t PremultipliedOver(uint32_t top, uint32_t below) {
    const uint32_t keep = 255 - PixA(top);
    if (keep == 0) return top;
    // The + 127 rounds the division to nearest. Alpha 128 over 255 gives 128 + (255 * 127 + 127) /
    // 255 = 255, so an opaque pixel below stays opaque.
    auto ch = [&](uint32_t t, uint32_t b) { return std::min<uint32_t>(255, t + (b * keep + 127) / 255); };
    return MakePix(ch(PixA(top), PixA(below)), ch(PixR(top), PixR(below)), ch(PixG(top), PixG(below)),
                   ch(PixB(top), PixB(below)));
}

} // namespace

void RunSpaceFilling(SFDShapeKind kind, const SharedPicture& source, QImage& callerDest, int p1, int p2, int p3, int p4,
                     int p5, bool preview) {
    if (!source || source->isNull() || callerDest.isNull()) return;
    if (source->width() < 4 || source->height() < 4) return;
    const bool mosaic = kind == SFDShapeKind::Square;

    // Working size; a preview works on an enlarged copy of its crop.
    const int w0 = callerDest.width(), h0 = callerDest.height();
    SharedPicture src = source;
    QImage enlarged;
    QImage* dest = &callerDest;
    int w = source->width(), h = source->height();
    // A preview of the picture the last one showed finds its analysis kept; a whole run
    // releases it first.
    SpaceFillAnalysis analysis;
    // On a warm run the enlarging, the copy into the working picture, the transparency scan, the
    // edge map, the contour points and the sum tables are all skipped, because each comes from the
    // analysis.
    const bool warm = preview && TakeSpaceFillAnalysis(source, QSize(RoundI(1.5 * w0), RoundI(1.5 * h0)), analysis);
    if (!preview) ClearSpaceFillAnalysis();
    if (preview) {
        w = RoundI(1.5 * w0);
        h = RoundI(1.5 * h0);
        if (!warm) {
            QImage big = MakeSurface(w, h);
            RequireAllocated(big);
            {
                QPainter p(&big);
                p.scale(1.5, 1.5);
                p.drawImage(0, 0, *source);
            }
            src = MakeImage(big);
        }
        enlarged = MakeSurface(w, h);
        RequireAllocated(enlarged);
        dest = &enlarged;
    } else if (w != w0 || h != h0) {
        // A full run does not scale its result, so a destination of another size is left
        // untouched.
        return;
    }
    CheckCancellation();

    // Working picture; a full run smooths it by halving and doubling.
    QImage work = warm ? analysis.work : MakeSurface(w, h);
    RequireAllocated(work);
    if (!warm) {
        QPainter p(&work);
        p.drawImage(0, 0, *src);
    }
    if (!preview) {
        QImage half = MakeSurface(std::max(1, w / 2), std::max(1, h / 2));
        RequireAllocated(half);
        {
            QPainter p(&half);
            p.drawImage(QRectF(0, 0, w / 2, h / 2), work, QRectF(0, 0, w, h));
        }
        // Drawing blends over what is there, so without clearing, the unsmoothed picture would
        // show through wherever the halved one is transparent.
        work.fill(Qt::transparent);
        QPainter p(&work);
        p.drawImage(QRectF(0, 0, w, h), half, QRectF(0, 0, half.width(), half.height()));
    }
    // The pixels are in the working picture now; on a cold preview this frees the enlarged copy.
    // The caller's source stays available for the give-back.
    src.reset();

    SFDRun run;
    run.kind = kind;
    run.markPhases = mosaic;
    SFDContext& ctx = run.ctx;
    ctx.w = w;
    ctx.h = h;
    ctx.SrcRows.resize(h);
    bool hasTransparency = warm && analysis.hasTransparency;
    for (int y = 0; y < h; ++y) {
        // These pointers lead into the working picture, which must not be written or replaced from
        // here on. constScanLine also keeps a picture shared with the analysis from detaching into
        // a copy.
        ctx.SrcRows[y] = work.constScanLine(y);
        if (warm) continue;
        const uint32_t* row = ConstRow(work, y);
        for (int x = 0; x < w && !hasTransparency; ++x) hasTransparency = PixA(row[x]) != 255;
    }
    // A preview's analysis goes back to the cache when the run ends, finished or not,
    // once it is whole and unchanged (the brushed-tile restriction thins the contour
    // points). Kept up to the working picture of the pane's largest region (900 x 900
    // enlarged): about 36 bytes a pixel stay held between previews.
    constexpr int64_t kKeptWorkingPixels = 1350 * 1350;
    bool analysed = false;
    // Holds references so that its destructor sees the values at the end of the run. Declared
    // after run, work and analysis, it is destroyed before them, also when a cancellation unwinds
    // the function.
    struct GiveBack {
        const bool preview;
        const bool& analysed;
        const bool& restricted;
        const SharedPicture& source;
        const QImage& work;
        const bool& hasTransparency;
        SFDContext& ctx;
        SpaceFillAnalysis& analysis;
        ~GiveBack() {
            // Before analysed is set, the parts may be incomplete or divided between ctx and
            // analysis, so nothing is kept.
            if (!preview || !analysed || restricted) return;
            if (static_cast<int64_t>(ctx.w) * ctx.h > kKeptWorkingPixels) return;
            analysis.work = work;
            analysis.hasTransparency = hasTransparency;
            analysis.edgeMap = std::move(ctx.EdgeMap);
            analysis.contourPoints = std::move(ctx.ContourPts);
            analysis.sums = std::move(ctx.Sat);
            analysis.edgeCounts = std::move(ctx.EdgeCounts);
            analysis.sumStride = ctx.SatStride;
            KeepSpaceFillAnalysis(source, std::move(analysis));
        }
    } giveBack{preview, analysed, run.restricted, source, work, hasTransparency, ctx, analysis};
    // The coverage goals compare ctx.CoveredCount with this total, so any pixel taken out of one
    // must be taken out of the other as well.
    run.total = static_cast<int64_t>(w) * h;

    const SFDSizes sizes = SpaceFillSizes(p1, p2, p3, p4, p5, w, h, preview);
    run.trialsBase = sizes.trialsBase;
    // Fewer trials on small pictures: 2000 x 2000 is half of the full-trials area and gives 0.5.
    run.trialScale = SpaceFillTrialScale(w, h);
    run.minHalf = sizes.minHalf;
    run.maxHalf = sizes.maxHalf;
    run.colorTolSq = sizes.colorTolSq;
    run.q = sizes.q;

    if (mosaic) MarkPhase(QStringLiteral("setup"));
    if (warm) {
        ctx.EdgeMap = std::move(analysis.edgeMap);
        ctx.ContourPts = std::move(analysis.contourPoints);
        ctx.ContourCount = static_cast<int>(ctx.ContourPts.size());
    } else {
        ctx.BuildEdgeMap();
    }
    if (mosaic) MarkPhase(QStringLiteral("edgemap"));
    if (!warm) ctx.CollectContourPoints();
    ctx.InitTiles();

    // Pixels under half transparency never receive a shape.
    if (hasTransparency) {
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = ConstRow(work, y);
            for (int x = 0; x < w; ++x)
                if (PixA(row[x]) < 128) {
                    // CoverPixel leaves the count to its caller. These pixels stay in run.total
                    // and are counted as covered, so they do not hold the coverage goals back.
                    ctx.CoverPixel(x, y);
                    ++ctx.CoveredCount;
                }
        }
        ctx.CompactOpenTiles();
    }

    // Mosaic in a brushed-tile run: only the cells near the brush work.
    if (mosaic) {
        const BrushWork bw = GetBrushWork();
        if (bw.Cols > 0 && bw.Rows > 0 && static_cast<int>(bw.Dist.size()) >= bw.Cols * bw.Rows) {
            // Reach around the brush within which cells still work; a maxHalf of 20 gives
            // ceil(85.2) + 32 = 118.
            const int limit = static_cast<int>(std::ceil(run.maxHalf * 3 * 1.42f)) + 32;
            auto inside = [&](int x, int y) {
                // Each grid cell stands for 16 x 16 working pixels; clamping lets pixels beyond
                // the grid use its last column or row.
                const int cx = std::clamp(x / 16, 0, bw.Cols - 1), cy = std::clamp(y / 16, 0, bw.Rows - 1);
                return bw.Dist[static_cast<size_t>(cy) * bw.Cols + cx] <= limit;
            };
            int64_t excluded = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (inside(x, y)) continue;
                    ++excluded;
                    // An excluded pixel ends up covered, so no shape lands on it, but is not
                    // counted. One already covered for its transparency therefore leaves the
                    // count, while an open one is marked without raising it. With 1000 pixels, 400
                    // of them excluded and 50 of those transparent, the total drops to 600 and the
                    // count by 50.
                    if (ctx.IsCovered(x, y))
                        --ctx.CoveredCount;
                    else
                        ctx.CoverPixel(x, y);
                }
            run.total -= excluded;
            // In the same example this is 0.6. RunSpaceFillLevels weighs it with contourKeep to
            // scale down the trials.
            run.fracInside = 1.0f - static_cast<float>(excluded) / (static_cast<float>(w) * h);
            ctx.CompactOpenTiles();
            int kept = 0;
            // Compacts in place and in order; kept never passes i, so no unread point is
            // overwritten. Only ContourCount shrinks, the vector keeps its length.
            for (int i = 0; i < ctx.ContourCount; ++i)
                if (inside(ctx.ContourPts[i].X, ctx.ContourPts[i].Y)) ctx.ContourPts[kept++] = ctx.ContourPts[i];
            if (ctx.ContourCount > 0) run.contourKeep = static_cast<float>(kept) / ctx.ContourCount;
            ctx.ContourCount = kept;
            run.restricted = true;
        }
    }

    // Initial fill and the contour options, read once.
    const QRect PR = CurrentPreviewRect();
    bool drawContours = false;
    uint32_t contourColor = 0xFF000000u;
    bool filled = false;
    if (HasEffectHost()) {
        const SharedPicture brushBase = BrushBasePicture();
        QImage& d = *dest;
        // The results are written through references and read right after the call, so the
        // function has to have run by the time Synchronize returns.
        Synchronize([&] {
            HostDo([&](IEffectHost& host) {
                drawContours = host.DrawContours();
                contourColor = host.ContourColor();
            });
            if (preview && !PreviewKeepsPicture(preview)) return;
            // From here on the plain fill after the block is skipped, even where the function
            // returns early without drawing.
            filled = true;
            const bool erase = HostGet(true, [](IEffectHost& host) { return host.EraseBackground(); });
            if (erase) {
                ClearTo(d, hasTransparency);
                return;
            }
            if (!HostGet(false, [](IEffectHost& host) { return host.CurrentImage() != nullptr; })) return;
            d.fill(Qt::transparent);
            // The brush base goes before the current picture, and in a preview it is scaled by 1.5
            // to match the enlarged destination.
            const SharedPicture shown = brushBase ? brushBase : CurrentPictureFor(preview, PR);
            if (!shown) return;
            QPainter p(&d);
            if (preview) p.scale(1.5, 1.5);
            p.drawImage(0, 0, *shown);
        });
    }
    if (!filled) ClearTo(*dest, hasTransparency);

    // Under the shapes lies the working picture, so that what their anti-aliased edges
    // leave uncovered of a pixel shows that pixel's own colour, not the background.
    // Only pixels meant to take shapes; excluded ones keep the initial fill.
    {
        // Must come before the painter opens and the first shape is pushed, or it would paint over
        // shapes.
        const RowWriter destRows(*dest);
        for (int y = 0; y < h; ++y) {
            const uint32_t* from = ConstRow(work, y);
            uint32_t* to = destRows(y);
            for (int x = 0; x < w; ++x)
                if (!ctx.IsCovered(x, y)) to[x] = PremultipliedOver(from[x], to[x]);
        }
    }

    // Paints.
    QPainter painter(dest);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    QImage contourLayer;
    QPainter contourPainter;
    const int contourOpacity = PixA(contourColor);
    // The pen takes the colour without its alpha. Outlines are collected opaque on their own layer
    // and the alpha is applied once at the end, so crossing outlines do not add up and later fills
    // do not hide them.
    QPen contourPen(QColor::fromRgb(PixR(contourColor), PixG(contourColor), PixB(contourColor)));
    contourPen.setJoinStyle(Qt::MiterJoin);
    if (drawContours) {
        contourLayer = MakeSurface(w, h);
        RequireAllocated(contourLayer);
        contourPainter.begin(&contourLayer);
        contourPainter.setRenderHint(QPainter::Antialiasing, true);
        contourPainter.setBrush(Qt::NoBrush);
    }
    // Corners at distance 1 from the centre, 120 degrees apart, so scaling by hs puts them hs
    // pixels away.
    QPainterPath unitTriangle;
    unitTriangle.moveTo(1, 0);
    unitTriangle.lineTo(-0.5, 0.8660254);
    unitTriangle.lineTo(-0.5, -0.8660254);
    unitTriangle.closeSubpath();

    // Runs on the queue's thread and uses both painters and the pen by reference; the placing
    // thread must leave them alone until the queue is settled.
    const auto drawShape = [&](const SFDCandidate& c) {
        const QColor fill = QColor::fromRgb(c.R8, c.G8, c.B8);
        // Painted a tenth of a pixel beyond the size that is marked as covered, so touching
        // neighbours overlap slightly. Half 10 gives a square of side 20.2.
        const double hs = c.Half + 0.1;
        switch (kind) {
        case SFDShapeKind::Square: {
            const QTransform M(c.CosR, c.SinR, -c.SinR, c.CosR, c.X, c.Y);
            painter.setTransform(M);
            painter.fillRect(QRectF(-hs, -hs, 2 * hs, 2 * hs), fill);
            painter.resetTransform();
            if (drawContours) {
                // 8 percent of the half size but at least 0.5: Half 20 gives 1.6, Half 5 would
                // give 0.4 and gets 0.5.
                contourPen.setWidthF(std::max(0.5f, 0.08f * c.Half));
                contourPainter.setPen(contourPen);
                contourPainter.setTransform(M);
                contourPainter.drawRect(QRectF(-hs, -hs, 2 * hs, 2 * hs));
                contourPainter.resetTransform();
            }
            break;
        }
        case SFDShapeKind::Disc:
            painter.setBrush(fill);
            painter.drawEllipse(QPointF(c.X, c.Y), hs, hs);
            if (drawContours) {
                contourPen.setWidthF(std::max(2.5f, 0.08f * c.Half));
                contourPainter.setPen(contourPen);
                contourPainter.drawEllipse(QPointF(c.X, c.Y), c.Half, c.Half);
            }
            break;
        case SFDShapeKind::Triangle: {
            const QTransform M(hs * c.CosR, hs * c.SinR, -hs * c.SinR, hs * c.CosR, c.X, c.Y);
            painter.setTransform(M);
            painter.fillPath(unitTriangle, fill);
            painter.resetTransform();
            if (drawContours) {
                // The transform scales the pen too, so the width is divided by hs first: for Half
                // 20, 1.6 / 20.1 times 20.1 is 1.6 pixels again.
                contourPen.setWidthF(std::max(0.5f, 0.08f * c.Half) / hs);
                contourPainter.setPen(contourPen);
                contourPainter.setTransform(M);
                contourPainter.drawPath(unitTriangle);
                contourPainter.resetTransform();
            }
            break;
        }
        }
    };

    // Shapes are painted on a thread of their own while the next ones are placed; the
    // queue goes before the painters.
    SpaceFillDrawingQueue drawing(drawShape);
    run.DrawShape = [&drawing](const SFDCandidate& c) { drawing.Push(c); };

    uint32_t lastTick = TickCount32();
    run.Feedback = [&](int p) {
        CheckCancellation();
        const uint32_t now = TickCount32();
        if (preview) {
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x40 it is 80.
            if (now - lastTick >= 80) {
                lastTick = now;
                // Shapes may still be on their way into this image. Settling finishes them before
                // it is read and raises a painting error here, on the run's thread.
                drawing.Settle();
                SafeUpdatePreview(dest, p);
            }
            return;
        }
        SafeUpdateProgress(p);
        if (now - lastTick > 200 && HasEffectHost()) {
            lastTick = now;
            drawing.Settle();
            // Shown by the main thread when it gets to it; the run goes on.
            const SharedPicture snap = MakeImage(dest->copy());
            if (snap)
                Queue([snap] {
                    HostDo([&](IEffectHost& h) {
                        if (h.Destroying() || h.CurrentEffectNumber() == -1) return;
                        ShowEffectImage(snap, -1);
                    });
                });
        }
    };

    // The worker count is part of the result: each worker draws its share of the trials from its
    // own seed, so the same run seed with another count tries other places.
    run.NumWorkers = std::clamp(LimitedCPUCount(), 1, 16);
    run.seed = static_cast<uint32_t>(SpaceFillSeed());
    if (preview)
        SafeUpdatePreview(dest, 0);
    else
        SafeUpdateProgress(0);

    if (mosaic) MarkPhase(QStringLiteral("init"));
    // The islands: tables and islands from the kept analysis where it has them for
    // these sizes and tolerance; sorted by every run (the sort draws from the run's
    // generator).
    if (warm) {
        ctx.Sat = std::move(analysis.sums);
        ctx.EdgeCounts = std::move(analysis.edgeCounts);
        ctx.SatStride = analysis.sumStride;
    } else {
        ctx.BuildSumTables();
    }
    // Exact comparison works because equal sliders and dimensions go through the same arithmetic.
    // Any difference means a new search, though the tables are still reused.
    if (warm && analysis.minHalf == run.minHalf && analysis.maxHalf == run.maxHalf &&
        analysis.colorTolSq == run.colorTolSq) {
        ctx.UniformCenters = analysis.islands;
        ctx.UniformCount = static_cast<int>(ctx.UniformCenters.size());
    } else {
        ctx.FindUniformIslands(run.minHalf, run.maxHalf, run.colorTolSq);
    }
    if (preview) {
        // Copied before the sort, so that the next run sorts from the same starting order.
        analysis.islands = ctx.UniformCenters;
        analysis.minHalf = run.minHalf;
        analysis.maxHalf = run.maxHalf;
        analysis.colorTolSq = run.colorTolSq;
        // Set only now that the tables and islands are whole; a run cancelled later still returns
        // them.
        analysed = true;
    } else {
        // Swapping with an empty vector releases the memory, which clear() would keep.
        std::vector<uint16_t>().swap(ctx.EdgeCounts);  // not needed by the placement
    }
    // PlaceUniformIslands moves one cursor forward and stops at the first island too small for the
    // level, so it relies on this order.
    ctx.SortUniformIslands();
    if (mosaic) MarkPhase(QStringLiteral("islands"));
    RunSpaceFillLevels(run);
    // Needed before the painters end: up to 63 shapes may not have been handed over yet, and the
    // queue's destructor would drop them.
    drawing.Settle();
    // run outlives the queue and the painters, so it must not keep callbacks that refer to them.
    run.DrawShape = nullptr;
    run.Feedback = nullptr;
    painter.end();

    if (drawContours) {
        contourPainter.end();
        QPainter p(dest);
        p.setOpacity(contourOpacity / 255.0);
        p.drawImage(0, 0, contourLayer);
    }
    if (preview) {
        // Cleared first because the shrunken picture is blended in, and old content would show
        // through its transparent parts.
        callerDest.fill(Qt::transparent);
        QPainter p(&callerDest);
        p.drawImage(QRectF(0, 0, w0, h0), *dest, QRectF(0, 0, w, h));
        p.end();
        dest = &callerDest;
        SafeUpdatePreview(dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

void SpaceFillingDots(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    // Square is the kind that turns on the phase marks and the brushed-tile restriction in
    // RunSpaceFilling.
    RunSpaceFilling(SFDShapeKind::Square, source, dest, p1, p2, p3, p4, p5, preview);
}

void SpaceFillingCircles(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    RunSpaceFilling(SFDShapeKind::Disc, source, dest, p1, p2, p3, p4, p5, preview);
}

void SpaceFillingTriangles(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                           bool preview) {
    RunSpaceFilling(SFDShapeKind::Triangle, source, dest, p1, p2, p3, p4, p5, preview);
}

} // namespace tq
