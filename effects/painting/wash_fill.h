#pragma once
// Anti-aliased washes painted in order on helper threads of the global pool while
// the thread that queues them goes on choosing the next ones. A wash is painted once
// every wash queued before it whose box meets its own is painted, so washes over
// disjoint parts of the picture are painted at once and every pixel sees its washes
// in the order they were queued, as a plain loop with one painter paints them. The
// queuing thread reads the picture only where no queued wash may paint: Settle()
// returns once every wash whose box holds the pixel is painted (it paints washes
// itself while it waits: the helpers may never start on a busy pool). A wash is
// filled with WashRaster, which paints the pixels a QPainter paints.
// A queue made on a thread outside the global pool paints every wash on that thread
// as it is queued, with no helper: helpers hold pool threads for the queue's life,
// and Qt's painting on the main thread waits for pool threads.
#include "effects/painting/wash_raster.h"
#include "gfx/parallel.h"

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tq {

class WashQueue {
public:
    // Paints `surface` (premultiplied ARGB32; its pixels must stay where they are
    // while the queue lives) on
    // up to `helpers` helper threads. `probe`, when set, is called on the painting
    // thread before every wash (calls may come from several threads at once).
    explicit WashQueue(QImage& surface, int helpers = 1, std::function<void()> probe = {});
    // True when washes are painted by helpers (the queue was made on a pool thread).
    bool HasHelpers() const { return helpers_ != nullptr; }
    // Stops the helpers; washes not painted yet are dropped (call Finish() first).
    ~WashQueue();
    WashQueue(const WashQueue&) = delete;
    WashQueue& operator=(const WashQueue&) = delete;

    // Queues the fill of `outline` (no pen, anti-aliased) with `colour`.
    void Add(const QPolygonF& outline, const QColor& colour);
    // Returns once every queued wash that may paint pixel (x, y) is painted.
    void Settle(int x, int y);
    // Returns once every queued wash is painted.
    void Finish();

    // Washes queued at most; Add() waits beyond that.
    static constexpr int kCapacity = 512;
    // How far past the oldest wash not painted a painter looks for one it may paint.
    static constexpr int kLookAhead = 32;

private:
    enum : int { kQueued = 0, kStarted = 1, kDone = 2 };
    struct Wash {
        QPolygonF outline;
        uint32_t colour = 0;  // premultiplied
        QRect box;  // every pixel the fill may touch
        std::atomic<int> state{kQueued};
    };
    // One painting thread's fill (it keeps its buffers from wash to wash).
    struct Painter {
        WashRaster raster;
    };
    Wash& Slot(int64_t k) { return washes_[static_cast<size_t>(k % kCapacity)]; }
    bool IsPainted(int64_t k) {
        return painted_.load(std::memory_order_acquire) > k || Slot(k).state.load(std::memory_order_acquire) == kDone;
    }
    // Claims a wash that may be painted now and paints it with `painter`; false when
    // there is none (or, with `wait` false, when another painter is claiming).
    bool PaintOne(Painter& painter, bool wait);
    void WaitPainted(int64_t k);
    void HelperLoop();

    uint32_t* bits_;
    int width_, height_;
    int64_t stride_;  // pixels a row
    std::function<void()> probe_;
    std::vector<Wash> washes_;  // ring of kCapacity
    int64_t added_ = 0;         // written by the queuing thread only
    std::atomic<int64_t> published_{0};
    std::mutex claimMutex_;
    int64_t lowest_ = 0;                 // first wash not painted (under claimMutex_)
    std::atomic<int64_t> painted_{0};    // the same, for readers without the lock
    std::unique_ptr<Painter> ownPainter_;  // the queuing thread's
    WakeSignal changed_;
    std::unique_ptr<PoolHelpers> helpers_;  // last: their loops use the members above
};

} // namespace tq
