#pragma once
// Memory for large pictures and working planes. Blocks of several megabytes are
// aligned to 2 MB and marked for transparent huge pages, which cuts the page faults
// of first use by a factor of 512 (first use dominated the cost of whole-picture
// passes on virtual machines).
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace tq {

struct LargeBufferFree {
    void operator()(void* p) const noexcept { std::free(p); }
};

// Uninitialised memory of `bytes` bytes; nullptr when it cannot be had.
void* AllocateLarge(size_t bytes);

template <typename T>
using LargeArray = std::unique_ptr<T[], LargeBufferFree>;

template <typename T>
LargeArray<T> MakeLargeArray(size_t count) {
    return LargeArray<T>(static_cast<T*>(AllocateLarge(count * sizeof(T))));
}

} // namespace tq
