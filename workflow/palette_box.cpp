// The palette-reference box's layout.
#include "workflow/palette_box.h"

#include <algorithm>

namespace tq {

PaletteAreaLayout LayOutPaletteArea(QRectF area, QSize reference, int swatches) {
    PaletteAreaLayout l;
    const double h = area.height();
    l.square = QRectF(area.left(), area.top(), h, h);
    const int side = std::min(reference.width(), reference.height());
    // Integer halving leaves an odd pixel on the right or bottom: a 101 x 50 reference gives side
    // 50 and x = 25.
    l.crop = QRect((reference.width() - side) / 2, (reference.height() - side) / 2, side, side);
    if (swatches <= 0) return l;
    const double left = l.square.right() + 8;
    if (left >= area.right()) return l;
    l.strip = QRectF(left, area.top(), area.right() - left, h);
    // An area of 198 x 42 leaves a strip 148 wide, so 4 swatches get 37 each.
    const double w = l.strip.width() / swatches;
    for (int i = 0; i < swatches; ++i) l.cells.emplace_back(left + i * w, area.top(), w, h);
    return l;
}

} // namespace tq
