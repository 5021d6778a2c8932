#pragma once
// What Smooth painting's matching learnt of its template costs over a picture, kept
// from one preview to the next. A template's cost at a pixel depends on the picture
// and the brush size alone (the random draws only perturb it afterwards), so a
// preview of the same picture at the same brush size (the rounds slider moved, or the
// same settings again) looks the first round's costs up instead of summing them.
//
// Per template sheet (the first pass's and the later passes') and per pixel, seven
// entries, one per template: 0 when not summed yet; the whole cost + 1; or, with
// kPassed set, a part of the sum + 1 that had already passed the best it was summed
// against (the whole cost is at least that). One memo is kept, for one picture; a
// preview of another picture, crop or brush size replaces it. A memo is made only
// for the second preview of a picture at a brush size (the first keeps what it
// previewed, no memo): its memory is new to the process, which costs a preview more
// than it saves, and a brush-size move never finds one.
#include "gfx/image.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tq {

class SmoothCostMemo {
public:
    static constexpr int32_t kPassed = int32_t(1) << 30;
    static constexpr int kTemplates = 7;

    SmoothCostMemo(int size, size_t area) : size_(size), area_(area) {}
    SmoothCostMemo(const SmoothCostMemo&) = delete;
    SmoothCostMemo& operator=(const SmoothCostMemo&) = delete;

    int Size() const { return size_; }
    size_t Area() const { return area_; }
    // The entries of sheet 0 (the first pass's templates) or 1 (the others'),
    // kTemplates a pixel, row-major; made (all 0) when first asked for. Null when
    // there is no memory for them.
    int32_t* Entries(int sheet);

private:
    struct Free {
        void operator()(int32_t* p) const;
    };
    int size_;
    size_t area_;
    std::unique_ptr<int32_t, Free> entries_[2];
};

// The memo kept for `source` (same pixels) at brush size `size` drawn from `sheet`,
// taken out of the keeping (a run holds it alone), or null; `seen` tells whether the
// last preview kept was of that picture, sheet and size (with a memo or not).
std::shared_ptr<SmoothCostMemo> TakeSmoothCostMemo(const SharedPicture& source, const SharedPicture& sheet, int size,
                                                   bool& seen);
// Keeps `memo` (or none) for a preview of `source` from `sheet` at `size`, in place of
// what was kept.
void KeepSmoothCostMemo(const SharedPicture& source, const SharedPicture& sheet, int size,
                        std::shared_ptr<SmoothCostMemo> memo);
void ClearSmoothCostMemo();

} // namespace tq
