#include "engine/preview_caches.h"

#include <mutex>

namespace tq {

namespace {

std::mutex g_cachesMutex;
std::span<const PreviewCacheClear> g_clears;

} // namespace

void InstallPreviewCaches(std::span<const PreviewCacheClear> clears) {
    std::lock_guard<std::mutex> lock(g_cachesMutex);
    g_clears = clears;
}

std::span<const PreviewCacheClear> InstalledPreviewCaches() {
    std::lock_guard<std::mutex> lock(g_cachesMutex);
    return g_clears;
}

void ReleasePreviewCaches() {
    std::span<const PreviewCacheClear> clears;
    {
        std::lock_guard<std::mutex> lock(g_cachesMutex);
        clears = g_clears;
    }
    // Each routine takes its cache's own lock; none is held here meanwhile.
    for (PreviewCacheClear clear : clears)
        if (clear) clear();
}

} // namespace tq
