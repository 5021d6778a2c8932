/*
 * Finds bright spots that stand out from their surroundings and lays one short curved stroke over
 * each of the best. A softened brightness plane is compared with two wider blurs of itself to pick
 * and rank peaks, and the narrower of these also tells a stroke where to stop. The painter's style
 * is then swapped for a lighter one while the strokes are traced along the flow and painted.
 * Random draws come from the painter's one generator, so adding, dropping or reordering a draw
 * changes what is painted after it.
 */
#include "effects/classic/highlight_layer.h"

#include "effects/classic/gauss_blur.h"
#include "effects/classic/painter.h"
#include "effects/classic/pigment.h"
#include "effects/classic/score_rank.h"
#include "effects/classic/stroke_evaluation.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

void HighlightLayer::PaintHighlights() {
    Painter& p = painter_;
    if (p.St.Highlights <= 0) return;
    const float r = std::max(1.5f, p.St.RMin * p.U);
    FloatPlane lm(size_t(p.W) * size_t(p.H));
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = 0; x < p.W; ++x) {
                const int32_t i = y * p.W + x;
                lm[size_t(i)] = 0.299f * p.SceneAt(0, i) + 0.587f * p.SceneAt(1, i) + 0.114f * p.SceneAt(2, i);
            }
    });
    GaussBlur(lm, p.W, p.H, 1.5f * p.U, p.Team);
    // The blurs are chained, b24 starting from b8, so it is wider than its own sigma says. b8
    // stays alive for the stroke walk.
    const FloatPlane b8 = GaussBlurCopy(lm, p.W, p.H, 8 * p.U, p.Team);
    FloatPlane b24 = GaussBlurCopy(b8, p.W, p.H, 24 * p.U, p.Team);

    const int32_t cell = std::max(4, static_cast<int32_t>(std::nearbyint(20 * p.U)));
    std::vector<int32_t> cx, cy;
    std::vector<float> score;
    for (int32_t y = 0; y < p.H; y += cell)
        for (int32_t x = 0; x < p.W; x += cell) {
            float peak = 0;
            int32_t mx = -1, my = -1;
            // The strict comparison keeps the first of equal pixels in row order, and a cell with
            // nothing above 0 leaves mx at -1.
            for (int32_t yy = y; yy < std::min(p.H, y + cell); ++yy)
                for (int32_t xx = x; xx < std::min(p.W, x + cell); ++xx)
                    if (lm[size_t(yy) * p.W + xx] > peak) peak = lm[size_t(yy) * p.W + xx], mx = xx, my = yy;
            if (mx < 0 || !(peak > 0.2f)) continue;
            const size_t m = size_t(my) * p.W + mx;
            if (!(peak - b8[m] > 0.025f * peak) || !(peak - b24[m] > 0.1f * peak)) continue;
            bool top = true;
            // A peak must also be unbeaten within one cell's distance, or a glow crossing a cell
            // border would give two strokes. Equal peaks both stay.
            for (int32_t yy = std::max(0, my - cell); top && yy <= std::min(p.H - 1, my + cell); ++yy)
                for (int32_t xx = std::max(0, mx - cell); xx <= std::min(p.W - 1, mx + cell); ++xx)
                    if (lm[size_t(yy) * p.W + xx] > peak) {
                        top = false;
                        break;
                    }
            if (!top) continue;
            cx.push_back(mx), cy.push_back(my);
            // Contrast is taken relative to the peak: 0.8 over blurs of 0.7 and 0.6 scores 0.08 +
            // (0.08 + 0.1) / 0.8 = 0.305.
            score.push_back(0.1f * peak + ((peak - b24[m]) * 0.4f + (peak - b8[m])) / peak);
        }
    b24 = FloatPlane();
    const std::vector<int32_t> rank = RankByScore(score);

    const float budget = (float(p.H) / p.U) * (float(p.W) / p.U) * (p.St.Highlights * 25) / 1707200;
    const float d = p.Rnd.Next();
    // The draw rounds the budget at random: 3.3 gives 3 strokes for a draw below 0.7 and 4 above
    // it.
    const int32_t keep = std::min(static_cast<int32_t>(rank.size()), static_cast<int32_t>(d + budget));

    const CPStyle saved = p.St;
    p.St.Brush = 0, p.St.Brush2 = -1, p.St.TwoTone = 0, p.St.Opacity = 0.35f, p.St.ThinDarks = 0, p.St.DryLights = 1;
    p.St.ThickLight = 0, p.St.Dryness = 0.8f, p.St.Wet = 0.1f, p.St.EdgeSoft = 0.1f, p.St.Thickness = 0.3f * saved.Thickness;
    p.St.BristleShade = 0.06f;
    p.DryMul = 1;
    // The destructor puts the style back however the function is left; it refers to saved, which
    // must therefore be declared first.
    struct Restore {
        Painter& p;
        const CPStyle& s;
        ~Restore() { p.St = s; }
    } restore{p, saved};

    const float step = std::max(1.0f, 0.35f * r);
    std::array<Polyline, 2> half;
    Polyline line;
    for (int32_t i = 0; i < keep; ++i) {
        if (i % 32 == 0) p.Tick(float(i) / float(keep));
        const int32_t k = rank[size_t(i)];
        const int32_t px = cx[size_t(k)], py = cy[size_t(k)];
        const float peak8 = b8[size_t(py) * p.W + px];
        const float len = (24 * p.Rnd.Next() + 20) * r;
        float angle = (65 * p.Rnd.Next() + 40) * 3.14159265358979323846f / 180;
        if (p.Rnd.Next() < 0.5f) angle = -angle;
        const PointF c{float(px) + 0.5f, float(py) + 0.5f};
        // With r at least 1.5 this is never below 15, so the division by n is sound.
        const int32_t n = static_cast<int32_t>(std::nearbyint(0.5f * len / step));
        for (int side = 0; side < 2; ++side) {
            Polyline& h = half[size_t(side)];
            h.clear();
            auto [ux, uy] = p.FlowAt(c.X, c.Y);
            if (side == 1) ux = -ux, uy = -uy;
            float x = c.X, y = c.Y;
            for (int32_t j = 1; j <= n; ++j) {
                auto [fx, fy] = p.FlowAt(x, y);
                // Flow may point either way along its line; it is turned to agree with the
                // previous step so the walk doesn't double back.
                if (fx * ux + fy * uy < 0) fx = -fx, fy = -fy;
                ux = fx, uy = fy;
                if (side == 0) {
                    // Side 0 alone is bent, a little more at each step until the full angle at
                    // step n; ux and uy keep the unbent flow.
                    const float phi = float(j) * angle / float(n);
                    const float cs = std::cos(phi), sn = std::sin(phi);
                    const float rx = fx * cs - fy * sn, ry = fy * cs + fx * sn;
                    fx = rx, fy = ry;
                }
                x += step * fx, y += step * fy;
                // Leaving the canvas must be tested before b8 is indexed.
                if (x < 0 || y < 0 || x >= float(p.W) || y >= float(p.H)) break;
                if (b8[size_t(static_cast<int32_t>(y)) * p.W + size_t(static_cast<int32_t>(x))] < 0.7f * peak8) break;
                h.push_back({x, y});
            }
        }
        line.clear();
        // Reversed first half, peak, then second half make one continuous path.
        for (auto it = half[1].rbegin(); it != half[1].rend(); ++it) line.push_back(*it);
        line.push_back(c);
        for (const PointF& p : half[0]) line.push_back(p);
        if (float(line.size()) * step < 4 * r) continue;
        const size_t q = size_t(py) * p.W + px;
        float cr = (*p.Cv[0])[q], cg = (*p.Cv[1])[q], cb = (*p.Cv[2])[q];
        MixPigment(cr, cg, cb, 0.98f, 0.95f, 0.87f, 0.45f + 0.2f * p.Rnd.Next());
        p.HasTwo = false;
        // Separate statements fix the order of the draws, which argument evaluation would not.
        const float d5 = p.Rnd.Next();
        const float d6 = p.Rnd.Next();
        const int32_t seed = std::min(999999, static_cast<int32_t>(d6 * 1000000));
        StrokeEvaluation(p).PaintStroke(line, r * (0.75f + 0.45f * d5), cr, cg, cb, false, seed);
    }
}

} // namespace tq::classic
