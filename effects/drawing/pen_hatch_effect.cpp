// Effect 104, Pen hatch: contour lines from a difference of Gaussians sharpened by
// the contour line map, and up to four layers of hand-drawn hatching (tilted, bowed,
// wobbling polylines) whose density follows the tones; the layers are drawn in
// parallel, one surface per direction, and multiplied over a paper tint or over the
// kept picture.
#include "effects/drawing/pen_hatch_effect.h"

#include "core/debug_log.h"
#include "effects/drawing/contour_mask.h"
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/plane_memory.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/blur.h"
#include "gfx/byte_units.h"
#include "gfx/exceptions.h"
#include "gfx/hairline_pen.h"
#include "gfx/image.h"
#include "gfx/large_buffer.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QPen>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace tq {

float HatchRandom(uint32_t& state) {
    uint32_t s = state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state = s;
    return static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
}

int PaperTint(int x, int y, int cell) {
    cell = std::max(cell, 1);
    uint32_t q = static_cast<uint32_t>(x / cell) * 374761393u + static_cast<uint32_t>(y / cell) * 668265263u;
    q = (q ^ (q >> 13)) * 1274126177u;
    q ^= q >> 16;
    return static_cast<int>(q % 7u);
}

int RunStrokeCap(const std::function<int64_t(float)>& build, int64_t cap, const char* effectName) {
    float factor = 1.0f;
    int tries = 0;
    int64_t total = 0;
    do {
        total = build(factor);
        ++tries;
        if (total > cap) {
            factor = static_cast<float>(factor * std::sqrt(static_cast<double>(total) / static_cast<double>(cap)) * 1.05);
            DebugLogFmt("%s: %d strokes exceed the cap of %d, widening spacing x%.2f", effectName,
                        static_cast<int>(total), static_cast<int>(cap), static_cast<double>(factor));
        }
    } while (total > cap && tries < 6);
    return tries;
}

PolylineStretch PolylineStretchForRows(const QPointF* points, int n, float width, int top, int bottom) {
    if (n < 2) return {0, std::max(n, 0)};
    const double margin = static_cast<double>(width) + 3.0;
    const double lo = top - margin, hi = bottom + margin;
    int first = -1, last = -1;
    for (int j = 0; j + 1 < n; ++j) {
        const double a = points[j].y(), b = points[j + 1].y();
        if (std::max(a, b) >= lo && std::min(a, b) <= hi) {
            if (first < 0) first = j;
            last = j;
        }
    }
    if (first < 0) return {0, 0};
    // Two points more or fewer change how Qt hints the outline's shape: keep three
    // when there are, taking segments that lie wholly away from the rows.
    int a = first, b = last + 1;
    while (b - a + 1 < std::min(n, 3)) {
        if (a > 0) --a;
        else ++b;
    }
    return {a, b - a + 1};
}

void AddPenBandJobs(std::vector<PenBandJob>& jobs, std::vector<std::vector<uint32_t>>& lists, QImage& surface,
                    int bandRows, size_t first, size_t last, const std::function<void(size_t, float&, float&)>& extent,
                    const PenStrokePainter& paint, const std::function<bool(size_t)>& wide) {
    AddPenBandJobs(jobs, lists, &surface, surface.height(), bandRows, first, last, extent, paint, wide);
}

void AddPenBandJobs(std::vector<PenBandJob>& jobs, std::vector<std::vector<uint32_t>>& lists, QImage* surface,
                    int height, int bandRows, size_t first, size_t last,
                    const std::function<void(size_t, float&, float&)>& extent, const PenStrokePainter& paint,
                    const std::function<bool(size_t)>& wide) {
    const int h = height;
    bandRows = std::max(1, bandRows);
    const int bands = h > 0 ? (h + bandRows - 1) / bandRows : 0;
    const size_t base = lists.size();
    lists.resize(base + bands);
    std::vector<int> reachTop(bands, INT_MAX), reachBottom(bands, INT_MIN);
    std::vector<char> thin(bands, wide ? 0 : 1);
    for (size_t i = first; i < last; ++i) {
        float top = 0, bottom = 0;
        extent(i, top, bottom);
        top -= 2.0f;  // anti-aliasing
        bottom += 2.0f;
        if (!(bottom >= 0.0f) || !(top < static_cast<float>(h))) continue;
        const int rowTop = static_cast<int>(std::floor(std::max(top, 0.0f)));
        const int rowBottom = std::min(h - 1, static_cast<int>(std::ceil(std::min(bottom, static_cast<float>(h)))));
        const int b0 = std::max(0, rowTop / bandRows);
        const int b1 = std::min(bands - 1, static_cast<int>(std::floor(bottom)) / bandRows);
        const bool isThin = wide && !wide(i);
        for (int b = b0; b <= b1; ++b) {
            lists[base + b].push_back(static_cast<uint32_t>(i));
            reachTop[b] = std::min(reachTop[b], rowTop);
            reachBottom[b] = std::max(reachBottom[b], rowBottom);
            if (isThin) thin[b] = 1;
        }
    }
    for (int b = 0; b < bands; ++b) {
        const std::vector<uint32_t>& list = lists[base + b];
        if (list.empty()) continue;
        PenBandJob job;
        job.surface = surface;
        job.y0 = b * bandRows;
        job.rows = std::min(bandRows, h - job.y0);
        job.items = list.data();
        job.count = list.size();
        job.paint = &paint;
        job.reachTop = std::min(reachTop[b], job.y0);
        job.reachBottom = std::max(reachBottom[b], job.y0 + job.rows - 1);
        job.ownRowsOnly = !thin[b];
        jobs.push_back(job);
    }
}

namespace {

// A job's columns x0 .. x1 - 1; the whole width when x0 = 0 and x1 = the surface's
// width.
struct Tile {
    int x0, x1;
};

// `rows` is the job's first row, from a writer made on the calling thread. The
// job's rows go into a scratch picture of every row its strokes reach, the
// strokes are painted there whole, and the job's rows come back; the rows around
// them only give the strokes room, so no other band's rows are read or written.
// A tile narrower than the surface paints only the strokes that reach its columns
// (the others leave them as they are) and reads and writes back only its columns.
//
// `tick`, when given, is called every 256 strokes (the calling thread's progress
// and cancellation, while it draws jobs itself); what it throws passes on.
// `count` says whether the strokes add to ctx.Drawn (one tile of a job does).
void PaintJobStrokes(QPainter& p, const PenBandJob& job, Tile tile, bool whole, bool count, PHDrawCtx& ctx,
                     const std::function<void()>* tick) {
    p.setRenderHint(QPainter::Antialiasing, true);
    size_t done = 0;
    for (size_t i = 0; i < job.count; ++i) {
        bool reaches = true;
        if (!whole) {
            float left = 0, right = 0;
            (*job.columns)(job.items[i], left, right);
            // Two pixels of slack for anti-aliasing, as for the rows.
            reaches = right + 2.0f >= static_cast<float>(tile.x0) && left - 2.0f < static_cast<float>(tile.x1);
        }
        if (reaches) {
            if (job.paintRows) (*job.paintRows)(p, job.items[i], job.y0, job.y0 + job.rows);
            else (*job.paint)(p, job.items[i]);
        }
        if (++done == 256) {
            if (count) ctx.Drawn.fetch_add(256);
            done = 0;
            if (ctx.Abort.load()) return;  // the drawing is dropped
            if (tick) (*tick)();
        }
    }
    if (count) ctx.Drawn.fetch_add(static_cast<int64_t>(done));
}

void DrawBandJob(const PenBandJob& job, Tile tile, uint32_t* rows, PHDrawCtx& ctx, BandScratch& pool,
                 const std::function<void()>* tick = nullptr) {
    const QImage& surface = *job.surface;
    const int w = surface.width();
    const bool whole = tile.x0 <= 0 && tile.x1 >= w;
    const bool count = tile.x0 <= 0;
    const qsizetype bpl = surface.bytesPerLine();
    const bool reach = job.reachBottom >= job.reachTop;
    const int lo = reach ? std::min(job.reachTop, job.y0) : job.y0;
    const int hi = reach ? std::max(job.reachBottom, job.y0 + job.rows - 1) : job.y0 + job.rows - 1;
    if (job.ownRowsOnly) {
        // The picture starts at the same row as a scratch picture would, so the
        // strokes land on the same coordinates (rounding to the rasteriser's grid is
        // not the same for negative ones); the clip keeps the painting to the job's
        // rows (and the tile's columns), and the rows above them, which other jobs
        // paint, are never touched. A wide pen fills the same pixels under any
        // rectangle clip.
        uchar* top = reinterpret_cast<uchar*>(rows) - bpl * (job.y0 - lo);
        QImage own(top, w, job.y0 + job.rows - lo, bpl, surface.format());
        RequireAllocated(own);
        QPainter p(&own);
        p.translate(0, -lo);
        p.setClipRect(QRect(tile.x0, job.y0, tile.x1 - tile.x0, job.rows));
        PaintJobStrokes(p, job, tile, whole, count, ctx, tick);
        return;
    }
    // A tile paints on a scratch picture of its own, as wide as the surface and
    // starting at the same row, with no clip (a clip changes how Qt draws thin
    // pens): its strokes come out as on the whole job's picture.
    BandScratch::Lease scratch(pool, w, hi - lo + 1, surface.format());
    const size_t x0 = static_cast<size_t>(tile.x0), bytes = static_cast<size_t>(tile.x1 - tile.x0) * 4;
    auto surfaceRow = [&](int y) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uchar*>(rows) + bpl * y); };
    for (int y = 0; y < job.rows; ++y) std::memcpy(scratch.row(job.y0 - lo + y) + x0, surfaceRow(y) + x0, bytes);
    {
        QPainter p(&scratch.image());
        p.translate(0, -lo);
        PaintJobStrokes(p, job, tile, whole, count, ctx, tick);
        if (ctx.Abort.load()) return;
    }
    for (int y = 0; y < job.rows; ++y) std::memcpy(surfaceRow(y) + x0, scratch.row(job.y0 - lo + y) + x0, bytes);
}

// Column tiles are made when a drawing has fewer jobs than this: the jobs then
// come to about this many pieces of work.
constexpr int kTilePieces = 24;
// The narrowest column tile.
constexpr int kMinTileColumns = 128;

} // namespace

void RunPenDrawJobs(const std::vector<PenBandJob>& jobs, PHDrawCtx& ctx, const std::function<void()>& slice,
                    BandScratch* scratch) {
    if (jobs.empty()) return;
    BandScratch ownPool;
    BandScratch& scratchPool = scratch ? *scratch : ownPool;
    size_t tallest = 0;
    for (const PenBandJob& job : jobs)
        if (!job.ownRowsOnly && job.surface)
            tallest = std::max(tallest, static_cast<size_t>(job.surface->width()) * 4 *
                                            static_cast<size_t>(std::max(job.reachBottom, job.y0 + job.rows - 1) -
                                                                std::min(job.reachTop, job.y0) + 1));
    scratchPool.Reserve(tallest);
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        int running = 0;
        std::atomic<size_t> next{0};
        std::exception_ptr error;
    };
    // Row pointers of every job, taken here on the calling thread: a surface that
    // still shares its pixels with a picture is detached once, before any task
    // writes, and never from the tasks.
    std::vector<uint32_t*> jobRows(jobs.size());
    {
        std::vector<std::pair<QImage*, RowWriter>> writers;
        for (size_t j = 0; j < jobs.size(); ++j) {
            QImage* surface = jobs[j].surface;
            auto it = std::find_if(writers.begin(), writers.end(), [&](const auto& w) { return w.first == surface; });
            if (it == writers.end()) {
                writers.emplace_back(surface, RowWriter(*surface));
                it = writers.end() - 1;
            }
            jobRows[j] = it->second(jobs[j].y0 - jobs[j].surfaceTop);
        }
    }
    // The pieces of work: every job whole, or, among few jobs, the larger ones with
    // thin pens cut into column tiles of about an equal share of the strokes. Each piece writes
    // only its own pixels, so neither the cut nor the order shows.
    struct Piece {
        size_t job;
        Tile tile;
        size_t cost;
    };
    std::vector<Piece> pieces;
    {
        size_t strokes = 0;
        for (const PenBandJob& job : jobs) strokes += job.count;
        const bool cut = jobs.size() < static_cast<size_t>(kTilePieces);
        const size_t share = std::max<size_t>(1, strokes / kTilePieces);
        for (size_t j = 0; j < jobs.size(); ++j) {
            const PenBandJob& job = jobs[j];
            const int w = job.surface ? job.surface->width() : 0;
            int tiles = 1;
            // Only jobs with thin pens: their strokes are short (a small picture's),
            // while wide-only jobs come from drawings at a large scale, whose long
            // strokes would be painted again by most tiles they cross.
            if (cut && job.columns && !job.ownRowsOnly && job.count > share)
                tiles = static_cast<int>(std::min<size_t>((job.count + share - 1) / share,
                                                          static_cast<size_t>(std::max(1, w / kMinTileColumns))));
            for (int t = 0; t < tiles; ++t)
                pieces.push_back({j, Tile{w * t / tiles, w * (t + 1) / tiles}, job.count / static_cast<size_t>(tiles)});
        }
    }
    // The pieces with the most strokes first, so that no long one is left to run
    // alone at the end.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.cost > b.cost; });
    auto shared = std::make_shared<Shared>();
    auto worker = [shared, &jobs, &jobRows, &pieces, &ctx, &scratchPool] {
        std::exception_ptr error;
        try {
            for (;;) {
                if (ctx.Abort.load()) break;
                const size_t n = shared->next.fetch_add(1);
                if (n >= pieces.size()) break;
                const Piece& piece = pieces[n];
                DrawBandJob(jobs[piece.job], piece.tile, jobRows[piece.job], ctx, scratchPool);
            }
        } catch (...) {
            error = std::current_exception();
            ctx.Abort = true;
        }
        std::lock_guard<std::mutex> lock(shared->m);
        if (error && !shared->error) shared->error = error;
        if (--shared->running == 0) shared->cv.notify_all();
    };

    // The calling thread draws too: it is one of the effect's threads, and a pool
    // thread when the effect runs as the window runs it.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int wanted = static_cast<int>(std::min<size_t>(pieces.size(), static_cast<size_t>(EffectThreadCount()))) - 1;
    int started = 0;
    for (int i = 0; i < wanted; ++i) {
        {
            std::lock_guard<std::mutex> lock(shared->m);
            ++shared->running;
        }
        if (pool->tryStart(worker)) {
            ++started;
        } else {
            std::lock_guard<std::mutex> lock(shared->m);
            --shared->running;
            break;
        }
    }

    if (started == 0) {
        // Nothing free in the pool (or a single effect thread): draw here, piece by
        // piece. A failure stops the drawing as it does with tasks.
        try {
            for (const Piece& piece : pieces) {
                if (ctx.Abort.load()) break;
                DrawBandJob(jobs[piece.job], piece.tile, jobRows[piece.job], ctx, scratchPool);
                slice();
            }
        } catch (...) {
            ctx.Abort = true;
            throw;
        }
        return;
    }

    auto waitAll = [&] {
        std::unique_lock<std::mutex> lock(shared->m);
        shared->cv.wait(lock, [&] { return shared->running == 0; });
    };
    try {
        // Pieces here until none is left, `slice` every 100 ms between strokes;
        // then wait for the tasks in slices of 100 ms.
        auto lastSlice = std::chrono::steady_clock::now();
        const std::function<void()> tick = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastSlice < std::chrono::milliseconds(100)) return;
            lastSlice = now;
            slice();
        };
        for (;;) {
            if (ctx.Abort.load()) break;
            const size_t n = shared->next.fetch_add(1);
            if (n >= pieces.size()) break;
            const Piece& piece = pieces[n];
            DrawBandJob(jobs[piece.job], piece.tile, jobRows[piece.job], ctx, scratchPool, &tick);
            tick();
        }
        for (;;) {
            bool finished;
            {
                std::unique_lock<std::mutex> lock(shared->m);
                finished = shared->cv.wait_for(lock, std::chrono::milliseconds(100),
                                               [&] { return shared->running == 0; });
            }
            slice();
            if (finished) break;
        }
    } catch (...) {
        ctx.Abort = true;
        waitAll();
        throw;
    }
    if (shared->error) std::rethrow_exception(shared->error);
}

// Pixels a task of the white fill of the layer surfaces writes.
constexpr size_t kFillChunk = size_t(1) << 18;

void DrawPenLayersInSlabs(std::vector<PenBandJob> jobs, QImage* layers, int count, int w, int h, int slabRows,
                          const char* failure, PHDrawCtx& ctx, const std::function<void()>& slice,
                          const std::function<void(int, int, const PenLayerSlab&)>& composite,
                          BandScratch* scratch) {
    slabRows = std::max(1, slabRows);
    BandScratch ownPool;
    BandScratch& scratchPool = scratch ? *scratch : ownPool;
    std::vector<int> layerOf(jobs.size(), -1);
    std::vector<char> used(count, 0);
    for (size_t j = 0; j < jobs.size(); ++j)
        for (int k = 0; k < count; ++k)
            if (jobs[j].surface == &layers[k]) {
                layerOf[j] = k;
                used[k] = 1;
            }
    // Jobs in the order of their slabs (the order of drawing does not matter: each
    // job writes only its own rows).
    std::vector<size_t> order(jobs.size());
    for (size_t j = 0; j < order.size(); ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return jobs[a].y0 / slabRows < jobs[b].y0 / slabRows; });
    // The rows each layer needs in each slab: the slab's rows and those above them
    // that its jobs painted straight into their rows address from.
    struct Slab {
        int s0, s1;
        size_t first, end;  // its jobs: order[first .. end)
    };
    std::vector<Slab> slabs;
    std::vector<int> tops;  // per slab and layer
    size_t largest = 0;     // pixels of the largest slab's surfaces together
    for (int s0 = 0, next = 0; s0 < h; s0 += slabRows) {
        const int s1 = std::min(h, s0 + slabRows);
        size_t end = static_cast<size_t>(next);
        while (end < order.size() && jobs[order[end]].y0 < s1) ++end;
        const size_t base = tops.size();
        tops.resize(base + count, s0);
        for (size_t i = next; i < end; ++i) {
            const PenBandJob& job = jobs[order[i]];
            if (layerOf[order[i]] < 0 || !job.ownRowsOnly) continue;
            // A job painted straight into its rows addresses them from its reach top.
            const int lo = job.reachBottom >= job.reachTop ? std::min(job.reachTop, job.y0) : job.y0;
            tops[base + layerOf[order[i]]] = std::min(tops[base + layerOf[order[i]]], lo);
        }
        size_t pixels = 0;
        for (int k = 0; k < count; ++k)
            if (used[k]) pixels += static_cast<size_t>(w) * static_cast<size_t>(s1 - tops[base + k]);
        largest = std::max(largest, pixels);
        slabs.push_back({s0, s1, static_cast<size_t>(next), end});
        next = static_cast<int>(end);
    }
    // One block holds the surfaces of a slab and is used again for every slab, so
    // its pages are touched once.
    const LargeArray<uint32_t> block = MakeLargeArray<uint32_t>(std::max<size_t>(largest, 1));
    if (!block) throw Exception(failure);
    struct ClearLayers {
        QImage* layers;
        int count;
        ~ClearLayers() {
            for (int k = 0; k < count; ++k) layers[k] = QImage();
        }
    } clearLayers{layers, count};
    std::vector<PenBandJob> slabJobs;
    for (size_t si = 0; si < slabs.size(); ++si) {
        const Slab& slab = slabs[si];
        const int* slabTops = tops.data() + si * count;
        uint32_t* at = block.get();
        for (int k = 0; k < count; ++k) {
            layers[k] = QImage();
            if (!used[k]) continue;
            const int rows = slab.s1 - slabTops[k];
            layers[k] = QImage(reinterpret_cast<uchar*>(at), w, rows, static_cast<qsizetype>(w) * 4, kPixelFormat);
            if (layers[k].isNull()) throw Exception(failure);
            at += static_cast<size_t>(w) * rows;
        }
        const size_t fill = static_cast<size_t>(at - block.get());
        ParallelForBands(0, static_cast<int>((fill + kFillChunk - 1) / kFillChunk), 1, [&](int c0, int c1) {
            const size_t a = static_cast<size_t>(c0) * kFillChunk, b = std::min(fill, static_cast<size_t>(c1) * kFillChunk);
            std::fill(block.get() + a, block.get() + b, 0xFFFFFFFFu);
        });
        slabJobs.clear();
        for (size_t i = slab.first; i < slab.end; ++i) {
            if (layerOf[order[i]] < 0) continue;
            PenBandJob job = jobs[order[i]];
            job.surfaceTop = slabTops[layerOf[order[i]]];
            slabJobs.push_back(job);
        }
        RunPenDrawJobs(slabJobs, ctx, slice, &scratchPool);
        composite(slab.s0, slab.s1, PenLayerSlab{layers, slabTops, count});
    }
}

namespace {

constexpr int kGrain = 16;
constexpr int kBandRows = 64;
constexpr int kSlabRows = 8 * kBandRows;
// A drawing of few rows (a preview) is cut into taller bands: a stroke then reaches
// fewer bands, each of which paints it again, and there are still jobs enough.
constexpr int kShortDrawingRows = 2048;
constexpr int kShortDrawingBandRows = 192;
// A slab holds at least kSlabRows rows, and as many more as keep it within this
// many pixels: a preview is drawn in one slab.
constexpr int64_t kSlabPixels = int64_t(4) << 20;
// A preview of at most this many pixels works out its maps side by side (more
// planes held at once; a full run keeps its peak memory down instead).
constexpr size_t kSideBySidePixels = size_t(16) << 20;
constexpr float kPi = 3.14159265358979f;
constexpr int kStrokeGrain = 64;  // strokes a task of the parallel stroke work takes
constexpr float kThrFactor[4] = {1.0f, 0.7f, 0.48f, 0.3f};
constexpr float kAngleDeg[4] = {45.0f, -45.0f, 0.0f, 90.0f};

struct PHStroke {
    int P0;
    int N;
    float W;
    uint32_t Color;  // 0xAARRGGBB, not premultiplied
};

// Stroke and point storage in plane memory: huge pages where large, so the serial
// sizing does not fault in fresh 4 KiB pages one by one.
struct PHStrokeList {
    WorkPlane<PHStroke> Items;
    int Count = 0;
    WorkPlane<QPointF> Pts;
    int PtCount = 0;
};

// The hatch builder of one run: the maps it reads and the working values.
struct HatchBuilder {
    int w = 0, h = 0;
    float Scale = 1, Jitter = 0, BaseSpacing = 0, SpacingFactor = 1;
    float MinLen = 0, MaxLen = 0, GapLen = 0, StepLen = 0, ExtendFrac = 0, LookAhead = 0, BaseWidth = 0;
    float ColorAmount = 0;
    const uint8_t* LevelMap = nullptr;
    const uint8_t* LevelCopy = nullptr;
    const uint8_t* EdgeMask = nullptr;
    const QImage* ColorSrc = nullptr;  // null: black ink
    uint32_t state = 1;

    // Per layer and per line.
    int layer = 0;
    float alpha = 0, cx = 0, cy = 0, dx = 1, dy = 0, nx = 0, ny = 1, LayerSpacing = 2, t = 0;

    // Per stroke: its centre line, bowed and wavering about the straight line
    // through (mx, my) at the angle whose cosine and sine are ct and st.
    struct StrokeLine {
        float half = 0, mx = 0, my = 0, ct = 1, st = 0, Bow = 0, amp = 0, l1 = 1, l2 = 1, f1 = 0, f2 = 0;
        void Point(float s, float& px, float& py) const {
            const float r = s / half;
            const float o = Bow * (1.0f - r * r) +
                            amp * (0.65f * std::sin(2.0f * kPi * s / l1 + f1) + 0.35f * std::sin(2.0f * kPi * s / l2 + f2));
            px = mx + s * ct - o * st;
            py = my + s * st + o * ct;
        }
    };
    StrokeLine stroke;

    // The strokes of each layer walked, with the draws of the generator made: their
    // ends, colours and points are worked out afterwards, for all layers at once, in
    // parallel.
    struct Pending {
        StrokeLine line;
        float width;
    };
    WorkPlane<Pending> pendingOf[4];

    float rnd() { return HatchRandom(state); }

    bool Inside(float px, float py) const {
        return px >= 0.0f && py >= 0.0f && static_cast<int>(px) < w && static_cast<int>(py) < h;
    }

    float TrimEnd(float dir) const {
        const float half = stroke.half;
        float k = 0;
        while (k < half) {
            k = std::min(k + 1.0f, half);
            float px, py;
            stroke.Point(k * dir, px, py);
            const int ix = static_cast<int>(px), iy = static_cast<int>(py);
            if (ix >= 0 && iy >= 0 && ix < w && iy < h && EdgeMask[static_cast<size_t>(iy) * w + ix]) {
                float qx, qy;
                stroke.Point((k + LookAhead) * dir, qx, qy);
                if (!Inside(qx, qy) ||
                    LevelCopy[static_cast<size_t>(static_cast<int>(qy)) * w + static_cast<int>(qx)] <= layer)
                    return k - 1.0f;
            }
        }
        return half;
    }

    uint32_t HatchColorAt(float x, float y) const {
        constexpr uint32_t kBlack = 0xD9000000u;
        if (!ColorSrc) return kBlack;
        const int ix = Clamp(static_cast<int>(x), 0, w - 1), iy = Clamp(static_cast<int>(y), 0, h - 1);
        const uint32_t px = ConstRow(*ColorSrc, iy)[ix];
        const int A = PixA(px);
        if (A == 0) return kBlack;
        const float r = static_cast<float>(PixR(px)) / A, g = static_cast<float>(PixG(px)) / A,
                    b = static_cast<float>(PixB(px)) / A;
        const float u = 0.7152f * g + 0.2126f * r + 0.0722f * b;
        auto boost = [&](float c) { return ClampByte(RoundI(255.0f * (Clamp(u + 1.3f * (c - u), 0.0f, 1.0f) * 0.85f * ColorAmount))); };
        return MakePix(217, boost(r), boost(g), boost(b));
    }

    void AddStroke(float a, float b, float c) {
        StrokeLine& g = stroke;
        g.half = (b - a) / 2.0f * (1.0f + 0.4f * Jitter * (rnd() - 0.5f));
        if (g.half < 0.5f) return;
        const float v = (a + b) / 2.0f;
        g.mx = cx + (t + c) * nx + v * dx;
        g.my = cy + (t + c) * ny + v * dy;
        const float limit = std::min(Jitter * 6.0f * kPi / 180.0f, std::asin(std::min(1.0f, 2.0f * Scale / g.half)));
        const float theta = alpha + 2.0f * limit * (rnd() - 0.5f);
        g.ct = std::cos(theta);
        g.st = std::sin(theta);
        g.Bow = std::min((0.05f * Jitter + 0.015f) * 2.0f * g.half, 2.5f * Scale) * 2.0f * (rnd() - 0.5f);
        g.amp = 1.6f * Jitter * Scale;
        g.l1 = 60.0f * Scale * (0.7f + 0.6f * rnd());
        g.l2 = 17.0f * Scale * (0.7f + 0.6f * rnd());
        g.f1 = 2.0f * kPi * rnd();
        g.f2 = 2.0f * kPi * rnd();
        const float width = std::max(0.3f, (1.0f + 0.15f * layer) * BaseWidth * (1.0f + Jitter * (rnd() - 0.5f)));
        pendingOf[layer].push_back({g, width});
    }

    // The pending strokes of layers 0 .. 3 into out[0 .. 3], in order: each is
    // trimmed at the edges, and the ones still long enough get their colour and
    // points. The layers' strokes are worked on together, in parallel.
    void FinishLayers(PHStrokeList* out) const {
        int base[5] = {0};
        for (int k = 0; k < 4; ++k) base[k + 1] = base[k] + static_cast<int>(pendingOf[k].size());
        const int n = base[4];
        struct Shape {
            float a, b;
            uint32_t color;
            int points;  // 0: too short after trimming
        };
        WorkPlane<Shape> shapes(n);
        auto layerOf = [&](int i) {
            int k = 0;
            while (i >= base[k + 1]) ++k;
            return k;
        };
        auto load = [&](HatchBuilder& b, int k, int i) {
            const Pending& p = pendingOf[k][i - base[k]];
            b.layer = k;
            b.stroke = p.line;
        };
        ParallelForBands(0, n, kStrokeGrain, [&](int i0, int i1) {
            HatchBuilder b = Shell();
            for (int i = i0; i < i1; ++i) {
                load(b, layerOf(i), i);
                Shape& s = shapes[i];
                s.color = b.HatchColorAt(b.stroke.mx, b.stroke.my);
                const float e1 = b.TrimEnd(-1.0f), e2 = b.TrimEnd(1.0f);
                s.a = -e1;
                s.b = e2;
                s.points = s.b - s.a < MinLen ? 0 : static_cast<int>(std::ceil((s.b - s.a) / StepLen)) + 1;
            }
        });
        WorkPlane<int> slot(n);
        for (int k = 0; k < 4; ++k) {
            PHStrokeList& o = out[k];
            int count = 0;
            size_t points = 0;
            for (int i = base[k]; i < base[k + 1]; ++i)
                if (shapes[i].points > 0) {
                    ++count;
                    points += static_cast<size_t>(shapes[i].points);
                }
            if (points > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
            o.Items.resize(static_cast<size_t>(count));
            o.Pts.resize(points);
            o.Count = 0;
            o.PtCount = 0;
            for (int i = base[k]; i < base[k + 1]; ++i) {
                const Shape& s = shapes[i];
                slot[i] = -1;
                if (s.points == 0) continue;
                slot[i] = o.Count;
                o.Items[o.Count] = PHStroke{o.PtCount, s.points, pendingOf[k][i - base[k]].width, s.color};
                o.PtCount += s.points;
                o.Count += 1;
            }
        }
        ParallelForBands(0, n, kStrokeGrain, [&](int i0, int i1) {
            HatchBuilder b = Shell();
            for (int i = i0; i < i1; ++i) {
                if (slot[i] < 0) continue;
                const int k = layerOf(i);
                load(b, k, i);
                const Shape& s = shapes[i];
                QPointF* pts = out[k].Pts.data() + out[k].Items[slot[i]].P0;
                for (int j = 0; j < s.points; ++j) {
                    const float t = s.a + (s.b - s.a) * static_cast<float>(j) / static_cast<float>(s.points - 1);
                    float px, py;
                    b.stroke.Point(t, px, py);
                    pts[j] = QPointF(px, py);
                }
            }
        });
    }

    // A copy with the maps and the layer's values, for working on strokes elsewhere.
    HatchBuilder Shell() const {
        HatchBuilder b;
        b.w = w;
        b.h = h;
        b.ColorAmount = ColorAmount;
        b.LookAhead = LookAhead;
        b.LevelCopy = LevelCopy;
        b.EdgeMask = EdgeMask;
        b.ColorSrc = ColorSrc;
        b.layer = layer;
        return b;
    }

    void HatchRun(float a, float b) {
        if (b - a < MinLen) return;
        a -= ExtendFrac;
        b += ExtendFrac;
        if (b - a <= MaxLen) {
            AddStroke(a, b, 0.0f);
            return;
        }
        float s = a;
        while (b - s >= MinLen) {
            const float e = std::min(s + MaxLen * (0.6f + 0.5f * rnd()), b);
            AddStroke(s, e, 0.6f * LayerSpacing * Jitter * (rnd() - 0.5f));
            s = e + GapLen * (0.5f + rnd());
        }
    }

    // Walks the lines of layer k, its strokes into pendingOf[k] (FinishLayers makes
    // them).
    void WalkLayer(int k) {
        layer = k;
        LayerSpacing = std::max(2.0f, BaseSpacing * std::pow(0.75f, static_cast<float>(k)) * SpacingFactor);
        alpha = kAngleDeg[k] * kPi / 180.0f;
        dx = std::cos(alpha);
        dy = std::sin(alpha);
        nx = -dy;
        ny = dx;
        cx = w / 2.0f;
        cy = h / 2.0f;
        const float R = std::sqrt(static_cast<float>(w) * w + static_cast<float>(h) * h) / 2.0f + 1.0f;
        t = LayerSpacing * rnd() - R;
        pendingOf[k].clear();
        int lines = 0;
        while (t <= R) {
            // A layer of a large picture walks thousands of lines: a cancelled run
            // stops within a few of them.
            if ((++lines & 15) == 0) CheckCancellation();
            bool inRun = false;
            float first = 0, last = 0;
            const float bx = cx + t * nx, by = cy + t * ny;
            // Only the samples that can lie in the picture: those before them change
            // nothing, and the first one after them ends a run as the walk's end does.
            double kFirst, kLast;
            HatchLineSamples(bx, by, dx, dy, R, w, h, kFirst, kLast);
            double sample = kFirst;
            for (float u = -R + static_cast<float>(kFirst); u <= R && sample <= kLast; u += 1.0f, sample += 1.0) {
                const float px = bx + u * dx, py = by + u * dy;
                const bool inside = Inside(px, py) &&
                                    LevelMap[static_cast<size_t>(static_cast<int>(py)) * w + static_cast<int>(px)] > k;
                if (inside) {
                    if (!inRun) {
                        inRun = true;
                        first = u;
                    }
                    last = u;
                } else if (inRun) {
                    inRun = false;
                    HatchRun(first, last);
                }
            }
            if (inRun) HatchRun(first, last);
            t += LayerSpacing * (1.0f + 0.7f * Jitter * (rnd() - 0.5f));
        }
    }
};

template <typename T, typename A> void Release(std::vector<T, A>& v) { std::vector<T, A>().swap(v); }

// How far a stroke reaches across the columns (or down the rows): its points'
// extent widened by its pen width.
void StrokeReach(const PHStrokeList& L, size_t i, bool columns, float& lo, float& hi) {
    const PHStroke& s = L.Items[i];
    const auto at = [&](int j) {
        const QPointF& q = L.Pts[s.P0 + j];
        return static_cast<float>(columns ? q.x() : q.y());
    };
    lo = hi = at(0);
    for (int j = 1; j < s.N; ++j) {
        lo = std::min(lo, at(j));
        hi = std::max(hi, at(j));
    }
    lo -= s.W;
    hi += s.W;
}

} // namespace

void HatchLineSamples(float bx, float by, float dx, float dy, float R, int w, int h, double& kFirst, double& kLast) {
    double lo = -R, hi = R;
    auto keep = [&](float b, float d, int size) {
        if (std::fabs(d) < 1e-6f) {
            if (b < -1.0f || b > size + 1.0f) hi = lo - 1.0;
            return;
        }
        double u0 = (-1.0 - b) / d, u1 = (size + 1.0 - b) / d;
        if (u0 > u1) std::swap(u0, u1);
        lo = std::max(lo, u0);
        hi = std::min(hi, u1);
    };
    keep(bx, dx, w);
    keep(by, dy, h);
    kFirst = lo <= hi ? std::max(0.0, std::floor(lo + R) - 2.0) : 2.0 * R + 2.0;
    kLast = lo <= hi ? std::floor(hi + R) + 2.0 : -1.0;
}

// Square maximum filter of radius r on a byte map, separable, rows in parallel.
void DilateMax(std::vector<uint8_t>& map, int w, int h, int r) {
    if (map.size() < static_cast<size_t>(w) * h) return;
    DilateMax(map.data(), w, h, r);
}

void DilateMax(uint8_t* map, int w, int h, int r) {
    if (!map || w <= 0 || h <= 0) return;
    const LargeArray<uint8_t> tmp = NewLargeArray<uint8_t>(static_cast<size_t>(w) * h);
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = map + static_cast<size_t>(y) * w;
            uint8_t* out = tmp.get() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                uint8_t m = 0;
                for (int i = std::max(0, x - r), e = std::min(w - 1, x + r); i <= e; ++i) m = std::max(m, in[i]);
                out[x] = m;
            }
        }
    });
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* out = map + static_cast<size_t>(y) * w;
            const int a = std::max(0, y - r), b = std::min(h - 1, y + r);
            std::memcpy(out, tmp.get() + static_cast<size_t>(a) * w, static_cast<size_t>(w));
            for (int yy = a + 1; yy <= b; ++yy) {
                const uint8_t* in = tmp.get() + static_cast<size_t>(yy) * w;
                for (int x = 0; x < w; ++x) out[x] = std::max(out[x], in[x]);
            }
        }
    });
}

void PenHatch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    const SharedPicture raster = source->format() == kPixelFormat ? source : MakeImage(*source);
    if (!raster || raster->isNull()) return;
    const QImage& src = *raster;
    const int w = src.width(), h = src.height();
    if (w < 2 || h < 2) return;
    const size_t count = static_cast<size_t>(w) * h;

    auto progress = [&](int percent) {
        if (preview) SafeUpdatePreview(&dest, percent);
        else SafeUpdateProgress(percent);
    };

    // Where to draw: paper, or the kept picture when the user keeps it.
    bool DoClear = true;
    SharedPicture BaseImg;
    int FullW = w, FullH = h;
    const QRect PR = CurrentPreviewRect();
    const SharedPicture brushBase = BrushBasePicture();
    if (HasEffectHost()) {
        Synchronize([&] {
            if (preview) {
                const SharedPicture whole = HostGet(SharedPicture(), [](IEffectHost& host) { return host.SourceImage(); });
                if (whole) {
                    FullW = whole->width();
                    FullH = whole->height();
                }
            }
            if (!preview || PreviewKeepsPicture(preview)) {
                DoClear = HostGet(true, [](IEffectHost& host) { return host.EraseBackground(); });
                if (!DoClear) BaseImg = brushBase ? brushBase : CurrentPictureFor(preview, PR);
            }
        });
    }
    if (!DoClear && !BaseImg) DoClear = true;

    p1 = Clamp(p1, 0, 100);
    p2 = Clamp(p2, 0, 100);
    p3 = Clamp(p3, 0, 100);
    p4 = Clamp(p4, 0, 100);
    p5 = Clamp(p5, 0, 100);
    const float Scale = Clamp(static_cast<float>(std::max(FullW, FullH)) / 1500.0f, 0.5f, 4.0f);
    const float ColorAmount = p1 / 100.0f;
    const float Eps = 0.0006f * p2 - 0.05f;
    const float Phi = 0.35f * p2 + 5.0f;
    const float ToneStrength = p3 >= 1 ? 0.25f + 0.0055f * p3 : 0.0f;
    float Thr[4];
    for (int k = 0; k < 4; ++k) Thr[k] = ToneStrength * kThrFactor[k];
    const float Jitter = p5 / 100.0f;
    const int Dil = static_cast<int>(Trunc(3.0f * Jitter * Scale));
    const int NoiseCell = std::max(1, RoundI(Scale));

    uint32_t seed = (static_cast<uint32_t>(FullW) << 16) ^ static_cast<uint32_t>(FullH) ^ 0x9E3779B9u ^
                    static_cast<uint32_t>(EffectSeed(0));
    if (seed == 0) seed = 1;

    progress(5);
    // Tone-shaped luminance: its grey levels for the line detector (G1, and G2 to be
    // blurred wider), and its tone levels 0 (light) .. 4 (dark).
    LargeArray<float> G1 = NewLargeArray<float>(count), G2 = NewLargeArray<float>(count);
    LargeArray<uint8_t> LevelMap = NewLargeArray<uint8_t>(count), LevelCopy;
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            const size_t o = static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const uint32_t px = row[x];
                const float c = (0.2126f * PixR(px) + 0.7152f * PixG(px) + 0.0722f * PixB(px)) / 255.0f;
                const float l = c + 0.3f * ((3.0f - 2.0f * c) * c * c - c);
                const float g = static_cast<float>(RoundI(255.0f * l)) / 255.0f;
                G1[o + x] = g;
                G2[o + x] = g;
                uint8_t n = 0;
                for (int k = 0; k < 4; ++k) n += Thr[k] > l ? 1 : 0;
                LevelMap[o + x] = n;
            }
        }
    });
    CheckCancellation();

    LargeArray<float> Lines;
    std::vector<uint8_t> CTemp;
    LargeArray<uint8_t> EdgeMask = NewLargeArray<uint8_t>(count);
    QImage ColorSrc;
    // Lines: difference of two Gaussians.
    auto buildLines = [&](bool report) {
        GaussianBlurPlane(G1.get(), w, h, 1.8f * Scale);
        if (report) progress(15);
        GaussianBlurPlane(G2.get(), w, h, 2.88f * Scale);
        if (report) progress(25);
        Lines = std::move(G1);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (size_t i = static_cast<size_t>(y0) * w, e = static_cast<size_t>(y1) * w; i < e; ++i) {
                const float D = Lines[i] - 0.98f * G2[i];
                Lines[i] = D >= Eps ? 1.0f : std::max(0.0f, 1.0f + std::tanh((D - Eps) * Phi));
            }
        });
        G2.reset();
        CheckCancellation();
    };
    // Contour lines, and the edges where hatching stops.
    auto buildContours = [&] {
        if (p2 >= 1) BuildContourMask(raster, w, h, p2, std::min(RoundI(35.0f * Scale), 100), CTemp);
        if (CTemp.size() != count) Release(CTemp);
        std::vector<uint8_t> edgeSource;
        if (p2 < 50) BuildContourMask(raster, w, h, 50, 0, edgeSource);
        const std::vector<uint8_t>& edges = p2 < 50 ? edgeSource : CTemp;
        const bool have = edges.size() == count;
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            const size_t i0 = static_cast<size_t>(y0) * w, i1 = static_cast<size_t>(y1) * w;
            if (!have) {
                std::memset(EdgeMask.get() + i0, 0, i1 - i0);
                return;
            }
            for (size_t i = i0; i < i1; ++i) EdgeMask[i] = edges[i] >= 8 ? 1 : 0;
        });
    };
    auto buildColours = [&] {
        if (ColorAmount > 0.0f) ColorSrc = GaussianBlur(src, 2.0f * Scale, 2.0f * Scale, BlurEdge::Clamp);
        CheckCancellation();
    };
    // The tone levels widened by the dilation; the hatch builder reads both.
    auto widenLevels = [&] {
        if (ToneStrength <= 0.0f) return;
        LevelCopy = NewLargeArray<uint8_t>(count);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            const size_t i0 = static_cast<size_t>(y0) * w, i1 = static_cast<size_t>(y1) * w;
            std::memcpy(LevelCopy.get() + i0, LevelMap.get() + i0, i1 - i0);
        });
        if (Dil >= 1) DilateMax(LevelMap.get(), w, h, Dil);
        CheckCancellation();
    };

    HatchBuilder b;
    b.w = w;
    b.h = h;
    b.Scale = Scale;
    b.Jitter = Jitter;
    b.ColorAmount = ColorAmount;
    b.BaseSpacing = (3.0f + 0.11f * p4) * Scale;
    b.ExtendFrac = 3.0f * Jitter * Scale - static_cast<float>(Dil);
    b.BaseWidth = 1.2f * Scale;
    b.MaxLen = 120.0f * Scale;
    b.MinLen = 3.0f * Scale;
    b.GapLen = 2.5f * Scale;
    b.StepLen = 2.5f * Scale;
    b.LookAhead = std::max(3.0f, 5.0f * Scale);
    PHStrokeList lists[4];
    // The walk of the hatch lines at the first spacing, which reads only the widened
    // tone levels: the strokes' trimming, colours and points come later (FinishLayers).
    auto walkLayers = [&](float factor) {
        b.LevelMap = LevelMap.get();
        b.SpacingFactor = factor;
        b.state = seed;
        for (int k = 0; k < 4; ++k) {
            lists[k].Count = 0;
            lists[k].PtCount = 0;
            b.WalkLayer(k);
        }
    };
    bool walked = false;
    if (preview && count <= kSideBySidePixels) {
        // A preview works out the lines, the contours, the colours and the hatch walk
        // side by side: each reads only the source or the tone levels, and the walk
        // and the contours' linking are one thread's work each. The results are
        // those of the steps one after another.
        progress(32);
        const EffectContext runContext = ThreadEffectContext();
        ParallelFor(0, 4, [&](int step) {
            const AdoptedEffectContext adopted(runContext);
            switch (step) {
            case 0:
                widenLevels();
                if (ToneStrength > 0.0f) {
                    walkLayers(1.0f);
                    walked = true;
                }
                break;
            case 1: buildContours(); break;
            case 2: buildLines(false); break;
            default: buildColours(); break;
            }
        });
    } else {
        buildLines(true);
        buildContours();
        buildColours();
        progress(30);
        widenLevels();
        progress(32);
    }

    int64_t total = 0;
    if (ToneStrength > 0.0f) {
        b.LevelMap = LevelMap.get();
        b.LevelCopy = LevelCopy.get();
        b.EdgeMask = EdgeMask.get();
        b.ColorSrc = ColorSrc.isNull() ? nullptr : &ColorSrc;
        RunStrokeCap(
            [&](float factor) {
                // The first build at the first spacing may have been walked already.
                if (!(walked && factor == 1.0f)) walkLayers(factor);
                walked = false;
                b.FinishLayers(lists);
                int64_t n = 0;
                for (int k = 0; k < 4; ++k) {
                    n += lists[k].Count;
                    Release(b.pendingOf[k]);
                }
                return n;
            },
            kStrokeCap, "PenHatch");
        for (const PHStrokeList& l : lists) total += l.Count;
    }
    LevelMap.reset();
    LevelCopy.reset();
    EdgeMask.reset();
    ColorSrc = QImage();
    progress(40);
    CheckCancellation();

    QImage Base;  // the kept picture over white, premultiplied
    if (!DoClear) {
        Base = MakeSurface(w, h);
        if (Base.isNull()) {
            DoClear = true;
        } else {
            Base.fill(0xFFFFFFFFu);
            QPainter p(&Base);
            p.drawImage(0, 0, *BaseImg);
        }
    }
    BaseImg.reset();

    QImage OutBuf = MakeSurface(w, h);
    if (OutBuf.isNull()) return;
    const bool haveContours = CTemp.size() == count;
    const RowWriter outRow(OutBuf);
    const ByteUnits& unit = ByteUnits::Get();
    auto composite = [&](int top, int bottom, const PenLayerSlab& slab) {
        ParallelForBands(top, bottom, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* out = outRow(y);
                const uint32_t* source = ConstRow(src, y);
                const uint32_t* baseRow = DoClear ? nullptr : ConstRow(Base, y);
                const uint32_t* layerRows[4];
                int nl = 0;
                for (int k = 0; k < slab.count; ++k)
                    if (const uint32_t* row = slab.Row(k, y)) layerRows[nl++] = row;
                for (int x = 0; x < w; ++x) {
                    const size_t j = static_cast<size_t>(y) * w + x;
                    if (PixA(source[x]) <= 9) {
                        out[x] = 0;
                        continue;
                    }
                    float v = Lines[j];
                    if (haveContours) v = v * static_cast<float>(255 - CTemp[j]) / 255.0f;
                    float fR = v, fG = v, fB = v;
                    for (int k = 0; k < nl; ++k) {
                        const uint32_t px = layerRows[k][x];
                        if (px == 0xFFFFFFFFu) continue;  // white: a factor of exactly 1
                        fR *= unit[PixR(px)];
                        fG *= unit[PixG(px)];
                        fB *= unit[PixB(px)];
                    }
                    int bR, bG, bB;
                    if (DoClear) {
                        const int g = PaperTint(x, y, NoiseCell);
                        bR = 244 + g;
                        bG = 240 + g;
                        bB = 233 + g;
                    } else {
                        const uint32_t b = baseRow[x];
                        bR = PixR(b);
                        bG = PixG(b);
                        bB = PixB(b);
                    }
                    out[x] = MakePix(255, ClampByte(RoundI(fR * bR)), ClampByte(RoundI(fG * bG)),
                                     ClampByte(RoundI(fB * bB)));
                }
            }
        });
    };

    // Each direction on its own white surface, a slab of rows at a time; the bands
    // of all four are drawn in parallel, and each slab is multiplied into the output
    // once drawn.
    {
        QImage LevelPix[4];
        const int bandRows = h <= kShortDrawingRows ? kShortDrawingBandRows : kBandRows;
        std::vector<PenBandJob> jobs;
        std::vector<std::vector<uint32_t>> bandLists;
        PenRowsPainter painters[4];
        PenStrokePainter wholePainters[4];  // the same over every row
        std::function<void(size_t, float&, float&)> columns[4];
        int64_t jobStrokes = 0;
        for (int k = 0; k < 4; ++k) {
            const PHStrokeList& L = lists[k];
            if (L.Count < 1) continue;
            columns[k] = [&L](size_t i, float& left, float& right) { StrokeReach(L, i, true, left, right); };
            const size_t firstJob = jobs.size();
            painters[k] = [&L](QPainter& p, uint32_t i, int top, int bottom) {
                const PHStroke& s = L.Items[i];
                const QPointF* points = L.Pts.data() + s.P0;
                if (HairlinePen::Handles(s.W)) {
                    // Qt's own pixels for a pen of a pixel or less, without its lock.
                    HairlinePen hairline(p);
                    if (hairline.Usable()) {
                        hairline.SetPen(s.Color, s.W);
                        hairline.DrawPolyline(points, s.N);
                        return;
                    }
                }
                QPen pen(QColor(PixR(s.Color), PixG(s.Color), PixB(s.Color), PixA(s.Color)));
                pen.setWidthF(s.W);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
                // A long stroke across the band's edge is stroked and filled by every
                // band it reaches: a wide pen paints only the stretch near the band.
                PolylineStretch part{0, s.N};
                if (WidePen(s.W)) part = PolylineStretchForRows(points, s.N, s.W, top, bottom);
                if (part.count > 0) p.drawPolyline(points + part.first, part.count);
            };
            wholePainters[k] = [&painter = painters[k]](QPainter& p, uint32_t i) {
                painter(p, i, INT_MIN / 2, INT_MAX / 2);
            };
            AddPenBandJobs(jobs, bandLists, &LevelPix[k], h, bandRows, 0, static_cast<size_t>(L.Count),
                           [&L](size_t i, float& top, float& bottom) { StrokeReach(L, i, false, top, bottom); },
                           wholePainters[k], [&L](size_t i) { return WidePen(L.Items[i].W); });
            for (size_t j = firstJob; j < jobs.size(); ++j) {
                jobs[j].columns = &columns[k];
                jobs[j].paintRows = &painters[k];
            }
        }
        for (const PenBandJob& j : jobs) jobStrokes += static_cast<int64_t>(j.count);
        
        PHDrawCtx ctx;
        const int slabRows = static_cast<int>(
            std::max<int64_t>(8 * bandRows, kSlabPixels / w / bandRows * bandRows));
        DrawPenLayersInSlabs(std::move(jobs), LevelPix, 4, w, h, slabRows, "PenHatch: hatch read-back failed", ctx,
                             [&] {
                                 const int percent =
                                     40 + RoundI(48.0 * static_cast<double>(ctx.Drawn.load()) /
                                                 static_cast<double>(std::max<int64_t>(jobStrokes, 1)));
                                 if (preview) SafeUpdatePreview(nullptr, percent);
                                 else SafeUpdateProgress(percent);
                             },
                             composite);
    }
    for (PHStrokeList& l : lists) {
        Release(l.Items);
        Release(l.Pts);
    }
    Lines.reset();
    Release(CTemp);
    Base = QImage();
    progress(90);
    if (!preview) SafeUpdateProgress(95);
    CheckCancellation();

    CopyIntoSurface(dest, OutBuf);

    FinalEffectPush(dest, preview);
}

} // namespace tq
