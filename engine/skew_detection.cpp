/*
 * Finds how far a picture is tilted by growing line-like regions of edge pixels and fitting the
 * angles of the long ones. DetectSkewAngle shrinks a large picture, smooths its luminance, takes
 * gradients, then grows regions from the strongest edges outwards. Regions that are long, thin and
 * within 15 degrees of an axis become segments in a near-vertical or near-horizontal list.
 * FitSegments reduces each list to an angle, a total length and a spread, and the last step picks
 * or blends the two families. A result of 0 also stands for "could not measure".
 */
#include "engine/skew_detection.h"

#include "engine/picture_rotation.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

namespace {

constexpr int kMaxWorkingSide = 1700;
constexpr int kMinWorkingSide = 32;
constexpr float kRadToDeg = 57.29577951308232f;
constexpr float kDegToRad = 0.017453292519943295f;

// Folds an angle in degrees into [0, 180).
inline float Fold180(float a) {
    // Rounding can land on 180 itself: for a = -0.000001 the floor is -1, and a + 180 is 180 in
    // float, so the next line turns it into 0.
    float r = a - 180.0f * std::floor(a / 180.0f);
    return r >= 180.0f ? r - 180.0f : r;
}

// A growable list of segments: starts at 256 entries, doubles when full.
struct SegList {
    std::vector<Seg> items;
    // Entries in use. The vector's size is only the room available and its slots past count hold
    // zeros, so readers must go by count.
    int count = 0;
    void Add(const Seg& s) {
        if (items.empty()) items.resize(256);
        if (count == static_cast<int>(items.size())) items.resize(items.size() * 2);
        items[count++] = s;
    }
};

// One family's FitSegments result; the default spread of 5 is above the trust limit of 3 used in
// DetectSkewAngle.
struct FamilyFit {
    bool ok = false;
    float angle = 0, weight = 0, spread = 5;
};

} // namespace

// The outputs are reset first, so a false return leaves 0, 0 and 5. The weight handed back is the
// plain sum of lengths, not the damped one.
bool FitSegments(const Seg* seg, int count, float& angle, float& weight, float& spread) {
    angle = 0;
    weight = 0;
    spread = 5;
    if (count <= 0 || !seg) return false;
    double sw = 0, swd = 0;
    for (int i = 0; i < count; ++i) {
        sw += seg[i].Weight;
        swd += static_cast<double>(seg[i].Dev) * seg[i].Weight;
    }
    if (sw <= 0) return false;
    angle = static_cast<float>(swd / sw);
    weight = static_cast<float>(sw);
    // A lone segment has no scatter to measure, so it keeps spread 5 and DetectSkewAngle never
    // trusts it on its own.
    if (count == 1) return true;

    // Iteratively reweighted least squares of Dev = a * Pos + b with Cauchy weights.
    double a = 0, b = angle;
    std::vector<double> v(count, 0.0);
    bool haveWeights = false;
    for (int iter = 0; iter < 12; ++iter) {
        double sr2 = 0;
        for (int i = 0; i < count; ++i) {
            const double r = seg[i].Dev - (a * seg[i].Pos + b);
            sr2 += seg[i].Weight * r * r;
        }
        // Sigma uses the undamped lengths. The small term keeps the division below defined when
        // every segment lies exactly on the line.
        const double sigma = std::sqrt(sr2 / sw) + 1e-6;
        double V = 0;
        for (int i = 0; i < count; ++i) {
            const double r = seg[i].Dev - (a * seg[i].Pos + b);
            const double q = r / (1.5 * sigma);
            // A segment 3 sigma off the line has q = 2 and keeps 1 / (1 + 4), a fifth of its
            // length, so it still counts but pulls little.
            v[i] = seg[i].Weight / (1 + q * q);
            V += v[i];
        }
        haveWeights = true;
        if (V <= 0) break;
        double mp = 0, md = 0;
        for (int i = 0; i < count; ++i) {
            mp += v[i] * seg[i].Pos;
            md += v[i] * seg[i].Dev;
        }
        mp /= V;
        md /= V;
        double spp = 0, spd = 0;
        for (int i = 0; i < count; ++i) {
            const double dp = seg[i].Pos - mp;
            spp += v[i] * dp * dp;
            spd += v[i] * dp * (seg[i].Dev - md);
        }
        // Segments all at one position give no slope, hence 0. The clamp lets the angle drift by
        // at most 3.5 degrees per 100 pixels, so a few stray segments cannot tip the line steeply
        // and throw off its value at the centre.
        a = spp < 1e-9 ? 0.0 : std::clamp(spd / spp, -0.035, 0.035);
        b = md - a * mp;
    }
    angle = static_cast<float>(b);
    if (haveWeights) {
        double V = 0, svr2 = 0;
        for (int i = 0; i < count; ++i) {
            const double r = seg[i].Dev - (a * seg[i].Pos + b);
            V += v[i];
            svr2 += v[i] * r * r;
        }
        // The added 0.25 keeps the spread above zero, which the division by its square in
        // DetectSkewAngle relies on.
        if (V > 0) spread = static_cast<float>(std::sqrt(svr2 / V) + 0.25);
    }
    return true;
}

float DetectSkewAngle(const SharedPicture& image) {
    if (!image || image->isNull()) return 0;
    const int W = image->width(), H = image->height();
    SharedPicture work = image;
    const int M = std::max(W, H);
    if (M > kMaxWorkingSide) {
        // A 3400 x 2000 picture is measured at 1700 x 1000. Both sides shrink by one factor, so
        // angles hold apart from rounding to whole pixels.
        const float scale = static_cast<float>(kMaxWorkingSide) / M;
        const int ww = std::max(2, RoundI(static_cast<double>(scale) * W));
        const int wh = std::max(2, RoundI(static_cast<double>(scale) * H));
        // For example 6000 x 100 would become 1700 x 28.
        if (ww < kMinWorkingSide || wh < kMinWorkingSide) return 0;  // too thin to measure anyway
        work = ResizedImage(image, ww, wh);
        if (!work) return 0;
    }
    const int w = work->width(), h = work->height();
    if (w < kMinWorkingSide || h < kMinWorkingSide) return 0;
    const size_t n = static_cast<size_t>(w) * h;

    // Luminance of the stored bytes, then [1 2 1] / 4 across and down.
    std::vector<float> lum(n), tmp(n);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = ConstRow(*work, y);
        float* out = lum.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            out[x] = 0.299f * PixR(p) + 0.587f * PixG(p) + 0.114f * PixB(p);
        }
    }
    for (int y = 0; y < h; ++y) {
        const float* in = lum.data() + static_cast<size_t>(y) * w;
        float* out = tmp.data() + static_cast<size_t>(y) * w;
        // The outermost columns have no neighbour on one side and are copied, as the first and
        // last rows are below.
        out[0] = in[0];
        out[w - 1] = in[w - 1];
        for (int x = 1; x < w - 1; ++x) out[x] = (in[x - 1] + 2 * in[x] + in[x + 1]) * 0.25f;
    }
    std::copy_n(tmp.data(), w, lum.data());
    std::copy_n(tmp.data() + (n - w), w, lum.data() + (n - w));
    for (int y = 1; y < h - 1; ++y) {
        const float* up = tmp.data() + static_cast<size_t>(y - 1) * w;
        const float* mid = up + w;
        const float* dn = mid + w;
        float* out = lum.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) out[x] = (up[x] + 2 * mid[x] + dn[x]) * 0.25f;
    }
    const std::vector<float>& Y = lum;

    // Sobel magnitude and edge orientation (0 = horizontal edge, 90 = vertical).
    std::vector<float> mag(n, 0.0f), orient(n, 0.0f);
    double total = 0;
    for (int y = 1; y < h - 1; ++y) {
        const float* up = Y.data() + static_cast<size_t>(y - 1) * w;
        const float* mid = up + w;
        const float* dn = mid + w;
        for (int x = 1; x < w - 1; ++x) {
            const float gx = (2 * mid[x + 1] + up[x + 1] + dn[x + 1]) - (2 * mid[x - 1] + up[x - 1] + dn[x - 1]);
            const float gy = (2 * dn[x] + dn[x - 1] + dn[x + 1]) - (2 * up[x] + up[x - 1] + up[x + 1]);
            const float m = std::sqrt(gx * gx + gy * gy);
            const size_t i = static_cast<size_t>(y) * w + x;
            mag[i] = m;
            total += m;
            if (m > 0) orient[i] = Fold180(std::atan2(gx, -gy) * kRadToDeg);
        }
    }
    if (total <= 0) return 0;
    // Twice the mean magnitude, but at least 20: a mean of 15 gives 30 for seeds and 12 for
    // joining pixels, a mean of 4 gives 20 and 8.
    const float high = std::max(20.0f, static_cast<float>(2 * total / static_cast<double>(n)));
    const float low = 0.4f * high;
    const float minLength = 0.02f * std::max(w, h);

    std::vector<uint8_t> used(n);
    std::vector<int> seeds;
    for (size_t i = 0; i < n; ++i) {
        // Weak pixels are marked used from the start, so the growth loop needs only this one test
        // to refuse them.
        used[i] = mag[i] < low;
        if (mag[i] >= high) seeds.push_back(static_cast<int>(i));
    }
    if (seeds.empty()) return 0;
    // The strongest edges claim their pixels first; the stable sort keeps equal ones in scan
    // order, so results repeat.
    std::stable_sort(seeds.begin(), seeds.end(), [&](int a, int b) { return mag[a] > mag[b]; });

    SegList vert, horiz;
    // Shared by all regions. A pixel is marked used when queued, so no region can overrun n
    // entries.
    std::vector<int> queue(n);
    for (int seed : seeds) {
        if (used[seed]) continue;
        used[seed] = 1;
        int qLen = 0, qRead = 0;
        queue[qLen++] = seed;
        // Angles are summed doubled because an edge at 179 degrees is nearly the same as one at 1:
        // doubled they are 358 and 2, which average to 0 instead of 90.
        float C = std::cos(2 * orient[seed] * kDegToRad);
        float S = std::sin(2 * orient[seed] * kDegToRad);
        while (qRead < qLen) {
            const int p = queue[qRead++];
            const int px = p % w, py = p / w;
            const float regionAngle = std::atan2(S, C) * kRadToDeg / 2;
            for (int dy = -1; dy <= 1; ++dy) {
                const int ny = py + dy;
                if (ny < 1 || ny > h - 2) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = px + dx;
                    if (nx < 1 || nx > w - 2) continue;
                    const int q = ny * w + nx;
                    if (used[q]) continue;
                    const float t = orient[q];
                    // The distance between two orientations across the wrap: for 179 and 1, 268
                    // folds to 88, and 88 - 90 gives 2.
                    const float diff = std::fabs(Fold180(t - regionAngle + 90) - 90);
                    if (diff < 22.5f) {
                        used[q] = 1;
                        queue[qLen++] = q;
                        C += std::cos(2 * t * kDegToRad);
                        S += std::sin(2 * t * kDegToRad);
                    }
                }
            }
        }
        // Pixels of a dropped region stay used, so later seeds do not visit them again.
        if (qLen < 8) continue;

        // Magnitude-weighted centroid and second moments of the region.
        double sw = 0, sx = 0, sy = 0;
        for (int k = 0; k < qLen; ++k) {
            const int p = queue[k];
            const double m = mag[p];
            sw += m;
            sx += m * (p % w);
            sy += m * (p / w);
        }
        if (sw <= 0) continue;
        const double cx = sx / sw, cy = sy / sw;
        double sxx = 0, syy = 0, sxy = 0;
        for (int k = 0; k < qLen; ++k) {
            const int p = queue[k];
            const double m = mag[p];
            const double dx = p % w - cx, dy = p / w - cy;
            sxx += m * dx * dx;
            syy += m * dy * dy;
            sxy += m * dx * dy;
        }
        sxx /= sw;
        syy /= sw;
        sxy /= sw;
        const double T = sxx + syy, D = sxx * syy - sxy * sxy;
        // The larger eigenvalue of the second-moment matrix; its eigenvector is the direction in
        // which the region stretches. The max guards against a slightly negative root from
        // rounding.
        const double lambda = T / 2 + std::sqrt(std::max(0.0, T * T / 4 - D));
        double vx, vy;
        // With no cross moment the formula could yield a zero vector, so the axis with the larger
        // moment is taken directly.
        if (std::fabs(sxy) > 1e-9) {
            vx = lambda - syy;
            vy = sxy;
        } else if (sxx >= syy) {
            vx = 1;
            vy = 0;
        } else {
            vx = 0;
            vy = 1;
        }
        const double len = std::hypot(vx, vy);
        if (len < 1e-9) continue;
        vx /= len;
        vy /= len;

        double minA = 1e300, maxA = -1e300, minC = 1e300, maxC = -1e300;
        for (int k = 0; k < qLen; ++k) {
            const int p = queue[k];
            const double dx = p % w - cx, dy = p / w - cy;
            const double along = dx * vx + dy * vy, across = dy * vx - dx * vy;
            minA = std::min(minA, along);
            maxA = std::max(maxA, along);
            minC = std::min(minC, across);
            maxC = std::max(maxC, across);
        }
        const double length = maxA - minA, thickness = maxC - minC;
        // A 40-pixel region may be up to 10 thick; short ones are allowed 3. The minimum length is
        // 2% of the longer side, 34 pixels at 1700.
        if (length < minLength || thickness > std::max(3.0, length / 4)) continue;

        // The eigenvector's sign is arbitrary, so folding makes both directions of a line equal.
        // With y pointing down, larger angles turn clockwise.
        const float L = Fold180(static_cast<float>(std::atan2(vy, vx)) * kRadToDeg);
        if (std::fabs(L - 90) <= 15) {
            vert.Add({L - 90, static_cast<float>(cx - w / 2.0), static_cast<float>(length)});
        } else {
            // Brings the upper half around zero: 178 becomes -2.
            const float L2 = L <= 90 ? L : L - 180;
            if (std::fabs(L2) <= 15)
                horiz.Add({L2, static_cast<float>(cy - h / 2.0), static_cast<float>(length)});
        }
    }

    // A family needs a total length of 0.8 of the longer side, 1360 pixels at 1700.
    const float trustWeight = 0.8f * std::max(w, h);
    auto fit = [&](const SegList& list) {
        FamilyFit f;
        f.ok = FitSegments(list.items.data(), list.count, f.angle, f.weight, f.spread);
        return f;
    };
    const FamilyFit fv = fit(vert), fh = fit(horiz);
    const bool trustV = fv.ok && fv.weight >= trustWeight && fv.spread <= 3;
    const bool trustH = fh.ok && fh.weight >= trustWeight && fh.spread <= 3;
    if (trustV && trustH) {
        if (std::fabs(fv.angle - fh.angle) <= 1) {
            // Weighs by length over squared spread: 2000 pixels at spread 0.5 count 8000, at
            // spread 1 only 2000, so angles 1 and 2 blend to 1.2.
            const double wv = fv.weight / (static_cast<double>(fv.spread) * fv.spread);
            const double wh = fh.weight / (static_cast<double>(fh.spread) * fh.spread);
            if (wv + wh <= 0) return 0;
            return static_cast<float>((wv * fv.angle + wh * fh.angle) / (wv + wh));
        }
        // The families disagree by over a degree. Verticals win unless they are fewer than three
        // or total under a fifth of the horizontals' length.
        if (vert.count < 3) return fh.angle;
        return fv.weight >= 0.2f * fh.weight ? fv.angle : fh.angle;
    }
    if (trustV) return fv.angle;
    if (trustH) return fh.angle;
    return 0;
}

} // namespace tq
