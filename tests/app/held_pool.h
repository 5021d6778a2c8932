#pragma once
// Holding the global pool's threads in a test, as a running effect holds them: each
// held task waits until Release() or a bound of three seconds, so a fault cannot hang
// the suite, and a step that had to wait for the pool shows as having run past it.
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

namespace tq::testing {

class HeldPool {
public:
    HeldPool() : deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(3)) {}
    ~HeldPool() {
        Release();
        QThreadPool::globalInstance()->waitForDone(10000);
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // Starts `count` tasks that each hold a pool thread; true once all of them run.
    bool Hold(int count) {
        for (int k = 0; k < count; ++k)
            QThreadPool::globalInstance()->start([this] {
                ++holding_;
                Wait();
            });
        while (holding_.load() < count && BeforeBound()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holding_.load() == count;
    }
    // Waits on the calling thread as a held task does.
    void Wait() const {
        while (!released_.load() && BeforeBound()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Release() { released_ = true; }
    bool BeforeBound() const { return std::chrono::steady_clock::now() < deadline_; }

private:
    const std::chrono::steady_clock::time_point deadline_;
    std::atomic<int> holding_{0};
    std::atomic<bool> released_{false};
};

} // namespace tq::testing
