#include "effects/vectorize/vectorize_effect.h"

#include "effects/vectorize/vectorize_arc_fitting.h"
#include "effects/vectorize/vectorize_chatter.h"
#include "effects/vectorize/vectorize_index_map.h"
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
#include "vector/pending_vector_result.h"

namespace tq {

void Vectorize(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    VectorizeRunState s;
    s.preview = preview;
    s.w = source->width();
    s.h = source->height();
    if (s.w < 2 || s.h < 2) return;
    if (!preview) SafeUpdateProgress(2);
    s.feedbackTick = TickCount32();
    const VectorizeParameters v = VectorizeParametersFor(p1, p2, p3, p4, p5);
    s.maxColours = v.maxColours;
    s.minArea = v.minArea;
    s.srcBuf = ReadPixelsPremul(*source);
    if (s.srcBuf.size() != static_cast<size_t>(s.w) * s.h) return;
    CheckCancellation();

    RunPrefilter(s, v.smoothing);
    VectProgress(s, 32);
    CheckCancellation();
    BuildPalette(s);
    VectProgress(s, 40);
    CheckCancellation();
    QuantizePass(s);
    HysteresisPass(s);
    s.srcBuf = std::vector<uint32_t>();
    VectProgress(s, 45);
    CheckCancellation();
    LabelRegions(s, s.indexMap);
    VectProgress(s, 52);
    CheckCancellation();
    s.mergeProgBase = 52;
    s.mergeProgSpan = 2;
    s.mergeProgTotal = 2 * s.h;
    MergeSmallRegions(s);
    CheckCancellation();
    SliverRounds(s);
    s.mergeProgBase = 58;
    s.mergeProgSpan = 1;
    s.mergeProgTotal = s.h;
    MergeSmallRegions(s);
    CheckCancellation();
    ChatterFlips(s);
    s.rgbBuf = std::vector<uint32_t>();
    s.indexMap = std::vector<uint8_t>();
    s.hystSrc = std::vector<uint8_t>();
    s.boundaryPairs = std::vector<uint32_t>();
    PaletteVibrance(s);
    VectProgress(s, 60);
    CheckCancellation();

    TracedOutlines o = TraceOutlines(s, [&](int y) {
        VectProgress(s, y * 14 / s.h + 62);
        CheckCancellation();
    });
    VectProgress(s, 78);
    CheckCancellation();
    MeasureArcs(s, o, v.smoothStrength);
    SetSmoothJoints(o, v.cornerCos);
    FitArcs(o, v);
    std::vector<std::vector<OutlineLoop>> outlines = AssembleRegionOutlines(s, o);
    ApplyAreaSafety(s, o, outlines);
    CheckCancellation();
    o = TracedOutlines();
    VectProgress(s, 88);

    const VectorizeDrawing drawing = OrderRegions(s, outlines);
    const VectorizePathSettings paths;  // headless: fills, each region's colour, width 1
    if (!preview) StoreVectorizeResult(TheVectorResult(), drawing, s.w, s.h, paths);
    DrawVectorizeRegions(drawing, dest, paths, [&](int i, int n) {
        const int p = 88 + 12 * i / std::max(1, n);
        if (preview)
            SafeUpdatePreview(&dest, ProgressInWindow(s.progLo, s.progSpan, p));
        else
            SafeUpdateProgress(p);
    });
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(100);
    }
}

} // namespace tq
