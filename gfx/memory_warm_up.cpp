#include "gfx/memory_warm_up.h"

#include "gfx/large_buffer.h"

#include <algorithm>

namespace tq {

namespace {
constexpr size_t kStep = size_t(2) << 20;  // a huge page: the stop flag is read once per step
constexpr size_t kPageBytes = 4096;
} // namespace

MemoryWarmUp::MemoryWarmUp(size_t bytes) {
    if (bytes == 0) return;
    block_ = static_cast<char*>(AllocateLarge(bytes));
    if (!block_) return;
    bytes_ = bytes;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {  // no thread to be had: no warm-up
        FreeLarge(block_);
        block_ = nullptr;
        bytes_ = 0;
    }
}

MemoryWarmUp::~MemoryWarmUp() { Finish(); }

void MemoryWarmUp::Run() {
    volatile char* p = block_;
    for (size_t at = 0; at < bytes_ && !stop_.load(std::memory_order_relaxed); at += kStep) {
        const size_t end = std::min(bytes_, at + kStep);
        for (size_t k = at; k < end; k += kPageBytes) p[k] = 0;
        touched_.store(end, std::memory_order_relaxed);
    }
}

void MemoryWarmUp::Finish(bool all) {
    if (!all) stop_ = true;
    if (thread_.joinable()) thread_.join();
    FreeLarge(block_);
    block_ = nullptr;
}

} // namespace tq
