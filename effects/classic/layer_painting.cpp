/*
 * Turns a reference picture into strokes for one brush radius. Cells with enough error yield
 * shuffled seeds; a seed becomes one stroke or a hatch bundle, and each stroke gets its colour,
 * width and second tone before it is evaluated. Strokes go either to the speculative workers or
 * straight to evaluation and commit, through the same two lambdas. The painter's rotation, test
 * colour and two-tone fields carry values between these steps, and its generator is shared, so the
 * order of calls and draws matters.
 */
#include "effects/classic/layer_painting.h"

#include "effects/classic/hsv_to_rgb.h"
#include "effects/classic/painter.h"
#include "effects/classic/rgb_to_hsv.h"
#include "effects/classic/stroke_evaluation.h"
#include "effects/classic/stroke_speculation.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The factor is 1 over the root of 3, so black against white gives 1.
float Distance(float r1, float g1, float b1, float r2, float g2, float b2) {
    const float dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return std::sqrt(dr * dr + dg * dg + db * db) * 0.57735f;
}

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Luminance of an sRGB colour: the weights apply to linear light, hence the decoding first.
float Luma(float r, float g, float b) { return 0.2126f * Linear(r) + 0.7152f * Linear(g) + 0.0722f * Linear(b); }

float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

// A tube as a mixture of itself alone.
PaintMix TubeMix(const std::array<float, 3>& t, int32_t i) {
    PaintMix m;
    m.R = t[0], m.G = t[1], m.B = t[2];
    m.Y = 0.2126f * m.R + 0.7152f * m.G + 0.0722f * m.B;
    // Both components name the same tube and the weight is 1, so nothing else can enter the
    // mixture.
    m.I = m.J = i;
    m.W = 1;
    return m;
}

} // namespace

float LayerPainting::PixelError(int32_t i) const {
    const Painter& p = painter_;
    const size_t k = size_t(i);
    return Distance((*p.Cv[0])[k], (*p.Cv[1])[k], (*p.Cv[2])[k], (*p.Ref[0])[k], (*p.Ref[1])[k], (*p.Ref[2])[k]) +
           (1 - (*p.Cov)[k]) * p.BareW;
}

// A hatched seed paints Hatch strokes, so the step grows by the root of Hatch to keep the stroke
// density. With a factor of 1, radius 10 and Hatch 4 the step is 20: a quarter of the seeds, four
// strokes apiece. The minimum of 1 keeps the loops in LayerSeeds advancing.
int32_t LayerPainting::LayerGrid(float rad, bool topUpOnly) const {
    const Painter& p = painter_;
    if (p.St.Hatch >= 2 && !topUpOnly)
        return std::max(1, static_cast<int32_t>(
                               std::nearbyint(p.St.GridFactor * rad * std::sqrt(static_cast<float>(p.St.Hatch)))));
    return std::max(1, static_cast<int32_t>(std::nearbyint(p.St.GridFactor * rad)));
}

std::vector<SeedPoint> LayerPainting::LayerSeeds(float rad, bool topUpOnly) {
    Painter& p = painter_;
    const int32_t g = LayerGrid(rad, topUpOnly);
    const FloatPlane& cov = *p.Cov;
    std::vector<SeedPoint> seeds;
    for (int32_t y = 0; y < p.H; y += g)
        for (int32_t x = 0; x < p.W; x += g) {
            const int32_t x1 = std::min(x + g - 1, p.W - 1), y1 = std::min(y + g - 1, p.H - 1);
            float sum = 0, best = -1;
            int32_t count = 0, bx = x, by = y;
            for (int32_t yy = y; yy <= y1; ++yy)
                for (int32_t xx = x; xx <= x1; ++xx) {
                    const int32_t i = yy * p.W + xx;
                    const float e = topUpOnly ? 1 - cov[size_t(i)] : PixelError(i);
                    sum += e;
                    ++count;
                    if (e > best) best = e, bx = xx, by = yy;
                }
            // The top-up looks at the barest pixel, so a pinhole is enough; a whole layer uses the
            // cell's mean, so one wrong pixel is not.
            const bool candidate = topUpOnly ? best > p.St.TopUp : sum / float(std::max(count, 1)) > p.St.Threshold;
            if (!candidate) continue;
            SeedPoint s{bx, by};
            if (p.St.SeedJitter >= 1) {
                const int32_t jx = p.Rnd.Int(g);
                const int32_t jy = p.Rnd.Int(g);
                // Jitter gives up the worst pixel for a random one in the cell; the limits matter
                // for cells cut off by the right or bottom border.
                s = {std::min(p.W - 1, x + jx), std::min(p.H - 1, y + jy)};
            }
            if (seeds.size() == seeds.capacity()) seeds.reserve(std::max<size_t>(1024, 2 * seeds.size()));
            seeds.push_back(s);
        }
    const int32_t n = static_cast<int32_t>(seeds.size());
    // A Fisher-Yates shuffle, so that strokes don't overlap in visible grid order.
    for (int32_t k = n - 1; k >= 1; --k) std::swap(seeds[size_t(k)], seeds[size_t(p.Rnd.Int(k + 1))]);
    return seeds;
}

// Asked just before painting in the serial loop, since earlier strokes may have covered the seed
// by then. It looks at the one pixel, not at the cell's mean.
bool LayerPainting::SeedNeeds(int32_t x, int32_t y, bool topUpOnly) const {
    const Painter& p = painter_;
    const int32_t pix = y * p.W + x;
    return topUpOnly ? 1 - (*p.Cov)[size_t(pix)] > p.St.TopUp : PixelError(pix) >= p.St.Threshold;
}

void LayerPainting::PaintLayer(float rad, bool topUpOnly, bool fine) {
    Painter& p = painter_;
    const std::vector<SeedPoint> seeds = LayerSeeds(rad, topUpOnly);
    const int32_t n = static_cast<int32_t>(seeds.size());
    StrokeSpeculation* spec = nullptr;

    auto strokeAt = [&](float px, float py, float dh, float dv, float wMul) {
        // Hatch strokes are offset from their seed and can fall outside; they return before using
        // any draw.
        if (px < 0 || py < 0 || px >= float(p.W) || py >= float(p.H)) return;
        const size_t pix = size_t(static_cast<int32_t>(py)) * p.W + size_t(static_cast<int32_t>(px));
        float r = (*p.Ref[0])[pix], gg = (*p.Ref[1])[pix], b = (*p.Ref[2])[pix];
        // The plain reference colour is kept for judging the stroke, before the changes below move
        // the colour away from it.
        p.TestR = r, p.TestG = gg, p.TestB = b;
        // A flesh byte of 255 with FleshCalm 1 brings wMul to 0, which stills jitter and flecks
        // there.
        if (!p.FleshB.empty()) wMul = wMul * (1 - float(p.FleshB[pix]) * p.St.FleshCalm / 255);
        if (p.St.Divisionism > 0 && p.Pal && !p.Pal->Mixes.empty()) {
            // Random rounding to 21 levels: 0.52 gives 10.4, thus level 10 in six draws of ten and
            // 11 in the rest. The limit 9260 is the last index of a 21 x 21 x 21 table.
            const int32_t qr = static_cast<int32_t>(p.Rnd.Next() + 20 * std::clamp(r, 0.0f, 1.0f));
            const int32_t qg = static_cast<int32_t>(p.Rnd.Next() + 20 * std::clamp(gg, 0.0f, 1.0f));
            const int32_t qb = static_cast<int32_t>(p.Rnd.Next() + 20 * std::clamp(b, 0.0f, 1.0f));
            const int32_t cell = std::min(9260, (qr * 21 + qg) * 21 + qb);
            const PaintMix& m = p.Pal->Mixes[size_t(p.Pal->BestMix[size_t(cell)])];
            const int32_t tube = p.Rnd.Next() < m.W ? m.I : m.J;
            const float y = Luma(r, gg, b);
            float tr, tg, tb;
            MixShade(TubeMix(p.Pal->Tubes[size_t(tube)], tube), tr, tg, tb, y);
            // Darks are spared: no shift up to a luminance of 0.004, the full one from 0.05.
            const float k = p.St.Divisionism * Smooth((y - 0.004f) / 0.046f);
            r = r + k * (tr - r), gg = gg + k * (tg - gg), b = b + k * (tb - b);
        }
        if (p.St.JitterH > 0 || p.St.JitterS > 0 || p.St.JitterV > 0 || dh != 0 || dv != 0) {
            float h, s, v;
            RGBToHSV(r, gg, b, h, s, v);
            // Hue needs no clamp because HSVToRGB wraps it; saturation and value do.
            h = h + (0.8f * p.Field(px, py, 45, 201) + 0.3f * (2 * p.Rnd.Next() - 1)) * p.St.JitterH * wMul + dh;
            s = std::clamp((1 + (0.8f * p.Field(px, py, 45, 202) + 0.3f * (2 * p.Rnd.Next() - 1)) * p.St.JitterS * wMul) * s,
                           0.0f, 1.0f);
            v = std::clamp(
                (1 + dv + (0.8f * p.Field(px, py, 45, 203) + 0.3f * (2 * p.Rnd.Next() - 1)) * p.St.JitterV * wMul) * v,
                0.0f, 1.0f);
            HSVToRGB(h, s, v, r, gg, b);
        }
        if (p.St.Flecks > 0 && p.Pal && !p.Pal->Tubes.empty()) {
            const float amount = p.Rnd.Next() * p.St.Flecks * wMul;
            const float y = Luma(r, gg, b);
            const int32_t nt = static_cast<int32_t>(p.Pal->Tubes.size());
            const int32_t t1 = p.Rnd.Int(nt);
            float c1r, c1g, c1b, c2r, c2g, c2b;
            MixShade(TubeMix(p.Pal->Tubes[size_t(t1)], t1), c1r, c1g, c1b, y);
            const int32_t t2 = p.Rnd.Int(nt);
            MixShade(TubeMix(p.Pal->Tubes[size_t(t2)], t2), c2r, c2g, c2b, y);
            // Of two random tubes the one closer to the colour wins, which keeps flecks from
            // jarring.
            if (Distance(c2r, c2g, c2b, r, gg, b) < Distance(c1r, c1g, c1b, r, gg, b)) c1r = c2r, c1g = c2g, c1b = c2b;
            r = r + (c1r - r) * amount, gg = gg + (c1g - gg) * amount, b = b + (c1b - b) * amount;
        }
        const float f = p.Field(px, py, 40, 205);
        const float d1 = p.Rnd.Next();
        const float d2 = p.Rnd.Next();
        const float d3 = p.Rnd.Next();
        // Three draws minus 1.5 give a bell-shaped spread around 0. With WidthVar 0.5, z = 2 asks
        // for a factor of 2.72 and is held to 2, so radius 10 becomes 20.
        const float z = 0.6f * f + 1.6f * (d1 + d2 + d3 - 1.5f);
        const float wf = std::max(1.2f, rad * std::clamp(std::exp(z * p.St.WidthVar), 0.45f, 2.0f));
        if (p.St.TwoTone > 0) {
            auto [fx, fy] = p.FlowAt(px, py);
            if (p.Rnd.Next() < 0.5f) fx = -fx, fy = -fy;
            // The second tone is read 0.9 radii to one side of the flow, the side picked by the
            // coin toss above.
            const int32_t sy = std::clamp(static_cast<int32_t>(fx * rad * 0.9f + py), 0, p.H - 1);
            const int32_t sx = std::clamp(static_cast<int32_t>(px - fy * rad * 0.9f), 0, p.W - 1);
            const size_t q = size_t(sy) * p.W + size_t(sx);
            // The neighbour gets the same colour shift as the stroke: 0.6 laid for a reference of
            // 0.5 turns a neighbour of 0.3 into 0.4.
            p.TwoR = r - p.TestR + (*p.Ref[0])[q];
            p.TwoG = gg - p.TestG + (*p.Ref[1])[q];
            p.TwoB = b - p.TestB + (*p.Ref[2])[q];
            p.HasTwo = true;
        }
        // The call copies what the stroke needs from the painter, because these fields are
        // overwritten by the next stroke.
        StrokeCall c;
        c.PX = px, c.PY = py, c.Wf = wf;
        c.Wv = 0.92f + 0.14f * p.Rnd.Next();
        c.Seed = std::min(999999, static_cast<int32_t>(p.Rnd.Next() * 1000000));
        c.R = r, c.G = gg, c.B = b;
        c.TestR = p.TestR, c.TestG = p.TestG, c.TestB = p.TestB;
        c.TwoR = p.TwoR, c.TwoG = p.TwoG, c.TwoB = p.TwoB;
        c.RotC = p.RotC, c.RotS = p.RotS;
        c.HasTwo = p.HasTwo;
        c.Check = p.St.Quality > 0 && !topUpOnly;
        // Cleared so that a later stroke doesn't inherit this second tone.
        p.HasTwo = false;
        if (spec) spec->IssueStroke(c);
        else if (StrokeEvaluation(p).RunStroke(c)) p.Commit.KeepStroke(p);
    };

    auto seedStrokes = [&](int32_t x, int32_t y) {
        const int32_t pix = y * p.W + x;
        if (fine) {
            // The chance to keep a seed: with DetailFocus 0.8 it is 0.2 where importance is 0 and
            // 1 where it is 255.
            const float t = float((*p.ImpB)[size_t(pix)]) * p.St.DetailFocus / 255 + (1 - p.St.DetailFocus);
            if (p.Rnd.Next() > t) return;
        }
        const float f = p.Field(float(x), float(y), 30, 204);
        const float a = (0.8f * f + 0.3f * (2 * p.Rnd.Next() - 1)) * p.St.AngleJitter * kPi / 180;
        p.RotC = std::cos(a), p.RotS = std::sin(a);
        if (p.St.Hatch < 2 || topUpOnly) {
            strokeAt(float(x) + 0.5f, float(y) + 0.5f, 0, 0, 1);
            return;
        }
        const auto [fx, fy] = p.FlowAt(float(x) + 0.5f, float(y) + 0.5f);
        const float dx = fx * p.RotC - fy * p.RotS, dy = fy * p.RotC + fx * p.RotS;
        // Drawn once for the bundle, so its strokes share one colour shift and differ by the
        // weaker jitter of 0.6.
        const float dH = (2 * p.Rnd.Next() - 1) * p.St.JitterH;
        const float dV = (2 * p.Rnd.Next() - 1) * p.St.JitterV;
        for (int32_t k = 0; k < p.St.Hatch; ++k) {
            // Offsets are centred on the seed: three strokes at spacing 1 and radius 5 lie at -10,
            // 0 and 10 across the direction.
            const float off = (float(k) - float(p.St.Hatch - 1) / 2) * p.St.HatchSpacing * 2 * rad;
            const float along = (1.4f * p.Rnd.Next() - 0.7f) * rad;
            strokeAt(float(x) + 0.5f - dy * off + dx * along, float(y) + 0.5f + dx * off + dy * along, dH, dV, 0.6f);
        }
    };

    int32_t i = 0;
    const int32_t workers = StrokeSpeculation::WorkersFor(p, rad, topUpOnly);
    if (workers >= 2 && n > 0) {
        StrokeSpeculation s(p, seeds, rad, topUpOnly, workers);
        spec = &s;
        // Run returns the index where the serial loop takes over. spec is cleared before s is
        // destroyed, so the remaining strokes commit directly.
        i = s.Run(seedStrokes);
        spec = nullptr;
    }
    for (; i < n; ++i) {
        if (i % 32 == 0) p.Tick(float(i) / float(n));
        const int32_t x = seeds[size_t(i)].X, y = seeds[size_t(i)].Y;
        if (SeedNeeds(x, y, topUpOnly)) seedStrokes(x, y);
    }
}

} // namespace tq::classic
