/*
 * Runs the whole picture-to-outlines pipeline on one run state: prefilter, palette, index map,
 * region labelling and merging, outline tracing, curve fitting, area check and drawing. The order
 * is fixed, because a stage reads what earlier ones left in the state and large buffers are
 * dropped once their last reader is done. A preview of a crop first calls Vectorize again, once
 * for a quick picture and once to fill the moment cache from the whole picture. Those inner runs
 * get their instructions through the thread's requests. Cancellation is checked between stages.
 */
#include "effects/vectorize/vectorize_effect.h"

#include "effects/vectorize/vectorize_arc_fitting.h"
#include "effects/vectorize/vectorize_chatter.h"
#include "effects/vectorize/vectorize_dumps.h"
#include "effects/vectorize/vectorize_index_map.h"
#include "effects/vectorize/vectorize_map_picture.h"
#include "effects/vectorize/vectorize_moment_cache.h"
#include "effects/vectorize/vectorize_outline_dumps.h"
#include "effects/vectorize/vectorize_outlines.h"
#include "effects/vectorize/vectorize_palette.h"
#include "effects/vectorize/vectorize_parameters.h"
#include "effects/vectorize/vectorize_prefilter.h"
#include "effects/vectorize/vectorize_progress.h"
#include "effects/vectorize/vectorize_region_merge.h"
#include "effects/vectorize/vectorize_regions.h"
#include "effects/vectorize/vectorize_result.h"
#include "effects/vectorize/vectorize_slivers.h"
#include "effects/vectorize/vectorize_vibrance.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/picture_id.h"
#include "vector/pending_vector_result.h"

namespace tq {

namespace {

// Puts the thread's requests back however the nested run ends (a cancel unwinds all).
class RequestsRestorer {
public:
    // The requests are saved by value, so whatever the nested runs' setup changes afterwards
    // leaves this copy alone.
    RequestsRestorer() : saved_(VectorizeThreadRequests()) {}
    ~RequestsRestorer() { VectorizeThreadRequests() = saved_; }
    RequestsRestorer(const RequestsRestorer&) = delete;
    RequestsRestorer& operator=(const RequestsRestorer&) = delete;

private:
    VectorizeRequests saved_;
};

} // namespace

void Vectorize(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    // Taken as a copy on entry: the requests written further down for the inner runs must not
    // alter this run's own flags.
    const VectorizeRequests requests = VectorizeThreadRequests();
    VectorizeRunState s;
    s.preview = preview;
    s.histOnly = requests.histOnly;
    s.progLo = requests.progLo;
    s.progSpan = requests.progSpan;
    // A histogram run draws nothing and is started with a null dest, so a null dest ends the other
    // kinds of run only.
    if (!source || source->isNull() || (dest.isNull() && !s.histOnly)) return;
    s.w = source->width();
    s.h = source->height();
    if (s.w < 2 || s.h < 2) return;
    if (!preview) SafeUpdateProgress(2);
    s.feedbackTick = VectFeedbackNow();
    if (!preview) PushVectOpeningPicture(s.w, s.h);
    s.dumps = StartVectorizeDumps();
    const VectorizeParameters v = VectorizeParametersFor(p1, p2, p3, p4, p5);
    // The window's outline settings, once for the whole run (headless: fills, each
    // region's colour, width 1).
    VectorizePathSettings paths;
    HostDo([&paths](IEffectHost& host) {
        paths.pathsOnly = host.SvgPathsOnly();
        paths.pathColor = host.SvgPathColor();
        paths.pathWidth = host.SvgPathWidth();
    });
    s.maxColours = v.maxColours;
    s.minArea = v.minArea;
    // Inner runs must not enter this block: the quick run is kept out by nested and the histogram
    // run by histOnly. Without both tests the calls would recurse.
    if (preview && !s.histOnly && !requests.nested) {
        // The palette of the whole picture, from the moment cache or made by a
        // histogram run of it (after a quick run of the crop alone, shown meanwhile).
        const SharedPicture whole = HostGet(SharedPicture(), [](IEffectHost& host) { return host.SourceImage(); });
        // Equal sizes are taken to mean that the source is the whole picture already, which needs
        // no palette from elsewhere.
        if (whole && !whole->isNull() && whole->size() != source->size()) {
            const std::string key = MomentCacheKey(PictureId(whole), v.smoothing);
            // The first pass looks the moments up and, on a miss, makes the inner runs; the second
            // picks up what they stored. If they are still missing then, the loop ends and the run
            // goes on with cachedMoments null.
            for (int attempt = 0; attempt < 2; ++attempt) {
                s.cachedMoments = LookUpMomentCache(key);
                if (s.cachedMoments || attempt == 1) break;
                RequestsRestorer restore;
                VectorizeRequests& req = VectorizeThreadRequests();
                req.nested = true;
                req.progLo = 0;
                req.progSpan = 30;
                // Draws the crop into dest with a palette of its own, using progress 0 to 30, so
                // there is a picture to show while the whole one is being measured.
                Vectorize(source, dest, p1, p2, p3, p4, p5, true);
                req.nested = false;
                // The quick picture is in dest by now, so the drawing callback at the end reports
                // progress without showing dest while it is redrawn.
                s.quiet = true;
                req.histOnly = true;
                req.wholeId = PictureId(whole);
                req.progLo = 30;
                // The histogram run returns soon after its progress step 32. With the window
                // scaled linearly that is 30 + 171 * 32 / 100, about 84, just short of the 85 at
                // which this run continues.
                req.progSpan = 171;
                QImage none;
                Vectorize(whole, none, p1, p2, p3, p4, p5, true);
                s.progLo = 85;
                s.progSpan = 15;
            }
        }
    }
    s.srcBuf = ReadPixelsPremul(*source);
    // Later passes index this buffer by y * w + x, so a read that returned another number of
    // pixels ends the run.
    if (s.srcBuf.size() != static_cast<size_t>(s.w) * s.h) return;
    CheckCancellation();

    RunPrefilter(s, v.smoothing);
    VectProgress(s, 32);
    VectPhaseMark(s, "prefilter");
    CheckCancellation();
    if (s.histOnly) {
        s.dumps.reset();
        auto moments = std::make_shared<ColourMoments>();
        BuildColourHistogram(s, *moments);
        // The key must equal the one the outer run looks up. It therefore uses the picture id
        // handed over in the requests, together with the same smoothing value.
        StoreMomentCache(MomentCacheKey(requests.wholeId, v.smoothing), std::move(moments));
        return;
    }
    BuildPalette(s);
    VectProgress(s, 40);
    VectPhaseMark(s, "quantize");
    CheckCancellation();
    QuantizePass(s);
    HysteresisPass(s);
    // Assigning a new vector releases the memory, which clear() would not do. QuantizePass above
    // needed the source alpha, so this cannot move before it.
    s.srcBuf = std::vector<uint32_t>();
    VectProgress(s, 45);
    VectPhaseMark(s, "hysteresis");
    PaintIndexMapPreview(s, false);
    CheckCancellation();
    LabelRegions(s, s.indexMap);
    DumpVectorizeMapPNG(s, "10_label");
    VectProgress(s, 52);
    VectPhaseMark(s, "label");
    CheckCancellation();
    // The three values are set before each merge call because the two calls report on different
    // parts of the progress scale, from 52 here and from 58 after the sliver rounds.
    s.mergeProgBase = 52;
    s.mergeProgSpan = 2;
    s.mergeProgTotal = 2 * s.h;
    MergeSmallRegions(s);
    VectPhaseMark(s, "merge");
    PaintIndexMapPreview(s, true);
    DumpVectorizeMapPNG(s, "20_merge");
    CheckCancellation();
    SliverRounds(s);
    s.mergeProgBase = 58;
    s.mergeProgSpan = 1;
    s.mergeProgTotal = s.h;
    MergeSmallRegions(s);
    VectPhaseMark(s, "sliver+merge2");
    DumpVectorizeMapPNG(s, "30_sliver");
    CheckCancellation();
    ChatterFlips(s);
    DumpVectorizeMapPNG(s, "40_chatter");
    s.rgbBuf = std::vector<uint32_t>();
    // With the index map gone, the picture painted below has to come from the region labels
    // (useLabels true).
    s.indexMap = std::vector<uint8_t>();
    s.hystSrc = std::vector<uint8_t>();
    s.boundaryPairs = std::vector<uint32_t>();
    PaletteVibrance(s);
    VectProgress(s, 60);
    VectPhaseMark(s, "chatter+vibrance");
    PaintIndexMapPreview(s, true);
    CheckCancellation();

    TracedOutlines o = TraceOutlines(s, [&](int y) {
        // Maps the rows to progress from 62 upwards: with h = 100, row 50 gives 69 and row 99
        // gives 75, below the 78 reported after the trace.
        VectProgress(s, y * 14 / s.h + 62);
        CheckCancellation();
    });
    VectProgress(s, 78);
    VectPhaseMark(s, "trace");
    if (s.dumps) {
        s.dumps->SaveLines(QStringLiteral("25_region_loops.csv"), RegionLoopLines(s, o));
        s.dumps->SaveLines(QStringLiteral("26_arc_chain.csv"), ArcChainLines(o));
    }
    CheckCancellation();
    // Measuring and joint marking come before FitArcs, and the two arc dumps after it because they
    // print the fitted segments.
    MeasureArcs(s, o, v.smoothStrength);
    SetSmoothJoints(o, v.cornerCos);
    FitArcs(o, v);
    if (s.dumps) {
        s.dumps->SaveLines(QStringLiteral("28_arcs.csv"), ArcLines(o));
        s.dumps->SaveLines(QStringLiteral("27_arc_fit.csv"), ArcFitLines(o));
    }
    std::vector<std::vector<OutlineLoop>> outlines = AssembleRegionOutlines(s, o);
    std::vector<std::vector<OutlineLoop>> fitted;
    // A copy from before the area check, made just for the dump that sets both states of a region
    // side by side.
    if (s.dumps) fitted = outlines;
    const std::vector<int> rebuilt = ApplyAreaSafety(s, o, outlines);
    if (s.dumps) s.dumps->SaveLines(QStringLiteral("29_safety.csv"), SafetyLines(s, o, fitted, rebuilt, outlines));
    CheckCancellation();
    o = TracedOutlines();
    VectProgress(s, 88);
    VectPhaseMark(s, "fit");

    const VectorizeDrawing drawing = OrderRegions(s, outlines);
    if (!preview) StoreVectorizeResult(TheVectorResult(), drawing, s.w, s.h, paths);
    DrawVectorizeRegions(drawing, dest, paths, [&](int i, int n) {
        // Drawing covers 88 to 100: i = 5 of n = 10 gives 94. The max() avoids a division by zero
        // when there are no regions.
        const int p = 88 + 12 * i / std::max(1, n);
        if (s.quiet)
            PreviewProgressOnly(ProgressInWindow(s.progLo, s.progSpan, p));
        else if (preview)
            SafeUpdatePreview(&dest, ProgressInWindow(s.progLo, s.progSpan, p));
        else {
            SafeUpdateProgress(p);
            if (i >= 1 && VectFeedbackDue(s.feedbackTick, VectFeedbackNow(), 301)) PushVectFeedback(dest);
        }
    });
    VectPhaseMark(s, "render");
    if (s.dumps) s.dumps->SavePhaseTimes();
    if (preview) {
        LastProgressTick = 0;
        // A nested run reports the end of its own window, since the outer preview is still going
        // on; the outer one sends 101.
        SafeUpdatePreview(&dest, requests.nested ? ProgressInWindow(s.progLo, s.progSpan, 100) : 101);
    } else {
        SafeUpdateProgress(100);
    }
}

} // namespace tq
