/*
 * Turns a plane map and its picture into flat pieces of palette colour, as pixels and on request
 * as polygons. Run packs each pixel's plane label and the side it takes of every cutting line into
 * a 64-bit key; the distinct keys are the pieces, and these pick their colours largest first.
 * Painting and the polygon form then look pieces up again by key, so the lines, Keys, PieceOf and
 * PieceColor must agree with each other from the moment they are built. Facet lines are placed in
 * whole-picture coordinates, so a crop with the right offsets gets the same ones.
 */
#include "effects/classic/cubist_stage.h"

#include "effects/classic/cp_random.h"
#include "effects/classic/par_bands.h"
#include "effects/classic/rgb_to_lab.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tq::classic {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Needs a < b. The ends are flat: SmoothStep(20, 30, x) is 0 up to 20, 0.5 at 25 and 1 from 30 on.
float SmoothStep(float a, float b, float x) {
    const float t = (x - a) / (b - a);
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

// The sRGB decoding curve, which RGBToLab's inputs go through first; values outside 0..1 are
// clamped.
float Linear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((double(c) + 0.055) / 1.055, 2.4));
}

// The hash of a piece's cut bits (the plane label left out).
uint32_t KeyHash(uint64_t key) {
    // The mask keeps the low 47 bits, below the label. Folding the upper bits down lets the high
    // facets and the local cuts count in the 32-bit result too.
    const uint64_t m = key & 0x7FFFFFFFFFFFull;
    return static_cast<uint32_t>((m & 0x3FFFFFFFull) ^ (m >> 30));
}

// The sign of the distance along the normal (S, -C). A point exactly on the line counts as not
// above, and so does every point when S and C are both 0.
bool Above(const CubistLine& l, float x, float y) { return (x - l.PX) * l.S - (y - l.PY) * l.C > 0; }

} // namespace

// src and style are kept as references and must outlive the stage; the team is not owned.
CubistStage::CubistStage(const std::array<FloatPlane, 3>& src, int32_t w, int32_t h, float u, const CPStyle& style,
                         float offX, float offY, float fullW, float fullH, OPTeam* team)
    : src_(src), w_(w), h_(h), u_(u), st_(style), offX_(offX), offY_(offY), fullW_(fullW), fullH_(fullH),
      team_(team) {}

// Label from bit 47 up, facet f in bit f, local cut j in bit nF_ + j. With at most 40 facets and 2
// cuts the sides end at bit 41, clear of the label. Label 3 with two facets, above the second one
// alone, gives (3 << 47) | 2.
uint64_t CubistStage::CellKey(int32_t label, float x, float y) const {
    uint64_t key = uint64_t(uint32_t(label)) << 47;
    for (int32_t f = 0; f < nF_; ++f)
        if (Above(Facets[size_t(f)], x, y)) key |= uint64_t(1) << f;
    // A label without an entry in cuts_ leaves its cut bits at 0.
    if (nL_ > 0 && label >= 0 && size_t(label) * nL_ < cuts_.size())
        for (int32_t j = 0; j < nL_; ++j)
            if (Above(cuts_[size_t(label) * nL_ + j], x, y)) key |= uint64_t(1) << (nF_ + j);
    return key;
}

// Relies on Keys being sorted. The result is -1 when no pixel centre has this combination, which
// happens where a smoothed outline reaches beyond its own plane's pixels.
int32_t CubistStage::FindPiece(int32_t label, float x, float y) const {
    const uint64_t key = CellKey(label, x, y);
    const auto it = std::lower_bound(Keys.begin(), Keys.end(), key);
    return it != Keys.end() && *it == key ? static_cast<int32_t>(it - Keys.begin()) : -1;
}

// An exclude of -1 rules nothing out. Ties go to the lower index, and 0 comes back when there is
// no candidate, as with an empty palette.
int32_t CubistStage::NearestPalette(int32_t exclude, float l, float a, float b) const {
    int32_t best = -1;
    float bestD = 0;
    for (int32_t c = 0; c < st_.PaletteCount; ++c) {
        if (c == exclude) continue;
        const float dl = palL_[size_t(c)] - l, da = palA_[size_t(c)] - a, db = palB_[size_t(c)] - b;
        // Lightness counts in full and the two colour axes by half, so a match in tone wins over a
        // match in hue.
        const float d = dl * dl + 0.5f * (da * da + db * db);
        if (best < 0 || d < bestD) best = c, bestD = d;
    }
    return best < 0 ? 0 : best;
}

void CubistStage::PaintPalette(std::array<FloatPlane, 3>& scene, size_t i, int32_t k) const {
    const uint32_t c = st_.Palette[std::clamp(k, 0, 15)];
    scene[0][i] = float((c >> 16) & 255) / 255.0f;
    scene[1][i] = float((c >> 8) & 255) / 255.0f;
    scene[2][i] = float(c & 255) / 255.0f;
}

// lab is a plane label (0 or more) for a region, or the complement of a palette index (negative)
// for a feature. The area is taken after the corners are cut, so PaintOrder sorts by the outline
// that is really painted.
void CubistStage::AddPoly(const Polyline& pts, int32_t lab) {
    if (pts.empty()) return;
    CubistPoly p;
    p.Pts = CutCorners(pts, st_.CubistRound);
    p.Area = PolyArea(p.Pts);
    p.Lab = lab;
    Polys.push_back(std::move(p));
}

void CubistStage::AddShape(std::vector<CPShape>& shapes, const Polyline& pts, int32_t k) const {
    CPShape s;
    s.Color = st_.Palette[std::clamp(k, 0, std::max(0, st_.PaletteCount - 1))];
    s.Pts = pts;
    shapes.push_back(std::move(s));
}

// Regions come before features, and larger before smaller within each group, so small outlines end
// up on top of large ones. The index breaks ties because std::sort does not keep equal items in
// order.
std::vector<int32_t> CubistStage::PaintOrder() const {
    std::vector<int32_t> order(Polys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const bool fa = a >= NCoarse, fb = b >= NCoarse;
        if (fa != fb) return !fa;
        if (Polys[size_t(a)].Area != Polys[size_t(b)].Area) return Polys[size_t(a)].Area > Polys[size_t(b)].Area;
        return a < b;
    });
    return order;
}

// The scene planes must already hold w x h values, since they are written by index. The source is
// read in step 1 alone, before the first write to the scene.
void CubistStage::Run(const std::vector<int32_t>& labels, int32_t count, const std::vector<int32_t>& fine,
                      std::array<FloatPlane, 3>& scene, std::vector<CPShape>* shapes) {
    const int32_t w = w_, h = h_;
    const size_t n = size_t(w) * size_t(h);
    const float tol = st_.CubistTol * u_;
    const int32_t seed = st_.Seed;

    // 1. Lab of every source pixel.
    std::array<FloatPlane, 3> lab;
    for (FloatPlane& p : lab) p.resize(n);
    ParBands(team_, h, [&](int32_t lo, int32_t hi) {
        // Bands include their last row, hence hi + 1.
        for (size_t i = size_t(lo) * w; i < size_t(hi + 1) * w; ++i)
            RGBToLab(Linear(src_[0][i]), Linear(src_[1][i]), Linear(src_[2][i]), lab[0][i], lab[1][i], lab[2][i]);
    });

    // 2. Region polygons.
    Polys.clear();
    {
        const ComponentMap comps(labels, w, h);
        // Components under 6 x 6 style units get no outline; their pixels still take their piece's
        // colour in step 10.
        const float minSize = (6 * u_) * (6 * u_);
        for (int32_t k = 0; k < comps.Count(); ++k)
            if (float(comps.Size[size_t(k)]) >= minSize) AddPoly(comps.Trace(k, tol), comps.Label[size_t(k)]);
    }
    // Must be taken before step 9 appends the features, because PaintOrder tells the two groups
    // apart by this index.
    NCoarse = static_cast<int32_t>(Polys.size());

    // 3. Facet lines.
    CPRandom rnd;
    // The order of the draws below is part of the result: one draw more or less changes every
    // later facet.
    rnd.Init(seed + 77);
    nF_ = std::clamp(st_.Facets, 0, 40);
    Facets.assign(size_t(nF_), {});
    std::vector<float> angles(static_cast<size_t>(nF_));
    const float spread = st_.FacetSpread * kPi / 180.0f;
    for (int32_t f = 0; f < nF_; ++f) {
        CubistLine& l = Facets[size_t(f)];
        float angle;
        if (f == 0) {
            // The first facet runs close to upright (78 to 102 degrees) through the middle, 46 to
            // 54 percent across the whole picture. Taking off the offsets moves it into the
            // working picture's coordinates.
            l.PX = (0.46f + 0.08f * rnd.Next()) * fullW_ - offX_;
            l.PY = 0.45f * fullH_ - offY_;
            angle = (78 + 24 * rnd.Next()) * kPi / 180.0f;
        } else {
            // The second and third facets pass through the central half of the picture; later ones
            // may start anywhere from 5 to 95 percent.
            const float lo = f <= 2 ? 0.25f : 0.05f, span = f <= 2 ? 0.5f : 0.9f;
            l.PX = (lo + span * rnd.Next()) * fullW_ - offX_;
            l.PY = (lo + span * rnd.Next()) * fullH_ - offY_;
            int32_t draws = 0;
            float sep;
            // Redraws until the angle is at least `spread` from all earlier ones. After 51 draws
            // the last angle is kept even if it is too close, so a wide spread with many facets
            // cannot loop forever.
            do {
                angle = kPi * rnd.Next();
                ++draws;
                sep = kPi;
                for (int32_t j = 0; j < f; ++j) {
                    const float d = std::fabs(angle - angles[size_t(j)]);
                    // A line's direction repeats after half a turn: 170 and 10 degrees are 20
                    // apart, not 160.
                    sep = std::min(sep, std::min(d, kPi - d));
                }
            } while (sep < spread && draws < 51);
        }
        angles[size_t(f)] = angle;
        l.S = std::sin(angle), l.C = std::cos(angle);
    }

    // 4. Local cuts inside large planes.
    nL_ = std::clamp(st_.LocalCuts, 0, 2);
    // Zeroed lines have S = C = 0, for which Above is false everywhere, so planes too small for a
    // cut stay whole without a separate flag.
    cuts_.assign(size_t(std::max(0, count)) * nL_, {});
    if (nL_ >= 1 && count > 0) {
        const size_t planes = static_cast<size_t>(count);
        std::vector<double> cnt(planes), sx(planes), sy(planes);
        for (size_t i = 0; i < n; ++i) {
            // Labels must lie in 0..count-1 here, as they index the sums directly.
            const int32_t l = labels[i];
            cnt[size_t(l)] += 1;
            sx[size_t(l)] += double(i % w) + 0.5;
            sy[size_t(l)] += double(i / w) + 0.5;
        }
        const float big = (2 * st_.PlaneMin * u_) * (2 * st_.PlaneMin * u_);
        for (int32_t l = 0; l < count; ++l) {
            // Also skips labels without pixels, whose centre would be a division by zero.
            if (!(float(cnt[size_t(l)]) > big)) continue;
            const float cx = float(sx[size_t(l)] / cnt[size_t(l)]), cy = float(sy[size_t(l)] / cnt[size_t(l)]);
            // The radius of a circle with the plane's area, used to scale how far a cut may lie
            // from the centre.
            const float r = std::sqrt(float(cnt[size_t(l)]) / kPi);
            // The cuts are hashed from the 40-unit cell of the plane's centre instead of drawn
            // from rnd, so they do not depend on how the planes are numbered.
            const int32_t gx = static_cast<int32_t>((cx + offX_) / (40 * u_));
            const int32_t gy = static_cast<int32_t>((cy + offY_) / (40 * u_));
            for (int32_t j = 0; j < nL_; ++j) {
                const float a = kPi * CellHash(gx, gy, seed + 501 + j);
                const float o = (CellHash(gx, gy, seed + 601 + j) - 0.5f) * 0.5f * r;
                CubistLine& c = cuts_[size_t(l) * nL_ + j];
                c.S = std::sin(a), c.C = std::cos(a);
                // The shift goes along the normal; along the line itself it would change nothing.
                c.PX = cx + o * c.S, c.PY = cy - o * c.C;
            }
        }
    }

    // 5. Pieces: the distinct keys of all pixels.
    std::vector<uint64_t> keyOf(n);
    for (size_t i = 0; i < n; ++i)
        keyOf[i] = CellKey(labels[i], float(i % w) + 0.5f, float(i / w) + 0.5f);
    Keys = keyOf;
    std::sort(Keys.begin(), Keys.end());
    // From here on a piece's number is its index in Keys.
    Keys.erase(std::unique(Keys.begin(), Keys.end()), Keys.end());
    const int32_t np = static_cast<int32_t>(Keys.size());
    PieceOf.resize(n);
    // Six sums per piece: pixel count, L, a, b, x and y. Doubles keep large pieces accurate.
    std::vector<double> sum(size_t(np) * 6, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const int32_t p = static_cast<int32_t>(std::lower_bound(Keys.begin(), Keys.end(), keyOf[i]) - Keys.begin());
        PieceOf[i] = p;
        double* s = &sum[size_t(p) * 6];
        s[0] += 1, s[1] += lab[0][i], s[2] += lab[1][i], s[3] += lab[2][i];
        s[4] += double(i % w), s[5] += double(i / w);
    }
    std::vector<uint64_t>().swap(keyOf);

    // 6. Neighbouring pieces.
    std::vector<std::vector<int32_t>> near(static_cast<size_t>(np));
    {
        std::vector<uint64_t> pairs;
        auto pair = [&](int32_t a, int32_t b) {
            if (a == b) return;
            // One sortable number per unordered pair: with np = 10, pieces 7 and 3 give 37, and 37
            // / 10 and 37 % 10 give 3 and 7 back.
            pairs.push_back(uint64_t(np) * uint64_t(std::min(a, b)) + uint64_t(std::max(a, b)));
        };
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                // Looking right and down meets every shared edge once; pieces touching just at a
                // corner are not neighbours.
                if (x + 1 < w) pair(PieceOf[i], PieceOf[i + 1]);
                if (y + 1 < h) pair(PieceOf[i], PieceOf[i + w]);
            }
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        for (const uint64_t k : pairs) {
            const int32_t a = static_cast<int32_t>(k / uint64_t(np)), b = static_cast<int32_t>(k % uint64_t(np));
            near[size_t(a)].push_back(b);
            near[size_t(b)].push_back(a);
        }
    }

    // 7. The palette in Lab.
    const int32_t pc = std::clamp(st_.PaletteCount, 0, 16);
    palL_.assign(size_t(pc), 0), palA_.assign(size_t(pc), 0), palB_.assign(size_t(pc), 0);
    for (int32_t c = 0; c < pc; ++c) {
        const uint32_t v = st_.Palette[c];
        RGBToLab(Linear(float((v >> 16) & 255) / 255.0f), Linear(float((v >> 8) & 255) / 255.0f),
                 Linear(float(v & 255) / 255.0f), palL_[size_t(c)], palA_[size_t(c)], palB_[size_t(c)]);
    }

    // 8. Colouring, largest piece first.
    PieceColor.assign(size_t(np), -1);
    {
        std::vector<int32_t> order(static_cast<size_t>(np));
        for (int32_t p = 0; p < np; ++p) order[size_t(p)] = p;
        // Large pieces choose first, while few neighbours are coloured; smaller ones then work
        // around them.
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            const double ca = sum[size_t(a) * 6], cb = sum[size_t(b) * 6];
            return ca != cb ? ca > cb : a < b;
        });
        // At least one entry, because with an empty palette every piece still gets colour 0 and
        // marks it here.
        std::vector<uint8_t> used(size_t(std::max(1, pc)));
        const float cell = 140 * u_;
        for (const int32_t p : order) {
            const double* s = &sum[size_t(p) * 6];
            if (s[0] <= 0) break;
            const float lp = float(s[1] / s[0]), ap = float(s[2] / s[0]), bp = float(s[3] / s[0]);
            // CubistMid lifts and compresses the target lightness: at 20, a piece of lightness 50
            // aims for 0.8 * 0.9 * 50 + 20 = 56.
            const float lq = st_.CubistMid > 0 ? (1 - st_.CubistMid / 100) * 0.9f * lp + st_.CubistMid : lp;
            const float px = float(s[4] / s[0]) + offX_, py = float(s[5] / s[0]) + offY_;
            std::fill(used.begin(), used.end(), 0);
            for (const int32_t q : near[size_t(p)])
                if (PieceColor[size_t(q)] >= 0) used[size_t(PieceColor[size_t(q)])] = 1;
            // The hash mixes the piece's cut sides with its 140-unit cell in the whole picture, so
            // pieces of one plane get different random costs. The multiplication wraps in unsigned
            // arithmetic.
            const int32_t hx =
                static_cast<int32_t>(KeyHash(Keys[size_t(p)]) * 1000u + uint32_t(static_cast<int32_t>(px / cell)));
            const int32_t hy = static_cast<int32_t>(py / cell);
            int32_t best = 0;
            float bestCost = 0;
            for (int32_t c = 0; c < pc; ++c) {
                const float da = palA_[size_t(c)] - ap, db = palB_[size_t(c)] - bp, dl = palL_[size_t(c)] - lq;
                float cost = 0.3f * (da * da + db * db) + dl * dl + st_.Cubist * 2500 * CellHash(hx, hy, c * 31 + seed);
                // A penalty, not a ban: it equals a lightness error of about 63, so a neighbour's
                // colour can still win when the others cost more or are all in use.
                if (used[size_t(c)]) cost += 4000;
                if (st_.CubistMid > 0) {
                    // Halves the colour-axis weight from 0.3 to 0.15 and favours strongly coloured
                    // palette entries.
                    cost -= 0.15f * (da * da + db * db) +
                            st_.CubistSat * std::sqrt(palA_[size_t(c)] * palA_[size_t(c)] +
                                                      palB_[size_t(c)] * palB_[size_t(c)]);
                    // Keeps near-black entries for dark pieces: lightness 17 earns them -1500, 25
                    // costs +2500, and from 30 on the cost is +5000.
                    if (palL_[size_t(c)] < 15)
                        cost += 5000 * SmoothStep(20, 30, lp) - 3000 * (1 - SmoothStep(12, 22, lp));
                }
                // The first colour is taken unconditionally because costs can be negative.
                if (c == 0 || cost < bestCost) best = c, bestCost = cost;
            }
            PieceColor[size_t(p)] = best;
        }
    }
    auto colorOf = [&](int32_t piece) { return piece >= 0 ? std::max(0, PieceColor[size_t(piece)]) : 0; };

    // 9. Features from the finer map.
    if (!fine.empty()) {
        const ComponentMap comps(fine, w, h);
        const int32_t nc = comps.Count();
        std::vector<double> fs(size_t(nc) * 3, 0.0);
        for (size_t i = 0; i < n; ++i) {
            double* s = &fs[size_t(comps.Map[i]) * 3];
            s[0] += lab[0][i], s[1] += lab[1][i], s[2] += lab[2][i];
        }
        // From 3 x 3 style units up to 3 percent of the working picture.
        const float minSize = (3 * u_) * (3 * u_), maxSize = 0.03f * float(n);
        const float reach = 0.3f * std::sqrt(fullW_ * fullW_ + fullH_ * fullH_);
        for (int32_t k = 0; k < nc; ++k) {
            const float size = float(comps.Size[size_t(k)]);
            if (size < minSize || size > maxSize) continue;
            const int32_t first = comps.First[size_t(k)];
            // The component's First pixel stands for its position, both for the distance from the
            // whole picture's centre and for the piece it is compared with.
            const float fx = float(first % w) + offX_ - fullW_ / 2, fy = float(first / w) + offY_ - fullH_ / 2;
            if (std::sqrt(fx * fx + fy * fy) > reach) continue;
            const int32_t p = PieceOf[size_t(first)];
            const double* s = &sum[size_t(p) * 6];
            if (s[0] <= 0) continue;
            const double* f = &fs[size_t(k) * 3];
            const float l = float(f[0] / size), a = float(f[1] / size), b = float(f[2] / size);
            const float lp = float(s[1] / s[0]), ap = float(s[2] / s[0]), bp = float(s[3] / s[0]);
            const float dl = l - lp, dc = std::sqrt((a - ap) * (a - ap) + (b - bp) * (b - bp));
            // A detail must differ from the piece's mean by 14 in lightness or 22 in colour to
            // become a feature.
            if (!(std::fabs(dl) >= 14 || dc >= 22)) continue;
            const int32_t own = colorOf(p);
            int32_t pick;
            // Dark coloured details get their colour strengthened by half, while dark neutral ones
            // go to the entry nearest black, even if that is the piece's own colour.
            if (dl < -14)
                pick = std::sqrt(a * a + b * b) > 25 ? NearestPalette(own, l, 1.5f * a, 1.5f * b)
                                                    : NearestPalette(-1, 4, 0, 0);
            else if (dl > 14)
                pick = NearestPalette(own, std::min(100.0f, l + 10), 0.5f * a, 0.5f * b);
            else
                pick = NearestPalette(own, l, 1.5f * a, 1.5f * b);
            // The complement marks a feature and keeps index 0 distinct: 0 becomes -1, 3 becomes
            // -4. Half the tolerance preserves more of a small shape.
            AddPoly(comps.Trace(k, 0.5f * tol), ~pick);
        }
    }
    for (FloatPlane& p : lab) FloatPlane().swap(p);

    // 10. Flat paint.
    for (size_t i = 0; i < n; ++i) PaintPalette(scene, i, colorOf(PieceOf[i]));

    // 11. Outline paint: the smoothed outlines over the staircase edges, features on top.
    const std::vector<int32_t> order = PaintOrder();
    for (const int32_t k : order) {
        const CubistPoly& poly = Polys[size_t(k)];
        const bool region = poly.Lab >= 0;
        ScanlineFill(poly.Pts, w, h, [&](int32_t y, int32_t x0, int32_t x1) {
            for (int32_t x = x0; x <= x1; ++x) {
                const size_t i = size_t(y) * w + x;
                int32_t c;
                if (region) {
                    // Looks up the outline's label, not the pixel's own, so the plane's colour
                    // crosses the stepped edge while the facets still divide it.
                    const int32_t p = FindPiece(poly.Lab, float(x) + 0.5f, float(y) + 0.5f);
                    c = colorOf(p >= 0 ? p : PieceOf[i]);
                } else {
                    c = ~poly.Lab;
                }
                PaintPalette(scene, i, c);
            }
        });
    }

    // 12. The vector form.
    if (shapes) MakeShapes(order, *shapes);
}

// Repeats steps 10 and 11 as polygons: the traced pieces as a base without gaps from dropped
// regions, then the smoothed outlines cut along the lines.
void CubistStage::MakeShapes(const std::vector<int32_t>& order, std::vector<CPShape>& shapes) const {
    shapes.clear();
    const int32_t w = w_, h = h_;
    auto colorOf = [&](int32_t piece) { return piece >= 0 ? std::max(0, PieceColor[size_t(piece)]) : 0; };
    {
        // Here the labels are piece numbers, so comps.Label gives a piece, and a piece in several
        // separate parts yields one shape for each.
        const ComponentMap comps(PieceOf, w, h);
        const int32_t nc = comps.Count();
        std::vector<Polyline> outline(static_cast<size_t>(nc));
        std::vector<float> area(static_cast<size_t>(nc));
        std::vector<int32_t> byArea(static_cast<size_t>(nc));
        for (int32_t k = 0; k < nc; ++k) {
            outline[size_t(k)] = comps.Trace(k, 0.5f);
            area[size_t(k)] = PolyArea(outline[size_t(k)]);
            byArea[size_t(k)] = k;
        }
        std::sort(byArea.begin(), byArea.end(), [&](int32_t a, int32_t b) {
            return area[size_t(a)] != area[size_t(b)] ? area[size_t(a)] > area[size_t(b)] : a < b;
        });
        for (const int32_t k : byArea)
            if (!outline[size_t(k)].empty()) AddShape(shapes, outline[size_t(k)], colorOf(comps.Label[size_t(k)]));
    }
    for (const int32_t k : order) {
        const CubistPoly& poly = Polys[size_t(k)];
        if (poly.Lab < 0) {
            AddShape(shapes, poly.Pts, ~poly.Lab);
            continue;
        }
        std::vector<Polyline> parts{poly.Pts};
        // Replaces each part by what lies on either side of the line; two lines crossing inside a
        // square make four parts. Slivers of area 0.05 or less are dropped.
        auto split = [&](const CubistLine& l) {
            std::vector<Polyline> next;
            for (const Polyline& part : parts) {
                for (int32_t side = 1; side >= 0; --side) {
                    Polyline r = ClipHalfPlane(part, side, l.PX, l.PY, l.S, l.C);
                    if (r.size() >= 3 && PolyArea(r) > 0.05f) next.push_back(std::move(r));
                }
            }
            parts = std::move(next);
        };
        for (const CubistLine& l : Facets) split(l);
        if (nL_ > 0 && size_t(poly.Lab) * nL_ < cuts_.size())
            for (int32_t j = 0; j < nL_; ++j) split(cuts_[size_t(poly.Lab) * nL_ + j]);
        for (const Polyline& part : parts) {
            // All corners of a part lie on one side of each line, so their mean does too and gives
            // the right key, even when it falls outside a hollow part.
            float mx = 0, my = 0;
            for (const PointF& p : part) mx += p.X, my += p.Y;
            mx /= float(part.size()), my /= float(part.size());
            int32_t piece = FindPiece(poly.Lab, mx, my);
            if (piece < 0) {
                // No pixel centre had this key, so the piece under the mean is used, with the
                // position held inside the picture.
                const int32_t x = std::clamp(static_cast<int32_t>(mx), 0, w - 1);
                const int32_t y = std::clamp(static_cast<int32_t>(my), 0, h - 1);
                piece = PieceOf[size_t(y) * w + x];
            }
            AddShape(shapes, part, colorOf(piece));
        }
    }
}

} // namespace tq::classic
