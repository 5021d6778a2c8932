#pragma once
// What a Vectorize run passes to the runs it starts on the same thread, and the one
// cache of the whole picture's colour moments that lets a preview of a crop use the
// palette of the whole picture.
#include "effects/vectorize/vectorize_run_state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tq {

// Thread-local requests for a nested run; all off on a fresh thread.
struct VectorizeRequests {
    bool histOnly = false;  // only fill the moment cache
    uint64_t wholeId = 0;   // picture identity for the cache key
    bool nested = false;    // a quick run of the crop inside a preview
    int progLo = 0, progSpan = 0;
};
VectorizeRequests& VectorizeThreadRequests();

// "id|P2": the moments depend on the prefilter, which depends on P2 only.
std::string MomentCacheKey(uint64_t pictureId, int p2);
// Both under the effect run lock; the cache holds one entry.
std::shared_ptr<const ColourMoments> LookUpMomentCache(const std::string& key);
void StoreMomentCache(const std::string& key, std::shared_ptr<const ColourMoments> moments);
void ClearMomentCache();

} // namespace tq
