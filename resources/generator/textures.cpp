// Surface pictures: the six texture-list surfaces, watercolour paper, the pencil
// grain ramp and the old-film overlay.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

// A gently curving line of `steps` points from (x, y), for fibres, hairs and scratches.
std::vector<float> Wander(Rng& rng, float x, float y, float angle, float length, float curl, int steps = 12) {
    // The result is a flat x, y list of steps + 1 points, the layout DrawPolyline expects. Points
    // may leave the plane; clipping or wrapping is left to the drawing call.
    std::vector<float> pts;
    float step = length / steps;
    pts.push_back(x);
    pts.push_back(y);
    for (int i = 0; i < steps; ++i) {
        // The turns add up, so the heading drifts instead of jittering around the start angle.
        // With curl 0.18 and 8 steps the final heading spreads by about 0.18 * sqrt(8) = 0.5
        // radians.
        angle += rng.Gauss() * curl;
        x += std::cos(angle) * step;
        y += std::sin(angle) * step;
        pts.push_back(x);
        pts.push_back(y);
    }
    return pts;
}

// Loose fibres drawn into a plane: positive values raise, negative lower.
void Fibres(Plane& p, Rng& rng, int count, float minLen, float maxLen, float minW, float maxW,
            float darkShare, float horizontalBias) {
    for (int i = 0; i < count; ++i) {
        float x = rng.Range(0, p.w), y = rng.Range(0, p.h);
        float a = rng.Range(0, 2 * kPi);
        // Blends the random angle towards 0 or pi, both horizontal; a bias of 1 leaves only those
        // two. With bias 0 the extra random draw is skipped, so changing the bias from 0 shifts
        // all later draws as well.
        if (horizontalBias > 0) a = a * (1 - horizontalBias) + (rng.Chance(0.5f) ? 0.0f : kPi) * horizontalBias;
        float len = rng.Range(minLen, maxLen);
        float value = rng.Chance(darkShare) ? -rng.Range(0.5f, 1.0f) : rng.Range(0.4f, 0.9f);
        // Drawn with wrap, so a fibre leaving one edge returns at the opposite one, and with Add,
        // so crossing fibres build up.
        DrawPolyline(p, Wander(rng, x, y, a, len, 0.18f, 8), rng.Range(minW, maxW), value, Mode::Add, true);
    }
}

// One plain weave of warp (vertical) and weft (horizontal) threads. Returns the
// height field: threads arch over and under each other; gaps are low.
Plane Weave(int w, int h, int pitch, float irregular, float gapDepth, uint32_t seed) {
    Plane hgt(w, h);
    // These counts are the noise periods across the threads. The over-and-under pattern repeats
    // every two threads, so the weave tiles only when w and h are multiples of 2 * pitch.
    const int threadsX = w / pitch, threadsY = h / pitch;
    // One noise cell per roughly 48 pixels along a thread, rounded to a whole count so that
    // thickness and wobble meet again at the edge.
    const int alongX = std::max(1, w / 48), alongY = std::max(1, h / 48);
    ParallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = x / pitch, j = y / pitch;
                // Thread thickness and wobble vary slowly along each thread (slubs).
                float tw = 0.82f + irregular * (0.55f * Perlin(y * float(alongY) / h, i + 0.5f, alongY, threadsX, seed) +
                                                0.25f * (HashUnit(i, 0, seed + 3) - 0.5f));
                float tf = 0.82f + irregular * (0.55f * Perlin(x * float(alongX) / w, j + 0.5f, alongX, threadsY, seed + 11) +
                                                0.25f * (HashUnit(j, 1, seed + 5) - 0.5f));
                float wobX = irregular * 0.18f * Perlin(y * float(alongY) / h, i + 0.5f, alongY, threadsX, seed + 21);
                float wobY = irregular * 0.18f * Perlin(x * float(alongX) / w, j + 0.5f, alongX, threadsY, seed + 31);
                // Offset from the thread's centre line in units of pitch, running from about -0.5
                // to 0.5. With pitch 8 the first pixel gives 0.5 / 8 - 0.5 = -0.4375 before the
                // wobble.
                float fx = (x - i * pitch + 0.5f) / pitch - 0.5f - wobX;
                float fy = (y - j * pitch + 0.5f) / pitch - 0.5f - wobY;
                // A parabola across the thread: 1 on the centre line, 0 at half the thread width,
                // negative in the gap. The sign decides below whether this thread covers the pixel
                // at all.
                float pw = 1.0f - (2 * fx / tw) * (2 * fx / tw);
                float pf = 1.0f - (2 * fy / tf) * (2 * fy / tf);
                // The pi * i term puts neighbouring threads in opposite phase, and the weft uses
                // the opposite sign. In the middle of crossing (0, 0) the warp height is 1 and the
                // weft 0; at (1, 0) it is the reverse.
                float zWarp = 0.5f + 0.5f * std::sin(kPi * y / pitch + kPi * i);
                float zWeft = 0.5f - 0.5f * std::sin(kPi * x / pitch + kPi * j);
                // Starts at the gap level and takes the higher of the two threads, so heights run
                // from -gapDepth to 1.
                float best = -gapDepth;
                if (pw > 0) best = std::max(best, 0.55f * zWarp + 0.45f * std::sqrt(pw));
                if (pf > 0) best = std::max(best, 0.55f * zWeft + 0.45f * std::sqrt(pf));
                hgt.at(x, y) = best;
            }
    });
    return hgt;
}

// Fibre streaks that run along the threads of a weave (vertical for the warp,
// horizontal for the weft), chosen by which thread lies on top.
Plane ThreadFibres(int w, int h, const Plane& hgt, int pitch, uint32_t seed) {
    Plane out(w, h);
    // The noise cells are about 2 pixels across a thread and 14 along it, which stretches the
    // noise into streaks. Whole counts keep it tiling.
    const int fineX = std::max(1, w / 2), fineY = std::max(1, h / 2);
    const int longX = std::max(1, w / 14), longY = std::max(1, h / 14);
    ParallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = x / pitch, j = y / pitch;
                // Must agree with the sine phases in Weave, where the warp is on top when i + j is
                // even. The pitch passed in must also be the one used for hgt.
                bool warpOnTop = ((i + j) & 1) == 0;
                float along = warpOnTop ? Perlin(x * float(fineX) / w, y * float(longY) / h, fineX, longY, seed)
                                        : Perlin(x * float(longX) / w, y * float(fineY) / h, longX, fineY, seed + 1);
                // Streaks fade with height and vanish below -0.2, so deep gaps stay bare.
                out.at(x, y) = along * Clamp01(hgt.at(x, y) + 0.2f);
            }
    });
    return out;
}

}  // namespace

QImage CanvasTexture(int w, int h) {
    // The low half of the name's hash. Each layer adds its own offset; the 100 and 200 below stay
    // clear of the small offsets that Weave adds itself.
    const uint32_t seed = static_cast<uint32_t>(SeedOf("canvas"));
    const int pitch = 8;
    Plane hgt = Weave(w, h, pitch, 0.5f, 0.35f, seed);
    // Taken from the sharp height field, before the blur softens the gaps that mask the streaks.
    // The relief after it uses the blurred one.
    Plane fib = ThreadFibres(w, h, hgt, pitch, seed + 100);
    Blur(hgt, 0.45f, true);
    Plane shade = Relief(hgt, 3.2f, true);
    Plane gesso = Fbm(w, h, 128, 4, 0.5f, seed + 200);
    Plane luma(w, h);
    // A base grey plus weighted layers, all the same size and so indexed alike. The sum may pass
    // 255, for instance 208 + 36 + 24 = 268; GreyToImage applies the tint first and clamps each
    // channel afterwards.
    for (size_t k = 0; k < luma.v.size(); ++k)
        luma.v[k] = 208 + 36 * shade.v[k] + 24 * hgt.v[k] + 9 * fib.v[k] + 6 * gesso.v[k];
    return GreyToImage(luma, QColor::fromRgbF(1.0f, 0.965f, 0.90f));
}

QImage FabricTexture(int w, int h) {
    const uint32_t seed = static_cast<uint32_t>(SeedOf("fabric"));
    // Twice the canvas pitch, so this weave needs sides that are multiples of 32 to tile.
    const int pitch = 16;
    Plane hgt = Weave(w, h, pitch, 1.0f, 0.6f, seed);
    Plane fib = ThreadFibres(w, h, hgt, pitch, seed + 100);
    Blur(hgt, 1.0f, true);
    Plane hairs(w, h);
    Rng rng(seed);
    // The count is fixed, not scaled by area, so a larger picture gets sparser hairs. About a
    // third of them are dark.
    Fibres(hairs, rng, 700, 6, 26, 0.5f, 0.9f, 0.35f, 0.0f);
    Plane shade = Relief(hgt, 1.6f, true);
    Plane dye = Fbm(w, h, 256, 3, 0.5f, seed + 300);
    Plane luma(w, h);
    for (size_t k = 0; k < luma.v.size(); ++k)
        luma.v[k] = 176 + 42 * shade.v[k] + 46 * hgt.v[k] + 12 * fib.v[k] + 10 * hairs.v[k] + 6 * dye.v[k];
    return GreyToImage(luma, QColor::fromRgbF(1.0f, 0.90f, 0.74f));
}

QImage PaperTexture(int w, int h) {
    const uint32_t seed = static_cast<uint32_t>(SeedOf("paper"));
    Plane tooth = Fbm(w, h, 7, 3, 0.55f, seed);
    Plane fine = Fbm(w, h, 2, 1, 0.5f, seed + 1);
    Plane formation = Fbm(w, h, 96, 4, 0.55f, seed + 2);
    Plane fibres(w, h);
    Rng rng(seed);
    Fibres(fibres, rng, 1400, 12, 60, 0.5f, 1.3f, 0.45f, 0.0f);
    // Must come before both uses of the fibres: as height, where they catch the light, and
    // directly in the luma, where they show as lighter or darker lines.
    Blur(fibres, 0.5f, true);
    Plane hgt(w, h);
    // Only the tooth, fine noise and fibres shape the surface. The broad formation layer skips the
    // relief and changes brightness alone.
    for (size_t k = 0; k < hgt.v.size(); ++k) hgt.v[k] = 0.8f * tooth.v[k] + 0.25f * fine.v[k] + 0.3f * fibres.v[k];
    Plane shade = Relief(hgt, 5.0f, true);
    Plane luma(w, h);
    for (size_t k = 0; k < luma.v.size(); ++k)
        luma.v[k] = 234 + 16 * shade.v[k] + 9 * formation.v[k] + 9 * fibres.v[k];
    return GreyToImage(luma, QColor::fromRgbF(1.0f, 0.98f, 0.94f));
}

QImage WatercolorPaperTexture(int w, int h, uint64_t seedValue) {
    // Only the low 32 bits count, so seeds that differ just in the upper half give the same paper.
    const uint32_t seed = static_cast<uint32_t>(seedValue);
    Plane f1, f2;
    Cellular(w, h, 15, seed, f1, f2);
    Plane bumps(w, h);
    for (size_t k = 0; k < bumps.v.size(); ++k) {
        // Turns distance into a rounded dome around each point: height 1 at the point, 0.75 at 5.5
        // pixels and 0 from 11 pixels on.
        float t = f1.v[k] / 11.0f;
        bumps.v[k] = 1.0f - std::min(1.0f, t * t);
    }
    Blur(bumps, 1.6f, true);
    Plane big1, big2;
    // A second, coarser layer of cells. Cellular uses both seed and seed + 1 for its jitter, so
    // the offset of 9 keeps the two layers unrelated.
    Cellular(w, h, 42, seed + 9, big1, big2);
    Plane felt = Fbm(w, h, 40, 3, 0.5f, seed + 1);
    Plane grain = Fbm(w, h, 3, 2, 0.5f, seed + 2);
    Plane cloud = Fbm(w, h, 180, 3, 0.5f, seed + 3);
    Plane hgt(w, h);
    for (size_t k = 0; k < hgt.v.size(); ++k)
        hgt.v[k] = 1.0f * bumps.v[k] + 0.35f * (1.0f - std::min(1.0f, big1.v[k] / 30.0f)) + 0.45f * felt.v[k] +
                   0.12f * grain.v[k];
    Plane shade = Relief(hgt, 4.5f, true);
    Plane luma(w, h);
    for (size_t k = 0; k < luma.v.size(); ++k)
        luma.v[k] = 228 + 26 * shade.v[k] + 8 * hgt.v[k] + 5 * cloud.v[k];
    return GreyToImage(luma, QColor::fromRgbF(1.0f, 0.985f, 0.955f));
}

QImage ImpastoTexture(int w, int h) {
    const uint32_t seed = static_cast<uint32_t>(SeedOf("impasto"));
    Rng rng(seed);
    Plane hgt(w, h, 0.0f);
    // One stroke per 2600 pixels of area, so coverage stays even across sizes: 512 x 512 gives 100
    // strokes.
    const int strokes = std::max(1, w * h / 2600);
    for (int s = 0; s < strokes; ++s) {
        const float cx = rng.Range(0, w), cy = rng.Range(0, h);
        const float angle = rng.Range(0, kPi);
        const float len = rng.Range(70, 200), hw = rng.Range(14, 34);
        const float thick = rng.Range(0.5f, 1.0f);
        const float groove = rng.Range(3.0f, 5.5f), phase = rng.Range(0, 6.28f);
        const float ca = std::cos(angle), sa = std::sin(angle);
        const float bend = rng.Range(-0.25f, 0.25f);
        const int reach = static_cast<int>(len * 0.5f + hw + 4);
        const uint32_t sseed = seed + 1000u + s;
        for (int y = -reach; y <= reach; ++y)
            for (int x = -reach; x <= reach; ++x) {
                // Rotates the pixel offset into the stroke's own axes: u runs along the stroke and
                // v across it.
                float u = x * ca + y * sa, v = -x * sa + y * ca;
                float t = u / len + 0.5f;  // 0 at the start, 1 at the end
                if (t < -0.05f || t > 1.05f) continue;
                // Bends the centre line into a parabola. With bend 0.25 and length 200 the ends
                // lie 25 pixels to the side of the middle.
                v -= bend * len * (t - 0.5f) * (t - 0.5f) * 2.0f;
                // The start is rounded: the width grows as a square root from 0 at t = -0.05 to
                // full at t = 0.1. From t = 0.55 it tapers to 45 percent at the far end.
                float width = hw * (t < 0.1f ? std::sqrt(std::max(0.0f, t + 0.05f) / 0.15f) : 1.0f) *
                              (1.0f - 0.55f * Smooth(0.55f, 1.05f, t));
                // The two sides of the stroke read different noise lines, so their edges waver
                // independently. Period 0 turns wrapping off, as this noise lives in stroke
                // coordinates.
                width *= 1.0f + 0.12f * Perlin(t * 6.0f, v > 0 ? 0.5f : 3.5f, 0, 0, sseed);
                if (width <= 0.5f) continue;
                float av = std::abs(v) / width;
                if (av > 1.15f) continue;
                // (1 - av) * width is the distance to the edge in pixels, so cover is 0.5 on the
                // edge and goes from 0 to 1 over about 1.7 pixels.
                float cover = Clamp01((1.0f - av) * width * 0.6f + 0.5f);
                // Paint piles up at the stroke's sides and where the brush lifts.
                float ridge = 0.75f + 0.45f * std::pow(std::min(av, 1.0f), 3.0f) + 0.5f * Smooth(0.8f, 1.0f, t);
                float bristles = 0.12f * std::sin(2 * kPi * v / groove + phase + 1.2f * Perlin(t * 5, v * 0.15f, 0, 0, sseed + 7)) +
                                 0.08f * Perlin(t * len / 10.0f, v / 2.0f, 0, 0, sseed + 9);
                float hs = thick * (ridge + bristles) * (1.0f - 0.4f * Smooth(0.6f, 1.0f, t));
                // The remainder can be negative left of or above the plane, so the next two lines
                // lift it: 10 - 50 = -40 becomes 472 for w = 512.
                int px = (static_cast<int>(cx) + x) % w, py = (static_cast<int>(cy) + y) % h;
                if (px < 0) px += w;
                if (py < 0) py += h;
                float& dst = hgt.at(px, py);
                // New paint replaces the old but keeps 35 percent of its height: 0.8 under a
                // stroke of 1.0 becomes 1.28 at full cover. The result depends on stroke order, so
                // the strokes cannot simply be run in parallel.
                dst = Lerp(dst, 0.35f * dst + hs, cover);
            }
    }
    Blur(hgt, 0.8f, true);
    Plane shade = Relief(hgt, 9.0f, true);
    Plane tint = Fbm(w, h, 200, 3, 0.5f, seed + 5);
    Plane luma(w, h);
    for (size_t k = 0; k < luma.v.size(); ++k) luma.v[k] = 214 + 44 * shade.v[k] + 10 * hgt.v[k] + 5 * tint.v[k];
    return GreyToImage(luma, QColor::fromRgbF(1.0f, 0.965f, 0.91f));
}

QImage CardboardTexture(int w, int h) {
    const uint32_t seed = static_cast<uint32_t>(SeedOf("cardboard"));
    Rng rng(seed);
    Plane mottle = Fbm(w, h, 64, 4, 0.55f, seed);
    Plane fine = Fbm(w, h, 4, 2, 0.5f, seed + 1);
    Plane fibres(w, h);
    // Most fibres are dark, and their negative values both dent the surface and darken the luma.
    Fibres(fibres, rng, 5200, 5, 28, 0.6f, 1.5f, 0.7f, 0.5f);
    Blur(fibres, 0.45f, true);
    // Flutes of the corrugated core show through the liner as soft bands.
    const int flutes = std::max(1, h / 32);
    Plane hgt(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A whole number of bands fits the height, so bottom meets top: h = 512 gives 16 bands
            // of 32 rows.
            float band = std::cos(2 * kPi * (y + 0.5f) * flutes / h);
            hgt.at(x, y) = 0.9f * band + 0.35f * fine.at(x, y) + 0.25f * fibres.at(x, y);
        }
    Plane shade = Relief(hgt, 3.0f, true);
    Plane luma(w, h);
    // The bands are not added here; they appear only through the relief, as light and dark slopes.
    for (size_t k = 0; k < luma.v.size(); ++k)
        luma.v[k] = 196 + 18 * shade.v[k] + 14 * mottle.v[k] + 26 * fibres.v[k] + 5 * fine.v[k];
    return GreyToImage(luma, QColor::fromRgbF(0.98f, 0.77f, 0.53f));
}

QImage PencilGrainTexture(int w, int h) {
    // Column x holds the grain for luminance x / 2: the mean of every column follows
    // the ramp, the rows add pencil streaks that are strongest in the middle tones.
    const uint32_t seed = static_cast<uint32_t>(SeedOf("pencil"));
    Rng rng(seed);
    // Rows are grouped into strokes two to four rows thick.
    std::vector<float> strokeAmp(h), strokeOff(h);
    // The inner loop advances y, one stroke at a time, and its own y < h test cuts the last stroke
    // short at the bottom.
    for (int y = 0; y < h;) {
        int thick = 2 + rng.Below(3);
        float amp = rng.Range(0.35f, 1.0f), off = rng.Range(0, 1000);
        for (int k = 0; k < thick && y < h; ++k, ++y) {
            // The outer rows of a stroke are weaker, which softens its edges. In a stroke two rows
            // thick both rows count as outer.
            strokeAmp[y] = amp * (k == 0 || k == thick - 1 ? 0.75f : 1.0f);
            strokeOff[y] = off + k * 0.7f;
        }
    }
    // Wrapping is off because the ramp makes the left and right edges differ anyway.
    Plane tooth = Fbm(w, h, 3, 2, 0.5f, seed + 9, false);
    Plane raw(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float lum = x * 0.5f;
            float m = lum / 255.0f;
            // The grain strength is 12 at black, peaks at 52 near luminance 118 and returns to 12
            // from about 236 upwards.
            float amp = 12.0f + 40.0f * std::sin(kPi * std::min(1.0f, m * 1.08f));
            // Rows of one stroke have offsets only 0.7 apart and so show related streaks, while
            // separate strokes start at random places in the noise. Dividing x by 38 draws the
            // streaks out along the row.
            float streak = Perlin(x / 38.0f + strokeOff[y], strokeOff[y] * 0.37f, 0, 0, seed) * 1.2f +
                           0.45f * Perlin(x / 9.0f + strokeOff[y], y * 0.61f, 0, 0, seed + 1);
            raw.at(x, y) = amp * (strokeAmp[y] * streak + 0.35f * tooth.at(x, y));
        }
    // Keep every column's mean on the ramp.
    Plane luma(w, h);
    for (int x = 0; x < w; ++x) {
        double s = 0;
        for (int y = 0; y < h; ++y) s += raw.at(x, y);
        float mean = static_cast<float>(s / h);
        // Subtracting the column's mean leaves its average at x / 2, so column 200 averages 100.
        // This is exact only where the clamp cuts nothing, which is why the clamp comes last.
        for (int y = 0; y < h; ++y) luma.at(x, y) = std::clamp(x * 0.5f + raw.at(x, y) - mean, 0.0f, 255.0f);
    }
    return GreyToImage(luma);
}

QImage OldFilmTexture(int w, int h) {
    const uint32_t seed = static_cast<uint32_t>(SeedOf("oldfilm"));
    Rng rng(seed);
    Plane grain = Fbm(w, h, 1.6f, 2, 0.6f, seed, false);
    Plane clumps = Fbm(w, h, 5, 2, 0.5f, seed + 1, false);
    Plane density = Fbm(w, h, 420, 4, 0.5f, seed + 2, false);
    // Collects scratches, dust and hairs in grey levels, with positive values light and negative
    // dark.
    Plane marks(w, h, 0.0f);
    // Scratches along the film: long, thin, sometimes broken, light or dark.
    for (int s = 0; s < 34; ++s) {
        float x = rng.Range(0, w);
        // Four in ten scratches enter from above the frame; the others start somewhere in its
        // upper 80 percent. The end is chosen the same way, running off the bottom or stopping
        // after a random length.
        float y0 = rng.Chance(0.4f) ? -10.0f : rng.Range(0, h * 0.8f);
        float y1 = rng.Chance(0.4f) ? h + 10.0f : std::min(float(h + 10), y0 + rng.Range(80, h * 0.9f));
        float width = rng.Range(0.6f, 2.4f);
        float value = rng.Chance(0.65f) ? rng.Range(45, 95) : -rng.Range(35, 70);
        float drift = rng.Range(-0.015f, 0.015f);
        std::vector<float> pts;
        int segs = 40;
        for (int k = 0; k <= segs; ++k) {
            float yy = y0 + (y1 - y0) * k / segs;
            // A slight slant plus a slow waver of about 1.5 pixels. The s * 1.7 term gives each
            // scratch its own line through the noise.
            float xx = x + drift * (yy - y0) + 1.5f * Perlin(yy / 90.0f, s * 1.7f, 0, 0, seed + 3);
            pts.push_back(xx);
            pts.push_back(yy);
        }
        // Gaps: the scratch is drawn in pieces.
        std::vector<float> piece;
        for (size_t k = 0; k + 1 < pts.size(); k += 2) {
            piece.push_back(pts[k]);
            piece.push_back(pts[k + 1]);
            // A piece ends with a chance of 8 percent per point, and at the last point so that the
            // remainder is drawn. A piece of one point draws nothing, as DrawPolyline needs two.
            if (rng.Chance(0.08f) || k + 2 >= pts.size()) {
                DrawPolyline(marks, piece, width, value * rng.Range(0.6f, 1.0f), Mode::Add, false);
                piece.clear();
                // Skips one to three further points to widen the gap. Without the skip one segment
                // is still missing, since the next piece starts at the following point. k may pass
                // the end, which the loop condition catches.
                if (rng.Chance(0.5f)) k += 2 * (1 + rng.Below(3));
            }
        }
    }
    // Dust: specks and small blobs, mostly dark.
    for (int d = 0; d < 650; ++d) {
        float x = rng.Range(0, w), y = rng.Range(0, h);
        // Mostly fine specks. Below a radius of 0.8 the softness exceeds the radius, and StampDisc
        // applies its extra fade towards the rim.
        float r = rng.Chance(0.85f) ? rng.Range(0.5f, 1.8f) : rng.Range(2.0f, 5.5f);
        float value = rng.Chance(0.7f) ? -rng.Range(60, 120) : rng.Range(50, 100);
        StampDisc(marks, x, y, r, value, 0.8f, Mode::Add, false);
        // Three smaller, weaker discs at random offsets break up the round outline of a larger
        // blob.
        if (r > 2.5f)  // ragged blobs
            for (int k = 0; k < 3; ++k)
                StampDisc(marks, x + rng.Range(-r, r), y + rng.Range(-r, r), r * rng.Range(0.3f, 0.6f), value * 0.6f, 0.8f,
                          Mode::Add, false);
    }
    // Hairs and threads caught in the gate.
    for (int k = 0; k < 16; ++k) {
        float x = rng.Range(0, w), y = rng.Range(0, h);
        // Strong curl over 24 steps lets the heading swing by well over a radian, so hairs curve
        // and loop where scratches stay nearly straight.
        auto pts = Wander(rng, x, y, rng.Range(0, 2 * kPi), rng.Range(60, 260), 0.35f, 24);
        DrawPolyline(marks, pts, rng.Range(1.0f, 2.2f), -rng.Range(70, 110), Mode::Add, false);
    }
    Plane luma(w, h);
    // The marks need no weight because they are already grey levels: a dark speck of -120 takes
    // the base of 142 down to 22. Overlapping marks may leave 0..255 and are clamped in
    // GreyToImage.
    for (size_t k = 0; k < luma.v.size(); ++k)
        luma.v[k] = 142 + 14 * grain.v[k] + 9 * clumps.v[k] + 12 * density.v[k] + marks.v[k];
    return GreyToImage(luma, QColor::fromRgbF(1.0f, 0.95f, 0.84f));
}

} // namespace gen
