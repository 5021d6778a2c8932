#pragma once
// Pieces of the pen hatch effect (effect 104) that the ballpoint sketch shares and
// that are worth testing on their own: the xorshift generator, the paper tint, the
// stroke cap and the parallel stroke drawing. The effect routine itself, PenHatch,
// is declared in drawing_effects.h.
#include "effects/drawing/ink_paint_bands.h"

#include <QImage>
#include <QPainter>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// xorshift32 on `state` (13, 17, 5); returns (state >> 8) / 2^24, in [0, 1).
float HatchRandom(uint32_t& state);

// Paper grain 0..6 of the cell of `cell` pixels holding (x, y).
int PaperTint(int x, int y, int cell);

// The strokes one run may build before the spacing is widened.
constexpr int64_t kStrokeCap = 400000;

// Calls build(spacingFactor) until it reports at most `cap` strokes or it ran six
// times. After a build over the cap the factor grows by sqrt(count / cap) * 1.05 and
// "<effectName>: <count> strokes exceed the cap of <cap>, widening spacing x<factor>"
// goes to the debug log. Returns the number of builds; the last build's strokes are
// the ones used, over the cap or not.
int RunStrokeCap(const std::function<int64_t(float spacingFactor)>& build, int64_t cap, const char* effectName);

// Shared by the draw tasks of one drawing: the effect sets Abort to stop them; they
// add the strokes they drew to Drawn.
struct PHDrawCtx {
    std::atomic<bool> Abort{false};
    std::atomic<int64_t> Drawn{0};
};

// Paints one stroke; the painter belongs to the band being drawn.
using PenStrokePainter = std::function<void(QPainter&, uint32_t stroke)>;
// The same, told the rows top .. bottom - 1 the band keeps (a stroke may then paint
// only what reaches them, see PolylineStretchForRows).
using PenRowsPainter = std::function<void(QPainter&, uint32_t stroke, int top, int bottom)>;

// The points first .. first + count - 1 of a polyline of n points that a pen of
// `width` (WidePen: painted as a filled outline, round joins and caps) needs to paint
// the rows top .. bottom - 1 exactly as the whole polyline paints them; count 0
// when the polyline leaves those rows as they are. The stretch runs from the first
// to the last segment that comes within the pen's width and three pixels of the
// rows; any other segment lies wholly farther away, and so do its offset edges, the
// joins at its ends and a cap at a cut end (all within half the width of its
// points). A row's anti-aliased coverage comes only from the outline's edges that
// cross it, and Qt works out every offset edge and join from the two segments at it
// alone, so the rows come out the same. At least min(n, 3) points are kept.
struct PolylineStretch {
    int first = 0;
    int count = 0;
};
PolylineStretch PolylineStretchForRows(const QPointF* points, int n, float width, int top, int bottom);

// One piece of drawing work: the strokes `items[0..count)` (in drawing order) on the
// rows y0 .. y0 + rows - 1 of `surface`, painted whole but kept to those rows. The
// strokes are painted on a scratch picture of the rows reachTop .. reachBottom
// (those their extents reach, clipped to the surface; at least the job's own
// rows), so no stroke is cut at the band's edge: anti-aliased shapes cut by the
// edge of the picture they are painted on come out a little different, and the
// bands would show seams against one painter over the whole surface.
struct PenBandJob {
    QImage* surface = nullptr;
    int y0 = 0;
    int rows = 0;
    const uint32_t* items = nullptr;
    size_t count = 0;
    const PenStrokePainter* paint = nullptr;
    // When given, paints the strokes instead of `paint`, told the job's rows.
    const PenRowsPainter* paintRows = nullptr;
    int reachTop = 0;
    int reachBottom = -1;  // below reachTop: the job's own rows only
    // No stroke of the job is drawn as a hairline: the strokes are painted straight
    // into the job's rows (see AddPenBandJobs).
    bool ownRowsOnly = false;
    // The row of the drawing held by the surface's first row: a surface may hold a
    // slab of the drawing's rows only. It holds at least the rows min(reachTop, y0)
    // .. y0 + rows - 1 (a job painted straight into its rows addresses them from
    // there).
    int surfaceTop = 0;
    // When given, columns(i, left, right) gives the columns stroke i reaches (with
    // its width, as extent does for rows), and a job with many strokes may be
    // painted as several column tiles side by side (see RunPenDrawJobs).
    const std::function<void(size_t, float&, float&)>* columns = nullptr;
};

// Cuts the strokes 0..count-1 of a surface of `height` rows into jobs of `bandRows`
// rows; extent(i, top, bottom) gives the rows stroke i reaches. `lists` receives the
// index lists the jobs point into and must outlive them. wide(i), when given, says
// that every pen stroke i is drawn with passes WidePen; a job whose strokes all do
// is painted straight into its own rows, with no scratch picture.
void AddPenBandJobs(std::vector<PenBandJob>& jobs, std::vector<std::vector<uint32_t>>& lists, QImage& surface,
                    int bandRows, size_t first, size_t last, const std::function<void(size_t, float&, float&)>& extent,
                    const PenStrokePainter& paint, const std::function<bool(size_t)>& wide = {});
// The same for a drawing of `height` rows whose surface is made later: the jobs
// point to `surface`, which must be valid when they are drawn.
void AddPenBandJobs(std::vector<PenBandJob>& jobs, std::vector<std::vector<uint32_t>>& lists, QImage* surface,
                    int height, int bandRows, size_t first, size_t last,
                    const std::function<void(size_t, float&, float&)>& extent, const PenStrokePainter& paint,
                    const std::function<bool(size_t)>& wide = {});


// Draws the jobs on threads of the global pool and the calling thread (each band
// through its own painter, anti-aliased, so the result does not depend on
// scheduling): EffectThreadCount() threads in all, the caller one of them. When
// there are few jobs (a small drawing), a job with many strokes, some of them thin
// (it paints on a scratch picture), whose columns are known is cut into column
// tiles painted in parallel: each tile paints, in order, the job's strokes that
// reach its columns on a scratch picture of the same size and start, exactly as
// the whole job would, and keeps only its columns. The
// calling thread takes jobs as the tasks do, calling `slice` every 100 ms between
// its strokes, then waits for the tasks in slices of 100 ms, calling `slice` after
// each; when `slice` throws, the draw tasks are stopped through ctx.Abort (each
// within 256 strokes), awaited, and the exception passes on. When a task fails,
// the others are stopped the same way and its exception passes to the caller. With
// no free pool thread the jobs (or their tiles) run on the calling thread, `slice`
// after each.
// The surfaces are detached from any
// picture that shares them, on the calling thread, before the tasks start; keep
// them from being copied or reassigned until the call returns. `scratch`, when
// given, supplies the bands' scratch pictures (else one made for the call): a
// drawing done in several calls passes the same one to reuse the memory.
void RunPenDrawJobs(const std::vector<PenBandJob>& jobs, PHDrawCtx& ctx, const std::function<void()>& slice,
                    BandScratch* scratch = nullptr);

// The rows y0 .. y1 - 1 of layer surfaces drawn a slab at a time: Row(k, y) is row
// y of the drawing on layer k, or nullptr when the layer has no surface.
struct PenLayerSlab {
    const QImage* layers = nullptr;
    const int* tops = nullptr;
    int count = 0;
    const uint32_t* Row(int k, int y) const {
        return layers[k].isNull() ? nullptr : reinterpret_cast<const uint32_t*>(layers[k].constScanLine(y - tops[k]));
    }
};

// Draws white layer surfaces of w x h pixels a slab of `slabRows` rows (a multiple
// of the jobs' band rows) at a time, so that only a slab of each layer is held at
// once. `jobs` were cut for the whole height, each against one of layers[0 ..
// count); a layer no job points to stays null. For each slab, every layer with
// jobs gets a white surface holding the slab's rows (and the rows above them that
// its jobs paint from), the jobs of the slab's bands are drawn (RunPenDrawJobs,
// with `ctx`, `slice` and `scratch`), and composite(y0, y1, slab) reads the slab's
// rows. The rows come out as the jobs would draw them on whole surfaces. The
// layers are null again on return. A surface that cannot be made throws
// Exception(failure).
void DrawPenLayersInSlabs(std::vector<PenBandJob> jobs, QImage* layers, int count, int w, int h, int slabRows,
                          const char* failure, PHDrawCtx& ctx, const std::function<void()>& slice,
                          const std::function<void(int y0, int y1, const PenLayerSlab&)>& composite,
                          BandScratch* scratch = nullptr);

// A hatch line walks the samples u = -R + k, k = 0, 1, ... while u <= R, at the points
// (bx + u dx, by + u dy). The samples that can fall in a picture of w x h pixels are
// k = kFirst .. kLast (a margin of a pixel and two samples over the exact range);
// kFirst > kLast when none can. Each -R + k is exact in float, so a walk may start
// at -R + kFirst and still see the very same sample positions.
void HatchLineSamples(float bx, float by, float dx, float dy, float R, int w, int h, double& kFirst, double& kLast);

// Square maximum filter of radius r on a byte map (w x h), separable, rows in parallel.
void DilateMax(std::vector<uint8_t>& map, int w, int h, int r);
void DilateMax(uint8_t* map, int w, int h, int r);

} // namespace tq
