#pragma once
// Fresh memory is slow the first time it is written: the system backs each page then
// (on a virtual machine the host backs it as well), and whole-picture passes over new
// planes spend much of their time there. A warm-up writes to a block of fresh memory
// on a thread of its own while the caller keeps one core busy with something else
// (decoding the picture), then gives the block back: the allocations that follow get
// memory that is already backed.
#include <atomic>
#include <cstddef>
#include <thread>

namespace tq {

class MemoryWarmUp {
public:
    // Starts writing to `bytes` of fresh memory; 0 (or no memory to be had) does nothing.
    explicit MemoryWarmUp(size_t bytes);
    ~MemoryWarmUp();  // Finish()
    MemoryWarmUp(const MemoryWarmUp&) = delete;
    MemoryWarmUp& operator=(const MemoryWarmUp&) = delete;

    // Stops the writing within one huge page (or, with `all`, lets it reach the end),
    // waits for the thread and gives the memory back. Later calls do nothing.
    void Finish(bool all = false);

    // Bytes written so far.
    size_t Touched() const { return touched_.load(); }

private:
    void Run();

    char* block_ = nullptr;
    size_t bytes_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> touched_{0};
    std::thread thread_;
};

} // namespace tq
