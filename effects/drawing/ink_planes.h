#pragma once
// Large per-pixel working planes of the ink effects, in the large-block allocator's
// memory. Zero-filling a plane of many megapixels on one thread costs as much as the
// pass that fills it, so these planes start uninitialised and every pass writes each
// entry it later reads.
#include "gfx/large_buffer.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tq {

template <typename T>
struct DefaultInitAllocator : LargeAllocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
        ::new (static_cast<void*>(p)) U;  // default-initialised: no zeroing
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A plane whose entries are not initialised on construction.
template <typename T>
using RawPlane = std::vector<T, DefaultInitAllocator<T>>;

} // namespace tq
