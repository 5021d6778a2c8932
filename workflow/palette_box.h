#pragma once
// The palette-reference box under the parameters (palette transfer) without widgets:
// its height (64, or 116 once a reference is loaded), where its drawing area lies,
// and how the area is drawn: the reference centre-cropped to a square at the left,
// then, 8 px on, one equal cell per swatch colour up to the right edge.
#include <QRect>
#include <QRectF>
#include <QSize>

#include <vector>

namespace tq {

constexpr int kPaletteBoxWidth = 225;
constexpr int kPaletteBoxHeight = 64;
constexpr int kPaletteBoxHeightWithReference = 116;
constexpr QRect kPaletteAreaRect{12, 64, 198, 42};
constexpr double kPaletteCornerRadius = 6;

inline int PaletteBoxHeight(bool hasReference) {
    return hasReference ? kPaletteBoxHeightWithReference : kPaletteBoxHeight;
}

struct PaletteAreaLayout {
    QRectF square;             // the reference's square
    QRect crop;                // the part of the reference it shows
    QRectF strip;              // the swatches' strip (empty without swatches)
    std::vector<QRectF> cells; // one per swatch, left to right
};

// For an area of `area`, a reference of `reference` and `swatches` colours.
PaletteAreaLayout LayOutPaletteArea(QRectF area, QSize reference, int swatches);

} // namespace tq
