/*
 * Turns the halftone's per-pixel fields into filled vector outlines. BuildRegions scans the pixels
 * in row order and groups the inked ones into pieces, keyed by line index and position along the
 * line. For each piece, in parallel, it then samples a signed field at half-pixel steps, which
 * TraceFieldLoops follows along its zero level and LHSimplifyPolyline thins. The piece list and
 * its map are complete before the parallel part and are only read there, while each task writes
 * just its own slot of the result.
 */
#include "effects/stylize/line_halftone_regions.h"

#include "engine/effect_context.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

namespace tq {

namespace {

// One piece of one line.
struct LineCell {
    int K = 0, J = 0;               // line index, piece index along the line
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;  // bounding box of its pixels, inclusive
    int N = 0;                      // pixel count
    int64_t SR = 0, SG = 0, SB = 0;  // colour sums
};

// Packs both indices into one map key. Adding 2^30 keeps negative indices from -2^30 up
// non-negative, so the low half cannot spill sign bits into the high half and distinct pairs get
// distinct keys.
int64_t CellKey(int k, int j) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<int64_t>(k) + (1LL << 30)) << 32) |
                                static_cast<uint64_t>(static_cast<int64_t>(j) + (1LL << 30)));
}

// Corner c of cell (col, row): 0 top left, 1 top right, 2 bottom right, 3 bottom left.
constexpr int kCornerDX[4] = {0, 1, 1, 0};
constexpr int kCornerDY[4] = {0, 0, 1, 1};

// Where a sample coordinate falls between the pixels of one axis: the two neighbours
// (clamped to the picture) and the weight of the second.
struct AxisStep {
    int i0 = 0, i1 = 0;
    float a = 0;
};

// The weight is taken before clamping. With n = 10, v = -0.5 gives both neighbours 0 and weight
// 0.5, so positions past the border simply repeat the edge value.
AxisStep Step(float v, int n) {
    const float f = std::floor(v);
    const int i = static_cast<int>(f);
    return {std::clamp(i, 0, n - 1), std::clamp(i + 1, 0, n - 1), v - f};
}

float Lerp2(const float* r0, const float* r1, const AxisStep& x, float ay) {
    const float top = r0[x.i0] + (r0[x.i1] - r0[x.i0]) * x.a;
    const float bottom = r1[x.i0] + (r1[x.i1] - r1[x.i0]) * x.a;
    return top + (bottom - top) * ay;
}

} // namespace

// Marks in `keep` the inner point farthest from the chord between first and last if its squared
// distance exceeds tolerance2, then treats both halves the same way. The caller marks the two end
// points itself.
void LHSimplifyPolyline(const std::vector<VecPoint>& pts, int first, int last, std::vector<uint8_t>& keep,
                        float tolerance2) {
    if (last - first < 2) return;
    const VecPoint a = pts[static_cast<size_t>(first)], b = pts[static_cast<size_t>(last)];
    const float dx = b.X - a.X, dy = b.Y - a.Y;
    const float len2 = dx * dx + dy * dy;
    float best = -1;
    int bestIndex = -1;
    for (int i = first + 1; i < last; ++i) {
        const VecPoint p = pts[static_cast<size_t>(i)];
        float d2;
        // When the ends coincide there is no chord to measure from, so the distance to the end
        // point is used, which also avoids dividing by almost zero.
        if (len2 <= 1e-12f) {
            d2 = (p.X - a.X) * (p.X - a.X) + (p.Y - a.Y) * (p.Y - a.Y);
        } else {
            const float cross = (p.X - a.X) * dy - (p.Y - a.Y) * dx;
            d2 = cross * cross / len2;
        }
        if (d2 > best) {
            best = d2;
            bestIndex = i;
        }
    }
    if (best > tolerance2) {
        keep[static_cast<size_t>(bestIndex)] = 1;
        LHSimplifyPolyline(pts, first, bestIndex, keep, tolerance2);
        LHSimplifyPolyline(pts, bestIndex, last, keep, tolerance2);
    }
}

// Marching squares over a gw x gh grid of samples, where values above 0 are inside and 0 itself is
// outside. Grid positions are scaled and shifted by the origin plus 0.5, because samples are
// placed by pixel centres while the outline counts pixel 0 as covering 0 to 1. With scale 0.5 and
// origin -1, column 3 lands at 1.0.
std::vector<VectorLoop> TraceFieldLoops(const std::vector<float>& field, int gw, int gh, float originX, float originY,
                                        float scale) {
    std::vector<VectorLoop> loops;
    if (gw < 2 || gh < 2) return loops;
    loops.reserve(16);
    auto value = [&](int col, int row, int corner) {
        return field[static_cast<size_t>(row + kCornerDY[corner]) * gw + col + kCornerDX[corner]];
    };
    std::vector<uint8_t> in(field.size());
    for (size_t k = 0; k < field.size(); ++k) in[k] = field[k] > 0;
    auto inside = [&](int col, int row, int corner) {
        return in[static_cast<size_t>(row + kCornerDY[corner]) * gw + col + kCornerDX[corner]] != 0;
    };
    // Edge e runs clockwise from corner e to the next: 0 top, 1 right, 2 bottom, 3 left. The
    // neighbouring cell runs along the shared edge the other way, so an edge that leaves one cell
    // enters the next, and every loop keeps one direction.
    auto entering = [&](int col, int row, int e) { return inside(col, row, e) && !inside(col, row, (e + 1) % 4); };
    auto leaving = [&](int col, int row, int e) { return !inside(col, row, e) && inside(col, row, (e + 1) % 4); };
    // Horizontal edges get even numbers and vertical ones odd, so both cells sharing an edge
    // compute the same id. The right edge of cell (2, 0) and the left edge of cell (3, 0) are both
    // 7.
    auto edgeId = [&](int col, int row, int e) -> size_t {
        switch (e) {
            case 0: return (static_cast<size_t>(col) + static_cast<size_t>(row) * gw) * 2;
            case 1: return (static_cast<size_t>(col) + 1 + static_cast<size_t>(row) * gw) * 2 + 1;
            case 2: return (static_cast<size_t>(col) + static_cast<size_t>(row + 1) * gw) * 2;
            default: return (static_cast<size_t>(col) + static_cast<size_t>(row) * gw) * 2 + 1;
        }
    };
    auto exitEdge = [&](int col, int row, int entry) {
        int found = -1, count = 0;
        for (int e = 0; e < 4; ++e)
            if (leaving(col, row, e)) {
                found = e;
                ++count;
            }
        if (count <= 1) return found;
        // Two leaving edges mean that inside and outside corners alternate. A positive mean joins
        // the two inside corners by cutting around the outside corner next to the entry; otherwise
        // the path turns around the inside corner and keeps the two apart.
        const float mean = (value(col, row, 0) + value(col, row, 1) + value(col, row, 2) + value(col, row, 3)) / 4;
        return mean > 0 ? (entry + 1) % 4 : (entry + 3) % 4;
    };
    auto crossing = [&](int col, int row, int e) {
        const int c0 = e, c1 = (e + 1) % 4;
        const float a = value(col, row, c0), b = value(col, row, c1);
        // Linear interpolation to the zero level: a = 0.3 and b = -0.1 give t = 0.75, nearer the
        // smaller value.
        const float t = a == b ? 0.5f : a / (a - b);
        const float px = static_cast<float>(col + kCornerDX[c0]), py = static_cast<float>(row + kCornerDY[c0]);
        const float qx = static_cast<float>(col + kCornerDX[c1]), qy = static_cast<float>(row + kCornerDY[c1]);
        return VecPoint{(px + t * (qx - px)) * scale + originX + 0.5f, (py + t * (qy - py)) * scale + originY + 0.5f};
    };
    // Also the number of edge ids, so it sizes `visited` and bounds the length of a walk.
    const int64_t maxSteps = static_cast<int64_t>(gw) * gh * 2;
    std::vector<uint8_t> visited(static_cast<size_t>(maxSteps), 0);
    std::vector<VecPoint> pts;
    std::vector<uint8_t> keep;
    for (int row = 0; row <= gh - 2; ++row) {
        const uint8_t* above = in.data() + static_cast<size_t>(row) * gw;
        const uint8_t* below = above + gw;
        for (int col = 0; col <= gw - 2; ++col) {
            // A cell with all corners alike has no entering edge.
            const int corners = above[col] + above[col + 1] + below[col] + below[col + 1];
            if (corners == 0 || corners == 4) continue;
            for (int e0 = 0; e0 < 4; ++e0) {
                // A cell with alternating corners has two entering edges, so all four are tried; a
                // visited edge belongs to a contour that was already followed.
                if (!entering(col, row, e0) || visited[edgeId(col, row, e0)]) continue;
                pts.clear();
                int c = col, r = row, e = e0;
                int64_t steps = 0;
                for (;;) {
                    visited[edgeId(c, r, e)] = 1;
                    const int x = exitEdge(c, r, e);
                    if (x < 0) break;
                    pts.push_back(crossing(c, r, x));
                    switch (x) {
                        case 0: --r; break;
                        case 1: ++c; break;
                        case 2: ++r; break;
                        default: --c; break;
                    }
                    // The edge opposite the exit: leaving on the right (1) enters the next cell on
                    // its left (3).
                    e = (x + 2) % 4;
                    ++steps;
                    if ((c == col && r == row && e == e0) || steps > maxSteps) break;
                    if (c < 0 || r < 0 || c > gw - 2 || r > gh - 2) break;
                }
                // Finish the loop.
                const int n = static_cast<int>(pts.size());
                if (n < 3) continue;
                double area2 = 0;
                for (int i = 0; i < n; ++i) {
                    const VecPoint p = pts[static_cast<size_t>(i)], q = pts[static_cast<size_t>((i + 1) % n)];
                    area2 += static_cast<double>(p.X) * q.Y - static_cast<double>(q.X) * p.Y;
                }
                // The shoelace sum is twice the area, so loops under 0.2 square pixels are
                // dropped.
                if (std::abs(area2) < 0.4) continue;
                // A closed loop has no useful chord from its start to itself, so it is split at
                // the point farthest from the start and each half is simplified separately.
                int far = 0;
                float farD = -1;
                for (int i = 1; i < n; ++i) {
                    const float dx = pts[static_cast<size_t>(i)].X - pts[0].X, dy = pts[static_cast<size_t>(i)].Y - pts[0].Y;
                    const float d = dx * dx + dy * dy;
                    if (d > farD) {
                        farD = d;
                        far = i;
                    }
                }
                pts.push_back(pts[0]);
                keep.assign(static_cast<size_t>(n) + 1, 0);
                keep[0] = keep[static_cast<size_t>(far)] = keep[static_cast<size_t>(n)] = 1;
                // The tolerance is squared: 0.04 allows a deviation of 0.2 pixels.
                LHSimplifyPolyline(pts, 0, far, keep, 0.04f);
                LHSimplifyPolyline(pts, far, n, keep, 0.04f);
                std::vector<VectorSegment> segs;
                // Index 0 becomes Start and index n is its copy, so neither is stored as a
                // segment.
                for (int i = 1; i < n; ++i)
                    if (keep[static_cast<size_t>(i)]) {
                        VectorSegment s;
                        s.P = pts[static_cast<size_t>(i)];
                        segs.push_back(s);
                    }
                if (segs.size() < 2) continue;
                if (loops.size() == loops.capacity()) loops.reserve(std::max<size_t>(16, loops.size() * 2));
                VectorLoop loop;
                loop.Start = pts[0];
                loop.Segments = SharedArray<VectorSegment>(std::move(segs));
                loops.push_back(std::move(loop));
            }
        }
    }
    return loops;
}

namespace {

// Returns an empty list when a field does not match the picture size. `watch` turns on the
// cancellation checks; `skipFarSamples` only saves work on samples that are outside anyway.
RegionList BuildRegions(const LineHalftoneFields& f, bool watch, bool skipFarSamples) {
    const int w = f.w, h = f.h;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (w < 1 || h < 1 || f.HW.size() != n || f.Q.size() != n || f.SP.size() != n) return {};
    const bool useColor = f.inkR.size() == n && f.inkG.size() == n && f.inkB.size() == n;
    // The length of a piece along its line. A coloured piece carries just two end colours, so it
    // is shorter: at spacing 10, 15 pixels against 40 for plain ink.
    const float L = (useColor ? 1.5f : 4.0f) * f.spacing;
    // The effect caps HW at 0.8 times the spacing, so the margin covers the widest half line plus
    // two pixels.
    const int pad = static_cast<int>(std::ceil(0.8f * f.spacing)) + 2;
    std::unordered_map<int64_t, int> map;
    std::vector<LineCell> cells;
    cells.reserve(256);

    // Cells: the pieces of line, met in row order.
    int64_t lastKey = 0;
    int lastCell = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const float q = f.Q[i];
            const float rq = std::nearbyint(q);
            if (!(f.HW[i] - std::abs(q - rq) * f.SP[i] > 0)) continue;
            const int K = static_cast<int>(rq);
            // Measured in whole-picture coordinates, so a preview crop cuts its lines at the same
            // places as a full run. The floor keeps pieces before the origin apart: -0.1 gives -1,
            // not 0.
            const int J = static_cast<int>(std::floor((static_cast<float>(y + f.oy) * f.ty + static_cast<float>(x + f.ox) * f.tx) / L));
            const int64_t key = CellKey(K, J);
            int c;
            if (lastCell >= 0 && key == lastKey) {
                c = lastCell;
            } else {
                auto it = map.find(key);
                if (it == map.end()) {
                    if (cells.size() == cells.capacity()) cells.reserve(std::max<size_t>(256, cells.size() * 2));
                    LineCell cell;
                    cell.K = K;
                    cell.J = J;
                    cell.X0 = cell.X1 = x;
                    cell.Y0 = cell.Y1 = y;
                    // The map stores indices rather than pointers, since growing the vector moves
                    // the cells.
                    c = static_cast<int>(cells.size());
                    cells.push_back(cell);
                    map.emplace(key, c);
                } else {
                    c = it->second;
                }
                lastKey = key;
                lastCell = c;
            }
            LineCell& cell = cells[static_cast<size_t>(c)];
            cell.X0 = std::min(cell.X0, x);
            cell.X1 = std::max(cell.X1, x);
            // Y0 needs no update: rows come in rising order, so the pixel that created the cell
            // has the smallest y.
            cell.Y1 = std::max(cell.Y1, y);
            if (useColor) {
                cell.SR += f.inkR[i];
                cell.SG += f.inkG[i];
                cell.SB += f.inkB[i];
            }
            ++cell.N;
        }
    }
    if (watch) CheckCancellation();

    std::vector<VectorRegion> regs(cells.size());
    const EffectContext run = ThreadEffectContext();
    // Once one task sees the cancellation, the remaining ones return at once. That can leave
    // `regs` partly filled, so the calling thread checks again after the loop before using it.
    std::atomic<bool> stopped{false};
    std::atomic<int> sinceCheck{0};
    auto cellMean = [&](const LineCell& c, float mean[3]) {
        mean[0] = static_cast<float>(c.SR) / static_cast<float>(c.N);
        mean[1] = static_cast<float>(c.SG) / static_cast<float>(c.N);
        mean[2] = static_cast<float>(c.SB) / static_cast<float>(c.N);
    };
    ParallelFor(0, static_cast<int>(cells.size()), [&](int ci) {
        if (watch) {
            if (stopped.load(std::memory_order_relaxed)) return;
            // The engine is asked every few dozen cells, not for every one.
            if (sinceCheck.fetch_add(1, std::memory_order_relaxed) % 32 == 0) {
                const AdoptedEffectContext adopted(run);
                if (IsEffectCancelled()) {
                    stopped = true;
                    return;
                }
            }
        }
        const LineCell& c = cells[static_cast<size_t>(ci)];
        int gx0 = c.X0 - pad, gy0 = c.Y0 - pad;
        // The box may reach one pixel past the picture on each side, leaving room for outlines to
        // close around ink at the border.
        if (gx0 < 0) gx0 = -1;
        if (gy0 < 0) gy0 = -1;
        const int gx1 = std::min(c.X1 + pad, w), gy1 = std::min(c.Y1 + pad, h);
        // Two samples per pixel, both ends included: -1 to 10 takes 23 samples.
        const int gw = 2 * (gx1 - gx0) + 1, gh = 2 * (gy1 - gy0) + 1;
        // Samples start outside. The outer ring and those beyond the picture keep this value, so
        // every contour closes within the grid.
        std::vector<float> field(static_cast<size_t>(gw) * gh, -0.5f);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        // How far the along-line value can rise from a sample to a neighbouring one (it
        // changes by 1 per pixel along the line), with a margin for rounding.
        const float reach = 0.5f * (std::abs(f.tx) + std::abs(f.ty)) + 0.01f;
        // The columns' neighbours and weights, the same for every row of samples.
        std::vector<AxisStep> columns(static_cast<size_t>(gw));
        for (int i = 0; i < gw; ++i) columns[size_t(i)] = Step(static_cast<float>(gx0) + 0.5f * static_cast<float>(i), w);
        for (int j = 1; j < gh - 1; ++j) {
            const float Y = static_cast<float>(gy0) + 0.5f * static_cast<float>(j);
            if (Y < -0.5f || Y > fh - 0.5f) continue;
            const AxisStep ys = Step(Y, h);
            const size_t o0 = static_cast<size_t>(ys.i0) * w, o1 = static_cast<size_t>(ys.i1) * w;
            const float *hw0 = f.HW.data() + o0, *hw1 = f.HW.data() + o1;
            const float *q0 = f.Q.data() + o0, *q1 = f.Q.data() + o1;
            const float *d0 = f.SP.data() + o0, *d1 = f.SP.data() + o1;
            float* row = field.data() + static_cast<size_t>(j) * gw;
            for (int i = 1; i < gw - 1; ++i) {
                const float X = static_cast<float>(gx0) + 0.5f * static_cast<float>(i);
                if (X < -0.5f || X > fw - 0.5f) continue;
                const float u = (static_cast<float>(f.oy) + Y) * f.ty + (static_cast<float>(f.ox) + X) * f.tx;
                // Distance to the nearer end of the piece, plus half a pixel. With L = 15 and J =
                // 2 the piece reaches from 29.5 to 45.5 instead of 30 to 45, so neighbours overlap
                // by a pixel and leave no gap.
                const float s2 = (0.5f - std::abs(u / L - (static_cast<float>(c.J) + 0.5f))) * L + 0.5f;
                // Beyond the piece's ends, with every neighbouring sample outside too, the
                // value only has to be outside: no outline passes next to this sample.
                if (skipFarSamples && s2 + reach < 0) {
                    row[i] = s2;
                    continue;
                }
                const AxisStep& xs = columns[size_t(i)];
                const float hw = Lerp2(hw0, hw1, xs, ys.a);
                const float q = Lerp2(q0, q1, xs, ys.a);
                const float D = Lerp2(d0, d1, xs, ys.a);
                // Measured from this piece's own line K, not the nearest line, so the value keeps
                // falling towards the next line and its ink stays out of this outline.
                const float s1 = hw - std::abs(q - static_cast<float>(c.K)) * D;
                // The smaller value is the intersection of the line's width and the piece's
                // length.
                row[i] = std::min(s1, s2);
            }
        }
        std::vector<VectorLoop> loops = TraceFieldLoops(field, gw, gh, static_cast<float>(gx0), static_cast<float>(gy0), 0.5f);
        VectorRegion& reg = regs[static_cast<size_t>(ci)];
        reg.Area = c.N;
        if (loops.empty()) return;
        reg.Loops = SharedArray<VectorLoop>(std::move(loops));
        if (useColor) {
            float own[3];
            cellMean(c, own);
            uint32_t sides[2];
            for (int s = 0; s < 2; ++s) {
                float mean[3] = {own[0], own[1], own[2]};
                // Each end takes the average with the piece next to it, so both sides of a joint
                // get the same colour: means of 100 and 140 meet at 120. With no neighbour the
                // piece's own mean stays.
                auto it = map.find(CellKey(c.K, s == 0 ? c.J - 1 : c.J + 1));
                if (it != map.end()) {
                    float other[3];
                    cellMean(cells[static_cast<size_t>(it->second)], other);
                    for (int k = 0; k < 3; ++k) mean[k] = (mean[k] + other[k]) / 2;
                }
                // The same blend from dark grey 25 as the raster output: a mean of 120 with
                // colorMix 0.4 gives 95 * 0.4 + 25 = 63.
                int ch[3];
                for (int k = 0; k < 3; ++k)
                    ch[k] = std::clamp(static_cast<int>(std::nearbyint((mean[k] - 25) * f.colorMix + 25)), 0, 255);
                sides[s] = 0xFF000000u | (static_cast<uint32_t>(ch[0]) << 16) | (static_cast<uint32_t>(ch[1]) << 8) |
                           static_cast<uint32_t>(ch[2]);
            }
            reg.Color = sides[0];
            reg.Color2 = sides[1];
            // The gradient runs between the piece's nominal ends, without the half-pixel overlap,
            // and is moved from whole-picture to crop coordinates.
            const float a = static_cast<float>(c.J) * L, b = static_cast<float>(c.J + 1) * L;
            reg.GradFrom = {a * f.tx - static_cast<float>(f.ox), a * f.ty - static_cast<float>(f.oy)};
            reg.GradTo = {b * f.tx - static_cast<float>(f.ox), b * f.ty - static_cast<float>(f.oy)};
        } else {
            // Grey 25 in each channel, the raster output's ink when no colour is used.
            reg.Color = 0xFF191919u;
            reg.Color2 = 0;
        }
    });
    map.clear();
    if (watch) CheckCancellation();
    // Pieces without an outline are dropped; the rest keep the order in which the scan met them,
    // whatever order the tasks ran in.
    std::vector<VectorRegion> kept;
    kept.reserve(regs.size());
    for (VectorRegion& r : regs)
        if (!r.Loops.empty()) kept.push_back(std::move(r));
    return RegionList(std::move(kept));
}

} // namespace

RegionList LHRegions(const LineHalftoneFields& f, bool watch) { return BuildRegions(f, watch, true); }

// Computes both distances for every sample. The outlines match those of LHRegions, because a
// skipped sample's full value could only be lower than the negative one stored for it.
RegionList LHRegionsEverySample(const LineHalftoneFields& f) { return BuildRegions(f, false, false); }

} // namespace tq
