/*
 * Decides whether the surroundings of a hole fall into two colour classes, and if so spreads class
 * membership across the hole. Smoothed colours from a ring around the hole are split by two-means
 * clustering, then tested for separation, balance and how often the classes alternate around the
 * hole. The known pixels get labels from the two centres, and the Poisson solver interpolates
 * between them with zero gradients. A neural picture, when given, then pulls the hole's
 * probabilities towards the class its colours resemble. The centres also serve to label coarser
 * levels later.
 */
#include "brushes/region_model.h"

#include "brushes/chamfer_distance.h"
#include "brushes/poisson_solver.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

Feature FeatureOf(uint32_t c) { return {ColourFeature(c, 0), ColourFeature(c, 1), ColourFeature(c, 2)}; }

float Dist2(const Feature& a, const Feature& b) {
    float s = 0;
    for (int k = 0; k < 3; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
    return s;
}

uint32_t RoundedMean(const int* sum, int n) {
    uint32_t c = 0;
    // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4. n must be
    // positive.
    for (int k = 0; k < 4; ++k) c |= uint32_t((sum[k] + n / 2) / n) << (8 * k);
    return c;
}

} // namespace

float ColourFeature(uint32_t word, int k) {
    const float r = float(Red(word)), g = float(Green(word)), b = float(Blue(word));
    if (k == 0) return r - g;
    if (k == 1) return b - g;
    // The factor makes brightness count less than the colour differences: a grey of 100 gives (0,
    // 0, 40).
    return 0.4f * (r + g + b) / 3.0f;
}

PixelWords SmoothKnown(const uint32_t* pixels, const uint8_t* hole, int w, int h) {
    // Integer sums over the 5 x 5 square, kept per column for the rows y - 2 .. y + 2
    // and then slid along the row.
    PixelWords out(size_t(w) * h, 0);
    std::vector<int> col(size_t(w) * 5, 0);  // four channels and the count per column
    auto addRow = [&](int y, int sign) {
        const size_t base = size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (hole[base + x]) continue;
            int* c = col.data() + size_t(x) * 5;
            for (int k = 0; k < 4; ++k) c[k] += sign * Channel(pixels[base + x], k);
            c[4] += sign;
        }
    };
    // Rows 0 and 1 go in ahead, so that the loop adds only row y + 2 and drops row y - 3. At y = 0
    // the window then holds rows 0 to 2. The columns below slide in the same way.
    for (int y = 0; y <= std::min(1, h - 1); ++y) addRow(y, 1);
    for (int y = 0; y < h; ++y) {
        if (y + 2 < h) addRow(y + 2, 1);
        if (y - 3 >= 0) addRow(y - 3, -1);
        int sum[5] = {0, 0, 0, 0, 0};
        auto addCol = [&](int x, int sign) {
            const int* c = col.data() + size_t(x) * 5;
            for (int k = 0; k < 5; ++k) sum[k] += sign * c[k];
        };
        for (int x = 0; x <= std::min(1, w - 1); ++x) addCol(x, 1);
        const size_t base = size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (x + 2 < w) addCol(x + 2, 1);
            if (x - 3 >= 0) addCol(x - 3, -1);
            // A known pixel lies in its own window, so the count is at least 1 here; for hole
            // pixels it could be 0.
            if (!hole[base + x]) out[base + x] = RoundedMean(sum, sum[4]);
        }
    }
    return out;
}

bool Regions(const uint32_t* pixels, const uint8_t* hole, int w, int h, int r, const uint32_t* net, BytePlane& p0,
             BytePlane& lab, Feature& c1, Feature& c2, RegionVerdict* verdict) {
    auto fail = [verdict](RegionVerdict v) {
        if (verdict) *verdict = v;
        return false;
    };
    const size_t n = size_t(w) * size_t(h);
    std::vector<int> dist;
    ChamferDistance(dist, hole, w, h, 0);
    // The ring widens with the hole but never ends below 36: r = 40 gives 3 * 20 = 60, r = 10
    // gives 3 * 12 = 36.
    const int ringMax = 3 * std::max(r / 2, 12);
    std::vector<size_t> ring;
    for (size_t i = 0; i < n; ++i)
        if (dist[i] >= 6 && dist[i] <= ringMax) ring.push_back(i);
    if (ring.size() < 64) return fail(RegionVerdict::FewRingPixels);
    const PixelWords smooth = SmoothKnown(pixels, hole, w, h);
    const double rn = double(ring.size());
    std::vector<Feature> f(ring.size());
    for (size_t k = 0; k < ring.size(); ++k) f[k] = FeatureOf(smooth[ring[k]]);

    Feature mu{0, 0, 0};
    {
        double s[3] = {0, 0, 0};
        for (const Feature& v : f)
            for (int k = 0; k < 3; ++k) s[k] += v[k];
        for (int k = 0; k < 3; ++k) mu[k] = float(s[k] / rn);
    }
    float sm[3][3] = {};
    {
        // The scatter matrix is summed in double and left undivided by the ring size; sigma makes
        // up for that below.
        double s[3][3] = {};
        for (const Feature& v : f)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) s[a][b] += double(v[a] - mu[a]) * double(v[b] - mu[b]);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) sm[a][b] = float(s[a][b]);
    }
    float v[3] = {1, 1, 1}, len = 0;
    // Power iteration: repeated multiplication turns v towards the direction of greatest spread,
    // and len approaches the scatter along it. A zero length, as when all ring colours are equal,
    // must stop here because v is divided by it.
    for (int step = 0; step < 12; ++step) {
        float wv[3];
        for (int a = 0; a < 3; ++a) wv[a] = sm[a][0] * v[0] + sm[a][1] * v[1] + sm[a][2] * v[2];
        len = std::sqrt(wv[0] * wv[0] + wv[1] * wv[1] + wv[2] * wv[2]);
        if (len == 0.0f) return fail(RegionVerdict::NoSpread);
        for (int a = 0; a < 3; ++a) v[a] = wv[a] / len;
    }
    // len / rn is the variance along v, so the two starting centres lie one standard deviation
    // either side of the mean.
    const float sigma = std::sqrt(float(double(len) / rn));
    for (int k = 0; k < 3; ++k) {
        c1[k] = mu[k] - sigma * v[k];
        c2[k] = mu[k] + sigma * v[k];
    }
    size_t n1 = 0, n2 = 0;
    // Eight rounds of two-means: assign each colour to the nearer centre, ties to the first, then
    // move the centres to their means. An empty class has no mean, so the model fails at once.
    for (int it = 0; it < 8; ++it) {
        double s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
        n1 = n2 = 0;
        for (const Feature& x : f) {
            if (Dist2(x, c1) <= Dist2(x, c2)) {
                for (int k = 0; k < 3; ++k) s1[k] += x[k];
                ++n1;
            } else {
                for (int k = 0; k < 3; ++k) s2[k] += x[k];
                ++n2;
            }
        }
        if (n1 == 0 || n2 == 0) return fail(RegionVerdict::ClassesTooClose);
        for (int k = 0; k < 3; ++k) {
            c1[k] = float(s1[k] / double(n1));
            c2[k] = float(s2[k] / double(n2));
        }
    }
    const float d = std::sqrt(Dist2(c1, c2));
    double spread = 0;
    for (const Feature& x : f) spread += std::min(Dist2(x, c1), Dist2(x, c2));
    const float s = float(std::sqrt(spread / rn));
    // The classes must lie at least 24 apart and at least twice their root-mean-square scatter,
    // and the smaller must hold an eighth of the ring. With d = 30, a scatter of 16 fails because
    // 32 > 30.
    if (2.0f * s > d || d < 24.0f || double(std::min(n1, n2)) < rn / 8.0) return fail(RegionVerdict::ClassesTooClose);

    // 255 marks hole pixels and undecided ones. A label needs one squared distance to be under
    // half the other: 10 against 25 decides, 10 against 15 does not.
    lab.assign(n, 255);
    for (size_t i = 0; i < n; ++i) {
        if (hole[i]) continue;
        const Feature x = FeatureOf(smooth[i]);
        const float e1 = Dist2(x, c1), e2 = Dist2(x, c2);
        if (2.0f * e1 < e2)
            lab[i] = 0;
        else if (2.0f * e2 < e1)
            lab[i] = 1;
    }
    // Hole centroid and the decided inner ring sorted by angle around it.
    double hx = 0, hy = 0, hn = 0;
    for (size_t i = 0; i < n; ++i)
        if (hole[i]) hx += double(i % size_t(w)), hy += double(i / size_t(w)), hn += 1;
    const float da = hn > 0 ? float(hx / hn) : 0.0f, db = hn > 0 ? float(hy / hn) : 0.0f;
    struct Inner {
        int index;
        float angle;
        uint8_t label;
    };
    std::vector<Inner> inner;
    for (size_t i : ring) {
        // Only the part of the ring nearest the hole tells which class meets its edge.
        if (dist[i] >= 10) continue;
        const int x = int(i % size_t(w)), y = int(i / size_t(w));
        int ones = 0, zeros = 0;
        for (int yy = std::max(y - 2, 0); yy <= std::min(y + 2, h - 1); ++yy)
            for (int xx = std::max(x - 2, 0); xx <= std::min(x + 2, w - 1); ++xx) {
                const uint8_t l = lab[size_t(yy) * w + xx];
                if (l == 1) ++ones;
                if (l == 0) ++zeros;
            }
        // A 5 x 5 majority settles the label, so a single odd pixel does not break a run; ties are
        // left out.
        if (ones == zeros) continue;
        inner.push_back({int(i), std::atan2(float(y) - db, float(x) - da), uint8_t(ones > zeros ? 1 : 0)});
    }
    if (inner.size() < 16) return fail(RegionVerdict::FewInnerPixels);
    // The index breaks equal angles, so the order and the runs counted from it do not depend on
    // the sort.
    std::sort(inner.begin(), inner.end(), [](const Inner& a, const Inner& b) {
        if (a.angle != b.angle) return a.angle < b.angle;
        return a.index < b.index;
    });
    // Runs shorter than 6 are ignored as noise. The list is not joined at its ends, so an arc
    // crossing the angle where atan2 jumps may count twice; up to four long runs are accepted.
    int longRuns = 0;
    for (size_t i = 0; i < inner.size();) {
        size_t j = i;
        while (j < inner.size() && inner[j].label == inner[i].label) ++j;
        if (j - i >= 6) ++longRuns;
        i = j;
    }
    if (longRuns >= 5) return fail(RegionVerdict::ClassesAlternate);

    PlaneSet u = ZeroPlanes(n, 1), g = ZeroPlanes(n, 1);
    for (size_t i = 0; i < n; ++i) {
        if (hole[i]) continue;
        // Class 0 is probability 1, class 1 is 0, and undecided pixels are held at one half.
        u[0][i] = lab[i] == 0 ? 1.0f : (lab[i] == 1 ? 0.0f : 0.5f);
    }
    SolvePoisson(hole, w, h, g, g, u, r);
    p0.assign(n, 0);
    // Stretching around one half sharpens the transition: 0.7 becomes 0.8 and is stored as 204,
    // while 0.9 goes past 1 and is clamped to 255.
    for (size_t i = 0; i < n; ++i)
        p0[i] = uint8_t(RoundEven(EnsureRange(0.5f + 1.5f * (u[0][i] - 0.5f), 0.0f, 1.0f) * 255.0f));

    if (net) {
        const float dd = d;
        std::vector<float> q(n);
        for (size_t i = 0; i < n; ++i) q[i] = float(p0[i]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (!hole[i]) continue;
                int sum[4] = {0, 0, 0, 0}, cnt = 0;
                for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
                    for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
                        for (int k = 0; k < 4; ++k) sum[k] += Channel(net[size_t(yy) * w + xx], k);
                        ++cnt;
                    }
                const Feature fc = FeatureOf(RoundedMean(sum, cnt));
                const float d1 = std::sqrt(Dist2(fc, c1)), d2 = std::sqrt(Dist2(fc, c2));
                // A colour far from both centres says nothing about either class, so the
                // interpolated value gives way to an even 127.5.
                if (std::min(d1, d2) > 0.75f * dd) {
                    q[i] = 127.5f;
                } else {
                    // The relative difference of the distances sets the pull: none up to 0.15,
                    // full from about 0.5. With d1 = 10, d2 = 20 and p0 = 100, k is about 0.52 and
                    // q rises to about 181.
                    const float k = EnsureRange((std::fabs(d1 - d2) / (d1 + d2 + 0.001f) - 0.15f) / 0.35f, 0.0f, 1.0f);
                    const float pv = float(p0[i]);
                    q[i] = d1 < d2 ? pv + (255.0f - pv) * k : pv - pv * k;
                }
            }
        // The 3 x 3 average reads q, not the values just written, so the scan order does not
        // matter. It takes in hole pixels only, and the centre is one, so the count is never 0.
        BytePlane out = p0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (!hole[i]) continue;
                float s = 0;
                int cnt = 0;
                for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
                    for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
                        const size_t j = size_t(yy) * w + xx;
                        if (!hole[j]) continue;
                        s += q[j];
                        ++cnt;
                    }
                out[i] = uint8_t(RoundEven(s / float(cnt)));
            }
        p0 = std::move(out);
    }
    if (verdict) *verdict = RegionVerdict::Holds;
    return true;
}

// Applies the same two-to-one test as the full-size labels, but to the colours as given, without
// smoothing them first.
BytePlane CoarseLabels(const uint32_t* colours, const uint8_t* hole, size_t n, const Feature& c1, const Feature& c2) {
    BytePlane lab(n, 255);
    for (size_t i = 0; i < n; ++i) {
        if (hole[i]) continue;
        const Feature x = FeatureOf(colours[i]);
        const float e1 = Dist2(x, c1), e2 = Dist2(x, c2);
        if (e2 > 2.0f * e1)
            lab[i] = 0;
        else if (e1 > 2.0f * e2)
            lab[i] = 1;
    }
    return lab;
}

} // namespace tq
