/*
 * Paints one picture by carrying a single Painter through a fixed series of stages. LayerRadii
 * chooses the stroke sizes, LayerPlan turns them into steps with progress ranges, and CPPaint
 * follows the plan, setting the painter's weights and reference before each regular layer. The
 * fine stage, highlights and ruled lines come after the layers and the render comes last. The
 * stages share the painter's state, so a value set for one step remains for the next unless that
 * step sets it again.
 */
#include "effects/classic/cp_paint.h"

#include "effects/classic/canvas_render.h"
#include "effects/classic/city_view_lines.h"
#include "effects/classic/city_view_map.h"
#include "effects/classic/fine_painting.h"
#include "effects/classic/highlight_layer.h"
#include "effects/classic/layer_painting.h"
#include "effects/classic/painter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tq::classic {

// RMax 40, RMin 3 and LayerRatio 0.5 at u = 1 give 40, 20, 10, 5 and stop, since 2.5 is below
// RMin; last is then 3. No radius goes under 1.5.
std::vector<float> LayerRadii(const CPStyle& st, float u, int32_t& last) {
    std::vector<float> radii;
    float r = std::max(1.5f, st.RMax * u);
    // The factor 0.999 keeps a layer that lands on RMin itself, which rounding could otherwise
    // drop.
    const float stop = std::max(1.5f, st.RMin * u) * 0.999f;
    for (;;) {
        radii.push_back(r);
        r = r * st.LayerRatio;
        // The size test ends the loop after 13 radii even when a ratio near or above 1 never
        // brings r below stop.
        if (stop > r || radii.size() > 12) break;
    }
    last = static_cast<int32_t>(radii.size()) - 1;
    const float rf = std::max(1.5f, (1 - 0.45f * st.FineLayer) * radii[size_t(last)]);
    // The extra layer is added only when clearly finer than the last: after a radius of 5,
    // FineLayer 1 gives 2.75, under 4.25, and is added; FineLayer 0 gives 5 and is not.
    if (0.85f * radii[size_t(last)] > rf) radii.push_back(rf);
    return radii;
}

std::vector<LayerStep> LayerPlan(int32_t n, int32_t last) {
    std::vector<LayerStep> plan;
    const double den = 1 - std::pow(0.55, n);
    // Coarse layers get the larger shares of 5..95. With four radii the bounds are 5, 49.6, 74.1,
    // 87.6 and 95.
    auto pct = [&](int32_t i) { return static_cast<float>(5 + 90 * (1 - std::pow(0.55, i)) / den); };
    for (int32_t i = 0; i < n; ++i) {
        LayerStep s;
        s.layer = i;
        // With last = 3, layers 2 and 3 are fine, and so is an extra layer 4. The first two never
        // are, however short the plan.
        s.fine = i >= 2 && i >= last - 1;
        s.pctFrom = pct(i);
        s.pctTo = pct(i + 1);
        if (i == 0) {
            const float to = s.pctTo;
            // The first layer gives the last tenth of its range to the top-up: with four radii it
            // ends at 45.1 and the top-up at 49.6.
            s.pctTo = s.pctFrom + 0.9f * (s.pctTo - s.pctFrom);
            plan.push_back(s);
            LayerStep t;
            t.kind = LayerStep::TopUp;
            t.pctFrom = s.pctTo;
            t.pctTo = to;
            plan.push_back(t);
        } else {
            plan.push_back(s);
        }
        if (i == std::min(1, n - 1)) {
            LayerStep b;
            b.kind = LayerStep::Blend;
            b.layer = i;
            // The blend reuses the range of the step before it, so it takes no share of the
            // progress.
            b.pctFrom = plan.back().pctFrom, b.pctTo = plan.back().pctTo;
            plan.push_back(b);
        }
    }
    return plan;
}

namespace {

// The fine city-view stage: only for a style whose analysis leaves the salience
// plane, and only when the last radius is above 1.5.
void PaintFineStage(Painter& p, const CPStyle& st, float first, float last) {
    if (p.SalB.empty() || !(last > 1.5f)) return;
    p.St = st;
    // These limits hold for this stage only; St is restored at the end, because the highlights and
    // ruled lines run on the same painter.
    p.St.EdgeStop = 0.12f, p.St.MaxLen = 9;
    float r = std::max(1.5f, last * 0.5f);
    // Half the last radius, but anything under 2 drops to 1.5: 7.5 gives 3.75, while 3.6 gives 1.8
    // and so 1.5.
    if (r < 2) r = 1.5f;
    p.LenMul = std::pow(first / r, 0.15f);
    p.SetReference(std::max(0.5f, 0.35f * r));
    p.PctFrom = 93, p.PctTo = 95;
    p.Tick(0);
    p.NLaid = 0;
    FinePainting(p).FineLayer(r);
    p.NLaid = 0;
    p.St = st;
}

} // namespace

std::unique_ptr<VedutaMap> MakeCityViewMap(const CPStyle& style, const OPImage& src, const OPImage* whole) {
    if (style.Veduta != 2) return nullptr;
    return std::make_unique<VedutaMap>(whole ? *whole : src, false);
}

void CPPaint(const OPImage& src, OPImage& dest, const CPStyle& style, const OPProgress& progress, int32_t refLong,
             int32_t offX, int32_t offY, int32_t fullW, int32_t fullH, const OPImage* whole) {
    dest.SetSize(src.W, src.H);
    dest.Fill(0);
    CPStyle st = style;
    // The city view's map, from the whole picture when only a crop of it is painted.
    const std::unique_ptr<VedutaMap> map = MakeCityViewMap(st, src, whole);
    // The style holds a plain pointer to the map. The map is declared before the painter and is
    // therefore destroyed after it, also when an exception ends the run.
    st.VMap = map.get();
    auto p = std::make_unique<Painter>(src, st, refLong, false, float(offX), float(offY), float(fullW), float(fullH),
                                       nullptr, false);
    p->Progress = progress;
    p->ProgSW = std::chrono::steady_clock::now();
    p->LastRender = -1000;

    int32_t last = 0;
    const std::vector<float> radii = LayerRadii(st, p->U, last);
    const int32_t n = static_cast<int32_t>(radii.size());
    for (const LayerStep& s : LayerPlan(n, last)) {
        p->PctFrom = s.pctFrom, p->PctTo = s.pctTo;
        if (s.kind == LayerStep::Blend) {
            FinePainting(*p).FlatBlend();
            continue;
        }
        if (s.kind == LayerStep::TopUp) {
            // Sets no weights or reference of its own: the plan puts this step right after layer
            // 0, whose settings are still in place.
            LayerPainting(*p).PaintLayer(radii[0], true, false);
            continue;
        }
        const int32_t i = s.layer;
        p->BareW = i == 0 ? 1.0f : 0.15f;
        p->DryMul = i == 0 ? 0.3f : 1.0f;
        // Finer layers get a larger length factor: for radii 40 and 5 with DetailLen 0.35 it is 8
        // to the power 0.35, about 2.07. A DetailLen of 0 makes it 1 throughout.
        p->LenMul = std::pow(radii[0] / radii[size_t(i)], st.DetailLen);
        p->SetReference(std::max(0.5f, st.BlurFactor * radii[size_t(i)]));
        p->Tick(0);
        LayerPainting(*p).PaintLayer(radii[size_t(i)], false, s.fine);
    }
    PaintFineStage(*p, st, radii[0], radii[size_t(n - 1)]);
    p->PctFrom = 95, p->PctTo = 97;
    p->Tick(0);
    if (st.Highlights > 0) HighlightLayer(*p).PaintHighlights();
    if (st.RuledLines > 0) CityViewLines(*p).PaintVedute();
    // The painting stages are over, so the painter lets go of these planes before the render needs
    // memory of its own.
    for (int c = 0; c < 3; ++c) p->Ref[size_t(c)].reset(), p->SceneB[size_t(c)].reset();
    p->ImpB.reset();
    p->FleshB = BytePlane();
    p->Dir.reset();
    CanvasRender(*p).Render(dest, true);
}

} // namespace tq::classic
