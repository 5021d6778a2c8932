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

// Keeping freed blocks for reuse. A live preview runs the same effect on the same
// crop again and again, each run asking for the same block sizes; on a virtual
// machine the first write to fresh memory (the system clearing it, the page faults)
// is a tenth of such a run. With a budget set, freed mapped blocks of at most
// `budgetBytes` in all are kept and handed out again to a request of the same size
// (uninitialised, or cleared for AllocateLargeZeroed); the oldest go back to the
// system first. Only blocks of at most a quarter of the budget are kept, and a
// request bigger than that which finds nothing kept to reuse gives every kept block
// back first, so a whole-picture run's peak is what it holds at once. Off (0) by
// default: the headless one-shot run has nothing to reuse. Setting 0 gives every
// kept block back. Off in address-checked builds (a reused block would hide a use
// after free).
void SetLargeBlockReuse(size_t budgetBytes) noexcept;
// The budget the interactive program sets: the blocks of a 2-megapixel preview.
inline constexpr size_t kInteractiveBlockReuseBytes = size_t(128) << 20;
// Tests: a kept block handed out uninitialised is first filled with `byte` (0-255;
// -1, the default, leaves it as it was), so that a pass that reads what it never
// wrote shows up as a changed picture instead of reading the zeros of fresh memory.
void FillReusedLargeBlocksForTesting(int byte) noexcept;
// What is kept at the moment, in bytes (for tests and diagnostics).
size_t KeptLargeBlockBytes() noexcept;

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
