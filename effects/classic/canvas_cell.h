#pragma once
// Canvas cells shared between the painting thread, which commits strokes into the
// canvas, and the stroke workers, which read it while they evaluate strokes ahead of
// time. Every access that can overlap goes through a relaxed atomic view of the
// cell: a read older than a commit is caught afterwards by the tile record of the
// evaluation, so no stronger order is needed at the cell itself.
#include "effects/classic/box_blur.h"

#include <atomic>
#include <cstddef>

namespace tq::classic {

inline float CanvasLoad(const FloatPlane& plane, size_t i) {
    return std::atomic_ref<float>(const_cast<float&>(plane[i])).load(std::memory_order_relaxed);
}

inline void CanvasStore(float* plane, size_t i, float v) {
    std::atomic_ref<float>(plane[i]).store(v, std::memory_order_relaxed);
}

} // namespace tq::classic
