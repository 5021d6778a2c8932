// One layer of strokes: seeds on a grid wherever the canvas still differs from the
// layer's reference, visited in random order, each prepared into one stroke (or a
// bundle of hatch strokes) with its colour, width, two-tone loading and rotation.
#include "effects/classic/hsv_to_rgb.h"
#include "effects/classic/painter.h"
#include "effects/classic/rgb_to_hsv.h"
#include "effects/classic/stroke_speculation.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

constexpr float kPi = 3.14159265358979323846f;

float Distance(float r1, float g1, float b1, float r2, float g2, float b2) {
    const float dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return std::sqrt(dr * dr + dg * dg + db * db) * 0.57735f;
}

// The sRGB decoding curve, from encoded value to linear light.
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Relative luminance: channels are made linear before weighting, so the result is not comparable
// with a weighted sum of encoded values.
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
    // With both tube indices equal and full weight on the first, whichever component is used is
    // the same tube.
    m.I = m.J = i;
    m.W = 1;
    return m;
}

} // namespace

// Colour error plus a penalty for bare canvas, so a thinly covered pixel counts as wrong even when
// its colour matches. Coverage 0.25 with BareW = 0.4 adds 0.3.
float Painter::PixelError(int32_t i) const {
    const size_t k = size_t(i);
    return Distance((*Cv[0])[k], (*Cv[1])[k], (*Cv[2])[k], (*Ref[0])[k], (*Ref[1])[k], (*Ref[2])[k]) +
           (1 - (*Cov)[k]) * BareW;
}

int32_t Painter::LayerGrid(float rad, bool topUpOnly) const {
    // Each seed lays Hatch strokes, so the cell side grows by the square root to keep strokes per
    // area about equal. A side of 4 becomes 8 with Hatch = 4: a quarter of the seeds, four strokes
    // each. Top-up passes lay single strokes and keep the plain grid.
    if (St.Hatch >= 2 && !topUpOnly)
        return std::max(1, static_cast<int32_t>(
                               std::nearbyint(St.GridFactor * rad * std::sqrt(static_cast<float>(St.Hatch)))));
    return std::max(1, static_cast<int32_t>(std::nearbyint(St.GridFactor * rad)));
}

// Scans the whole canvas before the layer paints, so the list is a snapshot that later strokes can
// make stale; SeedNeeds covers that. Seeds come from serial row order because jitter uses the
// shared random stream.
std::vector<SeedPoint> Painter::LayerSeeds(float rad, bool topUpOnly) {
    const int32_t g = LayerGrid(rad, topUpOnly);
    const FloatPlane& cov = *Cov;
    std::vector<SeedPoint> seeds;
    for (int32_t y = 0; y < H; y += g)
        for (int32_t x = 0; x < W; x += g) {
            const int32_t x1 = std::min(x + g - 1, W - 1), y1 = std::min(y + g - 1, H - 1);
            float sum = 0, best = -1;
            int32_t count = 0, bx = x, by = y;
            for (int32_t yy = y; yy <= y1; ++yy)
                for (int32_t xx = x; xx <= x1; ++xx) {
                    const int32_t i = yy * W + xx;
                    const float e = topUpOnly ? 1 - cov[size_t(i)] : PixelError(i);
                    sum += e;
                    ++count;
                    if (e > best) best = e, bx = xx, by = yy;
                }
            // Topping up reacts to the single barest pixel, so small gaps are found; a normal
            // layer needs the cell's mean error above the threshold.
            const bool candidate = topUpOnly ? best > St.TopUp : sum / float(std::max(count, 1)) > St.Threshold;
            if (!candidate) continue;
            SeedPoint s{bx, by};
            if (St.SeedJitter >= 1) {
                // Jitter replaces the worst pixel with a random one in the cell. Separate
                // statements fix the order of the two draws, and the min below handles cells cut
                // off by the border.
                const int32_t jx = Rnd.Int(g);
                const int32_t jy = Rnd.Int(g);
                s = {std::min(W - 1, x + jx), std::min(H - 1, y + jy)};
            }
            if (seeds.size() == seeds.capacity()) seeds.reserve(std::max<size_t>(1024, 2 * seeds.size()));
            seeds.push_back(s);
        }
    const int32_t n = static_cast<int32_t>(seeds.size());
    for (int32_t k = n - 1; k >= 1; --k) std::swap(seeds[size_t(k)], seeds[size_t(Rnd.Int(k + 1))]);
    return seeds;
}

// Tests just the seed pixel against the present canvas, unlike the cell-wide test that created the
// seed, so a seed already painted over is skipped.
bool Painter::SeedNeeds(int32_t x, int32_t y, bool topUpOnly) const {
    const int32_t p = y * W + x;
    return topUpOnly ? 1 - (*Cov)[size_t(p)] > St.TopUp : PixelError(p) >= St.Threshold;
}

void Painter::PaintLayer(float rad, bool topUpOnly, bool fine) {
    const std::vector<SeedPoint> seeds = LayerSeeds(rad, topUpOnly);
    const int32_t n = static_cast<int32_t>(seeds.size());
    // Captured by reference in strokeAt: while it is set, finished stroke descriptions go to the
    // speculation object instead of being run at once.
    StrokeSpeculation* spec = nullptr;

    // Settles one stroke's colour, width and second tone, then issues or runs it. dh and dv are
    // shifts shared by a bundle; wMul scales the stroke's own variation. The random draws share
    // one stream, so moving a step changes later strokes.
    auto strokeAt = [&](float px, float py, float dh, float dv, float wMul) {
        // Hatch offsets can push a stroke's start off the canvas; such a stroke is dropped before
        // it draws any random number.
        if (px < 0 || py < 0 || px >= float(W) || py >= float(H)) return;
        const size_t p = size_t(static_cast<int32_t>(py)) * W + size_t(static_cast<int32_t>(px));
        float r = (*Ref[0])[p], gg = (*Ref[1])[p], b = (*Ref[2])[p];
        // Keeps the plain reference colour from before palette, jitter and flecks change it. It
        // travels with the stroke and is the base for the second tone.
        TestR = r, TestG = gg, TestB = b;
        if (!FleshB.empty()) wMul = wMul * (1 - float(FleshB[p]) * St.FleshCalm / 255);
        if (St.Divisionism > 0 && Pal && !Pal->Mixes.empty()) {
            // Random rounding onto 21 levels: r = 0.53 gives 10.6, so level 11 comes up about 60
            // percent of the time and 10 otherwise. The cell index is capped at 9260, the last of
            // 21 cubed.
            const int32_t qr = static_cast<int32_t>(Rnd.Next() + 20 * std::clamp(r, 0.0f, 1.0f));
            const int32_t qg = static_cast<int32_t>(Rnd.Next() + 20 * std::clamp(gg, 0.0f, 1.0f));
            const int32_t qb = static_cast<int32_t>(Rnd.Next() + 20 * std::clamp(b, 0.0f, 1.0f));
            const int32_t cell = std::min(9260, (qr * 21 + qg) * 21 + qb);
            const PaintMix& m = Pal->Mixes[size_t(Pal->BestMix[size_t(cell)])];
            // Uses one of the mixture's two tubes whole, the first with probability W, so the
            // mixture emerges over many strokes rather than within one.
            const int32_t tube = Rnd.Next() < m.W ? m.I : m.J;
            const float y = Luma(r, gg, b);
            float tr, tg, tb;
            MixShade(TubeMix(Pal->Tubes[size_t(tube)], tube), tr, tg, tb, y);
            // Fades the effect out in deep shadow: none up to luminance 0.004, full from 0.05.
            const float k = St.Divisionism * Smooth((y - 0.004f) / 0.046f);
            r = r + k * (tr - r), gg = gg + k * (tg - gg), b = b + k * (tb - b);
        }
        if (St.JitterH > 0 || St.JitterS > 0 || St.JitterV > 0 || dh != 0 || dv != 0) {
            float h, s, v;
            RGBToHSV(r, gg, b, h, s, v);
            h = h + (0.8f * Field(px, py, 45, 201) + 0.3f * (2 * Rnd.Next() - 1)) * St.JitterH * wMul + dh;
            // Saturation is scaled, not shifted, so a pure grey stays grey.
            s = std::clamp((1 + (0.8f * Field(px, py, 45, 202) + 0.3f * (2 * Rnd.Next() - 1)) * St.JitterS * wMul) * s,
                           0.0f, 1.0f);
            v = std::clamp(
                (1 + dv + (0.8f * Field(px, py, 45, 203) + 0.3f * (2 * Rnd.Next() - 1)) * St.JitterV * wMul) * v,
                0.0f, 1.0f);
            HSVToRGB(h, s, v, r, gg, b);
        }
        if (St.Flecks > 0 && Pal && !Pal->Tubes.empty()) {
            const float amount = Rnd.Next() * St.Flecks * wMul;
            const float y = Luma(r, gg, b);
            const int32_t nt = static_cast<int32_t>(Pal->Tubes.size());
            const int32_t t1 = Rnd.Int(nt);
            float c1r, c1g, c1b, c2r, c2g, c2b;
            MixShade(TubeMix(Pal->Tubes[size_t(t1)], t1), c1r, c1g, c1b, y);
            const int32_t t2 = Rnd.Int(nt);
            MixShade(TubeMix(Pal->Tubes[size_t(t2)], t2), c2r, c2g, c2b, y);
            // Of two random tubes the one closer to the current colour wins, which makes harsh
            // flecks rarer.
            if (Distance(c2r, c2g, c2b, r, gg, b) < Distance(c1r, c1g, c1b, r, gg, b)) c1r = c2r, c1g = c2g, c1b = c2b;
            r = r + (c1r - r) * amount, gg = gg + (c1g - gg) * amount, b = b + (c1b - b) * amount;
        }
        const float f = Field(px, py, 40, 205);
        const float d1 = Rnd.Next();
        const float d2 = Rnd.Next();
        const float d3 = Rnd.Next();
        // The sum of three draws gives a bell-shaped spread around 0, so extreme widths are rare.
        // The exponential turns it into a factor held to 0.45..2: rad = 10 yields widths from 4.5
        // to 20.
        const float z = 0.6f * f + 1.6f * (d1 + d2 + d3 - 1.5f);
        const float wf = std::max(1.2f, rad * std::clamp(std::exp(z * St.WidthVar), 0.45f, 2.0f));
        if (St.TwoTone > 0) {
            auto [fx, fy] = FlowAt(px, py);
            if (Rnd.Next() < 0.5f) fx = -fx, fy = -fy;
            // Samples the reference 0.9 rad to one side, across the flow; the random sign flip
            // above chooses which side.
            const int32_t sy = std::clamp(static_cast<int32_t>(fx * rad * 0.9f + py), 0, H - 1);
            const int32_t sx = std::clamp(static_cast<int32_t>(px - fy * rad * 0.9f), 0, W - 1);
            const size_t q = size_t(sy) * W + size_t(sx);
            // Applies to the neighbouring colour the same shift the main colour received: 0.4
            // moved to 0.5 turns a neighbour of 0.7 into 0.8.
            TwoR = r - TestR + (*Ref[0])[q];
            TwoG = gg - TestG + (*Ref[1])[q];
            TwoB = b - TestB + (*Ref[2])[q];
            HasTwo = true;
        }
        StrokeCall c;
        c.PX = px, c.PY = py, c.Wf = wf;
        c.Wv = 0.92f + 0.14f * Rnd.Next();
        // The cap covers a product that rounds up to 1000000.
        c.Seed = std::min(999999, static_cast<int32_t>(Rnd.Next() * 1000000));
        c.R = r, c.G = gg, c.B = b;
        c.TestR = TestR, c.TestG = TestG, c.TestB = TestB;
        c.TwoR = TwoR, c.TwoG = TwoG, c.TwoB = TwoB;
        c.RotC = RotC, c.RotS = RotS;
        c.HasTwo = HasTwo;
        c.Check = St.Quality > 0 && !topUpOnly;
        // Cleared once copied into the call, so a second tone never carries over to the next
        // stroke.
        HasTwo = false;
        if (spec) spec->IssueStroke(c);
        else if (RunStroke(c)) KeepStroke(*this);
    };

    auto seedStrokes = [&](int32_t x, int32_t y) {
        const int32_t p = y * W + x;
        if (fine) {
            // Chance of keeping the seed. With DetailFocus = 0.8 an importance of 0 leaves 0.2,
            // while 255 always gives 1.
            const float t = float((*ImpB)[size_t(p)]) * St.DetailFocus / 255 + (1 - St.DetailFocus);
            if (Rnd.Next() > t) return;
        }
        const float f = Field(float(x), float(y), 30, 204);
        const float a = (0.8f * f + 0.3f * (2 * Rnd.Next() - 1)) * St.AngleJitter * kPi / 180;
        // Set once per seed and copied into each call, so all strokes of a bundle share one
        // rotation.
        RotC = std::cos(a), RotS = std::sin(a);
        if (St.Hatch < 2 || topUpOnly) {
            strokeAt(float(x) + 0.5f, float(y) + 0.5f, 0, 0, 1);
            return;
        }
        const auto [fx, fy] = FlowAt(float(x) + 0.5f, float(y) + 0.5f);
        const float dx = fx * RotC - fy * RotS, dy = fy * RotC + fx * RotS;
        const float dH = (2 * Rnd.Next() - 1) * St.JitterH;
        const float dV = (2 * Rnd.Next() - 1) * St.JitterV;
        for (int32_t k = 0; k < St.Hatch; ++k) {
            // Centres the bundle on the seed. Hatch = 3, spacing 0.5 and rad = 4 give offsets of
            // -4, 0 and 4 across the rotated direction.
            const float off = (float(k) - float(St.Hatch - 1) / 2) * St.HatchSpacing * 2 * rad;
            const float along = (1.4f * Rnd.Next() - 0.7f) * rad;
            strokeAt(float(x) + 0.5f - dy * off + dx * along, float(y) + 0.5f + dx * off + dy * along, dH, dV, 0.6f);
        }
    };

    int32_t i = 0;
    const int32_t workers = StrokeSpeculation::WorkersFor(*this, rad, topUpOnly);
    if (workers >= 2 && n > 0) {
        StrokeSpeculation s(*this, seeds, rad, topUpOnly, workers);
        spec = &s;
        // Returns the index where the serial loop below takes over.
        i = s.Run(seedStrokes);
        // Must be reset before s goes out of scope, otherwise the remaining strokes would be
        // issued to a destroyed object.
        spec = nullptr;
    }
    for (; i < n; ++i) {
        if (i % 32 == 0) Tick(float(i) / float(n));
        const int32_t x = seeds[size_t(i)].X, y = seeds[size_t(i)].Y;
        if (SeedNeeds(x, y, topUpOnly)) seedStrokes(x, y);
    }
}

} // namespace tq::classic
