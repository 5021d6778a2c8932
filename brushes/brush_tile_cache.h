#pragma once
// The finished tiles of brushed effects with a reach: one cache per process, for one
// key (effect, parameters, source picture, base size) at a time. A stroke takes a
// lease (the surface and a copy of the done flags), draws its new tiles into the
// surface outside the lock, and marks its tiles done only if the cache it leased is
// still the cache.
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

struct TileCacheLease {
    QString fullKey;
    std::shared_ptr<QImage> surface;  // base-sized; finished tiles at their base places
    std::vector<uint8_t> done;        // copy of the done flags when leased
};

// The cache for `fullKey` and a base of `base` pixels (`tileCount` tiles); a cache of
// another key is replaced by an empty one. An empty lease when memory runs out.
TileCacheLease LeaseTileCache(const QString& fullKey, QSize base, int tileCount);
// Marks the tiles flagged in `need` done, unless the cache was cleared or replaced
// since `lease` was taken.
void MarkTilesDone(const TileCacheLease& lease, const std::vector<uint8_t>& need);
// Empties the cache (panel closed, source replaced, benchmarks).
void ClearBrushTileCache();
// The key of the cache; empty when there is none.
QString TileCacheKey();

} // namespace tq
