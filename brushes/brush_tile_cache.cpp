/*
 * Keeps one shared surface of finished tiles with its key and done flags, all four globals guarded
 * by one mutex. A caller leases, draws into the surface without the lock, then reports its tiles
 * through MarkTilesDone.
 */
#include "brushes/brush_tile_cache.h"

#include "gfx/image.h"

#include <mutex>

namespace tq {

namespace {

std::mutex g_lock;
QString g_key;
std::shared_ptr<QImage> g_surface;
std::vector<uint8_t> g_done;

} // namespace

TileCacheLease LeaseTileCache(const QString& fullKey, QSize base, int tileCount) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_key != fullKey || !g_surface) {
        // The old cache is dropped before the allocation and the key set last, so a failure leaves
        // an empty cache rather than a key without pixels.
        g_key.clear();
        g_surface.reset();
        g_done.clear();
        Surface s = MakeSurface(base.width(), base.height());
        if (s.isNull()) return {};
        g_surface = std::make_shared<QImage>(std::move(s));
        g_done.assign(static_cast<size_t>(tileCount), 0);
        g_key = fullKey;
    }
    return {g_key, g_surface, g_done};
}

void MarkTilesDone(const TileCacheLease& lease, const std::vector<uint8_t>& need) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Comparing the surface as well as the key catches a cache that was cleared and rebuilt under
    // the same key.
    if (!lease.surface || g_key != lease.fullKey || g_surface != lease.surface) return;
    for (size_t i = 0; i < need.size() && i < g_done.size(); ++i)
        if (need[i]) g_done[i] = 1;
}

void ClearBrushTileCache() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_key.clear();
    g_surface.reset();
    g_done.clear();
}

QString TileCacheKey() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_key;
}

} // namespace tq
