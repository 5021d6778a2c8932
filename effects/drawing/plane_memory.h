#pragma once
// Working planes of a preview's size in huge-page memory. The large-buffer
// allocator maps a block of its own only from kLargeBlockBytes up; smaller blocks
// come from the heap in 4 KiB pages, and on the virtual machines this runs on the
// first touch of each fresh page costs about 15 microseconds: a 2 MB plane of a
// 2-megapixel preview takes some 8 ms to touch, one huge page a fraction of a
// millisecond. Planes from kHugePlaneBytes up are therefore mapped as large blocks
// (the mapping at least kLargeBlockBytes long); only the huge pages actually touched
// are backed, so a plane holds its size rounded up to 2 MB. Small planes stay on the
// heap.
#include "effects/drawing/ink_planes.h"
#include "gfx/large_buffer.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace tq {

inline constexpr size_t kHugePlaneBytes = size_t(256) << 10;

// Uninitialised memory for a plane of `bytes` bytes; throws std::bad_alloc when it
// cannot be had. Free with FreeLarge.
inline void* AllocatePlaneBytes(size_t bytes) {
    return AllocateLargeOrThrow(bytes >= kHugePlaneBytes ? std::max(bytes, kLargeBlockBytes) : bytes);
}

// Standard allocator over AllocatePlaneBytes. Entries made without a value are left
// uninitialised (no zero-filling pass): every pass writes each entry it later reads.
template <typename T>
struct PlaneAllocator : DefaultInitAllocator<T> {
    template <typename U>
    struct rebind {
        using other = PlaneAllocator<U>;
    };
    PlaneAllocator() noexcept = default;
    template <typename U>
    PlaneAllocator(const PlaneAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocatePlaneBytes(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { FreeLarge(p); }
    template <typename U>
    bool operator==(const PlaneAllocator<U>&) const noexcept { return true; }
};

// A working plane: WorkPlane<T>(n) leaves its entries uninitialised, WorkPlane<T>(n, v)
// fills them with v.
template <typename T>
using WorkPlane = std::vector<T, PlaneAllocator<T>>;

// An uninitialised array of `count` entries in plane memory; throws std::bad_alloc
// when it cannot be had.
template <typename T>
LargeArray<T> NewPlaneArray(size_t count) {
    if (count > size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return LargeArray<T>(static_cast<T*>(AllocatePlaneBytes(count * sizeof(T))));
}

} // namespace tq
