#pragma once
// Combining two pictures: a second picture laid over the current result in one of
// four modes at an amount, both placed so that their picture areas (the part inside
// a frame, or the whole image) start at the same point, on a canvas that holds both.
// Plain functions of pictures; any thread. The view of the combine panel's preview
// (pan and zoom about the pointer) lives here too.
#include "gfx/image.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>

namespace tq {

enum class CombineMode { Normal = 0, Multiply = 1, Darken = 2, Lighten = 3 };
constexpr int kCombineModeCount = 4;

// Where the two pictures lie on the combined canvas.
struct CombineLayout {
    QSize size;          // the union of both placed pictures
    QPoint basePos;      // the base's top-left corner on it
    QPoint blendPos;     // the blend picture's
    QRect resultContent; // the base's picture area on it; empty when the base is all picture
};

// `baseArea` and `blendArea` are the picture areas inside each image (KeptRectFor).
CombineLayout PlanCombine(QSize base, QRect baseArea, QSize blend, QRect blendArea);

// One pixel (premultiplied 0xAARRGGBB) of the blend picture `src` over the base
// pixel `dst` at `amount` (0..1):
//  Normal:   src * m + dst * (1 - srcA * m)
//  Multiply: with src' = src * m: src' * (1 - dstA) + dst * (1 - src'A) + src' * dst
//  Darken / Lighten: src where its Rec. 709 luma is not above (not below) dst's,
//            otherwise dst; then dst + (picked - dst) * m on all four channels.
uint32_t CombinePixel(CombineMode mode, uint32_t src, uint32_t dst, float amount);

// Bytes per pixel of the combined canvas the combine allocates at its peak (the new
// canvas; the two pictures exist already).
constexpr qint64 kCombineBytesPerPixel = 4;

struct CombineResult {
    SharedPicture picture;  // nil on failure or when cancelled
    QRect resultContent;    // as in CombineLayout
    QString problem;        // untranslated English sentence when the canvas cannot be had
};

// The combined picture. The base is copied at 1:1 (whole-pixel places need no
// resampling), the area outside it is transparent; only the blend picture's
// rectangle passes through the mode. A canvas larger than the memory available
// (AvailableMemoryBytes) is refused before anything is allocated. `cancel`, when set
// during the work, stops it with no picture.
CombineResult CombinePictures(const SharedPicture& base, const SharedPicture& blend, CombineMode mode, double amount,
                              const std::atomic<bool>* cancel = nullptr);

// The preview's view: the picture's top-left corner in the box and box units per
// picture pixel (0.1..10).
struct CombineView {
    static constexpr double kZoomMin = 0.1, kZoomMax = 10, kWheelStep = 1.1;
    QPointF pan;
    double zoom = 1;
    // Centred at zoom 1.
    void Centre(QSizeF box, QSize picture);
    // A wheel step at `pointer` (box units): zoom times 1.1 (up) or divided by it, held
    // in 0.1..10, the picture point under the pointer kept there.
    void Wheel(bool up, QPointF pointer);
};

} // namespace tq
