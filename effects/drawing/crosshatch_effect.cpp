// Effect 103, Crosshatch: pen hatching in up to six crossing layers of short,
// slightly bent strokes that follow the picture's contours, with contour lines on
// top; grey on white paper, or multiplied over the kept picture in colour.
#include "effects/drawing/crosshatch_effect.h"

#include "effects/drawing/contour_mask.h"
#include "effects/drawing/plane_memory.h"
#include "effects/drawing/drawing_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/blur.h"
#include "gfx/large_buffer.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QPainter>
#include <QPen>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tq {

namespace {

constexpr int kRowGrain = 16;

struct CHLayer {
    float angle;      // degrees
    float threshold;  // tone below which the layer draws
    float spacing;    // factor on the base spacing
};
constexpr CHLayer CHLayers[6] = {
    {0.0f, 0.84f, 1.0f},   {90.0f, 0.60f, 1.0f}, {45.0f, 0.43f, 1.05f},
    {135.0f, 0.28f, 0.92f}, {20.0f, 0.15f, 0.80f}, {110.0f, 0.06f, 0.72f},
};

constexpr float kRough = 0.2f;

// Strokes of several layers that are gathered before they are drawn together.
constexpr size_t kLayerGroupStrokes = size_t(1) << 21;

// How far a stroke may run from (x, y) along (dx, dy) before it leaves the picture
// or meets a tone more than 0.16 away from t0.
float CHTrace(const float* tone, int w, int h, float x, float y, float dx, float dy, float maxLen,
              float t0) {
    for (float s = 1.5f; s <= maxLen; s += 1.5f) {
        const int px = RoundI(x + dx * s), py = RoundI(y + dy * s);
        if (px < 0 || py < 0 || px >= w || py >= h) return s - 1.5f;
        if (std::fabs(tone[static_cast<size_t>(py) * w + px] - t0) > 0.16f) return s - 1.5f;
    }
    return maxLen;
}

// One running-mean pass along a line of n samples spaced `stride` apart.
void MeanLine(const float* in, float* out, int n, size_t stride, int r) {
    float sum = 0.0f;
    const int first = std::min(r, n - 1);
    for (int j = 0; j <= first; ++j) sum += in[j * stride];
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (i + r < n) sum += in[(i + r) * stride];
            if (i - r - 1 >= 0) sum -= in[(i - r - 1) * stride];
        }
        const int cnt = std::min(i + r, n - 1) - std::max(i - r, 0) + 1;
        out[i * stride] = sum / static_cast<float>(cnt);
    }
}

// MeanLine (stride 1) along kMeanRows rows at once, rows `rowStride` apart: the
// rows' running sums advance side by side, each exactly as MeanLine moves it, so
// the chains of additions overlap instead of waiting on each other.
constexpr int kMeanRows = 8;
void MeanRows(const float* in, float* out, int n, size_t rowStride, int r) {
    float sum[kMeanRows] = {};
    const int first = std::min(r, n - 1);
    for (int j = 0; j <= first; ++j)
        for (int k = 0; k < kMeanRows; ++k) sum[k] += in[k * rowStride + j];
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (i + r < n)
                for (int k = 0; k < kMeanRows; ++k) sum[k] += in[k * rowStride + i + r];
            if (i - r - 1 >= 0)
                for (int k = 0; k < kMeanRows; ++k) sum[k] -= in[k * rowStride + i - r - 1];
        }
        const float cnt = static_cast<float>(std::min(i + r, n - 1) - std::max(i - r, 0) + 1);
        for (int k = 0; k < kMeanRows; ++k) out[k * rowStride + i] = sum[k] / cnt;
    }
}

// Runs `paint` on a thread of the global pool while the calling thread waits in
// slices of 50 ms and calls `poll` after each (and once more when the painting has
// ended). Off the pool (the main thread of a script, benchmark or the headless
// mode) Qt splits every anti-aliased fill across the pool and waits for it, which
// makes many small strokes several times slower; so the painting moves to a free
// pool thread. With no thread free it runs here, and `poll` is left to the painting.
// When `poll` throws, `stop` is set, the painting is awaited and the exception
// passes on.
void PaintOnPool(const std::function<void()>& paint, const std::function<void()>& poll, std::atomic<bool>& stop) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        paint();
        if (poll) poll();
        return;
    }
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    const bool started = pool->tryStart([shared, &paint] {
        std::exception_ptr error;
        try {
            paint();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(shared->m);
        shared->error = error;
        shared->done = true;
        shared->cv.notify_all();
    });
    if (!started) {
        paint();
        if (poll) poll();
        return;
    }
    auto finished = [&] {
        std::unique_lock<std::mutex> lock(shared->m);
        return shared->cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return shared->done; });
    };
    try {
        for (;;) {
            const bool done = finished();
            if (poll) poll();
            if (done) break;
        }
    } catch (...) {
        stop = true;
        std::unique_lock<std::mutex> lock(shared->m);
        shared->cv.wait(lock, [&] { return shared->done; });
        throw;
    }
    if (shared->error) std::rethrow_exception(shared->error);
}

} // namespace

float CHRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

void CHBoxBlur(float* plane, int width, int height, int radius, float* scratch) {
    if (!plane || radius <= 0 || width <= 0 || height <= 0) return;
    std::unique_ptr<float[]> own;
    if (!scratch) {
        own.reset(new float[static_cast<size_t>(width) * height]);
        scratch = own.get();
    }
    float* const tmp = scratch;
    ParallelForBands(0, height, kRowGrain, [&](int y0, int y1) {
        int y = y0;
        for (; y + kMeanRows <= y1; y += kMeanRows) {
            const size_t o = static_cast<size_t>(y) * width;
            MeanRows(plane + o, tmp + o, width, static_cast<size_t>(width), radius);
        }
        for (; y < y1; ++y) {
            const size_t o = static_cast<size_t>(y) * width;
            MeanLine(plane + o, tmp + o, width, 1, radius);
        }
    });
    // Vertical pass row by row over bands of columns, one running sum per column.
    ParallelForBands(0, width, 256, [&](int x0, int x1) {
        const int n = x1 - x0;
        std::vector<float> sum(n, 0.0f);
        const int first = std::min(radius, height - 1);
        for (int j = 0; j <= first; ++j) {
            const float* row = tmp + static_cast<size_t>(j) * width + x0;
            for (int k = 0; k < n; ++k) sum[k] += row[k];
        }
        for (int i = 0; i < height; ++i) {
            if (i > 0) {
                if (i + radius < height) {
                    const float* in = tmp + static_cast<size_t>(i + radius) * width + x0;
                    for (int k = 0; k < n; ++k) sum[k] += in[k];
                }
                if (i - radius - 1 >= 0) {
                    const float* out = tmp + static_cast<size_t>(i - radius - 1) * width + x0;
                    for (int k = 0; k < n; ++k) sum[k] -= out[k];
                }
            }
            const float cnt = static_cast<float>(std::min(i + radius, height - 1) - std::max(i - radius, 0) + 1);
            float* dst = plane + static_cast<size_t>(i) * width + x0;
            for (int k = 0; k < n; ++k) dst[k] = sum[k] / cnt;
        }
    });
}

float CrosshatchTone(float v, float c) {
    const float a = v + (0.5f + 0.45f * c) * (v * v * (3.0f - 2.0f * v) - v);
    const float t = 0.5f + (1.2f + 0.5f * c) * (a - 0.5f);
    return Clamp(t, 0.0f, 1.0f);
}

namespace {

// The strokes of one layer that reach one band of rows, in drawing order, and the
// rows they cover.
struct CHBand {
    std::vector<uint32_t> list;
    int lo = INT32_MAX, hi = INT32_MIN;
    bool thin = false;  // some stroke is drawn as a hairline
};

std::vector<CHBand> CHBucket(const std::vector<CHStrokeRec>& strokes, int h, int bandRows) {
    const int bands = (h + bandRows - 1) / bandRows;
    std::vector<CHBand> work(bands);
    for (size_t i = 0; i < strokes.size(); ++i) {
        const CHStrokeRec& s = strokes[i];
        // Reach beyond the points: a miter spike of up to twice the width, and a pixel of
        // anti-aliasing.
        const float pad = std::max(s.width, 1.0f) * 2.0f + 2.0f;
        const int lo = std::max(0, static_cast<int>(std::floor(std::min({s.y0, s.y1, s.y2}) - pad)));
        const int hi = std::min(h - 1, static_cast<int>(std::ceil(std::max({s.y0, s.y1, s.y2}) + pad)));
        if (hi < lo) continue;
        for (int b = lo / bandRows; b <= hi / bandRows; ++b) {
            work[b].list.push_back(static_cast<uint32_t>(i));
            work[b].lo = std::min(work[b].lo, lo);
            work[b].hi = std::max(work[b].hi, hi);
            if (!WidePen(s.width)) work[b].thin = true;
        }
    }
    return work;
}

// What the band painting of one drawing shares.
struct CHBandPainter {
    int w = 0, h = 0, bandRows = 1;
    QImage* next = nullptr;
    const RowWriter* nextRow = nullptr;
    BandScratch* scratch = nullptr;
    std::atomic<bool>* stop = nullptr;
    const std::function<void()>* poll = nullptr;
    std::thread::id caller;

    // Paints `band` (band b of `strokes`) into the band's rows of `next`, whose
    // pixels so far are from(y). A band with a hairline paints its strokes whole on
    // a scratch picture of every row they cover, so no hairline is cut at a band
    // edge (clipped hairlines are rasterised differently), and keeps only its own
    // rows; what the scratch holds in the other rows never reaches them. Wider
    // strokes are filled outlines, which come out the same when clipped (see
    // WidePen): a band of those paints straight into its own rows. A band's rows
    // thus get exactly the strokes, order and rounding of a single pass over the
    // picture. False when the painting was stopped.
    bool Paint(int b, const CHBand& band, const std::vector<CHStrokeRec>& strokes,
               const std::function<const uint32_t*(int)>& from) const {
        const int y0 = b * bandRows, rows = std::min(bandRows, h - y0);
        auto copyRows = [&](auto rowAt) {
            for (int y = y0; y < y0 + rows; ++y) {
                const uint32_t* in = from(y);
                uint32_t* out = rowAt(y);
                if (in != out) std::memcpy(out, in, static_cast<size_t>(w) * 4);
            }
        };
        if (band.list.empty()) {
            copyRows(*nextRow);
            return true;
        }
        const int lo = std::min(band.lo, y0);
        std::optional<BandScratch::Lease> lease;
        QImage direct;
        if (band.thin) {
            const int hi = std::max(band.hi, y0 + rows - 1);
            lease.emplace(*scratch, w, hi - lo + 1, next->format());
        } else {
            // From the same top row as a scratch picture, so the strokes land on
            // the same coordinates (the rasteriser rounds negative ones
            // differently); a clip keeps the painting to the band's rows.
            direct = QImage(reinterpret_cast<uchar*>((*nextRow)(lo)), w, y0 + rows - lo, next->bytesPerLine(),
                            next->format());
            RequireAllocated(direct);
        }
        auto rowAt = [&](int y) { return lease ? lease->row(y - lo) : (*nextRow)(y); };
        copyRows(rowAt);
        {
            QPainter p(lease ? &lease->image() : &direct);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            p.translate(0, -lo);
            if (!lease) p.setClipRect(QRect(0, y0, w, rows));
            QPen pen;
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(2.0);  // in widths from the join point: Skia's ratio 4
            size_t n = 0;
            for (uint32_t i : band.list) {
                // A run that is cancelled stops within a few strokes: the band
                // that runs on the calling thread asks, the others follow `stop`.
                if ((++n & 63) == 0) {
                    if (stop->load()) return false;
                    if (*poll && std::this_thread::get_id() == caller) (*poll)();
                }
                const CHStrokeRec& s = strokes[i];
                // Strokes thinner than a pixel are drawn one pixel wide with their
                // alpha scaled by the width, as hairlines.
                float alpha = s.alpha, width = s.width;
                if (width < 1.0f) {
                    alpha *= width;
                    width = 1.0f;
                }
                pen.setColor(QColor(18, 18, 18, ClampByte(RoundI(alpha))));
                pen.setWidthF(width);
                p.setPen(pen);
                const QPointF pts[3] = {{s.x0, s.y0}, {s.x1, s.y1}, {s.x2, s.y2}};
                p.drawPolyline(pts, 3);
            }
        }
        if (lease)
            for (int y = y0; y < y0 + rows; ++y)
                std::memcpy((*nextRow)(y), lease->row(y - lo), static_cast<size_t>(w) * 4);
        return true;
    }
};

// The picture the painted rows go to: the surface is only read, and every band's
// rows go to a second picture, which replaces the surface once every band is done.
QImage& CHNextPicture(const QImage& surface, CHDrawMemory& mem) {
    QImage& next = mem.spare;
    if (next.size() != surface.size() || next.format() != surface.format()) {
        next = surface.format() == kPixelFormat ? MakeSurface(surface.width(), surface.height())
                                                : QImage(surface.width(), surface.height(), surface.format());
        RequireAllocated(next);
    }
    return next;
}

} // namespace

void CHDrawStrokes(QImage& surface, const std::vector<CHStrokeRec>& strokes, int bandRows,
                   const std::function<void()>& poll, CHDrawMemory* memory) {
    if (surface.isNull() || strokes.empty()) return;
    CHDrawLayers(surface, &strokes, 1, bandRows, poll, memory);
}

void CHDrawLayers(QImage& surface, const std::vector<CHStrokeRec>* layers, int layerCount, int bandRows,
                  const std::function<void()>& poll, CHDrawMemory* memory) {
    if (surface.isNull() || layerCount <= 0) return;
    bool any = false;
    for (int L = 0; L < layerCount; ++L) any = any || !layers[L].empty();
    if (!any) return;
    const int w = surface.width(), h = surface.height();
    bandRows = std::max(1, bandRows);
    const int bands = (h + bandRows - 1) / bandRows;
    std::vector<std::vector<CHBand>> work(layerCount);
    for (int L = 0; L < layerCount; ++L) work[L] = CHBucket(layers[L], h, bandRows);
    CHDrawMemory ownMemory;
    CHDrawMemory& mem = memory ? *memory : ownMemory;
    QImage& next = CHNextPicture(surface, mem);
    const RowWriter nextRow(next);  // detaches a shared picture once, here
    std::atomic<bool> stop{false};
    CHBandPainter painter;
    painter.w = w;
    painter.h = h;
    painter.bandRows = bandRows;
    painter.next = &next;
    painter.nextRow = &nextRow;
    painter.scratch = &mem.scratch;
    painter.stop = &stop;
    painter.poll = &poll;
    painter.caller = std::this_thread::get_id();
    // The bands with the most strokes first, so that none is left to run alone at
    // the end; each band writes only its own rows, so the order does not show.
    std::vector<int> order(bands);
    std::vector<size_t> load(bands, 0);
    for (int b = 0; b < bands; ++b) {
        order[b] = b;
        for (int L = 0; L < layerCount; ++L) load[b] += work[L][b].list.size();
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return load[a] > load[b]; });
    // A band takes the layers in turn: each layer is multiplied onto the rows the
    // layers before it left, as one pass per layer over the picture would.
    const std::function<const uint32_t*(int)> fromSurface = [&](int y) { return ConstRow(surface, y); };
    const std::function<const uint32_t*(int)> fromNext = [&](int y) { return nextRow(y); };
    auto paintBand = [&](int i) {
        const int b = order[i];
        if (stop.load()) return;
        try {
            for (int L = 0; L < layerCount; ++L)
                if (!painter.Paint(b, work[L][b], layers[L], L == 0 ? fromSurface : fromNext)) return;
        } catch (...) {
            stop = true;
            throw;
        }
    };
    PaintOnPool([&] { ParallelFor(0, bands, paintBand); }, poll, stop);
    std::swap(surface, next);
}

namespace {

// A layer's grid and thresholds.
struct CHLayerGrid {
    int layer = 0;
    float spacing = 0;  // SL
    float threshold = 0;
    float maxLength = 0, penWidth = 0;
};

// True when every pixel of the box from (x - 1.5, y - 1.5) to (x + 1.5, y + 1.5),
// rounded as a trace rounds its steps, is inside the picture and within 0.16 of
// t: then the first step of a trace from (x, y) passes, whatever its direction.
inline bool CHFirstStepsPass(const float* tone, int w, int h, float x, float y, float t) {
    const int x0 = RoundI(x - 1.5f), x1 = RoundI(x + 1.5f), y0 = RoundI(y - 1.5f), y1 = RoundI(y + 1.5f);
    if (x0 < 0 || y0 < 0 || x1 >= w || y1 >= h) return false;
    for (int py = y0; py <= y1; ++py) {
        const float* row = tone + static_cast<size_t>(py) * w;
        for (int px = x0; px <= x1; ++px)
            if (std::fabs(row[px] - t) > 0.16f) return false;
    }
    return true;
}

// One grid point (x, y) of a layer: draws the point's numbers from `state` and tells
// whether it starts a stroke, written to *out when out is not null. With
// kDecideOnly only what the decision needs is worked out, and the generator moves
// exactly as in the whole layout: a stroke is dropped only when both traces end
// before their first step (at 0 when that step fails, at their whole length when
// it is under one step), so the traces need look no further than that step, and
// not even that far when no direction could make the step fail.
template <bool kDecideOnly>
inline bool CHLayPoint(const CHField& f, const CHLayerGrid& g, float x, float y, uint32_t& state,
                       CHStrokeRec* out) {
    auto rnd = [&state] { return CHRandom(state); };
    const int W = f.width, H = f.height;
    const float SL = g.spacing, th = g.threshold, Lmax = g.maxLength, Wd = g.penWidth;
    const float jx = x + (0.9f * kRough + 0.7f) * (rnd() - 0.5f) * SL;
    const float jy = y + (0.9f * kRough + 0.7f) * (rnd() - 0.5f) * SL;
    const int ix = RoundI(jx), iy = RoundI(jy);
    if (ix < 0 || iy < 0 || ix >= W || iy >= H) return false;
    const size_t i = static_cast<size_t>(iy) * W + ix;
    const float t = f.tone[i];
    if (!(t < th + 0.07f * (rnd() - 0.5f))) return false;
    const float turn = rnd();  // the direction's jitter
    const float U = (th - t) / (th + 0.001f);
    const float d = Clamp(U, 0.0f, 1.0f);
    const float V = (0.7f + 0.35f * d) * Lmax * ((0.6f * kRough + 0.85f) * rnd() + 0.28f);
    const float half = V / 2.0f;
    auto direction = [&] {
        return f.AngleAt(i) + CHLayers[g.layer].angle * 0.0174533f +
               0.2f * std::sin(0.015f * jy + 0.012f * jx + static_cast<float>(g.layer)) +
               (0.55f * kRough + 0.1f) * (turn - 0.5f);
    };
    if constexpr (kDecideOnly) {
        bool made;
        if (!(1.5f <= half)) {
            made = !(half + half < 1.5f);  // neither trace takes a step
        } else if (CHFirstStepsPass(f.tone, W, H, jx, jy, t)) {
            made = true;
        } else {
            const float a = direction();
            const float ca = std::cos(a), sa = std::sin(a);
            const float back = CHTrace(f.tone, W, H, jx, jy, -ca, -sa, 1.5f, t);
            const float fwd = CHTrace(f.tone, W, H, jx, jy, ca, sa, 1.5f, t);
            made = !(back + fwd < 1.5f);
        }
        if (made) {
            rnd();  // the width
            rnd();  // the bow
        }
        return made;
    } else {
        const float a = direction();
        const float ca = std::cos(a), sa = std::sin(a);
        const float back = CHTrace(f.tone, W, H, jx, jy, -ca, -sa, half, t);
        const float fwd = CHTrace(f.tone, W, H, jx, jy, ca, sa, half, t);
        if (back + fwd < 1.5f) return false;
        const float opacity = std::min(0.28f + 0.46f * U, 0.9f);
        CHStrokeRec& s = *out;
        s.alpha = ClampByte(RoundI(255.0f * opacity));
        s.width = Wd * (0.6f * rnd() + 0.8f);
        const float bow = (0.09f * (back + fwd) + Wd) * (rnd() - 0.5f) * (0.7f + kRough);
        s.x0 = jx - ca * back;
        s.y0 = jy - sa * back;
        s.x1 = jx - sa * bow;
        s.y1 = jy + ca * bow;
        s.x2 = jx + ca * fwd;
        s.y2 = jy + sa * fwd;
        return true;
    }
}

} // namespace

void CHLayLayer(const CHField& field, int layer, float spacing, float maxLength, float penWidth, uint32_t& state,
                std::vector<CHStrokeRec>& strokes, const std::function<void()>& poll) {
    strokes.clear();
    if (!field.tone || field.width <= 0 || field.height <= 0 || layer < 0 || layer >= 6) return;
    const int W = field.width, H = field.height;
    CHLayerGrid g;
    g.layer = layer;
    g.spacing = std::max(1.6f, spacing * CHLayers[layer].spacing);
    g.threshold = CHLayers[layer].threshold;
    g.maxLength = maxLength;
    g.penWidth = penWidth;
    const float SL = g.spacing;
    struct Row {
        float y;
        uint32_t state;  // the generator where the row starts
        size_t first;    // index of the row's first stroke
    };
    std::vector<Row> rows;
    for (float y = SL / 2.0f; y < H; y += SL) rows.push_back({y, 0, 0});
    size_t columns = 0;
    for (float x = SL / 2.0f; x < W; x += SL) ++columns;
    const int rowCount = static_cast<int>(rows.size());
    if (rowCount == 0 || columns == 0) return;

    // This thread walks the generator through the grid, row after row, and the pool
    // threads lay out the strokes of every row it has passed in full, from the row's
    // start, into the row's place. While a stroke at every grid point fits in
    // kEarlyLayoutStrokes, they have that room from the start and begin behind the
    // walk; a larger grid is walked first and gets room for just the strokes made.
    constexpr size_t kEarlyLayoutStrokes = size_t(1) << 22;
    const size_t bound = rows.size() * columns;
    const bool early = bound <= kEarlyLayoutStrokes;
    if (early) strokes.resize(bound);
    std::atomic<int> decided{0}, next{0};
    std::atomic<bool> stopped{false};
    WakeSignal rowsReady;
    auto fill = [&](int r) {
        const float y = rows[r].y;
        uint32_t s = rows[r].state;
        CHStrokeRec* out = strokes.data() + rows[r].first;
        for (float x = SL / 2.0f; x < W; x += SL) out += CHLayPoint<false>(field, g, x, y, s, out);
    };
    auto help = [&] {
        for (;;) {
            const int r = next.fetch_add(1);
            if (r >= rowCount) return;
            // Every row is decided before the signal stops, unless the walk failed. A
            // row takes the walk some tens of microseconds: a helper that has caught up
            // spins about that long before it sleeps.
            for (;;) {
                const uint64_t seen = rowsReady.Count();
                if (r < decided.load(std::memory_order_acquire)) break;
                if (stopped.load()) return;
                rowsReady.Wait(seen, std::chrono::microseconds(50));
            }
            fill(r);
        }
    };
    const int helpers = std::max(0, std::min(EffectThreadCount(), rowCount) - 1);
    std::optional<PoolHelpers> pool;
    if (early) pool.emplace(helpers, help);
    // A layer of a dense setting on a large picture visits millions of grid points:
    // `poll` is asked every few grid rows.
    constexpr int kRowsPerPoll = 4;
    size_t made = 0;
    try {
        for (int r = 0; r < rowCount; ++r) {
            if (poll && (r + 1) % kRowsPerPoll == 0) poll();
            rows[r].state = state;
            rows[r].first = made;
            const float y = rows[r].y;
            for (float x = SL / 2.0f; x < W; x += SL) made += CHLayPoint<true>(field, g, x, y, state, nullptr);
            decided.store(r + 1, std::memory_order_release);
            rowsReady.Notify();
        }
    } catch (...) {
        stopped = true;
        rowsReady.Stop();
        pool.reset();
        strokes.clear();
        throw;
    }
    if (!early) {
        strokes.resize(made);
        pool.emplace(helpers, help);
    }
    help();  // the rows no helper has taken
    rowsReady.Stop();
    pool->Join();
    strokes.resize(made);
    if (made < bound / 2) strokes.shrink_to_fit();
}

void Crosshatch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (src.isNull()) return;
    const int W = src.width(), H = src.height();
    if (W < 2 || H < 2) return;
    const size_t count = static_cast<size_t>(W) * H;
    auto at = [W](int x, int y) { return static_cast<size_t>(y) * W + x; };

    auto progress = [&](int percent) {
        if (preview) SafeUpdatePreview(&dest, percent);
        else SafeUpdateProgress(percent);
    };

    LargeArray<uint8_t> alphaMap = NewPlaneArray<uint8_t>(count);
    ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            for (int x = 0; x < W; ++x) alphaMap[at(x, y)] = PixA(row[x]);
        }
    });
    CheckCancellation();

    // Tone from the blurred picture's premultiplied channels. The blurred copy is
    // kept for the contour map, which blurs the same way.
    LargeArray<float> tone = NewPlaneArray<float>(count);
    QImage blurred = GaussianBlur(src, 1.0f, 1.0f, BlurEdge::Clamp);
    if (blurred.isNull()) return;
    {
        const float c = (p3 - 50) / 50.0f;
        ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* row = ConstRow(blurred, y);
                float* out = tone.get() + at(0, y);
                for (int x = 0; x < W; ++x) {
                    const uint32_t px = row[x];
                    const float v = (0.587f * PixG(px) + 0.299f * PixR(px) + 0.114f * PixB(px)) / 255.0f;
                    out[x] = CrosshatchTone(v, c);
                }
            }
        });
    }
    progress(15);
    CheckCancellation();

    const float S = std::max(1.6f, 30.0f - 28.0f * p1 / 100.0f);
    const float Lmax = 3.0f + 147.0f * p4 / 100.0f;
    const float Wd = 0.3f + 3.2f * p5 / 100.0f;

    // Direction field: the structure tensor of the tone, smoothed over about one
    // spacing; strokes run across its dominant gradient, i.e. along the contours.
    // A full run turns it into a plane of angles and lets the tensor go before the
    // drawing; a preview keeps the tensor and works an angle out only where a stroke
    // starts (a few pixels in a hundred), which saves the pass over every pixel.
    const float phi = 0.7853982f;
    const float bx = 0.0007f * std::cos(2.0f * phi), by = 0.0007f * std::sin(2.0f * phi);
    LargeArray<float> xx = NewPlaneArray<float>(count), xy = NewPlaneArray<float>(count),
                      yy = NewPlaneArray<float>(count);
    LargeArray<float> angle;
    {
        ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const float* up = tone.get() + at(0, std::max(y - 1, 0));
                const float* mid = tone.get() + at(0, y);
                const float* dn = tone.get() + at(0, std::min(y + 1, H - 1));
                for (int x = 0; x < W; ++x) {
                    const float dx = mid[std::min(x + 1, W - 1)] - mid[std::max(x - 1, 0)];
                    const float dy = dn[x] - up[x];
                    const size_t i = at(x, y);
                    xx[i] = dx * dx;
                    xy[i] = dx * dy;
                    yy[i] = dy * dy;
                }
            }
        });
        const int r = Clamp(RoundI(S), 2, 24);
        {
            const LargeArray<float> scratch = NewPlaneArray<float>(count);
            CHBoxBlur(xx.get(), W, H, r, scratch.get());
            CHBoxBlur(xy.get(), W, H, r, scratch.get());
            CHBoxBlur(yy.get(), W, H, r, scratch.get());
        }
        CheckCancellation();
        if (!preview) {
            angle = NewPlaneArray<float>(count);
            ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
                for (size_t i = at(0, y0), e = at(0, y1); i < e; ++i)
                    angle[i] = CHStrokeDirection(xx[i], xy[i], yy[i], bx, by);
            });
            xx.reset();
            xy.reset();
            yy.reset();
        }
    }
    progress(30);
    CheckCancellation();

    // The picture under the hatching: white paper, or the kept picture when the
    // user switched "Erase background" off.
    bool doClear = true;
    SharedPicture baseImage;
    const QRect pr = CurrentPreviewRect();
    const SharedPicture brushBase = BrushBasePicture();
    if (HasEffectHost()) {
        Synchronize([&] {
            if (preview && !PreviewKeepsPicture(preview)) return;
            doClear = HostGet(true, [](IEffectHost& h) { return h.EraseBackground(); });
            if (!doClear) baseImage = brushBase ? brushBase : CurrentPictureFor(preview, pr);
        });
    }
    if (!doClear && !baseImage) doClear = true;

    QImage work = MakeSurface(W, H);
    if (work.isNull()) return;
    {
        const RowWriter paper(work);
        ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::fill_n(paper(y), W, 0xFFFFFFFFu);
        });
    }
    if (!doClear) {
        QPainter p(&work);
        p.drawImage(0, 0, *baseImage);
    }

    // The contour map needs only the blurred picture. A preview builds it on pool
    // threads while this thread lays out the strokes, which is one thread's work; a
    // full run builds it after the drawing, once the working planes are gone, to
    // keep its peak memory down.
    WorkPlane<uint8_t> contours;
    std::atomic<bool> contoursTaken{false};
    auto buildContours = [&] {
        if (p2 >= 1 && !contoursTaken.exchange(true)) BuildContourMaskBlurred(blurred, W, H, p2, p5, contours);
    };
    const EffectContext runContext = ThreadEffectContext();
    std::optional<PoolHelpers> contourBuilder;
    if (preview && p2 >= 1)
        contourBuilder.emplace(1, [&] {
            // The pool thread answers cancellation questions as the run's thread would.
            const AdoptedEffectContext adopted(runContext);
            buildContours();
        });

    uint32_t state = static_cast<uint32_t>(EffectSeed(0)) ^ 0x9E3779B1u;
    const std::function<void()> poll = [] { CheckCancellation(); };
    auto generate = [&](int L, std::vector<CHStrokeRec>& strokes) {
        CHField field;
        field.tone = tone.get();
        field.width = W;
        field.height = H;
        field.angle = angle.get();
        field.xx = xx.get();
        field.xy = xy.get();
        field.yy = yy.get();
        field.bx = bx;
        field.by = by;
        CHLayLayer(field, L, S, Lmax, Wd, state, strokes, poll);
    };
    // Once the last layer is laid out, the planes the layout reads go.
    auto releaseLayout = [&] {
        tone.reset();
        angle.reset();
        xx.reset();
        xy.reset();
        yy.reset();
    };
    auto drawMemory = std::make_unique<CHDrawMemory>();
    if (!preview && HasEffectHost()) {
        // The canvas shows every layer as it is drawn.
        std::vector<CHStrokeRec> strokes;
        for (int L = 0; L < 6; ++L) {
            generate(L, strokes);
            if (L == 5) releaseLayout();
            CHDrawStrokes(work, strokes, 96, poll, drawMemory.get());
            const int percent = 40 + 10 * L;
            // The display gets pixels of its own: `work` is written again by the
            // next layer and the final pass.
            const SharedPicture snap = MakeImage(work.copy());
            if (snap) Queue([snap, percent] { ShowEffectImage(snap, percent); });
            CheckCancellation();
        }
    } else {
        // The layers are drawn together, each band taking them in turn; layers are
        // gathered until they hold kLayerGroupStrokes strokes, so a dense setting
        // on a large picture does not hold every layer's strokes at once.
        std::vector<CHStrokeRec> group[6];
        int first = 0;
        size_t held = 0;
        for (int L = 0; L < 6; ++L) {
            generate(L, group[L]);
            if (L == 5) releaseLayout();
            held += group[L].size();
            if (L < 5 && held < kLayerGroupStrokes) continue;
            CHDrawLayers(work, group + first, L + 1 - first, 96, poll, drawMemory.get());
            for (int k = first; k <= L; ++k) std::vector<CHStrokeRec>().swap(group[k]);
            first = L + 1;
            held = 0;
            if (preview) SafeUpdatePreview(&work, 40 + 10 * L);
            CheckCancellation();
        }
    }
    drawMemory.reset();

    if (contourBuilder) contourBuilder->Join();  // a task that never started is taken back
    buildContours();
    blurred = QImage();
    const bool haveContours = contours.size() == count;

    // Grey (or coloured) paper with contour ink; transparent where the source was.
    // The writer is made here, on this thread, before the band threads write.
    const RowWriter workRow(work);
    ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = workRow(y);
            for (int x = 0; x < W; ++x) {
                const size_t i = at(x, y);
                if (alphaMap[i] < 10) {
                    row[x] = 0;
                    continue;
                }
                const uint32_t px = row[x];
                int r = PixR(px), g = PixG(px), b = PixB(px);
                const int k = haveContours ? contours[i] : 0;
                if (doClear) {
                    int grey = (r + g + b) / 3;
                    if (k > 0) grey = (18 * k + (255 - k) * grey) / 255;
                    r = g = b = grey;
                } else if (k > 0) {
                    r = (18 * k + (255 - k) * r) / 255;
                    g = (18 * k + (255 - k) * g) / 255;
                    b = (18 * k + (255 - k) * b) / 255;
                }
                row[x] = MakePix(255, r, g, b);
            }
        }
    });
    if (!preview) SafeUpdateProgress(95);
    CheckCancellation();

    if (dest.size() == work.size() && dest.format() == kPixelFormat) {
        const RowWriter destRow(dest);
        ParallelForBands(0, H, kRowGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(destRow(y), ConstRow(work, y), static_cast<size_t>(W) * 4);
        });
    } else {
        dest.fill(0);
        QPainter p(&dest);
        p.drawImage(0, 0, work);
    }

    FinalEffectPush(dest, preview);
}

} // namespace tq
