// Picture frames: mitred mouldings built from a profile of bands (rounds, coves,
// beads, bevels), each of a material (gilding, woods, silver, lacquer, paint),
// lit from the upper left, around a fully transparent opening. Every edge keeps its
// profile along its whole length, so stretching an edge (nine-patch) keeps the look.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

// Paints a frame for a style number in two passes over the pixels, with a height map between them.
// StyleOf supplies the bands and LookOf the material constants. The first pass finds each border
// pixel's edge and band, gets its height through ShapeHeight and stores height, grain and
// material. The second pass reads neighbouring heights, so it can start only when the first has
// finished; it derives surface normals, lights them and writes opaque colour. The `inside` mask
// links the two and keeps the opening untouched. Random detail is seeded from the style number.
enum class Shape { Flat, Round, Cove, BevelIn, BevelOut, Bead, Rope, Ogee };
// Frame keeps this value in one byte per pixel and casts it back for shading. Zero is Gold, and
// pixels of the opening hold zero too, so only the `inside` mask tells them apart.
enum class Mat : uint8_t { Gold, Walnut, Oak, Silver, Black, White, Barn, Burgundy, OldGold };

// A style lists its bands from the outer edge inwards, without gaps, the last one ending at 1.
// Frame takes the first band whose s1 lies above the pixel's position and does not test s0, so the
// order matters.
struct Band {
    float s0, s1;  // share of the border width, 0 at the outer edge, 1 at the opening
    Shape shape;
    float lift;    // height of the band's base, pixels per 100 pixels of border
    // On a 104-pixel border a band from 0.12 to 0.44 is about 33 pixels wide, so an amp of 0.22
    // makes it about 7.3 pixels high.
    float amp;     // height of its shape relative to its width
    Mat mat;
};

struct Style {
    float border;  // border width as a share of the shorter side
    std::vector<Band> bands;
    // Needs at least three bands, because Frame takes the rosettes' place and size from bands[2].
    bool rosettes = false;
    // Cracks show only on a material of grain kind 3, since the loop that cuts them sits in that
    // case; nail heads appear on any material.
    bool planks = false;  // rough boards with cracks and nail heads
};

struct MatLook {
    float r, g, b;     // base colour 0..255
    float spec;        // specular strength
    float shine;       // specular exponent
    // Used in the colour factor 1 + grain * g: with 0.5, a g of -0.75 leaves 0.625 of the lit
    // colour.
    float grain;       // strength of the surface grain
    int grainKind;     // 0 speckle, 1 wood, 2 brushed metal, 3 weathered boards
};

MatLook LookOf(Mat m) {
    switch (m) {
    case Mat::Gold: return {214, 170, 82, 0.55f, 18, 0.10f, 2};
    case Mat::OldGold: return {176, 136, 66, 0.35f, 12, 0.14f, 0};
    case Mat::Walnut: return {98, 60, 36, 0.18f, 30, 0.30f, 1};
    case Mat::Oak: return {196, 152, 98, 0.12f, 26, 0.26f, 1};
    case Mat::Silver: return {188, 190, 194, 0.6f, 22, 0.08f, 2};
    case Mat::Black: return {26, 26, 28, 0.35f, 45, 0.04f, 0};
    case Mat::White: return {238, 236, 230, 0.12f, 30, 0.03f, 0};
    case Mat::Barn: return {132, 121, 106, 0.05f, 12, 0.5f, 3};
    case Mat::Burgundy: return {112, 22, 34, 0.4f, 40, 0.06f, 0};
    }
    // Reached only by a value outside the enum: a matt mid grey without grain.
    return {128, 128, 128, 0, 1, 0, 0};
}

Style StyleOf(int style) {
    using S = Shape;
    switch (style) {
    case 1:  // ornate gilded frame with corner rosettes
        return {0.13f,
                {{0.00f, 0.06f, S::Round, 10, 0.45f, Mat::Gold},
                 {0.06f, 0.12f, S::Cove, 10, 0.35f, Mat::OldGold},
                 {0.12f, 0.44f, S::Rope, 12, 0.22f, Mat::Gold},
                 {0.44f, 0.54f, S::Bead, 8, 0.45f, Mat::Gold},
                 {0.54f, 0.80f, S::Cove, 8, 0.25f, Mat::OldGold},
                 {0.80f, 0.88f, S::Round, 6, 0.4f, Mat::Gold},
                 {0.88f, 1.00f, S::BevelIn, 2, 0.35f, Mat::OldGold}},
                true};
    case 2:  // walnut with a gilt lip
        return {0.10f,
                {{0.00f, 0.10f, S::Round, 10, 0.4f, Mat::Walnut},
                 {0.10f, 0.70f, S::Ogee, 8, 0.22f, Mat::Walnut},
                 {0.70f, 0.78f, S::Cove, 6, 0.3f, Mat::Walnut},
                 {0.78f, 0.90f, S::Round, 5, 0.4f, Mat::Gold},
                 {0.90f, 1.00f, S::BevelIn, 2, 0.3f, Mat::Gold}}};
    case 3:  // classic silver
        return {0.11f,
                {{0.00f, 0.15f, S::Round, 8, 0.4f, Mat::Silver},
                 {0.15f, 0.55f, S::Cove, 8, 0.2f, Mat::Silver},
                 {0.55f, 0.70f, S::Bead, 6, 0.4f, Mat::Silver},
                 {0.70f, 1.00f, S::BevelIn, 4, 0.2f, Mat::Silver}}};
    case 4:  // slim black lacquer
        return {0.075f,
                {{0.00f, 0.12f, S::Round, 10, 0.4f, Mat::Black},
                 {0.12f, 0.80f, S::Flat, 14, 0, Mat::Black},
                 {0.80f, 1.00f, S::BevelIn, 6, 0.5f, Mat::Black}}};
    case 5:  // wide light oak
        return {0.115f,
                {{0.00f, 0.07f, S::Round, 8, 0.4f, Mat::Oak},
                 {0.07f, 0.84f, S::BevelOut, 6, 0.06f, Mat::Oak},
                 {0.84f, 1.00f, S::Cove, 6, 0.35f, Mat::Walnut}}};
    case 6:  // white gallery frame
        return {0.08f,
                {{0.00f, 0.10f, S::Round, 10, 0.4f, Mat::White},
                 {0.10f, 0.88f, S::Flat, 14, 0, Mat::White},
                 {0.88f, 1.00f, S::BevelIn, 6, 0.45f, Mat::White}}};
    case 7:  // rustic weathered boards
        return {0.12f, {{0.00f, 1.00f, S::Flat, 10, 0, Mat::Barn}}, false, true};
    case 9:  // burgundy lacquer between gilt fillets
        return {0.11f,
                {{0.00f, 0.08f, S::Round, 8, 0.45f, Mat::Gold},
                 {0.08f, 0.75f, S::Round, 8, 0.12f, Mat::Burgundy},
                 {0.75f, 0.85f, S::Cove, 8, 0.3f, Mat::Burgundy},
                 {0.85f, 0.95f, S::Bead, 6, 0.45f, Mat::Gold},
                 {0.95f, 1.00f, S::BevelIn, 3, 0.4f, Mat::Gold}}};
    }
    // Style numbers without a case get a flat white border a tenth of the shorter side wide. Style
    // 8 does not come here, as Frame returns before asking.
    return {0.1f, {{0.0f, 1.0f, S::Flat, 0, 0, Mat::White}}};
}

// Height of a band's shape at q (0 outer .. 1 inner) and position `along` the edge;
// bw is the band's width in pixels.
float ShapeHeight(Shape s, float q, float along, float bw, float amp) {
    switch (s) {
    case Shape::Flat: return 0;
    case Shape::Round: return amp * bw * std::sqrt(std::max(0.0f, 1.0f - (2 * q - 1) * (2 * q - 1)));
    // Negative, so the cove is cut below the band's base, deepest at q = 0.5.
    case Shape::Cove: return -amp * bw * std::sin(kPi * q);
    case Shape::BevelIn: return amp * bw * (1.0f - q);
    case Shape::BevelOut: return amp * bw * q;
    // Falls from amp * bw at the outer side to 0 at the inner one. The sine term is zero at both
    // ends, so it raises the outer half and lowers the inner half without moving the ends.
    case Shape::Ogee: return amp * bw * (0.5f + 0.5f * std::cos(kPi * q)) + 0.25f * amp * bw * std::sin(2 * kPi * q);
    case Shape::Bead: {
        // Beads repeat every bw pixels, each as long as the band is wide. With bw = 10, along = 25
        // gives a = 0.5, the middle of the third bead.
        float a = std::fmod(std::abs(along), bw) / bw;
        float r2 = (2 * q - 1) * (2 * q - 1) + (2 * a - 1) * (2 * a - 1);
        return amp * bw * std::sqrt(std::max(0.0f, 1.0f - r2));
    }
    case Shape::Rope: {
        float body = std::sqrt(std::max(0.0f, 1.0f - (2 * q - 1) * (2 * q - 1)));
        // A strand repeats every 0.45 * bw pixels. The q term shifts the phase by 1.2 turns across
        // the band, which makes the strands run diagonally.
        float twist = 0.5f + 0.5f * std::cos(2 * kPi * (along / (bw * 0.45f) + q * 1.2f));
        return amp * bw * body * (0.72f + 0.28f * twist);
    }
    }
    return 0;
}

}  // namespace

QImage Frame(int style, int w, int h) {
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    if (style == 8) return out;  // the plain mat: no moulding at all
    const Style st = StyleOf(style);
    // The floor of 4 pixels keeps the later divisions by the border and band widths away from zero
    // on tiny pictures.
    const int border = std::max(4, static_cast<int>(std::lround(st.border * std::min(w, h))));
    const float scale = border / 100.0f;
    const uint32_t seed = static_cast<uint32_t>(SeedOf("frame", style));

    Plane hgt(w, h, 0.0f), grain(w, h, 0.0f);
    // Whole bytes rather than vector<bool>, whose packed bits would let rows painted in parallel
    // write to the same word.
    std::vector<uint8_t> mat(size_t(w) * h, 0), inside(size_t(w) * h, 0);
    // Rosettes sit on the widest band, one per corner.
    float rosetteS = 0.28f, rosetteR = 0.0f, rosetteLift = 0.0f, rosetteBase = 0.0f;
    if (st.rosettes) {
        const Band& b = st.bands[2];
        rosetteS = 0.5f * (b.s0 + b.s1);
        // The radius is 0.256 of the border for a band from 0.12 to 0.44. Around its centre at
        // 0.28 the rosette spans 0.024 to 0.536, so it stays within the moulding.
        rosetteR = 0.8f * (b.s1 - b.s0) * border;
        rosetteLift = b.lift * scale;
        rosetteBase = b.amp * (b.s1 - b.s0) * border * 0.6f;
    }
    // Cracks and nail heads of the boards.
    struct Crack { int edge; float d, a0, a1; };
    std::vector<Crack> cracks;
    if (st.planks) {
        // All cracks are drawn before the parallel pass, which only reads them, so the result does
        // not depend on how rows are shared out.
        Rng rng(seed + 1);
        for (int k = 0; k < 48; ++k) {
            int edge = rng.Below(4);
            float len = (edge < 2 ? w : h);
            float a0 = rng.Range(0, len);
            // The braces evaluate the two draws from left to right; as plain function arguments
            // their order would be unspecified. A crack may run past the end of its edge, where no
            // pixel meets it.
            cracks.push_back({edge, rng.Range(0.05f, 0.95f) * border, a0, a0 + rng.Range(40, 400)});
        }
    }
    ParallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t k = size_t(y) * w + x;
                // Which edge: the nearest one (ties on the mitre go to top and bottom).
                int dl = x, dt = y, dr = w - 1 - x, db = h - 1 - y;
                // The comparisons are strict, so a tie keeps the earlier edge: at x = 5, y = 5 the
                // pixel stays with the top.
                int edge = 0, d = dt;  // 0 top, 1 bottom, 2 left, 3 right
                if (db < d) { edge = 1; d = db; }
                if (dl < d) { edge = 2; d = dl; }
                if (dr < d) { edge = 3; d = dr; }
                if (d >= border) continue;
                inside[k] = 1;
                const float along = edge < 2 ? float(x) : float(y);
                // Measured at the pixel's centre, so s stays between 0 and 1: on a 104-pixel
                // border it runs from about 0.005 to 0.995.
                const float s = (d + 0.5f) / border;
                const Band* band = &st.bands.back();
                for (const Band& b : st.bands)
                    if (s < b.s1) { band = &b; break; }
                const float bw = (band->s1 - band->s0) * border;
                const float q = Clamp01((s - band->s0) / (band->s1 - band->s0));
                float z = band->lift * scale + ShapeHeight(band->shape, q, along, bw, band->amp);
                Mat m = band->mat;
                if (st.rosettes) {
                    float c = rosetteS * border;
                    float cx = x < w / 2 ? c : w - c, cy = y < h / 2 ? c : h - c;
                    float rx = x + 0.5f - cx, ry = y + 0.5f - cy, r = std::sqrt(rx * rx + ry * ry);
                    if (r < rosetteR) {
                        float th = std::atan2(ry, rx), t = r / rosetteR;
                        // The cosine of four times the angle gives eight petals; the power below 1
                        // broadens them and narrows the grooves.
                        float petals = std::pow(std::abs(std::cos(4 * th)), 0.6f);
                        float rz = rosetteBase + rosetteR * (0.5f * (1 - t * t) * (0.55f + 0.45f * petals) +
                                                             0.3f * std::max(0.0f, 1 - (t / 0.28f) * (t / 0.28f)));
                        // The higher surface wins, so the rope's crests can still show at the rim,
                        // where the rosette has sunk to its base height.
                        if (rosetteLift + rz > z) { z = rosetteLift + rz; m = Mat::Gold; }
                    }
                }
                // Looked up after the rosette test, so that a rosette gets the grain of gold.
                const MatLook look = LookOf(m);
                // Each edge gets its own noise. The offsets added below reach only 5, so they
                // cannot run into the next edge's seed 101 further on.
                const uint32_t es = seed + 101u * edge;
                float g = 0;
                switch (look.grainKind) {
                case 1: {  // wood: rings along the board, fine pores
                    // Noise is stretched by dividing `along` by far more than `d`, which makes the
                    // grain follow each board and turn at the mitre.
                    float warp = 9.0f * Perlin(along / 260.0f, d / 45.0f, 0, 0, es);
                    float rings = std::sin(2 * kPi * (d + warp) / (7.0f + 3.0f * HashUnit(edge, 0, es)));
                    float pores = Perlin(along / 30.0f, d / 1.3f, 0, 0, es + 1);
                    g = 0.55f * rings + 0.45f * pores;
                    break;
                }
                case 2:  // brushed metal and worn gilding
                    g = 0.6f * Perlin(along / 60.0f, d / 0.9f, 0, 0, es) + 0.4f * Perlin(x / 7.0f, y / 7.0f, 0, 0, es + 2);
                    break;
                case 3: {  // weathered boards: deep grain, cracks, knots
                    float warp = 10.0f * Perlin(along / 400.0f, d / 80.0f, 0, 0, es);
                    float rings = std::sin(2 * kPi * (d + warp) / 23.0f);
                    float fibre = Perlin(along / 90.0f, d / 1.6f, 0, 0, es + 1);
                    float pores = Perlin(along / 12.0f, d / 0.8f, 0, 0, es + 2);
                    float blotch = Perlin(along / 150.0f, d / 60.0f, 0, 0, es + 3);
                    g = 0.18f * rings + 0.45f * fibre + 0.2f * pores + 0.45f * blotch;
                    for (const Crack& c : cracks)
                        if (c.edge == edge && along >= c.a0 && along <= c.a1) {
                            // The half-width tapers from 0 at the crack's ends to 2.2 pixels in
                            // its middle. There, a pixel 1.1 pixels off the centre line is lowered
                            // by 3.
                            float wdt = 2.2f * std::sin(kPi * (along - c.a0) / (c.a1 - c.a0));
                            float dd = std::abs(d - c.d - 3.0f * Perlin(along / 50.0f, c.d, 0, 0, es + 4));
                            if (dd < wdt) { z -= 6.0f * (1 - dd / std::max(0.5f, wdt)); g -= 1.2f; }
                        }
                    break;
                }
                default:
                    // Uses x and y instead of `along` and `d`, so the speckle has no direction.
                    g = Perlin(x / 3.0f, y / 3.0f, 0, 0, es) * 0.5f + Perlin(x / 40.0f, y / 40.0f, 0, 0, es + 5) * 0.5f;
                    break;
                }
                if (st.planks) {
                    // Nail heads near the corners of every board.
                    float nailA[2] = {border * 0.5f, (edge < 2 ? w : h) - border * 0.5f};
                    for (float na : nailA) {
                        float ex = along - na, ey = d - border * 0.5f;
                        float rr = std::sqrt(ex * ex + ey * ey);
                        // Replaces the grain instead of adding to it, giving the head an even,
                        // dark tone.
                        if (rr < border * 0.045f) { z += 5.0f * (1 - rr / (border * 0.045f)); g = -0.75f; }
                    }
                }
                hgt.at(x, y) = z;
                grain.at(x, y) = g;
                mat[k] = static_cast<uint8_t>(m);
            }
    });
    // Soft recesses: lower than the surroundings means darker.
    Plane blurred = hgt;
    // The opening takes part with height 0, which pulls the average down beside a raised lip and
    // so brightens it a little.
    Blur(blurred, border * 0.04f, false);
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
    const float ln = 1.0f / std::sqrt(lx * lx + ly * ly + lz * lz);
    const float Lx = lx * ln, Ly = ly * ln, Lz = lz * ln;
    // The half vector between the light and a viewer straight in front, (0, 0, 1). One vector
    // serves all pixels.
    float hx = Lx, hy = Ly, hz = Lz + 1.0f;
    const float hn = 1.0f / std::sqrt(hx * hx + hy * hy + hz * hz);
    hx *= hn; hy *= hn; hz *= hn;
    ParallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const size_t k = size_t(y) * w + x;
                if (!inside[k]) continue;
                auto hAt = [&](int xx, int yy) {
                    xx = std::clamp(xx, 0, w - 1);
                    yy = std::clamp(yy, 0, h - 1);
                    size_t kk = size_t(yy) * w + xx;
                    // A neighbour in the opening counts as level with this pixel; its stored 0
                    // would otherwise look like a cliff and put a false bright or dark line along
                    // the lip.
                    return inside[kk] ? hgt.v[kk] : hgt.v[k];
                };
                float gx = (hAt(x + 1, y) - hAt(x - 1, y)) * 0.5f, gy = (hAt(x, y + 1) - hAt(x, y - 1)) * 0.5f;
                const MatLook look = LookOf(static_cast<Mat>(mat[k]));
                // Height rising to the right tilts the normal left, towards the light, because y
                // grows downwards and the light has negative x and y.
                float nx = -gx, ny = -gy, nz = 1.0f;
                float inv = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
                nx *= inv; ny *= inv; nz *= inv;
                float diff = std::max(0.0f, nx * Lx + ny * Ly + nz * Lz);
                float spec = std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), look.shine) * look.spec;
                // On a 100-pixel border, a pixel 4 below its surroundings gives -0.5, which dims
                // the light to 0.89.
                float cav = std::clamp((hgt.v[k] - blurred.v[k]) / (border * 0.08f), -1.0f, 1.0f);
                // A level surface has a diffuse term of about 0.70, so its light is about 1 and
                // the base colour shows nearly unchanged.
                float light = (0.30f + 1.0f * diff) * (1.0f + 0.22f * cav);
                float tex = 1.0f + look.grain * grain.v[k];
                // The highlight is added after the grain factor and has its own warm white, so
                // neither the grain nor the base colour tints it.
                float r = look.r * light * tex + 255 * spec, g = look.g * light * tex + 235 * spec,
                      b = look.b * light * tex + 200 * spec;
                row[x] = qRgba(ToByte(r), ToByte(g), ToByte(b), 255);
            }
        }
    });
    return out;
}

} // namespace gen
