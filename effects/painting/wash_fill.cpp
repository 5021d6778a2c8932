#include "effects/painting/wash_fill.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tq {

namespace {
// How long the helper looks for a new wash before it sleeps.
constexpr std::chrono::microseconds kHelperSpin{50};
} // namespace

WashQueue::WashQueue(QImage& surface, std::function<void()> probe)
    : probe_(std::move(probe)), washes_(kCapacity), width_(surface.width()), height_(surface.height()) {
    painter_.begin(&surface);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(Qt::NoPen);
    helper_ = std::make_unique<PoolHelpers>(1, [this] { HelperLoop(); });
}

WashQueue::~WashQueue() {
    queued_.Stop();
    helper_.reset();  // waits for the helper, or takes it back when it never started
    painter_.end();
}

void WashQueue::Add(const QPolygonF& outline, const QColor& colour) {
    if (added_ - painted_.load(std::memory_order_acquire) >= kCapacity) WaitPainted(added_ - kCapacity + 1);
    Wash& wash = washes_[static_cast<size_t>(added_ % kCapacity)];
    const QRectF bounds = outline.boundingRect();
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.left())) - 1);
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(bounds.right())) + 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.top())) - 1);
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(bounds.bottom())) + 1);
    wash.outline = outline;
    wash.colour = colour;
    wash.box = QRect(QPoint(x0, y0), QPoint(x1, y1));  // empty when outside the picture
    ++added_;
    published_.store(added_, std::memory_order_release);
    queued_.Notify();
}

void WashQueue::Settle(int x, int y) {
    const QPoint at(x, y);
    const int64_t painted = painted_.load(std::memory_order_acquire);
    for (int64_t k = added_; k-- > painted;)
        if (washes_[static_cast<size_t>(k % kCapacity)].box.contains(at)) {
            WaitPainted(k + 1);
            return;
        }
}

void WashQueue::PaintNextLocked() {
    const int64_t next = painted_.load(std::memory_order_relaxed);
    const Wash& wash = washes_[static_cast<size_t>(next % kCapacity)];
    if (probe_) probe_();
    painter_.setBrush(wash.colour);
    painter_.drawPolygon(wash.outline);
    painted_.store(next + 1, std::memory_order_release);
}

bool WashQueue::TryPaintNext() {
    std::unique_lock<std::mutex> lock(paintMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    if (painted_.load(std::memory_order_relaxed) >= published_.load(std::memory_order_acquire)) return false;
    PaintNextLocked();
    return true;
}

void WashQueue::WaitPainted(int64_t count) {
    // Paints on this thread whenever the helper is not painting: it may never have
    // started on a busy pool.
    while (painted_.load(std::memory_order_acquire) < count)
        if (!TryPaintNext()) CpuPause();
}

void WashQueue::HelperLoop() {
    while (!queued_.Stopped()) {
        const uint64_t seen = queued_.Count();
        if (TryPaintNext()) continue;
        if (painted_.load(std::memory_order_acquire) < published_.load(std::memory_order_acquire)) {
            CpuPause();  // the queuing thread is painting
            continue;
        }
        if (!queued_.Wait(seen, kHelperSpin)) break;
    }
}

} // namespace tq
