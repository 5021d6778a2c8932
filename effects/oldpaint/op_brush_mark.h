#pragma once
// One mark of the brushstrokes renderer: its paint pixels, and the attempt that lays
// it on the canvas only when the canvas comes closer to the target.
#include "effects/oldpaint/op_image.h"

#include <cstdint>
#include <vector>

namespace tq {

class BrushMark {
public:
    // The paint list of a size x size mark `st` (byte 2 at most 249 paints; the value is
    // the share of the old colour that stays), row by row.
    void Build(const OPImage& st);

    // Tries the mark centred at (x, y) of `dst` against the target `ref` (both the
    // same size). Its colour is the mean of ref under its paint pixels inside the
    // picture's inner area, or black when none lies there. It is laid (true) when the
    // error after painting stays under (before >> 10) x k1, the error before being
    // 300,000 in the first-cover phase and (p5 - 255) x half otherwise, plus the error
    // under the mark. Only the mark's core (not its first and last row and column) is
    // painted; an odd-sized mark's last column and row repeat, from before the mark,
    // the column to their left and the row above them.
    bool Try(const OPImage& ref, OPImage& dst, int32_t x, int32_t y, bool first, int32_t p5, int32_t k1);

    int32_t Size() const { return size_; }
    size_t Count() const { return xs_.size(); }

private:
    int32_t size_ = 0;
    std::vector<int32_t> xs_, ys_;
    std::vector<uint8_t> values_;
    std::vector<uint8_t> colours_;  // three bytes per entry
    std::vector<uint8_t> strips_;   // two strips of up to size_ pixels
};

} // namespace tq
