#pragma once
// A thread-safe queue of at most `depth` items: Push and Pop wait as long as needed,
// TryPush and TryPop never wait.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tq::classic {

template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t depth) : depth_(depth < 1 ? 1 : depth) {}

    void Push(T item) {
        std::unique_lock<std::mutex> lock(mutex_);
        notFull_.wait(lock, [&] { return items_.size() < depth_; });
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
    }
    // False (and `item` left as it is) when the queue is full.
    bool TryPush(T& item) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (items_.size() >= depth_) return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }
    T Pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [&] { return !items_.empty(); });
        T item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return item;
    }
    bool TryPop(T& item) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return false;
        item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return true;
    }
    size_t Depth() const { return depth_; }

private:
    const size_t depth_;
    std::mutex mutex_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<T> items_;
};

} // namespace tq::classic
