// Brush pictures: flat-brush strokes, oil-pastel strokes, watercolour blots, the
// sheet of dark strokes on white, and small bristle footprints.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

// TemplateSheet fills this by position, so the order of the fields matters.
struct StrokeSpec {
    float length = 200;  // along the direction of travel, pixels
    float width = 60;    // across, pixels
    float angle = 0;     // direction of travel, radians (y grows downward)
    float bend = 0;      // sideways bow as a share of the length
    float dryness = 0.3f;  // 0: loaded brush .. 1: dry brush that breaks up
    float taper = 0.3f;  // 0: blunt end .. 1: pointed end
    float inkFloor = 0.6f;  // least paint a bristle carries (thin bristles aside)
};

// Shrinks a stroke until its turned box fits a cell with a margin.
void FitStroke(StrokeSpec& s, float cell) {
    // Strokes are centred in their cell, so this leaves 11 pixels on each side: a cell of 256
    // gives 234.
    const float room = cell - 22;
    // Length shrinks faster than width, so a long stroke becomes stubbier as it is fitted. A
    // level, unbent stroke of 236 x 110 in a cell of 256 needs one step, to 224.2 x 107.8. The
    // loop stops after 40 steps even if the box is still too large.
    for (int k = 0; k < 40; ++k) {
        float ca = std::abs(std::cos(s.angle)), sa = std::abs(std::sin(s.angle));
        float bow = std::abs(s.bend) * s.length;
        float ex = s.length * ca + (s.width + bow) * sa, ey = s.length * sa + (s.width + bow) * ca;
        if (ex <= room && ey <= room) return;
        s.length *= 0.95f;
        s.width *= 0.98f;
    }
}

// Frame of a stroke at pixel (x, y) of its cell: t along (0 start .. 1 end), v across.
struct StrokeFrame {
    float ca, sa, cx, cy, length, bend;
    void At(int x, int y, float& t, float& v) const {
        float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        float u = dx * ca + dy * sa;
        v = -dx * sa + dy * ca;
        t = u / length + 0.5f;
        // 4t(1 - t) averages 2/3 over the stroke, so subtracting 0.667 keeps a bent stroke centred
        // in its cell. With bend 0.1 and length 200 the middle moves by about 6.7 pixels and the
        // ends by 13.3 the other way, 20 in all, which is the bow FitStroke allows for.
        v -= bend * length * (4.0f * t * (1.0f - t) - 0.667f);
    }
};

// A flat bristle brush stroke: parallel streaks of uneven paint, a rounded loaded
// start, bristles that run dry at different points and a ragged, broken end.
Plane BristleStroke(int cell, const StrokeSpec& s, uint32_t seed) {
    Rng rng(seed);
    Plane a(cell, cell, 0.0f);
    // About one bristle per 3.2 pixels of width, and at least 6: a width of 70 gives 21.
    const int nb = std::max(6, static_cast<int>(s.width / 3.2f));
    std::vector<float> ink(nb), endT(nb), groove(nb);
    for (int i = 0; i < nb; ++i) {
        // The chance of a thin bristle falls as inkFloor rises: 0.12 at the default 0.6, 0.06 at
        // 0.8.
        ink[i] = rng.Chance(0.12f * (1.0f - s.inkFloor) / 0.4f) ? rng.Range(0.15f, 0.4f) : rng.Range(s.inkFloor, 1.0f);
        // The t at which this bristle runs dry. With dryness 0 it is 1.02 for every bristle, just
        // past the nominal end.
        endT[i] = 1.02f - s.dryness * 0.55f * std::pow(rng.Uniform(), 0.8f);
        groove[i] = rng.Range(0.55f, 0.9f);
    }
    StrokeFrame f{std::cos(s.angle), std::sin(s.angle), cell * 0.5f, cell * 0.5f, s.length, s.bend};
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            float t, v;
            f.At(x, y, t, v);
            if (t < -0.03f || t > 1.03f) continue;
            // Each side of the stroke reads its own row of the noise, so the two edges wobble
            // independently.
            float side = v > 0 ? 1.0f : 0.0f;
            float hw = s.width * 0.5f * (1.0f + 0.07f * Perlin(t * 9.0f, side * 5.0f, 0, 0, seed + 1));
            // tt goes from 0 at t = -0.03 to 1 at t = 0.08, and the half width follows a quarter
            // ellipse over that stretch: at t = 0.025, tt is 0.5 and the factor is 0.866.
            float tt = (t + 0.03f) / 0.11f;  // rounded start
            if (tt < 1.0f) hw *= std::sqrt(std::max(0.0f, 1.0f - (1.0f - tt) * (1.0f - tt)));
            hw *= 1.0f - s.taper * 0.75f * Smooth(0.55f, 1.03f, t);
            // Must come before the division by hw below, which is zero at the very tip of the
            // rounded start.
            if (hw < 0.5f || std::abs(v) > hw + 1.0f) continue;
            float edge = Clamp01(hw + 0.5f - std::abs(v));
            // Spreads all the bristles over the current half width, so where the stroke narrows
            // they draw together instead of being cut off at the sides.
            float b = (v / hw * 0.5f + 0.5f) * nb;
            // The clamp is needed because v may lie up to a pixel outside hw, where b falls below
            // 0 or reaches nb.
            int i = std::clamp(static_cast<int>(b), 0, nb - 1);
            float fb = b - i;
            // Full ink along the middle of a bristle, dropping to the groove share at the borders
            // between neighbours.
            float streak = ink[i] * (groove[i] + (1.0f - groove[i]) * std::sin(kPi * fb));
            float along = 0.86f + 0.14f * Perlin(t * s.length / 9.0f, i * 1.37f, 0, 0, seed + 2);
            float run = Smooth(endT[i], endT[i] - 0.1f, t);
            float broken = 1.0f;
            if (s.dryness > 0) {
                float n = 0.5f + 0.5f * (0.7f * Perlin(t * s.length / 6.0f, b * 0.8f + 40.0f, 0, 0, seed + 3) +
                                         0.3f * Perlin(t * s.length / 2.0f, b * 2.0f, 0, 0, seed + 4));
                // The threshold starts at -0.12, so the whole transition band lies below zero and
                // the beginning stays solid. Towards the end it rises with dryness, reaching about
                // 0.455 at dryness 0.5, and noise below it opens gaps.
                float thr = s.dryness * Smooth(0.35f, 1.0f, t) * 1.15f - 0.12f;
                broken = Smooth(thr - 0.08f, thr + 0.08f, n);
            }
            float load = 0.9f + 0.1f * (1.0f - t);
            a.at(x, y) = Clamp01(edge * streak * along * run * broken * load);
        }
    return a;
}

// An oil-pastel stroke: waxy colour caught on the tops of the paper grain, denser
// where the stick pressed, with streaks along the stroke and crumbly edges.
Plane PastelStroke(int cell, const StrokeSpec& s, uint32_t seed) {
    Plane a(cell, cell, 0.0f);
    // Both grain fields are fixed to the cell, as paper would be, while the streaks further down
    // follow the stroke's own t and v.
    Plane tooth = Fbm(cell, cell, 3.2f, 2, 0.6f, seed, false);
    Plane coarse = Fbm(cell, cell, 14, 2, 0.5f, seed + 1, false);
    const float heavy = 0.7f + 0.25f * HashUnit(0, 0, seed + 9);
    StrokeFrame f{std::cos(s.angle), std::sin(s.angle), cell * 0.5f, cell * 0.5f, s.length, s.bend};
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            float t, v;
            f.At(x, y, t, v);
            float hw = s.width * 0.5f * (1.0f + 0.1f * Perlin(t * 7.0f, v > 0 ? 0.0f : 4.0f, 0, 0, seed + 2));
            // Rounded ends of the stick's flat side.
            float endDist = std::min(t, 1.0f - t) * s.length;
            // Also handles pixels beyond the ends: there endDist is negative, k exceeds 1 and the
            // half width becomes 0, so the next test skips them. No separate check of t is needed.
            if (endDist < hw * 0.6f) {
                float k = 1.0f - endDist / (hw * 0.6f);
                hw *= std::sqrt(std::max(0.0f, 1.0f - k * k));
            }
            if (hw < 0.5f || std::abs(v) > hw + 2.0f) continue;
            float r = std::abs(v) / hw;
            // r passes 1 in the two-pixel crumbly fringe, so it is capped, which makes the
            // pressure 0 there. Only grain above 0.9 then takes colour; at pressure 0.6 grain
            // above 0.3 already begins to.
            float pressure = (1.0f - std::pow(std::min(r, 1.0f), 2.5f)) * (0.8f + 0.2f * std::sin(kPi * Clamp01(t)));
            pressure *= heavy * (1.0f - s.dryness * 0.45f * Smooth(0.4f, 1.0f, t));
            float streak = 0.5f + 0.5f * Perlin(t * s.length / 26.0f, v / 1.8f, 0, 0, seed + 3);
            float grain = Clamp01(0.55f * (tooth.at(x, y) * 0.7f + 0.5f) + 0.2f * streak +
                                  0.25f * (coarse.at(x, y) * 0.6f + 0.5f));
            // Colour sits on the tops of the grain; pressing harder fills the valleys.
            float cover = Smooth(-0.1f, 0.1f, grain - (1.0f - pressure));
            a.at(x, y) = Clamp01(cover * (0.72f + 0.28f * grain) * Clamp01(hw + 2.0f - std::abs(v)));
        }
    return a;
}

// A watercolour blot: an irregular wash, lighter inside with a darker dried rim,
// granulated pigment, sometimes a back-run bloom, with droplets and spatter.
Plane WatercolorBlot(int cell, Rng& rng, uint32_t seed) {
    Plane a(cell, cell, 0.0f);
    const float elong = rng.Range(1.15f, 2.1f);
    const float angle = rng.Range(0, kPi);
    // The cap holds the long half axis, radius * elong, to 98 pixels before the outline's waves:
    // an elongation of 2 allows a radius of at most 49.
    const float radius = std::min(98.0f / elong, rng.Range(52.0f, 82.0f));
    float amp[9], ph[9];
    // The index is the number of waves around the outline, so entries 0 and 1 stay unused. Whole
    // numbers of waves make the outline close, and dividing by k keeps the fine ones weak: at most
    // about 0.176 for k = 2 and 0.0275 for k = 8.
    for (int k = 2; k < 9; ++k) {
        amp[k] = rng.Range(0.2f, 1.0f) * 0.22f / k * (k < 4 ? 1.6f : 1.0f);
        ph[k] = rng.Range(0, 2 * kPi);
    }
    const float wiggle = rng.Range(0.01f, 0.03f);
    const float base = rng.Range(0.32f, 0.52f);
    const float rimW = rng.Range(1.4f, 3.2f), rimA = rng.Range(0.3f, 0.5f);
    const float settle = rng.Range(0.0f, 0.35f), settleDir = rng.Range(0, 2 * kPi);
    const bool bloom = rng.Chance(0.4f);
    const float bloomScale = rng.Range(0.35f, 0.6f), bloomShift = rng.Range(0, 2 * kPi);
    Plane wash = Fbm(cell, cell, 40, 3, 0.5f, seed, false);
    Plane gran = Fbm(cell, cell, 2.5f, 2, 0.5f, seed + 1, false);
    const float ca = std::cos(angle), sa = std::sin(angle);
    auto edgeRadius = [&](float th, float scale, float shift) {
        float r = 1.0f;
        for (int k = 2; k < 9; ++k) r += amp[k] * std::cos(k * (th + shift) + ph[k]);
        // Over the full turn of atan2 this coordinate runs from -24 to 24, a whole multiple of the
        // 24 passed as the period, so that no seam shows where the angle jumps.
        r += wiggle * Perlin(th * 6.0f / kPi * 4.0f, scale * 10.0f, 24, 0, seed + 5);
        return radius * scale * r;
    };
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            float dx = x + 0.5f - cell * 0.5f, dy = y + 0.5f - cell * 0.5f;
            // Dividing by elong turns the ellipse into a circle for the distance test. Distances
            // along the long axis therefore count less, and the rim is elong times wider in pixels
            // there.
            float u = (dx * ca + dy * sa) / elong, v = -dx * sa + dy * ca;
            float rho = std::sqrt(u * u + v * v), th = std::atan2(v, u);
            float d = edgeRadius(th, 1.0f, 0.0f) - rho;
            if (d < -1.0f) continue;
            float cover = Clamp01(d + 0.5f);
            // Tilts the pigment towards settleDir, by up to about the share settle at the ends of
            // the long axis.
            float pool = 1.0f + settle * (dx * std::cos(settleDir) + dy * std::sin(settleDir)) / (radius * elong);
            // The dark rim has its full strength at the outline and falls to 37% at rimW inside
            // it. The max stops the exponential from growing outside, where d is negative.
            float pig = base * pool * (1.0f + 0.3f * wash.at(x, y)) + rimA * std::exp(-std::max(0.0f, d) / rimW) +
                        0.10f * gran.at(x, y);
            if (bloom) {
                // The back-run uses the same outline, smaller and turned: paler inside it, with a
                // thin darker line along its edge.
                float d2 = edgeRadius(th, bloomScale, bloomShift) - rho;
                if (d2 > 0) pig *= 0.62f;
                pig += 0.18f * std::exp(-std::abs(d2) / 1.8f);
            }
            a.at(x, y) = Clamp01(cover * pig);
        }
    // Droplets beside the wash, mostly along its long axis.
    int drops = 1 + rng.Below(5);
    for (int k = 0; k < drops; ++k) {
        float side = rng.Chance(0.5f) ? 1.0f : -1.0f;
        float along = side * rng.Range(0.9f, 1.25f) * radius * elong;
        float across = rng.Range(-0.5f, 0.5f) * radius;
        float px = cell * 0.5f + along * ca - across * sa, py = cell * 0.5f + along * sa + across * ca;
        float r = rng.Range(2.0f, 8.0f);
        // All of this droplet's random values are drawn by now, so skipping one near the border
        // leaves the others unchanged.
        if (std::abs(px - cell * 0.5f) > cell * 0.5f - r - 3 || std::abs(py - cell * 0.5f) > cell * 0.5f - r - 3) continue;
        StampDisc(a, px, py, r, base + 0.1f, 1.0f, Mode::Max, false);
        // Thins the middle so the droplet dries with a rim like the wash: with base 0.4 the rim is
        // 0.5 and the centre about 0.32.
        StampDisc(a, px, py, r * 0.55f, -0.18f, 1.0f, Mode::Add, false);
    }
    if (rng.Chance(0.45f)) {  // spatter
        float dir = rng.Range(0, 2 * kPi);
        int n = 6 + rng.Below(18);
        for (int k = 0; k < n; ++k) {
            float ang = dir + rng.Range(-0.5f, 0.5f);
            float dist = rng.Range(0.8f, 1.5f) * radius;
            // Stretches the distance to follow the wash: by elong along its long axis, not at all
            // across it.
            float px = cell * 0.5f + std::cos(ang) * dist * (1 + (elong - 1) * std::abs(std::cos(ang - angle)));
            float py = cell * 0.5f + std::sin(ang) * dist * (1 + (elong - 1) * std::abs(std::cos(ang - angle)));
            float r = rng.Range(0.7f, 2.6f);
            // Unlike the droplets, a skipped speck leaves its strength undrawn, so changing this
            // margin also changes the specks after it.
            if (px < r + 3 || py < r + 3 || px > cell - r - 3 || py > cell - r - 3) continue;
            StampDisc(a, px, py, r, rng.Range(0.45f, 0.8f), 0.8f, Mode::Max, false);
        }
    }
    for (float& f : a.v) f = Clamp01(f);
    return a;
}

// Cells fill row by row: with 4 per row, index 5 goes to column 1 of row 1. Source mode copies the
// tip's alpha as it is instead of blending it with the atlas.
void PlaceCell(QImage& atlas, const QImage& tip, int index, int cell, int perRow) {
    QPainter p(&atlas);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage((index % perRow) * cell, (index / perRow) * cell, tip);
}

}  // namespace

// Draws all stroke specs in order from one generator, then renders in parallel with a seed per
// stroke, then places the cells one after another, so the picture does not depend on how the tasks
// are scheduled. The width must be at least one cell, since perRow divides the index.
QImage BristleAtlas(int w, int h, int count) {
    const int cell = 256, perRow = w / cell;
    QImage atlas(w, h, QImage::Format_ARGB32);
    atlas.fill(Qt::transparent);
    std::vector<QImage> tips(count);
    Rng specs(SeedOf("bristle-atlas"));
    std::vector<StrokeSpec> spec(count);
    for (int i = 0; i < count; ++i) {
        StrokeSpec& s = spec[i];
        int kind = i % 4;
        s.length = specs.Range(170, 236);
        s.width = kind == 0 ? specs.Range(70, 110) : kind == 1 ? specs.Range(45, 75) : kind == 2 ? specs.Range(28, 48)
                                                                                                : specs.Range(55, 95);
        // This second draw replaces the first length and happens for kind 3 only. Adding, removing
        // or reordering draws in this loop changes every later stroke.
        if (kind == 3) s.length = specs.Range(120, 170);  // short dabs
        s.angle = specs.Range(-0.5f, 0.5f) + (specs.Chance(0.2f) ? kPi * 0.5f : 0.0f);
        s.bend = specs.Range(-0.1f, 0.1f);
        s.dryness = specs.Range(0.1f, 0.95f);
        s.taper = specs.Range(0.0f, 0.8f);
        FitStroke(s, cell);
    }
    // Each task writes only its own element of a vector already at full size, so no lock is
    // needed.
    ParallelFor(count, [&](int i) {
        tips[i] = AlphaToImage(BristleStroke(cell, spec[i], static_cast<uint32_t>(SeedOf("bristle", i))), Qt::black);
    });
    for (int i = 0; i < count; ++i) PlaceCell(atlas, tips[i], i, cell, perRow);
    return atlas;
}

// Works in the same three stages as BristleAtlas. taper and inkFloor keep their defaults because
// PastelStroke does not read them.
QImage PastelAtlas(int w, int h, int count) {
    const int cell = 256, perRow = w / cell;
    QImage atlas(w, h, QImage::Format_ARGB32);
    atlas.fill(Qt::transparent);
    std::vector<QImage> tips(count);
    Rng specs(SeedOf("pastel-atlas"));
    std::vector<StrokeSpec> spec(count);
    for (int i = 0; i < count; ++i) {
        StrokeSpec& s = spec[i];
        s.length = specs.Range(150, 230);
        s.width = i % 3 == 0 ? specs.Range(60, 95) : specs.Range(32, 62);
        s.angle = specs.Range(-0.45f, 0.45f);
        s.bend = specs.Range(-0.12f, 0.12f);
        s.dryness = specs.Range(0.0f, 0.9f);
        FitStroke(s, cell);
    }
    ParallelFor(count, [&](int i) {
        tips[i] = AlphaToImage(PastelStroke(cell, spec[i], static_cast<uint32_t>(SeedOf("pastel", i))), Qt::black);
    });
    for (int i = 0; i < count; ++i) PlaceCell(atlas, tips[i], i, cell, perRow);
    return atlas;
}

// Here the shapes are drawn inside the tasks as well, which is possible because each blot owns a
// generator seeded from its index. A second seed feeds its noise.
QImage WatercolorAtlas(int w, int h, int count) {
    const int cell = 256, perRow = w / cell;
    QImage atlas(w, h, QImage::Format_ARGB32);
    atlas.fill(Qt::transparent);
    std::vector<QImage> tips(count);
    ParallelFor(count, [&](int i) {
        Rng rng(SeedOf("watercolor-blot", i));
        tips[i] = AlphaToImage(WatercolorBlot(cell, rng, static_cast<uint32_t>(SeedOf("blot", i))), Qt::black);
    });
    for (int i = 0; i < count; ++i) PlaceCell(atlas, tips[i], i, cell, perRow);
    return atlas;
}

// The sheet must be at least 2000 pixels high: the fixed stroke in row 7, counted from 0, is
// element 36, which needs 8 rows of 5.
QImage TemplateSheet(int w, int h) {
    const int cell = 250, perRow = 5, rows = h / cell;
    const int count = perRow * rows;
    std::vector<StrokeSpec> spec(count);
    Rng specs(SeedOf("template-sheet"));
    for (int i = 0; i < count; ++i) {
        StrokeSpec& s = spec[i];
        s.length = specs.Range(160, 220);
        s.width = specs.Range(36, 88);
        s.angle = specs.Range(-kPi * 0.5f, kPi * 0.5f);
        s.bend = specs.Range(-0.08f, 0.08f);
        s.dryness = specs.Range(0.0f, 0.45f);
        s.taper = specs.Range(0.0f, 0.6f);
        s.inkFloor = 0.8f;
    }
    // Column 1 of row 5: a broad stroke rising from lower left to upper right.
    spec[5 * perRow + 1] = StrokeSpec{215, 92, -kPi * 0.25f, 0.03f, 0.15f, 0.2f, 0.8f};
    // Column 1 of row 7: a narrower stroke falling from upper left to lower right.
    spec[7 * perRow + 1] = StrokeSpec{205, 46, kPi * 0.25f, -0.03f, 0.2f, 0.35f, 0.8f};
    // Runs after the two fixed strokes are set, so they are fitted to the cell too.
    for (auto& s : spec) FitStroke(s, cell);
    std::vector<Plane> marks(count);
    ParallelFor(count, [&](int i) { marks[i] = BristleStroke(cell, spec[i], static_cast<uint32_t>(SeedOf("sheet", i))); });
    Plane paper = Fbm(w, h, 2.5f, 2, 0.5f, static_cast<uint32_t>(SeedOf("sheet-paper")), false);
    QImage sheet(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(sheet.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int i = (y / cell) * perRow + x / cell;
            // Leaves pixels outside the grid white. Without the column test, x = 1250 would count
            // as column 5 and show the first mark of the next row.
            float a = (x / cell < perRow && i < count) ? marks[i].at(x % cell, y % cell) : 0.0f;
            // Dark grey ink on white; the ground stays white so it reads as empty.
            float g = 255.0f - a * 205.0f + (a > 0.05f ? 6.0f * paper.at(x, y) : 0.0f);
            // Full ink gives 255 - 205 = 50 before the paper grain shifts it slightly.
            int v = ToByte(g);
            row[x] = qRgb(v, v, v);
        }
    }
    return sheet;
}

QImage BristleTip(int w, int h, uint64_t seedValue) {
    // The footprint of a round brush pressed on the paper: bristle ends packed in an
    // uneven oval, each a small dot of its own paint, thinning out at the rim with a
    // few strays. Dragged along a path, every dot draws one bristle line.
    Rng rng(seedValue);
    Plane a(w, h, 0.0f);
    // The oval's radii stop 2.5 pixels short of the border.
    const float cx = w * 0.5f, cy = h * 0.5f, rx = w * 0.5f - 2.5f, ry = h * 0.5f - 2.5f;
    float lobe[5], phase[5];
    for (int k = 2; k < 5; ++k) {
        lobe[k] = rng.Range(0.0f, 0.07f);
        phase[k] = rng.Range(0, 2 * kPi);
    }
    auto rim = [&](float th) {
        float r = 0.9f;
        for (int k = 2; k < 5; ++k) r += lobe[k] * std::cos(k * th + phase[k]);
        return r;
    };
    const float dotR = std::max(0.8f, w / 48.0f);
    // Dot size grows with the width, so larger square tips get larger dots, not more of them: 48 x
    // 48 and 96 x 96 both give 422.
    const int dots = std::max(40, static_cast<int>(w * h * 0.55f / (dotR * dotR * 3.0f)));
    for (int k = 0; k < dots; ++k) {
        // The square root spreads the dots evenly over the area instead of crowding them at the
        // centre. The factor 1.08 lets a few fall outside the rim.
        float th = rng.Range(0, 2 * kPi), rad = std::sqrt(rng.Uniform()) * 1.08f;
        float edge = rim(th);
        float px = cx + std::cos(th) * rad * edge * rx, py = cy + std::sin(th) * rad * edge * ry;
        float fall = rad > 0.8f ? Smooth(1.08f, 0.75f, rad) : 1.0f;
        float amp = rng.Chance(0.15f) ? rng.Range(0.25f, 0.5f) : rng.Range(0.65f, 1.0f);
        StampDisc(a, px, py, dotR * rng.Range(0.8f, 1.3f), amp * fall, 0.7f, Mode::Max, false);
    }
    // Paint between the bristles near the middle.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            // Distance relative to the uneven rim, so 1 lies on the outline in every direction.
            float d = std::sqrt(dx * dx + dy * dy) / rim(std::atan2(dy, dx));
            float body = 0.45f * Smooth(0.95f, 0.5f, d);
            a.at(x, y) = Clamp01(std::max(a.at(x, y), body));
            // Clears the outermost pixels whatever the dots left there, so the footprint has an
            // empty border.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) a.at(x, y) = 0.0f;
        }
    return AlphaToImage(a, QColor(24, 24, 24));
}

} // namespace gen
