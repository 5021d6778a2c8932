/*
 * Holds the calling thread's run requests and a single shared entry of colour moments, whose key
 * and value change together under the effect run lock.
 */
#include "effects/vectorize/vectorize_moment_cache.h"

#include "engine/effect_run.h"

#include <mutex>

namespace tq {

namespace {
std::string g_key;
std::shared_ptr<const ColourMoments> g_moments;
} // namespace

VectorizeRequests& VectorizeThreadRequests() {
    thread_local VectorizeRequests requests;
    return requests;
}

std::string MomentCacheKey(uint64_t pictureId, int p2) { return std::to_string(pictureId) + "|" + std::to_string(p2); }

std::shared_ptr<const ColourMoments> LookUpMomentCache(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    // Returns shared ownership, so a run keeps its moments even if another store replaces the
    // entry meanwhile.
    return g_key == key ? g_moments : nullptr;
}

void StoreMomentCache(const std::string& key, std::shared_ptr<const ColourMoments> moments) {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    g_key = key;
    g_moments = std::move(moments);
}

void ClearMomentCache() {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    g_key.clear();
    g_moments.reset();
}

} // namespace tq
