#pragma once
// A photograph and a hole mask as the patch fill's arrays, and back.
#include "brushes/chamfer_distance.h"
#include "brushes/fill_records.h"

#include <QImage>

#include <cstring>

namespace tq::bench {

struct FillBlock {
    int w = 0, h = 0;
    PixelWords pixels;
    BytePlane hole, excluded;
};

// The picture's words and the mask's hole (mask pixels brighter than half grey);
// the mask is scaled to the picture when their sizes differ.
inline FillBlock MakeFillBlock(const QImage& picture, const QImage& mask) {
    FillBlock b;
    const QImage pic = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    b.w = pic.width();
    b.h = pic.height();
    b.pixels.resize(size_t(b.w) * b.h);
    for (int y = 0; y < b.h; ++y) std::memcpy(b.pixels.data() + size_t(y) * b.w, pic.constScanLine(y), size_t(b.w) * 4);
    QImage m = mask.convertToFormat(QImage::Format_Grayscale8);
    if (m.size() != pic.size()) m = m.scaled(pic.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    b.hole.assign(b.pixels.size(), 0);
    b.excluded.assign(b.pixels.size(), 0);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) b.hole[size_t(y) * b.w + x] = m.constScanLine(y)[x] >= 128 ? 1 : 0;
    return b;
}

inline QImage FillBlockImage(const FillBlock& b) {
    QImage out(b.w, b.h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < b.h; ++y) std::memcpy(out.scanLine(y), b.pixels.data() + size_t(y) * b.w, size_t(b.w) * 4);
    return out;
}

} // namespace tq::bench
