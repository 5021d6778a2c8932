#pragma once
// The texture panel's preview without widgets: where the picture lies in the box
// (centred at 1:1 on the first draw, panned, zoomed 0.1..5 about the box's centre),
// which part of it is visible, and that part with the texture laid over by the same
// routine that applies it to the whole picture, at phase 0 (the texture starts at the
// visible part's corner).
#include "gfx/image.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace tq {

constexpr double kTexturePreviewZoomMin = 0.1, kTexturePreviewZoomMax = 5;
constexpr double kTextureWheelStep = 1.1;

// The visible part: `source` in picture pixels, drawn into `target` in box units;
// `width` x `height` = the part's rounded size (nothing is drawn when either is 0).
struct TexturePreviewPart {
    QRectF source, target;
    int width = 0, height = 0;
};

struct TexturePreviewView {
    QPointF pan;        // the picture's top-left corner in the box
    double zoom = 1;    // box units per picture pixel
    bool firstDraw = true;

    // On the first draw with a picture: centred at 1:1.
    void CentreOnce(QSizeF box, QSize picture);
    // A wheel step: zoom times 1.1 (up) or divided by it, held in 0.1..5, the box's
    // centre kept on the same picture point.
    void Wheel(bool up, QSizeF box);
    TexturePreviewPart Visible(QSizeF box, QSize picture) const;
};

// Ctrl with the wheel: the scale follows the zoom's factor, held in 0.1..10.
double WheelTextureScale(double scale, bool up);

// The luma table of a texture and its mean (empty for a null texture).
struct TextureLuma {
    std::vector<std::vector<int>> table;
    int mean = 128;
    bool Empty() const { return table.empty() || table[0].empty(); }
};
TextureLuma MakeTextureLuma(const QImage& texture);

// The visible part of `picture` (source rounded to whole pixels, copied unscaled)
// with the texture laid over at phase 0; strength and scale are held in range first.
// Null when the part is empty.
QImage TexturedPreviewPart(const SharedPicture& picture, const TexturePreviewPart& part, const TextureLuma& luma,
                           double strength, double scale);

} // namespace tq
