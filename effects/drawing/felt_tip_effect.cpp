// Effect 202, felt-tip pen: short flat marker strokes in vivid versions of the
// picture's colours, multiplied so that crossings darken, laid along the edges where
// there are edges and at about -45 degrees elsewhere; then thin grey pencil-like
// lines along the strong edges. Drawn on white paper, or over the current picture
// when the user keeps it.
#include "effects/drawing/felt_tip_effect.h"

#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/ink_paint_bands.h"
#include "effects/drawing/plane_memory.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/image.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace tq {

namespace {

constexpr int kGrain = 32;
constexpr int kBandRows = 64;
// Marker bands: at most about this many rows each and at least two per pool thread,
// but never fewer rows than the minimum.
constexpr int kMarkerBandRows = 128;
constexpr int kMinMarkerBandRows = 16;
// Strokes are painted in batches of this many, so memory stays bounded.
constexpr size_t kBatch = 1 << 18;
constexpr double kPi = 3.14159265358979323846;

QColor ColorOf(uint32_t argb) { return QColor(PixR(argb), PixG(argb), PixB(argb), PixA(argb)); }

bool HostCancelled() { return HostGet(false, [](IEffectHost& h) { return h.GetCancel(); }); }

// The corners of a marker stroke: the rectangle (-back, -w/2) .. (forward, w/2),
// rotated by a about (x, y).
void MarkerQuad(const FeltMarkerStroke& s, QPointF quad[4]) {
    const double c = std::cos(s.a), sn = std::sin(s.a), hw = s.w / 2.0;
    auto corner = [&](double u, double v) { return QPointF(s.x + u * c - v * sn, s.y + u * sn + v * c); };
    quad[0] = corner(-s.back, -hw);
    quad[1] = corner(s.forward, -hw);
    quad[2] = corner(s.forward, hw);
    quad[3] = corner(-s.back, hw);
}

// True when y lies within float noise of halfway between two 1/64 pixel steps.
bool NearHalfStep(double y) {
    const double v = y * 64.0;
    return std::fabs(v - std::floor(v) - 0.5) < 1e-6;
}

} // namespace

void PaintFeltMarkerStrokes(QImage& dest, const std::vector<FeltMarkerStroke>& strokes,
                            const std::function<bool()>& stopped) {
    if (strokes.empty() || dest.isNull()) return;
    const int w = dest.width(), h = dest.height();
    // The rows each stroke may touch: its corners' extent widened by two pixels
    // (anti-aliasing and float rounding). Strokes wholly off the surface get none.
    const size_t count = strokes.size();
    std::vector<int> rowTop(count), rowLast(count, -1);
    for (size_t i = 0; i < count; ++i) {
        QPointF quad[4];
        MarkerQuad(strokes[i], quad);
        const float top = static_cast<float>(std::min({quad[0].y(), quad[1].y(), quad[2].y(), quad[3].y()})) - 2.0f;
        const float bottom = static_cast<float>(std::max({quad[0].y(), quad[1].y(), quad[2].y(), quad[3].y()})) + 2.0f;
        if (!(bottom >= 0.0f) || !(top < static_cast<float>(h))) continue;
        rowTop[i] = static_cast<int>(std::floor(std::max(top, 0.0f)));
        rowLast[i] = std::min(h - 1, static_cast<int>(std::floor(bottom)));
    }
    // Bands of rows with about the same work each (a stroke costs a little for
    // itself and then by the rows it covers), a few per pool thread so that the
    // threads finish together. Where the band edges fall does not show in the
    // pixels (see below), so the layout may follow the work.
    constexpr int kStrokeCostRows = 16;
    std::vector<int64_t> rowCost(static_cast<size_t>(h) + 1, 0);  // first as differences
    int64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        if (rowLast[i] < rowTop[i]) continue;
        rowCost[rowTop[i]] += 1;
        rowCost[rowLast[i] + 1] -= 1;
        total += rowLast[i] - rowTop[i] + 1 + kStrokeCostRows;
    }
    {
        int64_t covering = 0;
        for (int y = 0; y < h; ++y) {
            covering += rowCost[y];
            rowCost[y] = covering;
        }
        for (size_t i = 0; i < count; ++i)
            if (rowLast[i] >= rowTop[i]) rowCost[rowTop[i]] += kStrokeCostRows;
    }
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const int perThread = std::max(2, (h + kMarkerBandRows * threads - 1) / (kMarkerBandRows * threads));
    const int wanted = std::clamp(threads * perThread, 1, std::max(1, h / kMinMarkerBandRows));
    std::vector<int> bounds{0};  // band b is rows bounds[b] .. bounds[b + 1] - 1
    {
        int64_t sum = 0;
        for (int y = 0; y < h; ++y) {
            sum += rowCost[y];
            const int b = static_cast<int>(bounds.size());
            if (b < wanted && y + 1 < h && sum * wanted >= total * b) bounds.push_back(y + 1);
        }
        bounds.push_back(h);
    }
    const int bands = static_cast<int>(bounds.size()) - 1;
    std::vector<int> bandOfRow(h);
    for (int b = 0; b < bands; ++b) std::fill(bandOfRow.begin() + bounds[b], bandOfRow.begin() + bounds[b + 1], b);
    std::vector<std::vector<uint32_t>> lists(bands);
    std::vector<int> reachTop(bands, INT_MAX);
    for (size_t i = 0; i < count; ++i) {
        if (rowLast[i] < rowTop[i]) continue;
        for (int b = bandOfRow[rowTop[i]]; b <= bandOfRow[rowLast[i]]; ++b) {
            lists[b].push_back(static_cast<uint32_t>(i));
            reachTop[b] = std::min(reachTop[b], rowTop[i]);
        }
    }

    const QImage::Format format = dest.format();
    const qsizetype stride = dest.bytesPerLine();
    const RowWriter destRow(dest);  // detach once, before the bands paint
    // Each band paints straight into its own rows of the surface, through a picture
    // of just those rows: a stroke that starts higher up is cut off at the picture's
    // top and gets negative coordinates there. Filled outlines come out the same when
    // cut (see WidePen), and Qt's rasteriser places a coordinate on the same 1/64
    // pixel step in any picture an integral number of rows away, as long as it is not
    // halfway between two steps: positive coordinates round halves up, negative ones
    // down. A stroke with a corner that near a half goes through a second picture
    // that starts at the top row the band's strokes reach, where every coordinate
    // is positive as in one picture over the whole surface. So every row gets exactly
    // what one painter over the whole surface would give it, and no band writes
    // another's rows.
    RunOnPoolThread([&] {
        ParallelFor(0, bands, [&](int band) {
            if (lists[band].empty()) return;
            const int y0 = bounds[band], rows = bounds[band + 1] - y0;
            auto begin = [&](QPainter& p, QImage& view, int top) {
                view = QImage(reinterpret_cast<uchar*>(destRow(top)), w, y0 + rows - top, stride, format);
                RequireAllocated(view);
                p.begin(&view);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.translate(0, -top);
                p.setClipRect(QRect(0, y0, w, rows));
                p.setCompositionMode(QPainter::CompositionMode_Multiply);
                p.setPen(Qt::NoPen);
            };
            QImage view, tallView;
            QPainter p, tall;
            begin(p, view, y0);
            size_t n = 0;
            for (uint32_t k : lists[band]) {
                if ((n++ & 63) == 0 && stopped && stopped()) return;
                const FeltMarkerStroke& s = strokes[k];
                QPointF quad[4];
                MarkerQuad(s, quad);
                QPainter* painter = &p;
                if (rowTop[k] < y0 && (NearHalfStep(quad[0].y()) || NearHalfStep(quad[1].y()) ||
                                       NearHalfStep(quad[2].y()) || NearHalfStep(quad[3].y()))) {
                    if (!tall.isActive()) begin(tall, tallView, std::min(reachTop[band], y0));
                    painter = &tall;
                }
                painter->setBrush(ColorOf(s.color));
                painter->drawConvexPolygon(quad, 4);
            }
        });
    });
}

void PaintFeltEdgeStrokes(QImage& dest, const std::vector<FeltEdgeStroke>& strokes,
                          const std::function<bool()>& stopped) {
    if (strokes.empty() || dest.isNull()) return;
    const auto lists = BucketByBand(strokes.size(), dest.height(), kBandRows, [&](size_t i, float& top, float& bottom) {
        const FeltEdgeStroke& s = strokes[i];
        top = std::min({s.y1, s.cy, s.y2}) - s.width;
        bottom = std::max({s.y1, s.cy, s.y2}) + s.width;
    });
    // Thin lines are drawn as hairlines, which come out a little different when cut
    // off: each band paints its lines whole and keeps only its own rows.
    PaintInBands(dest, lists, kBandRows, [&](QPainter& p, int band) {
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setBrush(Qt::NoBrush);
        // The lines of one edge point come one after another in the same grey and
        // width: the pen is set only when it changes.
        QPen pen;
        pen.setCapStyle(Qt::RoundCap);
        uint32_t penColor = 0;
        float penWidth = -1.0f;
        QPainterPath path;
        size_t n = 0;
        for (uint32_t k : lists[band]) {
            if ((n++ & 63) == 0 && stopped && stopped()) return;
            const FeltEdgeStroke& s = strokes[k];
            if (s.color != penColor || s.width != penWidth) {
                penColor = s.color;
                penWidth = s.width;
                pen.setColor(ColorOf(penColor));
                pen.setWidthF(penWidth);
                p.setPen(pen);
            }
            path.clear();
            path.moveTo(QPointF(s.x1, s.y1));
            path.quadTo(QPointF(s.cx, s.cy), QPointF(s.x2, s.y2));
            p.drawPath(path);
        }
    });
}

FeltTipSettings FeltTipSettingsFor(int p1, int p2, int p3, int p4, int p5) {
    p1 = Clamp(p1, 0, 100);
    p2 = Clamp(p2, 0, 100);
    p5 = Clamp(p5, 0, 100);
    FeltTipSettings s;
    s.Step = std::max(1, RoundI((20 - 0.19 * p1) / 1.5));
    s.Opacity = p2 / 100.0f;
    s.StrokeLen = std::max(p3, 2);
    s.NibWidth = Clamp(p4 / 4.0f, 1.0f, 25.0f);
    s.EdgeStrength = p5;
    s.EdgeThr = std::max(100 - p5, 5);
    s.EdgePasses = std::max(RoundI(p5 / 20.0), 1);
    return s;
}

uint32_t VividColor(uint32_t c) {
    const int r = PixR(c), g = PixG(c), b = PixB(c);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (mx - mn < 35) return c;
    const int gain = Clamp(2 * (mx - mn) - 70, 0, 40);
    auto shift = [&](int v) {
        if (v == mx) return std::min(v + gain, 255);
        if (v == mn) return std::max(v - gain / 2, 0);
        return v;
    };
    return MakePix(PixA(c), shift(r), shift(g), shift(b));
}

void MarkerRenderingEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                           bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    const FeltTipSettings st = FeltTipSettingsFor(p1, p2, p3, p4, p5);
    const bool edgePass = st.EdgeStrength >= 3;

    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (src.isNull()) return;
    const int W = src.width(), H = src.height();
    const size_t count = static_cast<size_t>(W) * H;
    auto at = [W](int x, int y) { return static_cast<size_t>(y) * W + x; };
    auto pixel = [&](int x, int y) { return ConstRow(src, y)[x]; };

    int done = 0;
    const int total = std::max(1, (H - 2) / 10 + ((H - 1) / st.Step + 1) + (edgePass ? (H - 3) / 20 : 0));
    auto updateProgress = [&] {
        ++done;
        const int percent = std::min(100, RoundI(100.0 * done / total));
        if (preview) SafeUpdatePreview(&dest, percent);
        else SafeUpdateProgress(percent);
    };

    // Edges: Sobel magnitude of the luminance and the direction along the edge.
    WorkPlane<uint8_t> lum(count);
    ParallelForBands(0, H, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            for (int x = 0; x < W; ++x) lum[at(x, y)] = static_cast<uint8_t>(MarkerLuminance(row[x]));
        }
    });
    // The magnitude is looked at all over the picture, so it is kept as a plane; the
    // direction only at the few points that get strokes, so it is worked out there.
    // |gx| + |gy| is at most 2 * 4 * 255 and fits 16 bits.
    auto sobel = [&](int x, int y, int& gx, int& gy) {
        const uint8_t* up = lum.data() + at(0, y - 1);
        const uint8_t* mid = lum.data() + at(0, y);
        const uint8_t* dn = lum.data() + at(0, y + 1);
        gx = (up[x - 1] + 2 * mid[x - 1] + dn[x - 1]) - (up[x + 1] + 2 * mid[x + 1] + dn[x + 1]);
        gy = (up[x - 1] + 2 * up[x] + up[x + 1]) - (dn[x - 1] + 2 * dn[x] + dn[x + 1]);
    };
    // The direction along the edge at (x, y); none (0) on the border rows and columns.
    auto angleAt = [&](int x, int y) -> float {
        if (x <= 0 || y <= 0 || x >= W - 1 || y >= H - 1) return 0.0f;
        int gx, gy;
        sobel(x, y, gx, gy);
        return (gx != 0 || gy != 0) ? std::atan2(static_cast<float>(gy), static_cast<float>(gx)) + 1.5707f : 0.0f;
    };
    WorkPlane<uint16_t> mag(count);
    // The border rows and columns have no edge.
    std::fill(mag.begin() + at(0, 0), mag.begin() + at(0, 0) + W, uint16_t(0));
    if (H > 1) std::fill(mag.begin() + at(0, H - 1), mag.begin() + at(0, H - 1) + W, uint16_t(0));
    {
        constexpr int kChunk = 160;  // rows per cancel check
        constexpr int kSobelRows = 16;
        for (int yb = 1; yb <= H - 2; yb += kChunk) {
            if (HostCancelled()) return;
            const int ye = std::min(H - 1, yb + kChunk);
            ParallelForBands(yb, ye, kSobelRows, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    uint16_t* m = mag.data() + at(0, y);
                    m[0] = m[W - 1] = 0;
                    for (int x = 1; x < W - 1; ++x) {
                        int gx, gy;
                        sobel(x, y, gx, gy);
                        m[x] = static_cast<uint16_t>(std::abs(gx) + std::abs(gy));
                    }
                }
            });
            for (int y = yb; y < ye; ++y)
                if (y % 10 == 0) updateProgress();
        }
    }
    if (HostCancelled()) return;

    // Marker pass. Prepare the paper: white, or the kept picture to draw over.
    {
        const QRect previewRect = CurrentPreviewRect();
        const SharedPicture brushBase = BrushBasePicture();  // belongs to this thread's run
        bool hostSeen = false;
        Synchronize([&] {
            HostDo([&](IEffectHost& h) {
                hostSeen = true;
                if (preview && !PreviewKeepsPicture(preview)) {
                    dest.fill(0xFFFFFFFFu);
                    return;
                }
                if (h.EraseBackground()) {
                    dest.fill(0xFFFFFFFFu);
                } else if (h.CurrentImage()) {
                    dest.fill(0u);
                    const SharedPicture under = brushBase ? brushBase : CurrentPictureFor(preview, previewRect);
                    if (under) QPainter(&dest).drawImage(0, 0, *under);
                }
            });
        });
        // Without a main window there is nothing to keep: draw on white paper.
        if (!hostSeen) dest.fill(0xFFFFFFFFu);
    }

    const uint32_t strokeAlpha = static_cast<uint32_t>(RoundI(st.Opacity * 255.0));
    // A grid point that gets a stroke, and the generator's state for the stroke's
    // own draws.
    struct MarkerStart {
        int x, y;
        uint32_t seed;
    };
    // The stroke of a start: its draws come from the start's own state.
    auto makeStroke = [&](const MarkerStart& start) {
        const int x = start.x, y = start.y;
        LcgRandom rng{start.seed};
        const uint32_t v = VividColor(pixel(x, y));
        const uint32_t color = MakePix(strokeAlpha, std::min(PixR(v) + 20, 255), std::min(PixG(v) + 20, 255),
                                       std::min(PixB(v) + 20, 255));
        const int m = mag[at(x, y)];
        float a;
        bool stopsAtEdges;
        if (m >= 41) {
            a = angleAt(x, y);
            stopsAtEdges = false;
        } else {
            a = static_cast<float>(((rng.NextReal() - 0.5) * 40 - 45) * kPi / 180);
            stopsAtEdges = true;
        }
        const double len = std::max(4.0, (1.2 * rng.NextReal() + 0.8) * st.StrokeLen);
        const double ca = std::cos(a), sa = std::sin(a);
        const int steps = RoundI(len / 2);
        const int edgeStop = std::max(st.EdgeThr, 50);
        // How far the stroke may run in direction `dir` before it leaves the
        // picture, crosses a strong edge or meets a clearly different colour.
        auto extent = [&](int dir) {
            int e = 0;
            for (int s = 1; s <= steps; ++s) {
                const int px = x + dir * RoundI(ca * s), py = y + dir * RoundI(sa * s);
                if (px < 0 || py < 0 || px >= W || py >= H) break;
                if (stopsAtEdges && mag[at(px, py)] > edgeStop) break;
                if (s > 0.2 * len) {
                    const uint32_t q = pixel(px, py);
                    const int diff = std::abs(int(PixR(q)) - int(PixR(color))) +
                                     std::abs(int(PixG(q)) - int(PixG(color))) +
                                     std::abs(int(PixB(q)) - int(PixB(color)));
                    if (diff > 90) break;
                }
                ++e;
            }
            return e;
        };
        int forward = extent(1), back = extent(-1);
        if (forward + back <= 1) forward = back = 2;
        const double w = std::max(1.5, (0.4 * rng.NextReal() + 0.8) * st.NibWidth);
        const double tx = x + (rng.NextReal() - 0.5) * st.Step * 0.5;
        const double ty = y + (rng.NextReal() - 0.5) * st.Step * 0.5;
        return FeltMarkerStroke{static_cast<float>(tx), static_cast<float>(ty), a, static_cast<float>(back),
                                static_cast<float>(forward), static_cast<float>(w), color};
    };
    // The draws run in grid order; how many a point takes is known from its first
    // draw and the planes, so the starts are found in order on this thread and the
    // strokes themselves are made in parallel.
    std::vector<MarkerStart> starts;
    std::vector<FeltMarkerStroke> strokes;
    auto makeStrokes = [&] {
        strokes.resize(starts.size());
        ParallelForBands(0, static_cast<int>(starts.size()), 256, [&](int i0, int i1) {
            for (int i = i0; i < i1; ++i) strokes[i] = makeStroke(starts[i]);
        });
        starts.clear();
    };
    LcgRandom& rng = CurrentRandom();
    for (int y = 0; y < H; ++y) {
        if (HostCancelled()) break;
        if (y % st.Step != 0) continue;
        updateProgress();
        for (int x = 0; x < W; x += st.Step) {
            const int l = lum[at(x, y)];
            if (l > 250) continue;
            if (rng.NextReal() > 1.0 - l / 400.0) continue;
            starts.push_back({x, y, rng.seed});
            const int draws = mag[at(x, y)] >= 41 ? 4 : 5;
            for (int k = 0; k < draws; ++k) rng.Step();
        }
        if (starts.size() >= kBatch) {
            makeStrokes();
            PaintFeltMarkerStrokes(dest, strokes, HostCancelled);
            strokes.clear();
        }
    }
    makeStrokes();
    PaintFeltMarkerStrokes(dest, strokes, HostCancelled);
    strokes = {};
    if (HostCancelled()) return;
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    }

    // Edge pass: thin grey bent lines along the strong edges.
    if (edgePass) {
        // How many lines the edge point (x, y) gets: none unless the edge runs on in
        // the same direction for half a stroke. The planes alone decide it.
        auto linesAt = [&](int x, int y) {
            const int m = mag[at(x, y)];
            const double t = std::min((m - st.EdgeThr) / 250.0, 1.0);
            const float a = angleAt(x, y);
            const double len = std::max(3.0, (0.7 * t + 0.3) * 15);
            const int qx = x + RoundI(std::cos(a) * len / 2), qy = y + RoundI(std::sin(a) * len / 2);
            if (qx < 2 || qx > W - 3 || qy < 2 || qy > H - 3) return 0;
            double diff = std::fabs(static_cast<double>(a) - angleAt(qx, qy));
            if (diff > kPi) diff = 2 * kPi - diff;
            if (diff > 0.8) return 0;
            return RoundI(st.EdgePasses * t) + 1;
        };
        // An edge point above the threshold: it takes a draw for its grey and five for
        // each of its lines, from `seed` on.
        struct EdgePoint {
            int x, y, lines;
            uint32_t seed;
        };
        auto makeLines = [&](const EdgePoint& e, FeltEdgeStroke* out) {
            const int x = e.x, y = e.y;
            LcgRandom rng{e.seed};
            const int m = mag[at(x, y)];
            const double t = std::min((m - st.EdgeThr) / 250.0, 1.0);
            const int l = lum[at(x, y)];
            const int grey = Clamp(RoundI(0.4 * l) + rng.Next(40) - 20, 10, 110);
            const int alpha = Clamp(RoundI(8 * t) + RoundI(0.45 * st.EdgeStrength) + 2, 3, 100);
            const float width = static_cast<float>(0.5 + 0.5 * t);
            const float a = angleAt(x, y);
            const double len = std::max(3.0, (0.7 * t + 0.3) * 15);
            const uint32_t color = MakePix(alpha, grey, grey, grey);
            for (int k = 0; k < e.lines; ++k) {
                const double jx = (rng.NextReal() - 0.5) * 1.5, jy = (rng.NextReal() - 0.5) * 1.5;
                const double l2 = len * (0.3 * rng.NextReal() + 0.7);
                const double da = (rng.NextReal() - 0.5) * 0.2;
                const double hx = std::cos(a + da) * l2 / 2, hy = std::sin(a + da) * l2 / 2;
                const double x1 = x - hx + jx, y1 = y - hy + jy, x2 = x + hx + jx, y2 = y + hy + jy;
                // A slight bend: the control point leaves the midpoint sideways.
                const double bend = (rng.NextReal() - 0.5) * 3;
                const double cx = (x1 + x2) / 2 - (y2 - y1) * bend * 0.1;
                const double cy = (y1 + y2) / 2 + (x2 - x1) * bend * 0.1;
                out[k] = {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(cx), static_cast<float>(cy),
                          static_cast<float>(x2), static_cast<float>(y2), width, color};
            }
        };
        // Rows of edge points are looked at in parallel a chunk at a time; the draws
        // are then handed out in row order on this thread, and the lines made in
        // parallel from each point's generator state.
        std::vector<FeltEdgeStroke> lines;
        std::vector<EdgePoint> points;  // with lines, in order, not made yet
        size_t pendingLines = 0;
        auto makePending = [&] {
            std::vector<size_t> first(points.size() + 1, 0);
            for (size_t i = 0; i < points.size(); ++i) first[i + 1] = first[i] + points[i].lines;
            lines.resize(first.back());
            ParallelForBands(0, static_cast<int>(points.size()), 256, [&](int i0, int i1) {
                for (int i = i0; i < i1; ++i) makeLines(points[i], lines.data() + first[i]);
            });
            points.clear();
            pendingLines = 0;
        };
        constexpr int kEdgeRowChunk = 64;
        const int gridRows = H - 3 >= 2 ? (H - 5) / 2 + 1 : 0;
        std::vector<std::vector<EdgePoint>> rowPoints(kEdgeRowChunk);
        LcgRandom& rng = CurrentRandom();
        bool cancelled = false;
        for (int r0 = 0; r0 < gridRows && !cancelled; r0 += kEdgeRowChunk) {
            const int r1 = std::min(gridRows, r0 + kEdgeRowChunk);
            ParallelFor(r0, r1, [&](int r) {
                std::vector<EdgePoint>& row = rowPoints[r - r0];
                row.clear();
                const int y = 2 + 2 * r;
                for (int x = 2; x <= W - 3; x += 2)
                    if (mag[at(x, y)] > st.EdgeThr) row.push_back({x, y, linesAt(x, y), 0});
            });
            for (int r = r0; r < r1; ++r) {
                const int y = 2 + 2 * r;
                if (HostCancelled()) {
                    cancelled = true;
                    break;
                }
                if (y % 20 == 0) updateProgress();
                for (EdgePoint& e : rowPoints[r - r0]) {
                    e.seed = rng.seed;
                    const int draws = 1 + 5 * e.lines;
                    for (int k = 0; k < draws; ++k) rng.Step();
                    if (e.lines == 0) continue;
                    points.push_back(e);
                    pendingLines += e.lines;
                }
                if (pendingLines >= kBatch) {
                    makePending();
                    PaintFeltEdgeStrokes(dest, lines, HostCancelled);
                    lines.clear();
                }
            }
        }
        makePending();
        PaintFeltEdgeStrokes(dest, lines, HostCancelled);
        lines = {};
        if (HostCancelled()) return;
        if (preview) {
            LastProgressTick = 0;
            SafeUpdatePreview(&dest, 101);
        }
    }
    if (HostCancelled()) return;

    // Keep the result only as far as the source is opaque.
    const int dw = std::min(W, dest.width()), dh = std::min(H, dest.height());
    const RowWriter destRow(dest);
    ParallelForBands(0, dh, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* s = ConstRow(src, y);
            uint32_t* d = destRow(y);
            for (int x = 0; x < dw; ++x) {
                const uint32_t sa = PixA(s[x]);
                if (sa == 255) continue;
                const uint32_t p = d[x];
                auto mul = [sa](uint32_t c) {
                    const uint32_t t = c * sa + 128;
                    return (t + (t >> 8)) >> 8;
                };
                d[x] = MakePix(mul(PixA(p)), mul(PixR(p)), mul(PixG(p)), mul(PixB(p)));
            }
        }
    });
    Synchronize([] { HostDo([](IEffectHost& h) { h.UpdateProgressBar(101); }); });
}

} // namespace tq
