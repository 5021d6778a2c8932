/*
 * Turns the painter's source planes into the maps that guide its strokes, reading and writing them
 * in the shared Painter. Analyse grades the scene first, because the importance map is measured on
 * the graded colours, and the flow field follows. Shrink belongs after Analyse: it rounds the
 * float maps to bytes and frees them, so nothing may read the float forms afterwards. The
 * per-pixel loops run in row bands whose upper bound is inclusive, hence the hi + 1 in their
 * limits.
 */
#include "effects/classic/scene_analysis.h"

#include "effects/classic/city_view_grade.h"
#include "effects/classic/cubist_stage.h"
#include "effects/classic/domain_transform.h"
#include "effects/classic/flow_field.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/painter.h"
#include "effects/classic/plane_map.h"
#include "effects/classic/rgb_to_hsv.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// Needs a and b to differ, since their difference is the divisor. Halfway gives one half: (20, 38,
// 29) has t = 0.5 and returns 0.5.
float SmoothStep(float a, float b, float x) {
    const float t = (x - a) / (b - a);
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }
// Clamping comes first so that the cast stays within 0..255; 0.5 becomes 127.5 and rounds to 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::nearbyint(Clamp01(v) * 255.0f)); }

} // namespace

void SceneAnalysis::Analyse() {
    BuildScene();
    BuildImportance();
    FlowField(painter_).BuildFlow();
    if (painter_.St.Veduta == 2) CityViewGrade(painter_).Veduta2Regions();
}

void SceneAnalysis::BuildScene() {
    Painter& p = painter_;
    const CPStyle& s = p.St;
    const size_t n = size_t(p.N);
    // 1. Skin map, from the source colours.
    if (s.FleshCalm > 0 || s.FleshTint > 0) {
        // Flesh is sized only when a flesh setting asks for it; the tint step and Shrink test for
        // an empty plane.
        p.Flesh.resize(n);
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) {
                float h, sat, v;
                RGBToHSV(p.Src[0][i], p.Src[1][i], p.Src[2][i], h, sat, v);
                float deg = 360 * h;
                // Folding hue to -180..180 keeps reds on both sides of zero close to the centre of
                // 12 degrees: 350 becomes -10, a distance of 22, and still scores about 0.97 on
                // the hue term.
                if (deg > 180) deg -= 360;
                p.Flesh[i] = (1 - SmoothStep(20, 38, std::fabs(deg - 12))) * SmoothStep(0.08f, 0.18f, sat) *
                           (1 - SmoothStep(0.75f, 0.9f, sat)) * SmoothStep(0.2f, 0.35f, v);
            }
        });
        GaussBlur(p.Flesh, p.W, p.H, 8 * p.U, p.Team);
        // The blur lowers small patches, so the gain lifts them back: 0.6 already reaches the cap
        // of 1.
        for (float& v : p.Flesh) v = std::min(1.0f, 1.7f * v);
    }
    // 2.-3. The scene: the source, made into planes or smoothed keeping its edges.
    for (int c = 0; c < 3; ++c) p.Scene[c] = p.Src[c];
    // Planes take precedence: when both settings are on, Simplify has no effect.
    if (s.Planes > 0) BuildPlanes();
    else if (s.Simplify > 0)
        DomainTransform({&p.Scene[0], &p.Scene[1], &p.Scene[2]}, p.W, p.H, p.Team, s.Simplify * p.U, s.SimplifyRange);
    // 4. The city view's own grade.
    if (s.Veduta == 2) CityViewGrade(p).Veduta2Grade();
    // 5. Light split.
    if (s.LightSplit > 0) {
        FloatPlane bloom(n);
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i)
                bloom[i] = Luma(p.Scene[0][i], p.Scene[1][i], p.Scene[2][i]);
        });
        // The blur goes into a copy because the next pass needs each pixel's own luma as well as
        // its local mean.
        const FloatPlane lm = GaussBlurCopy(bloom, p.W, p.H, 30 * p.U, p.Team);
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) {
                const float d = bloom[i] - lm[i];
                // At LightSplit 1 the difference from the local mean is replaced by the bounded
                // curve. A small difference of 0.06 grows to about 0.137, while 0.3 shrinks to
                // about 0.18. The same k goes to the three channels, so only lightness shifts
                // until clamping.
                const float k = s.LightSplit * (0.18f * std::tanh(d / 0.06f) - d);
                for (int c = 0; c < 3; ++c) p.Scene[c][i] = Clamp01(p.Scene[c][i] + k);
            }
        });
    }
    // 6. Glow.
    if (s.Glow > 0) {
        FloatPlane bloom(n);
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) {
                const float t = SmoothStep(0.45f, 1, Luma(p.Scene[0][i], p.Scene[1][i], p.Scene[2][i]));
                bloom[i] = t * t;
            }
        });
        GaussBlur(bloom, p.W, p.H, 60 * p.U, p.Team);
        const float light[3] = {s.LightR, s.LightG, s.LightB};
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) {
                const float h = std::min(1.0f, s.Glow * bloom[i] * 2.5f);
                // A screen blend: it brightens without passing 1 while h * light stays within
                // 0..1. A channel of 0.5 with h * light at 0.4 becomes 1 - 0.6 * 0.5 = 0.7.
                for (int c = 0; c < 3; ++c) p.Scene[c][i] = 1 - (1 - h * light[c]) * (1 - p.Scene[c][i]);
            }
        });
    }
    // 7. The paint-mixing table.
    p.Pal = FetchPaletteLUT(s);
    // 8. Colour grade.
    const float shadow[3] = {s.ShadowR, s.ShadowG, s.ShadowB}, light[3] = {s.LightR, s.LightG, s.LightB};
    const float flesh[3] = {s.FleshR, s.FleshG, s.FleshB};
    // The tints subtract their own luma. As the luma weights sum to 1, the added offset has zero
    // luma and changes colour but not lightness, except where a channel clamps.
    const float sl = Luma(shadow[0], shadow[1], shadow[2]), ll = Luma(light[0], light[1], light[2]);
    const float fl = Luma(flesh[0], flesh[1], flesh[2]);
    const bool useTable = !p.Pal->Colors.empty() && s.Expressive > 0;
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < p.W; ++x) {
                const size_t i = size_t(y) * p.W + x;
                // The steps below work on this copy in a fixed order, each starting from the
                // result of the one before, so moving one changes the picture.
                float c[3] = {p.Scene[0][i], p.Scene[1][i], p.Scene[2][i]};
                // Reads c at the moment of the call, so a step that needs lightness gets the
                // current one rather than that of the ungraded scene.
                auto lum = [&] { return Luma(c[0], c[1], c[2]); };
                // Blends towards an S-curve that leaves 0, 0.5 and 1 in place; at Contrast 1, 0.25
                // falls to about 0.156.
                if (s.Contrast != 0)
                    for (float& v : c) v = v + (SmoothStep(0, 1, v) - v) * s.Contrast;
                // Negative values are raised to 0 first, since a fractional power of a negative
                // number is NaN.
                if (s.Gamma != 1)
                    for (float& v : c) v = static_cast<float>(std::pow(double(std::max(v, 0.0f)), double(s.Gamma)));
                if (s.ShadowTint > 0 || s.LightTint > 0) {
                    const float l = lum();
                    // Squared weights keep the two tints apart: a luma of 0.25 takes 0.5625 of the
                    // shadow tint and 0.0625 of the light tint.
                    const float ks = (1 - l) * (1 - l) * s.ShadowTint, kl = l * l * s.LightTint;
                    for (int k = 0; k < 3; ++k) c[k] = Clamp01(c[k] + ks * (shadow[k] - sl) + kl * (light[k] - ll));
                }
                if (s.FleshTint > 0 && !p.Flesh.empty()) {
                    const float f = s.FleshTint * p.Flesh[i];
                    for (int k = 0; k < 3; ++k) c[k] = Clamp01(c[k] + f * (flesh[k] - fl));
                }
                if (s.Vignette > 0) {
                    // Position is measured in the whole picture, -1..1 on both axes, so a crop
                    // darkens as the same area of the full result does. A corner gives r = 1.4,
                    // past the ramp's end at 1.05, and gets the full vignette.
                    const float dx = 2 * (float(x) + p.OffX) / p.FullW - 1, dy = 2 * (float(y) + p.OffY) / p.FullH - 1;
                    const float r = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0f) * 1.4f;
                    const float k = 1 - s.Vignette * SmoothStep(0.25f, 1.05f, r);
                    for (float& v : c) v *= k;
                }
                if (s.Saturation != 1) {
                    const float l = lum();
                    for (float& v : c) v = Clamp01(l + (v - l) * s.Saturation);
                }
                // Expressive is the share of the table colour: at 1 it replaces the graded colour,
                // at 0.5 the two are averaged.
                if (useTable) {
                    float lut[3];
                    PaletteLookup(p.Pal->Colors, lut[0], lut[1], lut[2], c[0], c[1], c[2]);
                    for (int k = 0; k < 3; ++k) c[k] = c[k] + (lut[k] - c[k]) * s.Expressive;
                }
                // Comes after the table so that it strengthens the mixed colour; it scales the
                // distance from grey, so -1 would leave only luma.
                if (s.Vivid != 0) {
                    const float l = lum();
                    for (float& v : c) v = Clamp01(l + (v - l) * (1 + s.Vivid));
                }
                for (int k = 0; k < 3; ++k) p.Scene[k][i] = c[k];
            }
    });
}

// Importance is the blurred gradient of scene luma, scaled so that strong edges reach about 1 and
// then faded away from the picture's centre.
void SceneAnalysis::BuildImportance() {
    Painter& p = painter_;
    const size_t n = size_t(p.N);
    FloatPlane l(n);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) l[i] = Luma(p.Scene[0][i], p.Scene[1][i], p.Scene[2][i]);
    });
    p.Imp.resize(n);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y) {
            // Border pixels use themselves as the missing neighbour, so their difference spans one
            // pixel instead of two and no index leaves the plane.
            const size_t up = size_t(std::max(0, y - 1)) * p.W, down = size_t(std::min(p.H - 1, y + 1)) * p.W;
            const size_t row = size_t(y) * p.W;
            for (int32_t x = 0; x < p.W; ++x) {
                const float gx = l[row + std::min(p.W - 1, x + 1)] - l[row + std::max(0, x - 1)];
                const float gy = l[down + x] - l[up + x];
                p.Imp[row + x] = std::sqrt(gx * gx + gy * gy);
            }
        }
    });
    GaussBlur(p.Imp, p.W, p.H, 6 * p.U, p.Team);
    // The 90th percentile of 4096 samples, drawn on this thread in a fixed order.
    std::vector<float> samples(4096);
    // The loop advances the painter's shared generator by exactly 4096 draws. Another count, or
    // drawing inside the parallel loops, would change the numbers that later users of it receive.
    for (float& v : samples) {
        const float r = p.Rnd.Next();
        // The upper limit keeps the index inside the plane even if a draw times N comes out at N.
        v = p.Imp[size_t(std::min<int64_t>(p.N - 1, static_cast<int64_t>(double(r) * p.N)))];
    }
    std::sort(samples.begin(), samples.end());
    // Index 3686 is 0.9 * 4096 rounded down. The floor stops a nearly flat picture from having its
    // faint noise stretched to full importance, and avoids dividing by zero.
    const float p90 = std::max(0.05f / p.U, samples[3686]);
    // The whole picture's centre in this crop's coordinates; it may lie outside the crop.
    const float cx = p.FullW / 2 - p.OffX, cy = p.FullH / 2 - p.OffY;
    const float focus = p.St.CenterFocus;
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < p.W; ++x) {
                const size_t i = size_t(y) * p.W + x;
                const float ax = (float(x) - cx) / (p.FullW / 2), ay = (float(y) - cy) / (p.FullH / 2);
                const float d = std::sqrt(ax * ax + ay * ay) / std::sqrt(2.0f);
                // A whole-picture corner has d = 1, so its importance is multiplied by 1 - focus;
                // within d = 0.35 nothing is lost.
                p.Imp[i] = (1 - focus * SmoothStep(0.35f, 1, d)) * Clamp01(p.Imp[i] / p90);
            }
    });
}

void SceneAnalysis::Shrink() {
    Painter& p = painter_;
    const size_t n = size_t(p.N);
    for (int c = 0; c < 3; ++c) p.SceneB[c] = std::make_shared<BytePlane>(n);
    p.ImpB = std::make_shared<BytePlane>(n);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) {
            for (int c = 0; c < 3; ++c) (*p.SceneB[c])[i] = Byte(p.Scene[c][i]);
            (*p.ImpB)[i] = Byte(p.Imp[i]);
        }
    });
    // Swapping with an empty plane gives the memory back at once, so float and byte forms overlap
    // for one map at a time here.
    auto toBytes = [&](FloatPlane& from, BytePlane& to) {
        to.resize(n);
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) to[i] = Byte(from[i]);
        });
        FloatPlane().swap(from);
    };
    if (!p.Flesh.empty()) toBytes(p.Flesh, p.FleshB);
    // SkyP alone decides for both planes, so WatP must be filled to the same size whenever SkyP
    // is.
    if (!p.SkyP.empty()) {
        toBytes(p.SkyP, p.SkyB);
        toBytes(p.WatP, p.WatB);
    }
    if (!p.SalP.empty()) toBytes(p.SalP, p.SalB);
    for (FloatPlane& plane : p.Scene) FloatPlane().swap(plane);
    FloatPlane().swap(p.Imp);
    // Called while FlowC and FlowS still hold their data but after Scene and Imp are emptied, so
    // it cannot rely on those two.
    FlowField(p).MakeDir();
    FloatPlane().swap(p.FlowC);
    FloatPlane().swap(p.FlowS);
}

void SceneAnalysis::BuildPlanes() {
    Painter& p = painter_;
    PlaneMapSettings s;
    s.Cell = p.St.PlaneCell * p.U;
    s.MaxCost = p.St.Planes;
    // Lengths scale with U once, but this is an area, so the scaled length is squared: PlaneMin 10
    // at U 2 gives 400 pixels.
    s.MinArea = (p.St.PlaneMin * p.U) * (p.St.PlaneMin * p.U);
    s.SmoothSigma = 6 * p.U;
    s.Soft = p.St.PlaneSoft * p.U;
    // Centre and radius describe the whole picture, not the crop; the radius is half its diagonal.
    s.CenterX = p.FullW / 2 - p.OffX;
    s.CenterY = p.FullH / 2 - p.OffY;
    s.Radius = std::sqrt(p.FullW * p.FullW + p.FullH * p.FullH) / 2;
    s.Grow = p.St.PlaneGrow;
    const FloatPlane* planes[3] = {&p.Src[0], &p.Src[1], &p.Src[2]};
    const PlaneMap map = BuildPlaneMap(planes, p.W, p.H, p.Team, s);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        // Mean holds three floats per label, so label 5 reads entries 15 to 17.
        for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i)
            for (int c = 0; c < 3; ++c) p.Scene[c][i] = map.Mean[size_t(map.Labels[i]) * 3 + c];
    });
    if (p.St.Cubist <= 0) return;
    // The cubist styles cut the planes into facets; a second, finer map gives the
    // small details.
    std::vector<int32_t> fine;
    if (p.St.Features > 0) {
        // Starts from the main settings, so the centre, radius and growth are shared. The minimum
        // area falls to 0.25 squared, a sixteenth. Without Features, fine stays empty.
        PlaneMapSettings f = s;
        f.Cell = 0.6f * p.St.PlaneCell * p.U;
        f.MaxCost = 0.6f * p.St.Planes;
        f.MinArea = (0.25f * p.St.PlaneMin * p.U) * (0.25f * p.St.PlaneMin * p.U);
        f.SmoothSigma = 4 * p.U;
        f.Soft = 0.5f * p.St.PlaneSoft * p.U;
        fine = BuildPlaneMap(planes, p.W, p.H, p.Team, f).Labels;
    }
    CubistStage stage(p.Src, p.W, p.H, p.U, p.St, p.OffX, p.OffY, p.FullW, p.FullH, p.Team);
    stage.Run(map.Labels, map.Count, fine, p.Scene, p.WantShapes ? &p.Shapes : nullptr);
}

} // namespace tq::classic
