/*
 * Turns a picture into four differently coloured half-size panels in two passes. The analysis
 * shrinks the picture to a grid, segments it twice (first to find the background, then to give the
 * other regions their roles) and derives a signed ink field. The paint pass reads only that
 * result, mapping output pixels back to the grid, so one analysis can serve several crops,
 * palettes and screen strengths. Order matters inside the analysis: labels and colour planes are
 * replaced, released or moved out once their last reader is done.
 */
#include "effects/classic/pop_art_print.h"

#include "effects/classic/domain_transform.h"
#include "effects/classic/downscale_image.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/make_weave.h"
#include "effects/classic/par_bands.h"
#include "effects/classic/plane_map.h"
#include "effects/classic/rgb_to_hsv.h"
#include "effects/classic/score_rank.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tq::classic {

// The columns are the ground, figure and third colour; yellow and accent are the same in all rows
// and come from the header.
const uint32_t kPanelPalette[8][3] = {
    {0xEC2A8C, 0xF6A6C4, 0x3DBFD2}, {0x1FA6A2, 0xF8C6D6, 0x3B6CC4}, {0xF7941D, 0xF9CFDA, 0x35B6C8},
    {0xE3262B, 0xF8BE96, 0x2F55B8}, {0x2E57C4, 0xF4A0BE, 0xEC2A8C}, {0x8DC63F, 0xE8B4D8, 0x7B3FA0},
    {0x7A3E9D, 0xFAC4A0, 0x1FA6A2}, {0x16A9E0, 0xF7A1C0, 0xF7941D},
};

namespace {

// The colour layer's offset per panel, in fractions of the grid.
constexpr float kPanelShiftX[4] = {0.007f, -0.006f, 0.005f, -0.007f};
// A positive shift moves the colours right or down, because PaintPopArt subtracts it from the
// sampling position. On a grid 1000 wide, panel 0 shows at column 100 the role stored at column
// 93.
constexpr float kPanelShiftY[4] = {0.005f, 0.007f, -0.006f, -0.004f};

constexpr double kGridPixels = 1500000.0;

// Ties go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// Needs a < b, since equal bounds would divide by zero.
float SmoothStep(float a, float b, float x) {
    const float t = (x - a) / (b - a);
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

void Report(const PrintPercent& progress, int32_t percent) {
    if (progress) progress(percent);
}

// Per region of the current labels: size, border contact, mean row, detail and
// colour, and how many of its pixels lie in the middle of the grid.
struct RegionStats {
    // The vectors are indexed by region label. A region whose pixels are all masked out has count
    // 0 and zeros elsewhere, so users must weigh or test the count.
    std::vector<int32_t> count;
    std::vector<uint8_t> top, side;  // touches the top row; the left or right column
    std::vector<float> row, detail, r, g, b, centre;
};

// The analysis grid's planes and the labels of the current segmentation.
struct Grid {
    int32_t pw = 0, ph = 0;
    FloatPlane R, G, B, D;
    std::vector<int32_t> labels;
    int32_t regions = 0;

    // Pixels whose mask byte is not 0 are left out (no mask: every pixel counts).
    RegionStats Stats(const std::vector<uint8_t>* mask) const {
        // Labels index the sums unchecked, so they must lie in 0..regions-1, and Segment and the
        // detail plane D must come first. Sums are kept in double and become float only as means,
        // which limits the rounding error of large regions.
        RegionStats s;
        const size_t n = size_t(regions);
        s.count.assign(n, 0);
        s.top.assign(n, 0);
        s.side.assign(n, 0);
        std::vector<double> row(n), det(n), sr(n), sg(n), sb(n);
        s.centre.assign(n, 0.0f);
        // The middle is a box around the grid centre, 40 % of the width by 50 % of the height.
        const double cx = pw / 2.0, cy = ph / 2.0, rx = 0.2 * pw, ry = 0.25 * ph;
        for (int32_t y = 0; y < ph; ++y) {
            const bool middleRow = std::fabs(y - cy) < ry;
            for (int32_t x = 0; x < pw; ++x) {
                const size_t p = size_t(y) * pw + x;
                if (mask && (*mask)[p] != 0) continue;
                const size_t k = size_t(labels[p]);
                ++s.count[k];
                row[k] += y;
                det[k] += D[p];
                sr[k] += R[p], sg[k] += G[p], sb[k] += B[p];
                if (y == 0) s.top[k] = 1;
                if (x == 0 || x == pw - 1) s.side[k] = 1;
                if (middleRow && std::fabs(x - cx) < rx) s.centre[k] += 1.0f;
            }
        }
        s.row.assign(n, 0.0f), s.detail.assign(n, 0.0f), s.r.assign(n, 0.0f), s.g.assign(n, 0.0f),
            s.b.assign(n, 0.0f);
        for (size_t k = 0; k < n; ++k) {
            if (s.count[k] <= 0) continue;
            const double c = s.count[k];
            s.row[k] = float(row[k] / c), s.detail[k] = float(det[k] / c);
            s.r[k] = float(sr[k] / c), s.g[k] = float(sg[k] / c), s.b[k] = float(sb[k] / c);
        }
        return s;
    }

    // Replaces the labels and the region count together. Statistics taken earlier do not fit the
    // new numbering, so anything needed later must first be saved per pixel, as bgPix is.
    void Segment(OPTeam* team, const PlaneMapSettings& settings) {
        const FloatPlane* planes[3] = {&R, &G, &B};
        PlaneMap map = BuildPlaneMap(planes, pw, ph, team, settings);
        labels = std::move(map.Labels);
        regions = map.Count;
    }
};

// The bin of the first running count that reaches `share` of the counted pixels.
int32_t HistogramQuantile(const std::vector<int64_t>& bins, int64_t counted, double share) {
    // With bins {2, 3, 5}, 10 counted and share 0.5 the running count goes 2, 5 and bin 1 is
    // returned. With nothing counted the first bin already satisfies the test, giving 0.
    int64_t running = 0;
    for (size_t b = 0; b < bins.size(); ++b) {
        running += bins[b];
        if (double(running) >= share * double(counted)) return int32_t(b);
    }
    return 0;
}

} // namespace

PopArtAnalysis PopArtLayout(int32_t w0, int32_t h0) {
    PopArtAnalysis a;
    a.W0 = w0, a.H0 = h0;
    a.TW = (w0 + 1) / 2, a.TH = (h0 + 1) / 2;
    // The scale never enlarges. A 4000 x 3000 picture has panels of 2000 x 1500, so k is about
    // 0.707 and the grid becomes 1414 x 1061.
    const double k = std::min(1.0, std::sqrt(kGridPixels / (double(a.TW) * a.TH)));
    // The lower bound of 8 overrides the scale for tiny pictures, whose grid is then larger than
    // the panel.
    a.PW = std::max(8, RoundEven(a.TW * k));
    a.PH = std::max(8, RoundEven(a.TH * k));
    return a;
}

// Dividing by 101 keeps p4 = 100 on the last row: 800 div 101 is 7, where a division by 100 would
// give 8 and leave the table.
int32_t PopArtBase(int32_t p4) { return (std::clamp(p4, 0, 100) * 8) / 101; }

bool PopArtIsSkin(float r, float g, float b) {
    float h = 0, s = 0, v = 0;
    RGBToHSV(r, g, b, h, s, v);
    const float hd = 360 * h;
    // Red sits where the hue wraps, hence the two ranges joined by "or". The lower saturation
    // bound rejects greys, whose hue means nothing.
    return (hd < 35 || hd > 340) && s > 0.07f && s < 0.7f && v > 0.25f;
}

float PopArtWeightedMedian(const std::vector<float>& values, const std::vector<int32_t>& counts) {
    if (values.empty()) return 0;
    int64_t total = 0;
    for (int32_t c : counts) total += c;
    // Ascending: the ranking of the negated values (the tolerance is symmetric).
    std::vector<float> negated(values.size());
    for (size_t i = 0; i < values.size(); ++i) negated[i] = -values[i];
    // Regions with count 0 do not advance the running count, so their placeholder value 0 cannot
    // be chosen unless the total is 0 too. Values {0.3, 0.1, 0.2} with counts {1, 5, 2} give 0.1,
    // as 2 * 5 already reaches 8.
    int64_t running = 0;
    for (int32_t r : RankByScore(negated)) {
        running += counts[size_t(r)];
        if (2 * running >= total) return values[size_t(r)];
    }
    return 0;
}

std::vector<uint8_t> PopArtRanking(const std::vector<float>& luma, const std::vector<int32_t>& counts,
                                   int64_t total) {
    std::vector<uint8_t> roles(luma.size(), kRoleThird);
    int64_t cum = 0;
    for (int32_t r : RankByScore(luma)) {
        // The role is chosen before the region's own pixels are added, so a region straddling a
        // limit keeps the earlier role. Counts 50, 35, 15 from the brightest, of 100, see 0, 50
        // and 85: figure, yellow, third.
        if (double(cum) < 0.45 * double(total)) roles[size_t(r)] = kRoleFigure;
        else if (double(cum) < 0.8 * double(total)) roles[size_t(r)] = kRoleYellow;
        cum += counts[size_t(r)];
    }
    return roles;
}

PopArtAnalysis AnalysePopArt(const OPImage& src, int32_t p1, int32_t p2, int32_t p3, OPTeam* team,
                             const PrintPercent& progress) {
    PopArtAnalysis out = PopArtLayout(src.W, src.H);
    Grid g;
    g.pw = out.PW, g.ph = out.PH;
    const int32_t pw = g.pw, ph = g.ph;
    const size_t n = size_t(pw) * ph;
    const double N = double(n);
    // Lengths below are meant for a grid whose longer side is 1600; u1 scales them so that the
    // look does not depend on the picture size.
    const float u1 = float(std::max(pw, ph)) / 1600.0f;

    {
        const OPImage small = DownscaleImage(src, pw, ph);
        g.R.resize(n), g.G.resize(n), g.B.resize(n);
        for (size_t p = 0; p < n; ++p) {
            g.B[p] = small.Px[p * 3 + 0] / 255.0f;
            g.G[p] = small.Px[p * 3 + 1] / 255.0f;
            g.R[p] = small.Px[p * 3 + 2] / 255.0f;
        }
    }
    Report(progress, 5);

    // The mean gap between the largest and smallest channel. A grey picture has no usable hue, so
    // the skin tests are bypassed for it further down.
    double spread = 0;
    for (size_t p = 0; p < n; ++p)
        spread += std::max({g.R[p], g.G[p], g.B[p]}) - std::min({g.R[p], g.G[p], g.B[p]});
    const bool grey = spread / N < 0.06;
    out.Grey = grey;

    {
        FloatPlane L(n);
        for (size_t p = 0; p < n; ++p) L[p] = Luma(g.R[p], g.G[p], g.B[p]);
        const FloatPlane blurred = GaussBlurCopy(L, pw, ph, 2.5f * u1, team);
        g.D.resize(n);
        // Detail is the distance of the luma from its local average: near 0 in flat areas, high at
        // edges and in texture.
        for (size_t p = 0; p < n; ++p) g.D[p] = std::fabs(L[p] - blurred[p]);
    }

    // Background: the first, coarser segmentation.
    PlaneMapSettings first;
    first.Cell = 8 * u1, first.MaxCost = 9, first.MinArea = (20 * u1) * (20 * u1), first.SmoothSigma = 4 * u1;
    first.Soft = 0, first.CenterX = first.CenterY = first.Radius = 0, first.Grow = 0;
    g.Segment(team, first);
    std::vector<uint8_t> bgPix(n, 0);
    {
        const RegionStats s = g.Stats(nullptr);
        const float medDetail = PopArtWeightedMedian(s.detail, s.count);
        std::vector<uint8_t> background(size_t(g.regions), 0);
        for (size_t r = 0; r < background.size(); ++r) {
            // Touching the bottom edge alone does not count, and side contact counts only when the
            // region's mean row is in the upper 60 %. The region must also be large, smooth,
            // mostly outside the middle and, in colour pictures, not skin.
            const bool border = s.top[r] || (s.side[r] && s.row[r] < 0.6 * ph);
            background[r] = border && s.count[r] > 0.003 * N && s.detail[r] <= 1.5f * medDetail &&
                            s.centre[r] < 0.25f * float(s.count[r]) && (grey || !PopArtIsSkin(s.r[r], s.g[r], s.b[r]));
        }
        // Saved per pixel because the second segmentation renumbers the regions.
        for (size_t p = 0; p < n; ++p) bgPix[p] = background[size_t(g.labels[p])];
    }
    Report(progress, 25);

    // Roles: the second segmentation, of the painted (not background) pixels.
    const float s1 = std::pow(2.0f, float(p1 - 50) / 50.0f);
    PlaneMapSettings second;
    second.Cell = 12 * u1, second.MaxCost = 20 * s1, second.MinArea = (45 * u1 * s1) * (45 * u1 * s1);
    second.SmoothSigma = 6 * u1, second.Soft = 0, second.CenterX = second.CenterY = second.Radius = 0;
    second.Grow = 0;
    // This labels the whole grid; the background is left out only when Stats gets the mask. A
    // region lying wholly in the background therefore exists with count 0.
    g.Segment(team, second);
    Report(progress, 45);

    std::vector<uint8_t>& roleA = out.Roles;
    {
        const RegionStats s = g.Stats(&bgPix);
        const size_t regions = size_t(g.regions);
        std::vector<float> pl(regions);
        int64_t total = 0;
        for (size_t r = 0; r < regions; ++r) {
            pl[r] = Luma(s.r[r], s.g[r], s.b[r]);
            total += s.count[r];
        }
        const float medLum = PopArtWeightedMedian(pl, s.count);
        const float medDetail = PopArtWeightedMedian(s.detail, s.count);

        std::vector<uint8_t> foreground(regions, 0);
        double fg = 0, sy = 0, syy = 0;
        for (size_t r = 0; r < regions; ++r) {
            if (s.count[r] < 0.002 * N) continue;
            // Without hue, bright and smooth regions stand in for skin.
            foreground[r] = grey ? (pl[r] >= medLum && s.detail[r] <= medDetail)
                                 : (PopArtIsSkin(s.r[r], s.g[r], s.b[r]) && s.detail[r] <= 1.3f * medDetail);
            if (!foreground[r]) continue;
            // Pixel-weighted sums of the mean row and its square, from which the figure's vertical
            // centre and spread follow.
            fg += s.count[r];
            sy += double(s.count[r]) * s.row[r];
            syy += double(s.count[r]) * s.row[r] * s.row[r];
        }
        std::vector<uint8_t> roles;
        // The test fg > 0 also protects the divisions below when no painted pixel exists and both
        // sides of the comparison are 0.
        out.Figure = fg > 0 && fg >= 0.02 * double(total);
        if (out.Figure) {
            const double my = sy / fg;
            // Rounding can push the variance of a one-row figure slightly below 0, and the square
            // root would then be NaN.
            const double sd = std::sqrt(std::max(0.0, syy / fg - my * my));
            roles.assign(regions, kRoleThird);
            for (size_t r = 0; r < regions; ++r) {
                // Other regions turn yellow when they lie above the figure's centre plus half its
                // spread: with my = 400 and sd = 100, a mean row under 450. Tiny or lower ones
                // stay third.
                if (foreground[r]) roles[r] = kRoleFigure;
                else if (s.row[r] < my + 0.5 * sd && s.count[r] >= 0.004 * N) roles[r] = kRoleYellow;
            }
        } else {
            roles = PopArtRanking(pl, s.count, total);
        }
        // Runs after both ways of assigning roles, so a small, clearly red region becomes accent
        // even if it was figure.
        for (size_t r = 0; r < regions; ++r)
            if (s.r[r] - std::max(s.g[r], s.b[r]) > 0.15f && s.r[r] > 0.35f && s.count[r] < 0.03 * N)
                roles[r] = kRoleAccent;
        roleA.resize(n);
        // The background mask wins over the region's role, as a second-pass region may cover both
        // background and painted pixels.
        for (size_t p = 0; p < n; ++p) roleA[p] = bgPix[p] ? uint8_t(kRoleGround) : roles[size_t(g.labels[p])];
    }
    g.labels = {};
    bgPix = {};

    if (out.Figure) {
        // Textured parts of the figure, and the parts that are not skin, turn yellow.
        const float sigma = 4 * u1;
        const FloatPlane Rb = GaussBlurCopy(g.R, pw, ph, sigma, team);
        const FloatPlane Gb = GaussBlurCopy(g.G, pw, ph, sigma, team);
        const FloatPlane Bb = GaussBlurCopy(g.B, pw, ph, sigma, team);
        const FloatPlane Db = GaussBlurCopy(g.D, pw, ph, sigma, team);
        std::vector<int64_t> bins(1024, 0);
        int64_t figure = 0;
        for (size_t p = 0; p < n; ++p) {
            if (roleA[p] != kRoleFigure) continue;
            // The bins span detail 0 to 0.1, with larger values collected in the last one. A
            // detail of 0.02 falls into bin 204.
            ++bins[size_t(std::clamp(static_cast<int32_t>(Db[p] * 10230.0f), 0, 1023))];
            ++figure;
        }
        const float medD = float(HistogramQuantile(bins, figure, 0.5)) / 10230.0f;
        FloatPlane M(n, 0.0f);
        for (size_t p = 0; p < n; ++p) {
            if (roleA[p] != kRoleFigure) continue;
            if (Db[p] > 2.2f * medD) M[p] = 1;
            else M[p] = grey || PopArtIsSkin(Rb[p], Gb[p], Bb[p]) ? 0.0f : 1.0f;
        }
        // Blurring the 0/1 marks makes the test below a weighted vote of the neighbourhood: lone
        // marked pixels stay figure, and small holes in a marked area turn yellow with it. Pixels
        // outside the figure vote 0.
        GaussBlur(M, pw, ph, sigma, team);
        for (size_t p = 0; p < n; ++p)
            if (roleA[p] == kRoleFigure && M[p] > 0.5f) roleA[p] = kRoleYellow;
    }
    g.D = {};

    // The ink field: shadows under the threshold and pixels darker than around them.
    FloatPlane L2(n);
    {
        // The planes are moved out, so g holds no colours after this block; whatever needs them
        // has to come earlier.
        FloatPlane r = std::move(g.R), gr = std::move(g.G), b = std::move(g.B);
        DomainTransform({&r, &gr, &b}, pw, ph, team, 4 * u1, 0.1f);
        for (size_t p = 0; p < n; ++p) L2[p] = Luma(r[p], gr[p], b[p]);
    }
    const FloatPlane Lb = GaussBlurCopy(L2, pw, ph, 12 * u1, team);
    std::vector<int64_t> bins(1024, 0);
    int64_t painted = 0;
    for (size_t p = 0; p < n; ++p) {
        if (roleA[p] == kRoleGround) continue;
        ++bins[size_t(std::clamp(static_cast<int32_t>(L2[p] * 1023.0f), 0, 1023))];
        ++painted;
    }
    // The share of painted pixels to be inked as shadow: 0.14, 0.28, 0.56 for p3 = 0, 50, 100. The
    // clamp only acts on values outside that range.
    const float q = std::clamp(0.28f * std::pow(2.0f, float(p3 - 50) / 50.0f), 0.03f, 0.75f);
    const float t = float(HistogramQuantile(bins, painted, q)) / 1023.0f;
    // A higher p2 lowers the margin and so draws more outline: 0.14, 0.07, 0.035 for p2 = 0, 50,
    // 100.
    const float bias = 0.07f * std::pow(2.0f, float(50 - p2) / 50.0f);
    out.Ink.resize(n);
    for (size_t p = 0; p < n; ++p) {
        // Ground and accent get no shadow ink and need twice the margin. With L2 = 0.3, Lb = 0.4,
        // bias = 0.07 and t = 0.25 a figure pixel gets 0.03 and is inked, while a ground pixel
        // gets -0.04 and stays bare.
        if (roleA[p] == kRoleGround || roleA[p] == kRoleAccent) out.Ink[p] = Lb[p] - 2 * bias - L2[p];
        else out.Ink[p] = std::max(t - L2[p], Lb[p] - bias - L2[p]);
    }
    Report(progress, 65);
    return out;
}

void PaintPopArt(const PopArtAnalysis& a, int32_t p4, int32_t p5, int32_t ax, int32_t ay, int32_t aw, int32_t ah,
                 OPTeam* team, const PrintPercent& progress, OPImage& dst) {
    // The same 1600 reference as in the analysis, but measured on the panel, because weave and
    // noise live in output pixels.
    const float uo = float(std::max(a.TW, a.TH)) / 1600.0f;
    int32_t wn = 0;
    // MakeWeave sets wn, the side of the square tile that is repeated over the print.
    const FloatPlane weave = MakeWeave(4 * uo, wn);
    const float amt = float(std::clamp(p5, 0, 100)) / 100.0f;
    const int32_t base = PopArtBase(p4);
    const int32_t pw = a.PW, ph = a.PH;

    // The colour of every role in every panel, channels blue, green, red (0..1).
    float colours[4][5][3];
    for (int32_t m = 0; m < 4; ++m) {
        // Panels are numbered left to right, then top to bottom, and take consecutive rows with
        // wrap-around: base 7 uses rows 7, 0, 1, 2.
        const uint32_t* row = kPanelPalette[(base + m) % 8];
        // The order must follow the values of PopArtRole, since the role stored in the grid
        // indexes this table directly.
        const uint32_t packed[5] = {row[0], row[1], kPopArtYellow, row[2], kPopArtAccent};
        for (int32_t role = 0; role < 5; ++role)
            for (int32_t k = 0; k < 3; ++k) colours[m][role][k] = float((packed[role] >> (8 * k)) & 255u) / 255.0f;
    }
    const float mottleScale = 2.5f * uo, tintScale = 50 * uo;

    OPImage res;
    res.SetSize(aw, ah);
    const auto print = [&](int32_t first, int32_t lo, int32_t hi) {
        for (int32_t i = first + lo; i <= first + hi; ++i) {
            // Row e and column f count from the corner of the whole print, not of the crop; panel,
            // weave and noise depend on them, which makes crops match. They must not be negative,
            // as they index the weave through a remainder.
            const int32_t e = ay + i;
            const bool bottom = e >= a.TH;
            // Maps pixel centres to pixel centres; the result can fall just outside the grid, so
            // it is clamped before use.
            const float v = (float(e - (bottom ? a.TH : 0)) + 0.5f) * float(ph) / float(a.TH) - 0.5f;
            // Staying just under ph - 1 leaves a lower neighbour for the interpolation.
            const float vv = std::clamp(v, 0.0f, float(ph) - 1.001f);
            const int32_t y0 = static_cast<int32_t>(vv);
            const float fy = vv - float(y0);
            const int32_t y1 = std::min(y0 + 1, ph - 1);
            const float* weaveRow = weave.data() + size_t(e % wn) * wn;
            uint8_t* d = res.Row(i);
            for (int32_t j = 0; j < aw; ++j) {
                const int32_t f = ax + j;
                const bool right = f >= a.TW;
                const int32_t m = (right ? 1 : 0) + (bottom ? 2 : 0);
                const float r = (float(f - (right ? a.TW : 0)) + 0.5f) * float(pw) / float(a.TW) - 0.5f;
                // Roles are categories and cannot be blended, so the nearest one is taken. Only
                // this lookup is shifted; the ink below uses the unshifted position, which
                // produces the misregistration.
                const int32_t rc = std::clamp(RoundEven(r - float(pw) * kPanelShiftX[m]), 0, pw - 1);
                const int32_t vc = std::clamp(RoundEven(v - float(ph) * kPanelShiftY[m]), 0, ph - 1);
                const float* c = colours[m][a.Roles[size_t(vc) * pw + rc]];

                const float rr = std::clamp(r, 0.0f, float(pw) - 1.001f);
                const int32_t x0 = static_cast<int32_t>(rr);
                const float fx = rr - float(x0);
                const int32_t x1 = std::min(x0 + 1, pw - 1);
                const float* f0 = a.Ink.data() + size_t(y0) * pw;
                const float* f1 = a.Ink.data() + size_t(y1) * pw;
                const float top = f0[x0] + (f0[x1] - f0[x0]) * fx;
                const float low = f1[x0] + (f1[x1] - f1[x0]) * fx;
                // The interpolated field is cut at 0 with a narrow soft step, giving smooth ink
                // edges even where the grid is coarser than the panel. A field of exactly 0 yields
                // half coverage.
                const float ink = SmoothStep(-0.01f, 0.01f, top + (low - top) * fy);

                // The noise seeds 91 to 94 and, for the tint, 95 to 98 differ per panel, so the
                // panels do not share a pattern.
                const float ae =
                    ink * (0.84f + 0.16f * ValueNoise(m + 91, float(f) / mottleScale, float(e) / mottleScale));
                const float aj = 1 + 0.05f * (ValueNoise(m + 95, float(f) / tintScale, float(e) / tintScale) - 0.5f);
                // At p5 = 0 the factor is 1 and the screen vanishes; at 100 a weave value of 0
                // darkens by 14 %.
                const float sc = 1 - 0.14f * amt * (1 - weaveRow[f % wn]);
                for (int32_t k = 0; k < 3; ++k) {
                    // Ink pulls the colour towards 0.07 instead of black: full coverage without
                    // screen gives 18 of 255.
                    const float o = std::clamp((c[k] * aj * (1 - ae) + 0.07f * ae) * sc, 0.0f, 1.0f);
                    d[j * 3 + k] = static_cast<uint8_t>(RoundEven(o * 255.0f));
                }
            }
        }
    };
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        // The quarters join without gap or overlap: 10 rows split into 0-1, 2-4, 5-6 and 7-9.
        // Below 4 rows some quarters are empty.
        const int32_t first = ah * quarter / 4, last = (quarter + 1) * ah / 4 - 1;
        ParBands(team, last - first + 1, [&](int32_t lo, int32_t hi) { print(first, lo, hi); });
        Report(progress, 65 + (35 * (quarter + 1)) / 4);
    }
    // Assigned last, so an exception from progress leaves dst untouched.
    dst = std::move(res);
}

void CPSerigraf(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                int32_t ax, int32_t ay, int32_t aw, int32_t ah, const PrintPercent& progress) {
    if (src.W < 1 || src.H < 1 || src.Px.size() < size_t(src.W) * size_t(src.H) * 3) return;
    // Only aw is tested; the other three crop values are then replaced as well.
    if (aw < 1) ax = 0, ay = 0, aw = src.W, ah = src.H;
    OPTeam team(0);
    const PopArtAnalysis analysis = AnalysePopArt(src, p1, p2, p3, &team, progress);
    PaintPopArt(analysis, p4, p5, ax, ay, aw, ah, &team, progress, dst);
}

} // namespace tq::classic
