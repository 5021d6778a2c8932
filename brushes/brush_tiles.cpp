/*
 * Computes an effect for one crop of the base, either in a single run or tile by tile.
 * ProcessBrushTiles flags the tiles the mask touches, drops those the cache already holds, has the
 * rest planned into runs, and sends each run, grown by the reach, through RunEffectOnCrop. The
 * results are copied without their margins into the cache or straight into the output, which
 * starts as the source's pixels. Tiles are marked done only after the last copy.
 */
#include "brushes/brush_tiles.h"

#include "brushes/brush_tile_cache.h"
#include "brushes/brush_work_grid.h"
#include "brushes/tile_run_planner.h"
#include "engine/brushed_effect_run.h"
#include "engine/kept_pictures.h"

#include <QPainter>

#include <cstring>
#include <new>
#include <optional>

namespace tq {

namespace {

// Withdraws the per-run brush context when the run ends, normally or not.
class BrushContextScope {
public:
    // The destructor sets empty values rather than earlier ones, so scopes must not be nested.
    BrushContextScope(const SharedPicture& basePart, QPoint offset, const BrushWork* work) {
        SetBrushBasePicture(basePart, offset);
        if (work) SetBrushWork(*work);
    }
    ~BrushContextScope() {
        SetBrushBasePicture(nullptr, BrushBaseOffset());
        SetBrushWork(BrushWork{});
    }
    BrushContextScope(const BrushContextScope&) = delete;
    BrushContextScope& operator=(const BrushContextScope&) = delete;
};

// Copies the pixels of `src` inside `srcRect` to `dest` at `to`, replacing them
// (alpha included). The rectangle must lie inside both images.
void CopyPixels(QImage& dest, QPoint to, const QImage& src, const QRect& srcRect) {
    const size_t bytes = static_cast<size_t>(srcRect.width()) * 4;
    for (int y = 0; y < srcRect.height(); ++y)
        std::memcpy(dest.scanLine(to.y() + y) + static_cast<size_t>(to.x()) * 4,
                    src.constScanLine(srcRect.top() + y) + static_cast<size_t>(srcRect.left()) * 4, bytes);
}

// A surface of the crop's size holding the source's pixels there.
Surface StartingSurface(const SharedPicture& source, const BrushCrop& crop) {
    Surface s = MakeSurface(crop.baseCrop.width(), crop.baseCrop.height());
    if (s.isNull()) throw std::bad_alloc();
    // The crop may stick out of the source; only the overlap is copied, at its place relative to
    // the crop's corner.
    const QRect inSource = crop.sourceCrop.intersected(source->rect());
    if (!inSource.isEmpty())
        CopyPixels(s, inSource.topLeft() - crop.sourceCrop.topLeft(), *source, inSource);
    return s;
}

} // namespace

SharedPicture RunEffectOnCrop(const SharedPicture& base, const SharedPicture& source, const BrushCrop& crop,
                              const BrushedEffect& effect, const SharedPicture& mask, BrushedEffectRun* run) {
    if (!source || crop.baseCrop.isEmpty()) return nullptr;
    const SharedPicture sourcePart = MakeSubset(source, crop.sourceCrop);
    Surface dest = StartingSurface(source, crop);
    // The optional lives in this function so that a run created here outlasts the call made
    // through the pointer.
    std::optional<BrushedEffectRun> own;
    if (!run) run = &own.emplace(effect.number);
    std::optional<BrushWork> work;
    if (mask) work = BuildBrushWork(mask, crop.baseCrop);
    {
        // The braces end the scope before the snapshot, and the destructor also withdraws the
        // context when Run throws. The grid is passed only if a mask was given.
        BrushContextScope scope(MakeSubset(base, crop.baseCrop), crop.baseCrop.topLeft(), work ? &*work : nullptr);
        const EffectParams& p = effect.params;
        run->Run(sourcePart, dest, p[0], p[1], p[2], p[3], p[4]);
    }
    return Snapshot(dest);
}

SharedPicture ProcessBrushTiles(const SharedPicture& base, const SharedPicture& source, const SharedPicture& mask,
                                const BrushCrop& crop, const BrushedEffect& effect, int reach, const QString& key,
                                int64_t& work) {
    const QRect& bc = crop.baseCrop;
    work = int64_t(bc.width()) * bc.height();
    if (!base || !source || bc.isEmpty()) return nullptr;
    BrushedEffectRun run(effect.number);
    const bool maskReadable = mask && mask->format() == kPixelFormat && mask->size() == base->size();
    // An effect without reach needs no margins, so it runs once over the crop with the mask, which
    // also gives it the distance grid.
    if (reach <= 0 || !maskReadable) return RunEffectOnCrop(base, source, crop, effect, mask, &run);

    const QSize baseSize = base->size();
    const QRect area = CoveredArea(baseSize, source->size());
    // Shift from source to base coordinates. With the base crop at x = 100 and the source crop at
    // x = 90 it is 10, so base x 100 reads source x 90.
    const QPoint off = crop.baseCrop.topLeft() - crop.sourceCrop.topLeft();
    // Rounds up so that a partial tile at the edge counts: with 32-pixel tiles a base 100 wide has
    // 4 columns.
    const int tilesX = (baseSize.width() + kBrushTile - 1) / kBrushTile;
    const int tilesY = (baseSize.height() + kBrushTile - 1) / kBrushTile;
    // First and last tile the crop touches, both inclusive: left 40 and width 50 end at pixel 89,
    // which gives columns 1 to 2.
    const TileBounds tb{bc.left() / kBrushTile, bc.top() / kBrushTile, (bc.left() + bc.width() - 1) / kBrushTile,
                        (bc.top() + bc.height() - 1) / kBrushTile};

    std::vector<uint8_t> need(static_cast<size_t>(tilesX) * tilesY, 0);
    const QRect maskPart = bc.intersected(mask->rect());
    for (int y = maskPart.top(); y <= maskPart.bottom(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(mask->constScanLine(y));
        // Tiles are counted from the base's corner, not the crop's, so the same tile keeps its
        // index from stroke to stroke and can be reused.
        uint8_t* needRow = need.data() + static_cast<size_t>(y / kBrushTile) * tilesX;
        for (int x = maskPart.left(); x <= maskPart.right(); ++x)
            if (PixA(row[x]) != 0) needRow[x / kBrushTile] = 1;
    }

    const bool useCache = !key.isEmpty();
    TileCacheLease lease;
    if (useCache) {
        // The base size is part of the key, so a lease's surface and flags fit the tile grid used
        // here.
        lease = LeaseTileCache(QStringLiteral("%1|%2x%3").arg(key).arg(baseSize.width()).arg(baseSize.height()),
                               baseSize, tilesX * tilesY);
        if (!lease.surface) throw std::bad_alloc();
    }
    // Only pending loses the cached tiles; need stays complete because it later selects what to
    // copy out and mark.
    std::vector<uint8_t> pending = need;
    if (useCache)
        for (size_t i = 0; i < pending.size(); ++i)
            if (lease.done[i]) pending[i] = 0;

    const TilePlan plan = BestTilePlan(pending, tilesX, tb, reach, area);
    // A crop of 200 x 100 has 20000 pixels, so a plan costing 17000 or more falls back to one run.
    // With a cache the tiles are worth computing anyway, since later strokes can reuse them.
    if (!useCache && plan.cost >= (int64_t(bc.width()) * bc.height() * 85) / 100)
        return RunEffectOnCrop(base, source, crop, effect, mask, &run);

    Surface out = StartingSurface(source, crop);
    work = 0;
    for (const QRect& r : plan.runs) {
        // The margin gives the effect real neighbours around the run; it is cut at the area both
        // pictures cover.
        const QRect e = r.adjusted(-reach, -reach, reach, reach).intersected(area);
        const BrushCrop ec{e, e.translated(-off)};
        // No mask is passed, so no distance grid is built, while the shared run spans all pieces
        // of the stroke.
        const SharedPicture image = RunEffectOnCrop(base, source, ec, effect, nullptr, &run);
        if (!image) throw std::bad_alloc();
        // Counts the grown rectangles, so margins that overlap between runs are counted more than
        // once.
        work += int64_t(e.width()) * e.height();
        if (useCache) {
            // The whole run is stored, even where it leaves the crop, because a tile marked done
            // must be complete for later strokes. CopyPixels does no clipping, so the run has to
            // lie within area.
            CopyPixels(*lease.surface, r.topLeft(), *image, r.translated(-e.topLeft()));
        } else {
            const QRect c = r.intersected(bc);
            if (!c.isEmpty()) CopyPixels(out, c.topLeft() - bc.topLeft(), *image, c.translated(-e.topLeft()));
        }
    }
    if (useCache) {
        const QImage& cache = *lease.surface;
        // Copying out is limited to the crop and the covered area; elsewhere the output keeps the
        // source's pixels.
        const QRect usable = bc.intersected(area);
        for (int ty = tb.ty0; ty <= tb.ty1; ++ty)
            for (int tx = tb.tx0; tx <= tb.tx1; ++tx) {
                if (!need[static_cast<size_t>(ty) * tilesX + tx]) continue;
                const QRect c =
                    QRect(tx * kBrushTile, ty * kBrushTile, kBrushTile, kBrushTile).intersected(usable);
                if (!c.isEmpty()) CopyPixels(out, c.topLeft() - bc.topLeft(), cache, c);
            }
        // Comes after the loops, so an exception from the effect leaves the tiles unmarked and
        // they are computed again next time.
        MarkTilesDone(lease, need);
    }
    return Snapshot(out);
}

} // namespace tq
