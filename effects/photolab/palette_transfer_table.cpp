// OKLab conversions, palette extraction and the palette transfer lattice.
#include "effects/photolab/palette_transfer_table.h"

#include "gfx/image.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tq {

namespace {

// Recolours pixels with the palette of a reference picture through a lookup lattice. Byte samples
// of both pictures become OKLab points; from these the model builder derives a lightness curve,
// two small palettes, a plan that spreads each source colour over the reference colours, and a
// chroma scale. The table builder evaluates that model at the lattice points, and the row pass
// then only interpolates in the finished table. Lightness is mapped before chroma, because the
// source palette is extracted from points that have already gone through the curve.
struct ByteTables {
    double linear[256];
    int index[256];
    float frac[256];
    ByteTables() {
        for (int v = 0; v < 256; ++v) {
            linear[v] = SRGBToLinear(v / 255.0);
            const float t = static_cast<float>(v * 32) / 255.0f;
            // Byte 255 gives t = 32, the last lattice point, so it is held in cell 31 with
            // fraction 1 and the point after a cell always exists. Byte 128 gives t of about
            // 16.06: cell 16, fraction 0.06.
            index[v] = std::min(31, static_cast<int>(t));
            frac[v] = t - static_cast<float>(index[v]);
        }
    }
};

// Filled on the first call; the language runs this initialisation once even when several threads
// arrive together.
const ByteTables& Tables() {
    static const ByteTables tables;
    return tables;
}

// Round to nearest, halves to even (the default rounding mode).
inline int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

inline int ClampByte(int v) { return std::clamp(v, 0, 255); }

} // namespace

double SRGBToLinear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

// The clamps also absorb the small overshoot that OKLabToLinearRGB accepts: -0.0001 becomes 0 and
// 1.0001 becomes 1.
double LinearToSRGB(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (x <= 0.0031308) return 12.92 * x;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double SafeCubeRoot(double x) { return x <= 0 ? 0 : std::cbrt(x); }

OKLab LinearRGBToOKLab(double r, double g, double b) {
    const double l = SafeCubeRoot(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = SafeCubeRoot(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = SafeCubeRoot(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Undoes LinearRGBToOKLab by cubing where that took cube roots. The tolerance keeps rounding noise
// at the borders from sending displayable colours into the halving search of TransferColour.
bool OKLabToLinearRGB(double L, double a, double b, double& r, double& g, double& bl) {
    double l = L + 0.3963377774 * a + 0.2158037573 * b;
    double m = L - 0.1055613458 * a - 0.0638541728 * b;
    double s = L - 0.0894841775 * a - 1.2914855480 * b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    auto in = [](double v) { return v >= -0.0001 && v <= 1.0001; };
    return in(r) && in(g) && in(bl);
}

// The mask keeps the index inside the 256 entries by wrapping, not clamping: 256 reads entry 0.
double ByteToLinear(int v) { return Tables().linear[v & 255]; }
int LatticeIndex(int v) { return Tables().index[v & 255]; }
float LatticeFrac(int v) { return Tables().frac[v & 255]; }

std::vector<OKLab> RGBBytesToOKLab(const PixelSample& sample) {
    const ByteTables& t = Tables();
    const size_t n = sample.size() / 3;
    std::vector<OKLab> out(n);
    for (size_t k = 0; k < n; ++k)
        out[k] = LinearRGBToOKLab(t.linear[sample[3 * k]], t.linear[sample[3 * k + 1]], t.linear[sample[3 * k + 2]]);
    return out;
}

// Runs a fixed number of rounds without randomness or a convergence test, so equal input gives an
// equal palette. Fewer than K colours come back when there are fewer points or when centres end up
// empty.
OKLabPalette ExtractPaletteOKLab(const std::vector<OKLab>& points, int K, double chromaWeight) {
    OKLabPalette result;
    const int n = static_cast<int>(points.size());
    K = std::min(K, n);
    if (K <= 0) return result;

    // Farthest-point seeding from the point nearest the mean.
    OKLab mean;
    for (const OKLab& p : points) {
        mean.L += p.L;
        mean.a += p.a;
        mean.b += p.b;
    }
    mean.L /= n;
    mean.a /= n;
    mean.b /= n;
    int first = 0;
    double best = PaletteDistance(points[0], mean);
    for (int i = 1; i < n; ++i) {
        const double d = PaletteDistance(points[i], mean);
        if (d < best) {
            best = d;
            first = i;
        }
    }
    std::vector<OKLab> centres{points[first]};
    std::vector<double> D(n);
    // D[i] is the distance to the nearest seed so far. A new seed can only lower it, so one pass
    // per seed is enough.
    for (int i = 0; i < n; ++i) D[i] = PaletteDistance(points[i], centres[0]);
    while (static_cast<int>(centres.size()) < K) {
        // When the points have fewer than K distinct colours, D becomes all zero and point 0 is
        // added again. Such a duplicate loses ties to the earlier centre and is dropped at the end
        // if it stays empty.
        int far = 0;
        for (int i = 1; i < n; ++i)
            if (D[i] > D[far]) far = i;
        centres.push_back(points[far]);
        for (int i = 0; i < n; ++i) D[i] = std::min(D[i], PaletteDistance(points[i], points[far]));
    }

    std::vector<double> weight(n);
    // With chromaWeight 12 a point of chroma 0.1 weighs 2.2 against 1 for a grey, so vivid points
    // pull their centre harder. The weight plays no part in choosing the owner.
    for (int i = 0; i < n; ++i)
        weight[i] = 1.0 + chromaWeight * std::sqrt(points[i].a * points[i].a + points[i].b * points[i].b);
    std::vector<int> counts(K);
    std::vector<int> owner(n);
    for (int iter = 0; iter < 14; ++iter) {
        for (int i = 0; i < n; ++i) {
            int bestC = 0;
            double bestD = PaletteDistance(points[i], centres[0]);
            for (int c = 1; c < K; ++c) {
                const double d = PaletteDistance(points[i], centres[c]);
                if (d < bestD) {
                    bestD = d;
                    bestC = c;
                }
            }
            owner[i] = bestC;
        }
        std::vector<OKLab> sums(K);
        std::vector<double> wsum(K, 0.0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int i = 0; i < n; ++i) {
            const int c = owner[i];
            const double w = weight[i];
            sums[c].L += w * points[i].L;
            sums[c].a += w * points[i].a;
            sums[c].b += w * points[i].b;
            wsum[c] += w;
            ++counts[c];
        }
        // A centre without points keeps its place, which avoids dividing by zero, and may still
        // win points in a later round.
        for (int c = 0; c < K; ++c)
            if (counts[c] > 0) centres[c] = {sums[c].L / wsum[c], sums[c].a / wsum[c], sums[c].b / wsum[c]};
    }
    for (int c = 0; c < K; ++c)
        if (counts[c] > 0) {
            result.Colors.push_back(centres[c]);
            // The share counts points, not chroma weights. It is above 0 for each returned colour,
            // which the logarithms in BuildPaletteTransferModel rely on.
            result.Weights.push_back(static_cast<double>(counts[c]) / n);
        }
    return result;
}

std::array<double, 17> LightnessQuantiles(const std::vector<OKLab>& points) {
    std::array<double, 17> q{};
    const int n = static_cast<int>(points.size());
    if (n == 0) return q;
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) s[i] = points[i].L;
    std::sort(s.begin(), s.end());
    // One value leaves no pair to interpolate, and the clamp below would get an upper bound of -1.
    if (n == 1) {
        q.fill(s[0]);
        return q;
    }
    for (int j = 0; j <= 16; ++j) {
        const double g = j / 16.0 * (n - 1);
        // The cap n - 2 keeps s[o + 1] valid: at j = 16, g is n - 1 and the fraction 1 picks the
        // last value. With n = 5, j = 1 gives g = 0.25, a quarter of the way from s[0] to s[1].
        const int o = std::clamp(static_cast<int>(g), 0, n - 2);
        q[j] = s[o] + (s[o + 1] - s[o]) * (g - o);
    }
    return q;
}

// Interpolates between the 17 curve points and continues with slope 1 beyond both ends. SrcCurve
// must rise strictly, or the division by its step could hit zero. CurveStrength 0 leaves a
// lightness in 0..1 unchanged.
double ToneMapLightness(const PaletteMapping& m, double x) {
    const auto& qs = m.SrcCurve;
    const auto& qr = m.RefCurve;
    double y;
    if (x <= qs[0]) {
        y = qr[0] + (x - qs[0]);
    } else if (x >= qs[16]) {
        y = qr[16] + (x - qs[16]);
    } else {
        int k = 1;
        while (k < 16 && x > qs[k]) ++k;
        y = qr[k - 1] + (x - qs[k - 1]) / (qs[k] - qs[k - 1]) * (qr[k] - qr[k - 1]);
    }
    return std::clamp(x + (y - x) * m.CurveStrength, 0.0, 1.0);
}

// Weighs the source colours by closeness; each adds the reference chroma of its plan row and a
// bounded part of the colour's own offset from it. Target and residual are returned apart because
// the callers scale only the target.
std::array<double, 4> MapPaletteChroma(const PaletteMapping& m, const OKLab& colour) {
    std::array<double, 4> out{};
    const int S = static_cast<int>(m.Src.Colors.size());
    const int R = static_cast<int>(m.Ref.Colors.size());
    if (S == 0) return out;
    std::vector<double> u(S), gate(R);
    double dmin = 0;
    for (int i = 0; i < S; ++i) {
        u[i] = PaletteDistance(m.Src.Colors[i], colour);
        dmin = i == 0 ? u[i] : std::min(dmin, u[i]);
    }
    double U = 0;
    for (int i = 0; i < S; ++i) {
        // Subtracting dmin makes the nearest colour's exponent 0, so U stays above zero even when
        // Sigma is as small as 1e-9.
        u[i] = m.Src.Weights[i] * std::exp(-(u[i] - dmin) / (2 * m.Sigma));
        U += u[i];
    }
    for (int j = 0; j < R; ++j) {
        // The gate is 1 where the lightness equals c and falls linearly to 0 at black and white: c
        // = 0.5 and L = 0.75 give 0.5. The limits on c keep both divisors off zero.
        const double c = std::clamp(m.Ref.Colors[j].L, 0.05, 0.95);
        gate[j] = colour.L > c ? (1 - colour.L) / (1 - c) : colour.L / c;
    }
    for (int i = 0; i < S; ++i) {
        const double wi = u[i] / U;
        // Skips colours of negligible weight without renormalising the rest; written as a
        // negation, the test skips NaN too.
        if (!(wi >= 1e-5)) continue;
        double ta = 0, tb = 0;
        for (int j = 0; j < R; ++j) {
            const double pg = m.Plan[static_cast<size_t>(i) * R + j] * gate[j];
            ta += pg * m.Ref.Colors[j].a;
            tb += pg * m.Ref.Colors[j].b;
        }
        out[0] += wi * ta;
        out[1] += wi * tb;
        const double da = colour.a - m.Src.Colors[i].a, db = colour.b - m.Src.Colors[i].b;
        const double r = std::sqrt(da * da + db * db) + 1e-9;
        // Keeps small offsets nearly whole and limits long ones to 0.03: a length of 0.01 stays
        // about 0.0096, while 0.1 shrinks to about 0.03.
        const double k = 0.03 * std::tanh(r / 0.03) / r;
        out[2] += wi * da * k;
        out[3] += wi * db * k;
    }
    return out;
}

// The order of steps matters: the chroma scale comes last because it calls MapPaletteChroma, which
// needs the palettes, Plan and Sigma finished.
bool BuildPaletteTransferModel(PaletteTransferModel& model, const PixelSample& sourceSample,
                               const PixelSample& referenceSample, int numColors, int distribution,
                               int lightShadow, int saturation) {
    std::vector<OKLab> src = RGBBytesToOKLab(sourceSample);
    const std::vector<OKLab> ref = RGBBytesToOKLab(referenceSample);
    if (src.empty() || ref.empty()) return false;

    numColors = std::clamp(numColors, 0, 100);
    distribution = std::clamp(distribution, 0, 100);
    lightShadow = std::clamp(lightShadow, 0, 100);
    saturation = std::clamp(saturation, 0, 100);
    const double dist = distribution / 100.0;
    // 50 is neutral, 0 removes all chroma and 100 doubles it.
    model.saturation = saturation / 50.0;
    PaletteMapping& m = model.mapping;
    m = {};
    m.CurveStrength = lightShadow / 100.0;
    m.SrcCurve = LightnessQuantiles(src);
    const std::array<double, 17> qr = LightnessQuantiles(ref);
    // Equal quantiles, as in a flat picture, would give steps of zero; this tiny ramp keeps each
    // step positive for ToneMapLightness and for the clamp range below.
    for (int k = 0; k <= 16; ++k) m.SrcCurve[k] += k * 1e-6;
    // The reference curve's steps, limited to a third to three times the source's.
    std::array<double, 17> T{};
    for (int k = 1; k <= 16; ++k) {
        const double d = m.SrcCurve[k] - m.SrcCurve[k - 1];
        T[k] = T[k - 1] + std::clamp(qr[k] - qr[k - 1], d / 3, 3 * d);
    }
    // T holds only accumulated steps from 0; the offset places its middle on the reference's
    // median lightness.
    const double off = qr[8] - T[8];
    for (int k = 0; k <= 16; ++k) m.RefCurve[k] = std::clamp(T[k] + off, 0.0, 1.0);

    for (OKLab& p : src) p.L = ToneMapLightness(m, p.L);

    m.Src = ExtractPaletteOKLab(src, 20, 0.0);
    // Gives 2 to 16 colours: slider 0 asks for 2, 25 gives 3.5, rounded to 4, and so 6, and 100
    // asks for 16.
    m.Ref = ExtractPaletteOKLab(ref, RoundEven(numColors / 100.0 * 14) + 2, 12.0);
    const int S = static_cast<int>(m.Src.Colors.size());
    const int R = static_cast<int>(m.Ref.Colors.size());

    std::vector<double> C(static_cast<size_t>(S) * R);
    double meanC = 0;
    for (int i = 0; i < S; ++i)
        for (int j = 0; j < R; ++j) meanC += C[i * R + j] = PaletteDistance(m.Src.Colors[i], m.Ref.Colors[j]);
    meanC = std::max(1e-9, meanC / (S * R));

    // Soft nearest-colour assignment.
    std::vector<double> A(C.size());
    // Subtracting cmin gives the nearest colour the exponent 0, so the sum is at least 1. A colour
    // farther by 0.02 * meanC gets about 0.37 of the nearest one's weight.
    for (int i = 0; i < S; ++i) {
        double cmin = C[i * R];
        for (int j = 1; j < R; ++j) cmin = std::min(cmin, C[i * R + j]);
        double sum = 0;
        for (int j = 0; j < R; ++j) sum += A[i * R + j] = std::exp(-(C[i * R + j] - cmin) / (0.02 * meanC));
        for (int j = 0; j < R; ++j) A[i * R + j] /= sum;
    }

    // Entropy-regularised transport, Sinkhorn iterations in the log domain.
    const double eps = 0.01 * meanC;
    std::vector<double> f(S, 0.0), g(R, 0.0), e(std::max(S, R));
    // Alternately fits rows to the source shares and columns to the reference shares. Taking out
    // the largest exponent M before exp keeps the sums from overflowing or vanishing at this small
    // eps.
    for (int iter = 0; iter < 400; ++iter) {
        for (int i = 0; i < S; ++i) {
            double M = -INFINITY;
            for (int j = 0; j < R; ++j) M = std::max(M, e[j] = (g[j] - C[i * R + j]) / eps);
            double sum = 0;
            for (int j = 0; j < R; ++j) sum += std::exp(e[j] - M);
            f[i] = eps * (std::log(m.Src.Weights[i]) - M - std::log(sum));
        }
        for (int j = 0; j < R; ++j) {
            double M = -INFINITY;
            for (int i = 0; i < S; ++i) M = std::max(M, e[i] = (f[i] - C[i * R + j]) / eps);
            double sum = 0;
            for (int i = 0; i < S; ++i) sum += std::exp(e[i] - M);
            g[j] = eps * (std::log(m.Ref.Weights[j]) - M - std::log(sum));
        }
    }
    m.Plan.assign(C.size(), 0.0);
    for (int i = 0; i < S; ++i) {
        // Columns were fitted last, so row sums are only approximate and are divided out here.
        // Both parts of the mix then sum to 1 per row, and so does the blend: dist 0 is pure
        // nearest colour, 1 pure transport.
        double rowSum = 0;
        for (int j = 0; j < R; ++j) rowSum += m.Plan[i * R + j] = std::exp((f[i] + g[j] - C[i * R + j]) / eps);
        rowSum = std::max(1e-30, rowSum);
        for (int j = 0; j < R; ++j)
            m.Plan[i * R + j] = (1 - dist) * A[i * R + j] + dist * m.Plan[i * R + j] / rowSum;
    }

    double nearestSum = 0;
    if (S >= 2)
        for (int i = 0; i < S; ++i) {
            double best = INFINITY;
            for (int k = 0; k < S; ++k)
                if (k != i) best = std::min(best, PaletteDistance(m.Src.Colors[i], m.Src.Colors[k]));
            nearestSum += best;
        }
    // Ties the blending width to the typical gap between neighbouring source colours. With a
    // single colour the floor applies, and its normalised weight is 1 anyway.
    m.Sigma = std::max(1e-9, 0.35 * nearestSum / S);

    double rho = 0;
    for (const OKLab& p : ref) rho += p.a * p.a + p.b * p.b;
    rho = std::sqrt(rho / static_cast<double>(ref.size()));

    // Chroma scale measured on every fourth source point.
    std::vector<std::array<double, 4>> chroma;
    for (size_t k = 0; k < src.size(); k += 4) chroma.push_back(MapPaletteChroma(m, src[k]));
    double scale = 1;
    // Seeks the scale at which the result's RMS chroma matches the reference's rho. The residual
    // does not scale, so one division would not be exact and the step is repeated.
    for (int round = 0; round < 3; ++round) {
        double acc = 0;
        for (const auto& c : chroma) {
            const double x = scale * c[0] + c[2], y = scale * c[1] + c[3];
            acc += x * x + y * y;
        }
        const double rms = std::sqrt(acc / static_cast<double>(chroma.size()));
        scale = scale * rho / std::max(1e-6, rms);
    }
    // The final scale lies in 1.3..3.25, so even a grey reference, with rho 0, does not bring it
    // to zero.
    scale = std::clamp(scale, 1.0, 2.5) * 1.3;

    model.scale = scale;
    return true;
}

std::array<double, 3> TransferColour(const PaletteTransferModel& model, double r, double g, double b) {
    const OKLab lab = LinearRGBToOKLab(SRGBToLinear(r), SRGBToLinear(g), SRGBToLinear(b));
    const double L = ToneMapLightness(model.mapping, lab.L);
    const std::array<double, 4> c = MapPaletteChroma(model.mapping, {L, lab.a, lab.b});
    const double a = (model.scale * c[0] + c[2]) * model.saturation;
    const double bb = (model.scale * c[1] + c[3]) * model.saturation;
    double lr, lg, lb;
    if (!OKLabToLinearRGB(L, a, bb, lr, lg, lb)) {
        // The largest chroma factor that stays displayable, by halving.
        double lo = 0, hi = 1;
        // Factor 0 is a grey of lightness 0..1 and therefore displayable, so lo stays a valid
        // factor throughout. Twelve halvings narrow the gap to 1/4096.
        for (int h = 0; h < 12; ++h) {
            const double mid = (lo + hi) / 2;
            if (OKLabToLinearRGB(L, mid * a, mid * bb, lr, lg, lb))
                lo = mid;
            else
                hi = mid;
        }
        // The last probe may have been a rejected mid, so the components are computed again at lo.
        OKLabToLinearRGB(L, lo * a, lo * bb, lr, lg, lb);
    }
    return {LinearToSRGB(lr), LinearToSRGB(lg), LinearToSRGB(lb)};
}

std::vector<uint32_t> ReferenceSwatches(const PaletteTransferModel& model) {
    const OKLabPalette& ref = model.mapping.Ref;
    std::vector<int> order(ref.Colors.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return ref.Colors[x].L < ref.Colors[y].L; });
    std::vector<uint32_t> palette;
    for (int j : order) {
        const OKLab& c = ref.Colors[j];
        double r, g, b;
        // The range result can be ignored here because LinearToSRGB clamps each component before
        // it is packed into a byte.
        OKLabToLinearRGB(c.L, c.a, c.b, r, g, b);
        const uint32_t R8 = static_cast<uint32_t>(RoundEven(LinearToSRGB(r) * 255));
        const uint32_t G8 = static_cast<uint32_t>(RoundEven(LinearToSRGB(g) * 255));
        const uint32_t B8 = static_cast<uint32_t>(RoundEven(LinearToSRGB(b) * 255));
        palette.push_back((R8 << 16) | (G8 << 8) | B8);
    }
    return palette;
}

void BuildPaletteTransferTable(TransferTable& table, const PixelSample& sourceSample,
                               const PixelSample& referenceSample, int numColors, int distribution,
                               int lightShadow, int saturation, std::vector<uint32_t>& palette) {
    table.clear();
    palette.clear();
    PaletteTransferModel model;
    if (!BuildPaletteTransferModel(model, sourceSample, referenceSample, numColors, distribution, lightShadow,
                                   saturation))
        return;
    table.assign(kTransferTableSize, 0.0f);
    // Each ri writes its own block of 3267 floats and the model is only read, so the parallel
    // calls need no lock.
    ParallelFor(0, kTransferLattice, [&](int ri) {
        for (int gi = 0; gi < kTransferLattice; ++gi)
            for (int bi = 0; bi < kTransferLattice; ++bi) {
                const std::array<double, 3> c = TransferColour(model, ri / 32.0, gi / 32.0, bi / 32.0);
                float* t = &table[static_cast<size_t>(ri) * 3267 + gi * 99 + bi * 3];
                for (int k = 0; k < 3; ++k) t[k] = static_cast<float>(c[k]);
            }
    });
    palette = ReferenceSwatches(model);
}

void ApplyPaletteTransferRow(const TransferTable& table, const uint32_t* src, uint32_t* dst, int count,
                             float amount) {
    if (table.size() < static_cast<size_t>(kTransferTableSize)) return;
    const ByteTables& lt = Tables();
    const float* T = table.data();
    for (int x = 0; x < count; ++x) {
        const uint32_t p = src[x];
        const int A = PixA(p);
        // Transparent pixels are copied, which also keeps alpha 0 out of the division below.
        if (A == 0) {
            dst[x] = p;
            continue;
        }
        int v[3] = {PixR(p), PixG(p), PixB(p)};
        // The table expects unpremultiplied colour: 100 at alpha 200 becomes 127. The cap covers a
        // component larger than its alpha.
        if (A <= 254)
            for (int& c : v) c = std::min(255, c * 255 / A);
        // Cells, fractions and strides, the fractions ordered descending.
        float f[3] = {lt.frac[v[0]], lt.frac[v[1]], lt.frac[v[2]]};
        int s[3] = {3267, 99, 3};
        const int base = lt.index[v[0]] * 3267 + lt.index[v[1]] * 99 + lt.index[v[2]] * 3;
        // Three compare-and-swap steps sort the fractions and carry the strides along. Fractions
        // 0.2, 0.7, 0.5 become 0.7, 0.5, 0.2 with strides 99, 3, 3267 and weights 0.3, 0.2, 0.3,
        // 0.2, which sum to 1.
        if (f[0] < f[1]) std::swap(f[0], f[1]), std::swap(s[0], s[1]);
        if (f[1] < f[2]) std::swap(f[1], f[2]), std::swap(s[1], s[2]);
        if (f[0] < f[1]) std::swap(f[0], f[1]), std::swap(s[0], s[1]);
        const float w0 = 1 - f[0], w1 = f[0] - f[1], w2 = f[1] - f[2], w3 = f[2];
        const float* t0 = T + base;
        // Walks from the cell's low corner to its high corner, one axis at a time with the largest
        // fraction first, so four points suffice instead of eight.
        const float* t1 = t0 + s[0];
        const float* t2 = t1 + s[1];
        const float* t3 = t2 + s[2];
        int out[3];
        for (int c = 0; c < 3; ++c) {
            const float value = w0 * t0[c] + w1 * t1[c] + w2 * t2[c] + w3 * t3[c];
            int byte = ClampByte(RoundEven(static_cast<double>(value) * 255));
            // Blends against the unpremultiplied input, so it must come before alpha is multiplied
            // back in.
            if (amount < 1) byte = ClampByte(RoundEven(static_cast<double>(amount) * (byte - v[c]) + v[c]));
            if (A <= 254) byte = byte * A / 255;
            out[c] = byte;
        }
        dst[x] = MakePix(A, out[0], out[1], out[2]);
    }
}

} // namespace tq
