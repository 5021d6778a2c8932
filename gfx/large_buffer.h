#pragma once
// The one allocator of full-size memory: pictures, working planes, masks and scratch
// images. Blocks of a megabyte or more are mapped on their own, aligned to 2 MB and
// marked for transparent huge pages, which cuts the page faults of first use by a
// factor of 512 (first use dominated the cost of whole-picture passes on virtual
// machines); freeing them gives the memory straight back to the system, so a run's
// peak is what it holds at once. Smaller blocks come from the heap.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace tq {

// Blocks of at least this size (a byte plane of a 1-megapixel preview) are mapped
// on their own, in whole huge pages, and advised as huge pages.
inline constexpr size_t kLargeBlockBytes = size_t(1) << 20;
// Alignment of every block (large blocks are aligned to 2 MB).
inline constexpr size_t kLargeBufferAlign = 64;

// Uninitialised memory of `bytes` bytes; nullptr when it cannot be had. Free with
// FreeLarge.
void* AllocateLarge(size_t bytes);
// The same, cleared to zero (large blocks come zeroed from the system: no extra pass).
void* AllocateLargeZeroed(size_t bytes);
// Throws std::bad_alloc instead of answering nullptr.
void* AllocateLargeOrThrow(size_t bytes);
// Frees a block of AllocateLarge*; nullptr is ignored.
void FreeLarge(void* p) noexcept;

struct LargeBufferFree {
    void operator()(void* p) const noexcept { FreeLarge(p); }
};

template <typename T>
using LargeArray = std::unique_ptr<T[], LargeBufferFree>;

// An uninitialised array of `count` entries; null when the memory cannot be had.
template <typename T>
LargeArray<T> MakeLargeArray(size_t count) {
    if (count > size_t(-1) / sizeof(T)) return LargeArray<T>();
    return LargeArray<T>(static_cast<T*>(AllocateLarge(count * sizeof(T))));
}

// The same, throwing std::bad_alloc when the memory cannot be had.
template <typename T>
LargeArray<T> NewLargeArray(size_t count) {
    LargeArray<T> array = MakeLargeArray<T>(count);
    if (!array) throw std::bad_alloc();
    return array;
}

// Standard allocator over AllocateLarge, for std::vector planes; throws
// std::bad_alloc when the memory cannot be had.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() noexcept = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocateLargeOrThrow(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { FreeLarge(p); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

} // namespace tq
