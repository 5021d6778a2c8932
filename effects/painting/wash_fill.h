#pragma once
// Anti-aliased washes painted in order on a helper thread of the global pool while
// the thread that queues them goes on choosing the next ones. That thread reads the
// picture only where no queued wash may paint: Settle() returns once every wash
// whose box holds the pixel is painted. Whichever thread paints (the helper, or the
// queuing thread while it waits), the washes are painted one at a time in the order
// they were queued, by one painter, so the picture is the one a plain loop gives.
#include "gfx/parallel.h"

#include <QColor>
#include <QImage>
#include <QPainter>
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
    // Paints `surface` (its pixels must stay where they are while the queue lives).
    // `probe`, when set, is called on the painting thread before every wash.
    explicit WashQueue(QImage& surface, std::function<void()> probe = {});
    // Stops the helper; washes not painted yet are dropped (call Finish() first).
    ~WashQueue();
    WashQueue(const WashQueue&) = delete;
    WashQueue& operator=(const WashQueue&) = delete;

    // Queues the fill of `outline` (no pen, anti-aliased) with `colour`.
    void Add(const QPolygonF& outline, const QColor& colour);
    // Returns once every queued wash that may paint pixel (x, y) is painted.
    void Settle(int x, int y);
    // Returns once every queued wash is painted.
    void Finish() { WaitPainted(added_); }

    // Washes queued at most; Add() waits beyond that.
    static constexpr int kCapacity = 256;

private:
    struct Wash {
        QPolygonF outline;
        QColor colour;
        QRect box;  // every pixel the fill may touch
    };
    // Paints the next queued wash if no other thread is painting; false otherwise or
    // when none is queued.
    bool TryPaintNext();
    void PaintNextLocked();
    void WaitPainted(int64_t count);
    void HelperLoop();

    std::function<void()> probe_;
    QPainter painter_;
    std::mutex paintMutex_;
    std::vector<Wash> washes_;  // ring of kCapacity
    int width_, height_;
    int64_t added_ = 0;  // written by the queuing thread only
    std::atomic<int64_t> published_{0}, painted_{0};
    WakeSignal queued_;
    std::unique_ptr<PoolHelpers> helper_;  // last: its loop uses the members above
};

} // namespace tq
