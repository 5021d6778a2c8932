// The painter's scene analysis: the graded scene the strokes take their colours
// from, the skin map, the importance map, their byte forms, the reference picture
// of a stroke layer and the samplers of these maps.
#include "effects/classic/domain_transform.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/painter.h"
#include "effects/classic/rgb_to_hsv.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// Requires a < b; equal edges would divide by zero. Outside the edges the result is exactly 0 or
// 1.
float SmoothStep(float a, float b, float x) {
    const float t = (x - a) / (b - a);
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }
uint8_t Byte(float v) { return static_cast<uint8_t>(std::nearbyint(Clamp01(v) * 255.0f)); }

} // namespace

// Runs the steps in a fixed order, each reading what the one before left in Scene, so moving a
// step changes the colours. The results are still floats; Shrink later turns them into bytes.
void Painter::BuildScene() {
    const CPStyle& s = St;
    const size_t n = size_t(N);
    // 1. Skin map, from the source colours.
    if (s.FleshCalm > 0 || s.FleshTint > 0) {
        Flesh.resize(n);
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) {
                float h, sat, v;
                RGBToHSV(Src[0][i], Src[1][i], Src[2][i], h, sat, v);
                float deg = 360 * h;
                // Moves hue to -180..180 so that reds on both sides of 0 are near each other: 350
                // becomes -10, which is 22 degrees from the centre at 12 and still counts at about
                // 0.97.
                if (deg > 180) deg -= 360;
                // The four factors multiply, so a pixel must pass all of them: a hue near 12
                // degrees, enough but not too much saturation, and enough brightness.
                Flesh[i] = (1 - SmoothStep(20, 38, std::fabs(deg - 12))) * SmoothStep(0.08f, 0.18f, sat) *
                           (1 - SmoothStep(0.75f, 0.9f, sat)) * SmoothStep(0.2f, 0.35f, v);
            }
        });
        GaussBlur(Flesh, W, H, 8 * U, Team);
        // The blur lowers small skin areas, so the map is raised again and capped: 0.5 becomes
        // 0.85, and from about 0.59 upwards it is 1.
        for (float& v : Flesh) v = std::min(1.0f, 1.7f * v);
    }
    // 2.-3. The scene: the source, made into planes or smoothed keeping its edges.
    for (int c = 0; c < 3; ++c) Scene[c] = Src[c];
    // Planes take precedence; with both settings on, Simplify has no effect here.
    if (s.Planes > 0) BuildPlanes();
    else if (s.Simplify > 0)
        DomainTransform({&Scene[0], &Scene[1], &Scene[2]}, W, H, Team, s.Simplify * U, s.SimplifyRange);
    // 4. The city view's own grade.
    if (s.Veduta == 2) Veduta2Grade();
    // 5. Light split.
    if (s.LightSplit > 0) {
        // Although named bloom, this plane holds the luma of the scene in this step.
        FloatPlane bloom(n);
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i)
                bloom[i] = Luma(Scene[0][i], Scene[1][i], Scene[2][i]);
        });
        const FloatPlane lm = GaussBlurCopy(bloom, W, H, 30 * U, Team);
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) {
                const float d = bloom[i] - lm[i];
                // Replaces the difference from the surroundings by a curve that is steep near zero
                // and levels off at 0.18. At full strength a difference of 0.06 grows to about
                // 0.137, while 0.5 shrinks to 0.18. Adding the same k to the three channels keeps
                // their differences until the clamp cuts in.
                const float k = s.LightSplit * (0.18f * std::tanh(d / 0.06f) - d);
                for (int c = 0; c < 3; ++c) Scene[c][i] = Clamp01(Scene[c][i] + k);
            }
        });
    }
    // 6. Glow.
    if (s.Glow > 0) {
        FloatPlane bloom(n);
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) {
                // Luma below 0.45 gives no glow, and squaring holds back the middle tones, so the
                // wide blur spreads mainly the brightest parts.
                const float t = SmoothStep(0.45f, 1, Luma(Scene[0][i], Scene[1][i], Scene[2][i]));
                bloom[i] = t * t;
            }
        });
        GaussBlur(bloom, W, H, 60 * U, Team);
        const float light[3] = {s.LightR, s.LightG, s.LightB};
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) {
                const float h = std::min(1.0f, s.Glow * bloom[i] * 2.5f);
                // A screen blend: it brightens towards 1 without passing it while h * light stays
                // in 0..1. A value of 0.5 with h * light = 0.4 becomes 0.7.
                for (int c = 0; c < 3; ++c) Scene[c][i] = 1 - (1 - h * light[c]) * (1 - Scene[c][i]);
            }
        });
    }
    // 7. The paint-mixing table.
    Pal = FetchPaletteLUT(s);
    // 8. Colour grade.
    const float shadow[3] = {s.ShadowR, s.ShadowG, s.ShadowB}, light[3] = {s.LightR, s.LightG, s.LightB};
    const float flesh[3] = {s.FleshR, s.FleshG, s.FleshB};
    // The tints add a colour minus its own luma. As the luma weights sum to 1, such an addition
    // shifts the hue and leaves the luma alone, apart from clamping.
    const float sl = Luma(shadow[0], shadow[1], shadow[2]), ll = Luma(light[0], light[1], light[2]);
    const float fl = Luma(flesh[0], flesh[1], flesh[2]);
    // A style without palette colours yields an empty table, which PaletteLookup would index out
    // of bounds, so the step is skipped.
    const bool useTable = !Pal->Colors.empty() && s.Expressive > 0;
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + x;
                float c[3] = {Scene[0][i], Scene[1][i], Scene[2][i]};
                // Recomputed at each use because c changes from step to step; a luma kept from an
                // earlier step would be stale.
                auto lum = [&] { return Luma(c[0], c[1], c[2]); };
                if (s.Contrast != 0)
                    for (float& v : c) v = v + (SmoothStep(0, 1, v) - v) * s.Contrast;
                // pow of a negative base with a fractional exponent gives NaN, hence the floor at
                // 0.
                if (s.Gamma != 1)
                    for (float& v : c) v = static_cast<float>(std::pow(double(std::max(v, 0.0f)), double(s.Gamma)));
                if (s.ShadowTint > 0 || s.LightTint > 0) {
                    const float l = lum();
                    // The weights favour the ends of the range: at luma 0.2 the shadow tint counts
                    // 0.64 and the light tint 0.04, at 0.8 the reverse.
                    const float ks = (1 - l) * (1 - l) * s.ShadowTint, kl = l * l * s.LightTint;
                    for (int k = 0; k < 3; ++k) c[k] = Clamp01(c[k] + ks * (shadow[k] - sl) + kl * (light[k] - ll));
                }
                if (s.FleshTint > 0 && !Flesh.empty()) {
                    const float f = s.FleshTint * Flesh[i];
                    for (int k = 0; k < 3; ++k) c[k] = Clamp01(c[k] + f * (flesh[k] - fl));
                }
                if (s.Vignette > 0) {
                    // Measured in the full picture through the offsets, so a part of it darkens
                    // just as it would within the whole. r is 0 in the centre and 1.4 in a corner,
                    // where the factor reaches 1 - Vignette.
                    const float dx = 2 * (float(x) + OffX) / FullW - 1, dy = 2 * (float(y) + OffY) / FullH - 1;
                    const float r = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0f) * 1.4f;
                    const float k = 1 - s.Vignette * SmoothStep(0.25f, 1.05f, r);
                    for (float& v : c) v *= k;
                }
                if (s.Saturation != 1) {
                    const float l = lum();
                    for (float& v : c) v = Clamp01(l + (v - l) * s.Saturation);
                }
                // The lookup follows the tints and the saturation so that the graded colour is
                // what gets matched to paint. Vivid comes after it and can move colours away from
                // the mixtures again.
                if (useTable) {
                    float p[3];
                    PaletteLookup(Pal->Colors, p[0], p[1], p[2], c[0], c[1], c[2]);
                    for (int k = 0; k < 3; ++k) c[k] = c[k] + (p[k] - c[k]) * s.Expressive;
                }
                if (s.Vivid != 0) {
                    const float l = lum();
                    for (float& v : c) v = Clamp01(l + (v - l) * (1 + s.Vivid));
                }
                for (int k = 0; k < 3; ++k) Scene[k][i] = c[k];
            }
    });
}

// Measures edges in the graded scene, so it must run after BuildScene and before Shrink, which
// frees Scene. The result is the blurred gradient scaled by a high percentile and lowered away
// from the picture's centre.
void Painter::BuildImportance() {
    const size_t n = size_t(N);
    FloatPlane l(n);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) l[i] = Luma(Scene[0][i], Scene[1][i], Scene[2][i]);
    });
    Imp.resize(n);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y) {
            // Border pixels use themselves in place of the missing neighbour, which keeps the
            // reads inside the plane.
            const size_t up = size_t(std::max(0, y - 1)) * W, down = size_t(std::min(H - 1, y + 1)) * W;
            const size_t row = size_t(y) * W;
            for (int32_t x = 0; x < W; ++x) {
                const float gx = l[row + std::min(W - 1, x + 1)] - l[row + std::max(0, x - 1)];
                const float gy = l[down + x] - l[up + x];
                Imp[row + x] = std::sqrt(gx * gx + gy * gy);
            }
        }
    });
    GaussBlur(Imp, W, H, 6 * U, Team);
    // The 90th percentile of 4096 samples, drawn on this thread in a fixed order.
    std::vector<float> samples(4096);
    for (float& v : samples) {
        const float r = Rnd.Next();
        // The product is formed in double because a float cannot tell neighbouring indices apart
        // in a large picture. The min covers a draw that lands on N.
        v = Imp[size_t(std::min<int64_t>(N - 1, static_cast<int64_t>(double(r) * N)))];
    }
    std::sort(samples.begin(), samples.end());
    // Index 3686 is 0.9 * 4096 rounded down. The floor of 0.05 / U keeps a nearly flat picture
    // from having its faint noise scaled up to full importance, and rules out a division by zero.
    const float p90 = std::max(0.05f / U, samples[3686]);
    const float cx = FullW / 2 - OffX, cy = FullH / 2 - OffY;
    const float focus = St.CenterFocus;
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + x;
                const float ax = (float(x) - cx) / (FullW / 2), ay = (float(y) - cy) / (FullH / 2);
                const float d = std::sqrt(ax * ax + ay * ay) / std::sqrt(2.0f);
                // d is 1 in a corner of the full picture, so a focus of 0.5 halves the importance
                // there; within 0.35 of the centre nothing is lost.
                Imp[i] = (1 - focus * SmoothStep(0.35f, 1, d)) * Clamp01(Imp[i] / p90);
            }
    });
}

// Ends the float stage: the maps are rounded to bytes and the float planes released. Code that
// needs Scene or Imp as floats has to run before this, and ScenePlane after it.
void Painter::Shrink() {
    const size_t n = size_t(N);
    for (int c = 0; c < 3; ++c) SceneB[c] = std::make_shared<BytePlane>(n);
    ImpB = std::make_shared<BytePlane>(n);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) {
            for (int c = 0; c < 3; ++c) (*SceneB[c])[i] = Byte(Scene[c][i]);
            (*ImpB)[i] = Byte(Imp[i]);
        }
    });
    auto toBytes = [&](FloatPlane& from, BytePlane& to) {
        to.resize(n);
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) to[i] = Byte(from[i]);
        });
        // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
        FloatPlane().swap(from);
    };
    if (!Flesh.empty()) toBytes(Flesh, FleshB);
    // One test covers both planes, so WatP must be filled whenever SkyP is.
    if (!SkyP.empty()) {
        toBytes(SkyP, SkyB);
        toBytes(WatP, WatB);
    }
    if (!SalP.empty()) toBytes(SalP, SalB);
    for (FloatPlane& p : Scene) FloatPlane().swap(p);
    FloatPlane().swap(Imp);
    // Runs while FlowC and FlowS are still filled but after Scene and Imp have been emptied, so it
    // must not read those two.
    MakeDir();
    FloatPlane().swap(FlowC);
    FloatPlane().swap(FlowS);
}

// Rebuilds a float plane from the bytes, so its values are steps of 1/255 and not the exact graded
// colours.
FloatPlane Painter::ScenePlane(int c) {
    FloatPlane out(static_cast<size_t>(N));
    const BytePlane& b = *SceneB[c];
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) out[i] = float(b[i]) / 255.0f;
    });
    return out;
}

// Bilinear sampling of the 512 x 512 tile. The mask wraps the neighbour, so column 511 blends with
// column 0. The coordinates should not be negative: truncation would then round up and put the
// weights outside 0..1.
float Painter::GrainAt(float x, float y) const {
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const FloatPlane& g = *Grain;
    auto at = [&](int32_t cx, int32_t cy) { return g[size_t(cy & 511) * 512 + size_t(cx & 511)]; };
    return at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) + at(ix, iy + 1) * (1 - fx) * fy +
           at(ix + 1, iy + 1) * fx * fy;
}

// Noise stretched around its middle to -1..1: 0.7 gives 0.72, and the limits are reached about
// 0.28 from 0.5. The offsets tie the field to the full picture, and the seed separates one use
// from another.
float Painter::Field(float x, float y, float scale, int32_t seed) const {
    const float a = 1 / (scale * U);
    const float n = FractalNoise(St.Seed + seed, a * (x + OffX), a * (y + OffY));
    return std::clamp((n - 0.5f) * 3.6f, -1.0f, 1.0f);
}

void Painter::SetReference(float sigma) {
    RefSigma = sigma;
    for (int c = 0; c < 3; ++c) {
        auto plane = std::make_shared<FloatPlane>(ScenePlane(c));
        GaussBlur(*plane, W, H, sigma, Team);
        // Installs a new plane instead of writing into the old one, so a holder of the earlier
        // pointer keeps its picture unchanged.
        Ref[c] = std::move(plane);
    }
}

bool Painter::RefAt(float x, float y, float& r, float& g, float& b) const {
    // Written as a negated test so that NaN coordinates fail too, before they reach the integer
    // casts. On false the outputs are left untouched.
    if (!(x >= 0 && x < float(W) && y >= 0 && y < float(H))) return false;
    const size_t i = size_t(static_cast<int32_t>(y)) * W + size_t(static_cast<int32_t>(x));
    r = (*Ref[0])[i], g = (*Ref[1])[i], b = (*Ref[2])[i];
    return true;
}

} // namespace tq::classic
