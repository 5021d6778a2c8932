/*
 * Keeps one process-wide slot of template costs behind a mutex. A run takes the slot's contents
 * out, leaving it empty, and stores its own on leaving, so a second run meanwhile finds nothing.
 */
#include "effects/painting/smooth_cost_memo.h"

#include "gfx/large_buffer.h"

#include <cstring>
#include <mutex>

namespace tq {

namespace {

struct KeptMemo {
    SharedPicture source, sheet;
    int size = 0;
    std::shared_ptr<SmoothCostMemo> memo;
};

std::mutex& KeptLock() {
    static std::mutex lock;
    return lock;
}

KeptMemo& Kept() {
    static KeptMemo kept;
    return kept;
}

} // namespace

void SmoothCostMemo::Free::operator()(int32_t* p) const { FreeLarge(p); }

int32_t* SmoothCostMemo::Entries(int sheet) {
    // Unlocked, so ask for a sheet before sharing the memo between threads; a million pixels take
    // 28 million bytes a sheet.
    std::unique_ptr<int32_t, Free>& e = entries_[sheet];
    // Zeroed from the system (huge pages, no clearing pass of its own).
    if (!e) e.reset(static_cast<int32_t*>(AllocateLargeZeroed(area_ * kTemplates * sizeof(int32_t))));
    return e.get();
}

std::shared_ptr<SmoothCostMemo> TakeSmoothCostMemo(const SharedPicture& source, const SharedPicture& sheet, int size,
                                                   bool& seen) {
    seen = false;
    if (!source || !sheet) return nullptr;
    KeptMemo kept;
    {
        std::lock_guard<std::mutex> lock(KeptLock());
        kept = std::move(Kept());
        // Moving empties the pointers but only copies `size`, hence the reset.
        Kept() = {};
    }
    // The sheet is matched by pointer, not pixels; on a mismatch the old memo is dropped.
    if (kept.size != size || kept.sheet != sheet || !kept.source) return nullptr;
    // Compared outside the lock; neither picture is ever written.
    if (kept.source != source && !SamePixels(*kept.source, *source)) return nullptr;
    seen = true;
    return kept.memo && kept.memo->Size() == size ? kept.memo : nullptr;
}

void KeepSmoothCostMemo(const SharedPicture& source, const SharedPicture& sheet, int size,
                        std::shared_ptr<SmoothCostMemo> memo) {
    KeptMemo replaced;  // freed outside the lock
    // Declared after `replaced`, so destroyed first: the mutex opens before the old memo is freed.
    std::lock_guard<std::mutex> lock(KeptLock());
    replaced = std::move(Kept());
    Kept() = {source, sheet, size, std::move(memo)};
}

void ClearSmoothCostMemo() {
    KeptMemo cleared;
    std::lock_guard<std::mutex> lock(KeptLock());
    cleared = std::move(Kept());
    Kept() = {};
}

} // namespace tq
