/*
 * Finds straight edges that end at the hole and works out where they continue through it. Around
 * the hole it builds a smoothed gradient map, picks edge seeds in a narrow ring, traces each seed
 * outwards and fits a line, which gives a list of entries pointing into the hole. Entries that
 * face each other are paired greedily by cost, and pairs that look like the two borders of one bar
 * are dropped. With a neural result, the entries still unused are followed through it. The used
 * flag links both stages, so pairing has to run first.
 */
#include "brushes/structure_lines.h"

#include "brushes/chamfer_distance.h"
#include "brushes/structure_pass.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// One edge fragment at the rim of the hole: a point on the fitted line, the unit direction u
// pointing into the hole, the unit gradient g of the seed, the mean colours a and b on either side
// of u, and the seed's gradient strength m. The flag used is set once the fragment belongs to a
// line.
struct Entry {
    float x = 0, y = 0;
    float ux = 0, uy = 0;
    float gx = 0, gy = 0;
    float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    float m = 0;
    bool used = false;
};

struct Pair {
    int i = 0, j = 0;
    float cost = 0;
};

// An accepted pair: both end points, the unit direction from the first to the second, and the
// gradient of the first, which the bar test needs to tell opposite borders apart.
struct Found {
    float ax, ay, bx, by, ux, uy;
    float gx, gy;
    bool isLong;
};

// Four bits per channel, 4096 bins in all: red 0x20, green 0x30, blue 0x40 gives 2 * 256 + 3 * 16
// + 4 = 564.
int BinOf(uint32_t c) { return (Red(c) >> 4) * 256 + (Green(c) >> 4) * 16 + (Blue(c) >> 4); }

// For a unit vector u this is the signed distance of the point a from the line through the origin
// along u: (5, 2) against (1, 0) gives -2.
float Cross(float ax, float ay, float ux, float uy) { return ax * uy - ay * ux; }

} // namespace

// The hole must have W x H entries, and so must net unless it is empty. Paired lines come first in
// segs, cheapest first, then the traced ones; without hole pixels segs stays empty.
void DetectStructureLines(std::vector<FillSegment>& segs, const PixelWords& pixels, const BytePlane& hole, int W, int H,
                          int D, const PixelWords& net) {
    segs.clear();
    int minX = W, minY = H, maxX = -1, maxY = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (hole[size_t(y) * W + x]) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return;
    const int e = EnsureRange(D, 16, 60);
    // From here on coordinates are relative to this crop; append adds its origin back. The margin
    // leaves room for e tracing steps plus the border that the filters need.
    const QRect crop = QRect(QPoint(minX - e - 8, minY - e - 8), QPoint(maxX + e + 8, maxY + e + 8)) & QRect(0, 0, W, H);
    PixelWords px;
    BytePlane hl;
    CropPixels(px, pixels, W, crop);
    CropBytes(hl, hole, W, crop);
    const int w = crop.width(), h = crop.height();
    const size_t n = size_t(w) * h;
    std::vector<int> dist;
    ChamferDistance(dist, hl.data(), w, h, 0);
    auto at = [w](int x, int y) { return size_t(y) * w + x; };

    // Edge map.
    std::vector<float> blur[3] = {std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    std::vector<float> lum(n, 0.0f), gx(n, 0.0f), gy(n, 0.0f), mag(n, 0.0f);
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            const size_t i = at(x, y);
            // Too close to the hole the 3 x 3 mean would take in hole pixels, so those cells keep
            // 0. The thresholds rise from stage to stage (5 here, 8 for the gradient, 9 for seeds)
            // to keep these zeros out of the differences.
            if (dist[i] < 5) continue;
            for (int k = 0; k < 3; ++k) {
                int s = 0;
                for (int yy = y - 1; yy <= y + 1; ++yy)
                    for (int xx = x - 1; xx <= x + 1; ++xx) s += Channel(px[at(xx, yy)], k);
                blur[k][i] = float(s) / 9.0f;
            }
            lum[i] = (blur[0][i] + 2.0f * blur[1][i] + blur[2][i]) / 4.0f;
        }
    std::vector<float> sample;
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2; x <= w - 3; ++x) {
            const size_t i = at(x, y);
            if (dist[i] < 8) continue;
            gx[i] = (lum[i + 1] - lum[i - 1]) / 2.0f;
            gy[i] = (lum[i + size_t(w)] - lum[i - size_t(w)]) / 2.0f;
            mag[i] = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
            if (dist[i] < 14) sample.push_back(mag[i]);
        }
    if (sample.size() < 8) return;
    std::sort(sample.begin(), sample.end());
    // The threshold follows the texture next to the hole: a median gradient of 10 asks for 12,
    // while in flat surroundings the floor of 3 keeps noise out.
    const float T = std::max(3.0f, 1.2f * sample[sample.size() / 2]);

    auto inRing = [&](size_t i) { return dist[i] >= 9 && dist[i] < 14; };
    std::vector<Entry> entries;
    entries.reserve(64);
    const int maxFit = std::max(D / 2, 12);
    for (int y = 3; y <= h - 4; ++y)
        for (int x = 3; x <= w - 4; ++x) {
            const size_t i = at(x, y);
            if (!inRing(i) || mag[i] < T) continue;
            bool dropped = false;
            // Thins the edge to its strongest pixels. Only rivals with a similar gradient
            // direction count, so the two borders of a thin line, whose gradients oppose each
            // other, both survive. Between equal strengths the lower index wins, otherwise equal
            // neighbours would remove each other.
            for (int yy = y - 2; yy <= y + 2 && !dropped; ++yy)
                for (int xx = x - 2; xx <= x + 2 && !dropped; ++xx) {
                    const size_t q = at(xx, yy);
                    if (q == i || !inRing(q)) continue;
                    if ((mag[q] > mag[i] || (mag[q] == mag[i] && q < i)) &&
                        gx[q] * gx[i] + gy[q] * gy[i] > 0.7f * mag[q] * mag[i])
                        dropped = true;
                }
            if (dropped) continue;
            // (dx, dy) points to where the distance falls, which is towards the hole.
            const float dx = float(dist[i - 1] - dist[i + 1]), dy = float(dist[i - size_t(w)] - dist[i + size_t(w)]);
            if (dx == 0.0f && dy == 0.0f) continue;
            const float Gx = gx[i] / mag[i], Gy = gy[i] / mag[i];
            float tx = -gy[i] / mag[i], ty = gx[i] / mag[i];
            const float c = (tx * dx + ty * dy) / std::sqrt(dx * dx + dy * dy);
            // An edge more than about 72 degrees off the way to the hole runs along the rim and
            // would not enter it. For the others the tangent is turned so that it points into the
            // hole.
            if (std::fabs(c) < 0.3f) continue;
            if (c < 0.0f) tx = -tx, ty = -ty;
            // Trace away from the hole.
            std::vector<float> ptx{float(x)}, pty{float(y)};
            float curX = float(x), curY = float(y);
            for (int step = 0; step < e; ++step) {
                const float nx = curX - tx, ny = curY - ty;
                float best = 0.0f, bx = 0, by = 0;
                bool found = false;
                // Each step goes one pixel back along the fixed tangent and may slide half a pixel
                // sideways. The gradient there must keep the seed's direction, and the 5 percent
                // taken off sideways moves makes the straight one win near ties.
                for (int k = -1; k <= 1; ++k) {
                    const float sx = nx + float(k) * 0.5f * -ty, sy = ny + float(k) * 0.5f * tx;
                    const int rx = RoundEven(sx), ry = RoundEven(sy);
                    if (rx < 3 || rx > w - 4 || ry < 3 || ry > h - 4) continue;
                    const size_t q = at(rx, ry);
                    if (dist[q] < 9) continue;
                    if (gx[q] * Gx + gy[q] * Gy < 0.8f * mag[q]) continue;
                    const float score = (1.0f - 0.05f * float(std::abs(k))) * mag[q];
                    if (score > best) best = score, bx = sx, by = sy, found = true;
                }
                if (!found || best < T / 2.0f) break;
                curX = bx, curY = by;
                ptx.push_back(bx);
                pty.push_back(by);
            }
            if (ptx.size() < 8) continue;
            // Only the points nearest the hole enter the fit, since they tell best how the edge
            // goes on inside.
            const int fitN = std::min(int(ptx.size()), maxFit);
            float mx = 0, my = 0;
            for (int k = 0; k < fitN; ++k) mx += ptx[size_t(k)], my += pty[size_t(k)];
            mx /= float(fitN), my /= float(fitN);
            float sxx = 0, sxy = 0, syy = 0;
            for (int k = 0; k < fitN; ++k) {
                const float ax = ptx[size_t(k)] - mx, ay = pty[size_t(k)] - my;
                sxx += ax * ax, sxy += ax * ay, syy += ay * ay;
            }
            // Principal axis of the traced points. The residual is the root mean square distance
            // from that axis, from the smaller eigenvalue of the scatter; above 0.7 pixels the
            // edge is taken as curved. The max with 0 catches a slightly negative value from
            // rounding, which would make the root NaN.
            const float theta = 0.5f * std::atan2(2.0f * sxy, sxx - syy);
            const float ct = std::cos(theta), st = std::sin(theta);
            const float half = (sxx - syy) / 2.0f;
            const float residual =
                std::sqrt(std::max(0.0f, ((sxx + syy) / 2.0f - std::sqrt(half * half + sxy * sxy)) / float(fitN)));
            if (residual > 0.7f) continue;
            float ux = ct, uy = st;
            // atan2 yields an axis without a sense, so it is turned to agree with the tangent that
            // points into the hole.
            if (ux * tx + uy * ty < 0.0f) ux = -ux, uy = -uy;
            Entry en;
            int na = 0, nb = 0;
            for (int k = 0; k < fitN; ++k) {
                for (int side = 0; side < 2; ++side) {
                    const float sgn = side == 0 ? 1.0f : -1.0f;
                    // Sides are taken with respect to the oriented direction u, so that
                    // side A of one fragment faces side B of its partner across the hole.
                    const int rx = RoundEven(ptx[size_t(k)] + 3.5f * -uy * sgn);
                    const int ry = RoundEven(pty[size_t(k)] + 3.5f * ux * sgn);
                    if (rx < 1 || rx > w - 2 || ry < 1 || ry > h - 2) continue;
                    const size_t q = at(rx, ry);
                    // The blur holds 0 this close to the hole and would darken the side's mean
                    // colour.
                    if (dist[q] < 5) continue;
                    float* acc = side == 0 ? en.a : en.b;
                    for (int ch = 0; ch < 3; ++ch) acc[ch] += blur[ch][q];
                    ++(side == 0 ? na : nb);
                }
            }
            if (na < 3 || nb < 3) continue;
            for (int ch = 0; ch < 3; ++ch) en.a[ch] /= float(na), en.b[ch] /= float(nb);
            // Projects the seed onto the fitted line, so that the end point lies on the line and
            // not on the pixel grid.
            const float s = (float(y) - my) * st + (float(x) - mx) * ct;
            en.x = mx + s * ct;
            en.y = my + s * st;
            en.ux = ux, en.uy = uy;
            en.gx = Gx, en.gy = Gy;
            en.m = mag[i];
            entries.push_back(en);
        }

    // Pairs facing each other across the hole.
    std::vector<Pair> pairs;
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j) {
            const Entry& a = entries[i];
            const Entry& b = entries[j];
            const float uu = a.ux * b.ux + a.uy * b.uy;
            // Both directions point into the hole, so the two ends of one edge oppose each other,
            // here to within about 10 degrees. Their gradients, however, must agree, because the
            // brighter side stays the same across the hole.
            if (uu > -0.985f) continue;
            if (a.gx * b.gx + a.gy * b.gy < 0.7f) continue;
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            if (len < 4.0f || dx * a.ux + dy * a.uy <= 0.0f) continue;
            // Each fragment's line must pass close to the other's point; the allowance grows with
            // the gap, 5.5 pixels at a length of 50.
            const float oi = std::fabs(Cross(dx, dy, a.ux, a.uy)), oj = std::fabs(Cross(dx, dy, b.ux, b.uy));
            if (std::max(oi, oj) > 1.5f + 0.08f * len) continue;
            float ca = 0, cb = 0;
            // Sides are taken relative to u, which is reversed in the partner, so side a is
            // compared with side b. Nearly collinear pairs may differ twice as much in colour.
            for (int ch = 0; ch < 3; ++ch) ca += std::fabs(a.a[ch] - b.b[ch]), cb += std::fabs(a.b[ch] - b.a[ch]);
            const float colourLimit = (std::max(oi, oj) < 2.5f && uu < -0.995f) ? 160.0f : 80.0f;
            if (std::max(ca, cb) > colourLimit) continue;
            // Walks the gap without its outer 4 pixels. Hole pixels count, and so do known pixels
            // that carry an edge or lie too near the hole to have a gradient; positions outside
            // the crop count against the pair. A length of 28 gives 20 samples, and four
            // unsupported ones reject it.
            int samples = 0, holes = 0, support = 0;
            for (int s = 4; float(s) < len - 4.0f; ++s) {
                ++samples;
                const int rx = RoundEven(a.x + float(s) * dx / len), ry = RoundEven(a.y + float(s) * dy / len);
                if (rx < 3 || rx > w - 4 || ry < 3 || ry > h - 4) continue;
                const size_t q = at(rx, ry);
                if (hl[q]) {
                    ++holes;
                } else if (dist[q] < 8 || mag[q] >= T / 2.0f || mag[q - 1] >= T / 2.0f || mag[q + 1] >= T / 2.0f ||
                           mag[q - size_t(w)] >= T / 2.0f || mag[q + size_t(w)] >= T / 2.0f) {
                    ++support;
                }
            }
            if (holes < 3 || float(holes + support) < 0.85f * float(samples)) continue;
            pairs.push_back({int(i), int(j), 0.05f * (ca + cb) + (oi + oj) + 20.0f * (uu + 1.0f)});
        }
    // Pairs are taken cheapest first and each fragment is spent once, so a poorer pair can't take
    // a fragment from a better one. The stable sort keeps scan order among equal costs and with it
    // a repeatable result.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.cost < q.cost; });
    std::vector<Found> found;
    for (const Pair& p : pairs) {
        Entry& a = entries[size_t(p.i)];
        Entry& b = entries[size_t(p.j)];
        if (a.used || b.used) continue;
        a.used = b.used = true;
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        found.push_back({a.x, a.y, b.x, b.y, dx / len, dy / len, a.gx, a.gy, len - 6.0f > 2.5f * float(D)});
    }

    // Bar test: the two borders of a bar along the hole are not lines through it,
    // unless the hole holds colours not common around it.
    std::vector<uint8_t> common;
    // True when at least 12 percent of the hole pixels outside the strip between lines k and l
    // have a colour that is not common in the surroundings. The strip is widened by 3 pixels on
    // both sides so that the borders' own blended pixels don't count.
    auto holeColoursUncommon = [&](const Found& k, const Found& l) {
        // Built on first use and kept for later calls. With 4000 surrounding pixels a bin needs 10
        // to be common, and it makes its neighbours one step away in each channel common too; the
        // range checks stop a step from spilling into another channel's bits.
        if (common.empty()) {
            std::vector<int> histogram(4096, 0);
            int count = 0;
            for (size_t i = 0; i < n; ++i)
                if (dist[i] > 14) ++histogram[size_t(BinOf(px[i]))], ++count;
            common.assign(4096, 0);
            const int limit = std::max(count / 400, 3);
            for (int b = 0; b < 4096; ++b) {
                if (histogram[size_t(b)] < limit) continue;
                common[size_t(b)] = 1;
                const int r = b >> 8, g = (b >> 4) & 15, bl = b & 15;
                if (r > 0) common[size_t(b - 256)] = 1;
                if (r < 15) common[size_t(b + 256)] = 1;
                if (g > 0) common[size_t(b - 16)] = 1;
                if (g < 15) common[size_t(b + 16)] = 1;
                if (bl > 0) common[size_t(b - 1)] = 1;
                if (bl < 15) common[size_t(b + 1)] = 1;
            }
        }
        const float midX = (l.ax + l.bx) / 2.0f, midY = (l.ay + l.by) / 2.0f;
        const float d = Cross(midX - k.ax, midY - k.ay, k.ux, k.uy);
        const float lo = std::min(0.0f, d) - 3.0f, hi = std::max(0.0f, d) + 3.0f;
        int outside = 0, uncommon = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = at(x, y);
                if (!hl[i]) continue;
                const float o = Cross(float(x) - k.ax, float(y) - k.ay, k.ux, k.uy);
                if (o >= lo && o <= hi) continue;
                ++outside;
                if (!common[size_t(BinOf(px[i]))]) ++uncommon;
            }
        // Without the first test an empty outside would pass as uncommon, as 0 >= 0 holds.
        return outside >= 1 && float(uncommon) >= 0.12f * float(outside);
    };
    const float ox = float(crop.left()), oy = float(crop.top());
    auto append = [&](float ax, float ay, float bx, float by, float ux, float uy) {
        segs.push_back({ax + ox, ay + oy, bx + ox, by + oy, ux, uy});
    };
    for (size_t k = 0; k < found.size(); ++k) {
        const Found& fk = found[k];
        bool drop = false;
        if (fk.isLong)
            for (size_t l = 0; l < found.size() && !drop; ++l) {
                if (l == k || !found[l].isLong) continue;
                const Found& fl = found[l];
                if (std::fabs(fk.ux * fl.ux + fk.uy * fl.uy) <= 0.9f) continue;
                if (fk.gx * fl.gx + fk.gy * fl.gy >= -0.5f) continue;
                const float midX = (fl.ax + fl.bx) / 2.0f, midY = (fl.ay + fl.by) / 2.0f;
                if (std::fabs(Cross(midX - fk.ax, midY - fk.ay, fk.ux, fk.uy)) >= float(D)) continue;
                if (!holeColoursUncommon(fk, fl)) drop = true;
            }
        if (!drop) append(fk.ax, fk.ay, fk.bx, fk.by, fk.ux, fk.uy);
    }

    if (net.empty()) return;
    // Tracing unpaired fragments through the neural result.
    PixelWords nt;
    CropPixels(nt, net, W, crop);
    std::vector<float> nl(n, 0.0f), ngx(n, 0.0f), ngy(n, 0.0f);
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            float s = 0;
            for (int yy = y - 1; yy <= y + 1; ++yy)
                for (int xx = x - 1; xx <= x + 1; ++xx) {
                    const size_t q = at(xx, yy);
                    // Neural pixels inside the hole, the picture outside. The divisor 36 is 9
                    // pixels times the channel weights 1 + 2 + 1, which puts nl on the scale of
                    // lum, so T applies to both.
                    const uint32_t c = hl[q] ? nt[q] : px[q];
                    s += float(Blue(c) + 2 * Green(c) + Red(c)) / 36.0f;
                }
            nl[at(x, y)] = s;
        }
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2; x <= w - 3; ++x) {
            const size_t i = at(x, y);
            ngx[i] = (nl[i + 1] - nl[i - 1]) / 2.0f;
            ngy[i] = (nl[i + size_t(w)] - nl[i - size_t(w)]) / 2.0f;
        }
    double cx = 0, cy = 0, cn = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (hl[at(x, y)]) cx += x, cy += y, cn += 1;
    // cn is above 0 here, because a block without hole pixels has returned at the top and the crop
    // contains the whole hole.
    cx /= cn, cy /= cn;
    double sxx = 0, sxy = 0, syy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (hl[at(x, y)]) sxx += (x - cx) * (x - cx), sxy += (x - cx) * (y - cy), syy += (y - cy) * (y - cy);
    sxx /= cn, sxy /= cn, syy /= cn;
    const float phi = float(0.5 * std::atan2(2.0 * sxy, sxx - syy));
    const float axX = std::cos(phi), axY = std::sin(phi);
    const double mm = (sxx + syy) / 2.0, rr = std::sqrt(sxy * sxy + ((sxx - syy) / 2.0) * ((sxx - syy) / 2.0));
    // Ratio of the hole's spread along and across its main axis, about 4 for a solid 40 x 10 hole.
    // The floor of 0.001 avoids a division by zero for a hole one pixel wide.
    const float elongation = float(std::sqrt((mm + rr) / std::max(0.001, mm - rr)));
    const float minCrossing = std::max(12.0f, 0.3f * float(D));
    for (size_t k = 0; k < entries.size(); ++k) {
        Entry& ek = entries[k];
        if (ek.used) continue;
        // In a long hole, a fragment running lengthwise with an opposite border close beside it
        // belongs to a bar, as in the test on pairs, and is not traced.
        if (elongation > 1.5f && std::fabs(ek.ux * axX + ek.uy * axY) > 0.9f) {
            bool band = false;
            for (size_t l = 0; l < entries.size() && !band; ++l) {
                if (l == k) continue;
                const Entry& el = entries[l];
                const float dx = el.x - ek.x, dy = el.y - ek.y;
                if (el.ux * ek.ux + el.uy * ek.uy > 0.9f && el.gx * ek.gx + el.gy * ek.gy < -0.5f &&
                    std::fabs(Cross(dx, dy, ek.ux, ek.uy)) <= EnsureRange(0.25f * float(D), 6.0f, 14.0f) &&
                    std::fabs(dx * ek.ux + dy * ek.uy) <= float(D))
                    band = true;
            }
            if (band) continue;
        }
        const float nx = -ek.uy, ny = ek.ux;
        const float threshold = std::max(T / 2.0f, 0.2f * ek.m);
        float f = 0, goodS = 0, goodF = 0;
        int crossing = 0, misses = 0;
        // Steps one pixel at a time along u, with f as the sideways drift so far. The loop has no
        // limit of its own: it ends at the crop's border, after four misses in a row, when the
        // drift grows too large, or beyond the far rim.
        for (int s = 1;; ++s) {
            const int px0 = RoundEven(ek.x + float(s) * ek.ux + f * nx), py0 = RoundEven(ek.y + float(s) * ek.uy + f * ny);
            if (px0 < 4 || px0 > w - 5 || py0 < 4 || py0 > h - 5) break;
            const size_t p = at(px0, py0);
            float best = -1.0f;
            int bestK = 0;
            for (int kk = -1; kk <= 1; ++kk) {
                const float off = f + float(kk) * 0.5f;
                const int qx = RoundEven(ek.x + float(s) * ek.ux + off * nx), qy = RoundEven(ek.y + float(s) * ek.uy + off * ny);
                if (qx < 0 || qx >= w || qy < 0 || qy >= h) continue;
                const size_t q = at(qx, qy);
                const float dot = ngx[q] * ek.gx + ngy[q] * ek.gy;
                const float g = std::sqrt(ngx[q] * ngx[q] + ngy[q] * ngy[q]);
                if (dot < 0.8f * g) continue;
                const float score = (1.0f - 0.05f * float(std::abs(kk))) * dot;
                if (score > best) best = score, bestK = kk;
            }
            if (best >= threshold) {
                f += 0.5f * float(bestK);
                if (std::fabs(f) > 1.5f + 0.08f * float(s)) break;
                // Remembers the last confirmed position, so misses at the end don't lengthen the
                // line.
                goodS = float(s), goodF = f;
                crossing += hl[p] ? 1 : 0;
                misses = 0;
            } else if (++misses >= 4) {
                break;
            }
            // Goes on while inside the hole, before entering it, or while still close to its rim;
            // past that the far side has been reached.
            if (!(hl[p] || crossing == 0 || dist[p] < 9)) break;
        }
        if (float(crossing) < minCrossing) continue;
        ek.used = true;
        const float bx = ek.x + goodS * ek.ux + goodF * nx, by = ek.y + goodS * ek.uy + goodF * ny;
        const float dx = bx - ek.x, dy = by - ek.y, len = std::sqrt(dx * dx + dy * dy);
        const float ux = dx / len, uy = dy / len;
        // Fragments on the far side that look back along this line are marked used, otherwise they
        // would trace the same line again. min crossing hits of 12 or more also mean that len
        // above is not 0.
        for (Entry& el : entries) {
            if (el.used) continue;
            const float lx = el.x - ek.x, ly = el.y - ek.y;
            const float along = lx * ux + ly * uy;
            if (el.ux * ux + el.uy * uy < -0.95f && std::fabs(Cross(lx, ly, ux, uy)) < 3.0f && along > 0.0f &&
                along < len + 8.0f)
                el.used = true;
        }
        append(ek.x, ek.y, bx, by, ux, uy);
    }
}

} // namespace tq
