/*
 * Keeps washes in a ring that one thread fills and several threads may paint from. Add() writes a
 * slot and then raises published_; PaintOne() claims a slot under claimMutex_, fills the wash with
 * the lock released, and moves lowest_ and its lock-free copy painted_ past finished washes. While
 * the queuing thread waits it calls PaintOne() with a painter of its own. added_ has no lock, so
 * Add(), Settle() and Finish() belong to one thread.
 */
#include "effects/painting/wash_fill.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tq {

namespace {
// How long a helper looks for a wash it may paint before it sleeps.
constexpr std::chrono::microseconds kHelperSpin{50};
} // namespace

WashQueue::WashQueue(QImage& surface, int helpers, std::function<void()> probe)
    : bits_(reinterpret_cast<uint32_t*>(surface.bits())),
      width_(surface.width()),
      height_(surface.height()),
      stride_(surface.bytesPerLine() / 4),
      probe_(std::move(probe)),
      washes_(kCapacity) {
    Q_ASSERT(surface.format() == QImage::Format_ARGB32_Premultiplied);
    ownPainter_ = std::make_unique<Painter>();
    if (QThreadPool::globalInstance()->contains(QThread::currentThread()))
        helpers_ = std::make_unique<PoolHelpers>(std::max(1, helpers), [this] { HelperLoop(); });
}

WashQueue::~WashQueue() {
    changed_.Stop();
    helpers_.reset();  // waits for the helpers, or takes them back when they never started
}

void WashQueue::Add(const QPolygonF& outline, const QColor& colour) {
    if (added_ - painted_.load(std::memory_order_acquire) >= kCapacity) WaitPainted(added_ - kCapacity);
    Wash& wash = Slot(added_);
    // One pixel of margin goes on each side, then the box is cut to the picture: at a width of
    // 100, an outline from 2.3 to 5.2 gets columns 1 to 7.
    const QRectF bounds = outline.boundingRect();
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.left())) - 1);
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(bounds.right())) + 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.top())) - 1);
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(bounds.bottom())) + 1);
    wash.outline = outline;
    wash.colour = WashRaster::PaintColour(colour);
    // Outside the picture: a box of one pixel in the corner, so that it still has a
    // place in the order.
    wash.box = x0 <= x1 && y0 <= y1 ? QRect(QPoint(x0, y0), QPoint(x1, y1)) : QRect(0, 0, 1, 1);
    wash.state.store(kQueued, std::memory_order_relaxed);
    ++added_;
    // Stored after the slot is filled: a painter that reads the new count with acquire also sees
    // the outline, colour, box and state.
    published_.store(added_, std::memory_order_release);
    if (helpers_) changed_.Notify();
    else WaitPainted(added_ - 1);
}

void WashQueue::Settle(int x, int y) {
    const QPoint at(x, y);
    for (int64_t k = added_; k-- > painted_.load(std::memory_order_acquire);)
        if (Slot(k).box.contains(at)) {
            // Every earlier wash that holds the pixel meets this one's box: it was
            // painted before this one started.
            WaitPainted(k);
            return;
        }
}

void WashQueue::Finish() {
    if (added_ > 0) WaitPainted(added_ - 1);
    // The last wash can be done while earlier ones elsewhere are not, so this waits until no gap
    // is left.
    while (painted_.load(std::memory_order_acquire) < added_)
        if (!PaintOne(*ownPainter_, false)) CpuPause();
}

bool WashQueue::PaintOne(Painter& painter, bool wait) {
    std::unique_lock<std::mutex> lock(claimMutex_, std::defer_lock);
    if (wait) lock.lock();
    else if (!lock.try_lock()) return false;
    const int64_t end = std::min(published_.load(std::memory_order_acquire), lowest_ + kLookAhead);
    int64_t claimed = -1;
    for (int64_t k = lowest_; k < end && claimed < 0; ++k) {
        Wash& wash = Slot(k);
        if (wash.state.load(std::memory_order_relaxed) != kQueued) continue;
        bool free = true;
        // While wash 4 is being painted, a wash 5 that meets it stays queued, and so does a wash 6
        // that meets only 5.
        for (int64_t j = lowest_; j < k && free; ++j) {
            const Wash& earlier = Slot(j);
            free = earlier.state.load(std::memory_order_relaxed) == kDone || !earlier.box.intersects(wash.box);
        }
        if (free) claimed = k;
    }
    if (claimed < 0) return false;
    Wash& wash = Slot(claimed);
    wash.state.store(kStarted, std::memory_order_relaxed);
    lock.unlock();

    if (probe_) probe_();
    painter.raster.Fill(bits_, width_, height_, stride_, wash.outline.constData(), static_cast<int>(wash.outline.size()),
                        wash.colour);

    lock.lock();
    wash.state.store(kDone, std::memory_order_release);
    // Washes finish out of order: if 6 and 7 are done before 5, lowest_ stays at 5 and then moves
    // on to 8.
    while (lowest_ < published_.load(std::memory_order_acquire) &&
           Slot(lowest_).state.load(std::memory_order_relaxed) == kDone)
        ++lowest_;
    painted_.store(lowest_, std::memory_order_release);
    lock.unlock();
    changed_.Notify();
    return true;
}

void WashQueue::WaitPainted(int64_t k) {
    while (!IsPainted(k))
        if (!PaintOne(*ownPainter_, false)) CpuPause();
}

void WashQueue::HelperLoop() {
    Painter painter;
    while (!changed_.Stopped()) {
        // Read before the search, so that a Notify() during the search is not missed by the Wait()
        // below.
        const uint64_t seen = changed_.Count();
        if (PaintOne(painter, true)) continue;
        if (!changed_.Wait(seen, kHelperSpin)) break;
    }
}

} // namespace tq
