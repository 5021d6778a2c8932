/*
 * Moves rectangular blocks between QImages and tightly packed row-major arrays, where element (x,
 * y) sits at y * width + x. The readers empty their output first, check the rectangle against the
 * picture, and convert only the cropped part when the stored format does not suit. The block
 * functions work on arrays alone and check nothing, so callers must pass sizes that agree with the
 * vectors.
 */
#include "brushes/pixel_blocks.h"

#include <algorithm>
#include <cstring>

namespace tq {

namespace {

template <typename T>
std::vector<T> Transpose(const std::vector<T>& source, int w, int h) {
    std::vector<T> out(source.size());
    // Rows of the result are h long, hence the factor h. In a 3 x 2 source, element (2, 0) moves
    // from index 2 to 2 * 2 + 0 = 4.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(x) * h + y] = source[size_t(y) * w + x];
    return out;
}

template <typename T>
void Paste(std::vector<T>& target, int targetWidth, const QRect& r, const std::vector<T>& block) {
    // r must lie inside the target; a rectangle over its right edge would spill into the next row.
    for (int y = 0; y < r.height(); ++y)
        std::copy_n(block.begin() + size_t(y) * r.width(), r.width(),
                    target.begin() + (size_t(r.top() + y) * targetWidth + r.left()));
}

bool Inside(const QImage* picture, const QRect& r) {
    return picture && !picture->isNull() && !r.isEmpty() && picture->rect().contains(r);
}

} // namespace

bool ReadCrop(PixelWords& pixels, const QImage* picture, const QRect& r, int w, int h) {
    pixels.clear();
    if (!Inside(picture, r) || w != r.width() || h != r.height()) return false;
    QImage converted;
    const QImage* from = picture;
    QRect at = r;
    if (picture->format() != QImage::Format_ARGB32_Premultiplied) {
        // Cropping before converting limits the work to r. The crop starts at (0, 0), so the read
        // position has to move with it.
        converted = picture->copy(r).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull()) return false;
        from = &converted;
        at = QRect(0, 0, w, h);
    }
    pixels.resize(size_t(w) * size_t(h));
    // Scan lines may be padded, so rows are copied one at a time.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + size_t(y) * w, from->constScanLine(at.top() + y) + size_t(at.left()) * 4, size_t(w) * 4);
    return true;
}

bool ReadAlphaCrop(BytePlane& alpha, const QImage* picture, const QRect& r) {
    alpha.clear();
    if (!Inside(picture, r)) return false;
    const int w = r.width(), h = r.height();
    alpha.resize(size_t(w) * size_t(h));
    const QImage::Format f = picture->format();
    if (f == QImage::Format_Alpha8) {
        for (int y = 0; y < h; ++y)
            std::memcpy(alpha.data() + size_t(y) * w, picture->constScanLine(r.top() + y) + r.left(), size_t(w));
        return true;
    }
    if (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32) {
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(picture->constScanLine(r.top() + y)) + r.left();
            // Alpha is the top byte of the word in both formats, and premultiplying changes only
            // the colours.
            for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = uint8_t(row[x] >> 24);
        }
        return true;
    }
    const QImage converted = picture->copy(r).convertToFormat(QImage::Format_Alpha8);
    if (converted.isNull()) {
        // The array was already sized above, so it is emptied again to keep a failed read from
        // returning zeros.
        alpha.clear();
        return false;
    }
    for (int y = 0; y < h; ++y) std::memcpy(alpha.data() + size_t(y) * w, converted.constScanLine(y), size_t(w));
    return true;
}

PixelWords TransposePixels(const PixelWords& source, int w, int h) { return Transpose(source, w, h); }
BytePlane TransposeBytes(const BytePlane& source, int w, int h) { return Transpose(source, w, h); }

void PastePixels(PixelWords& target, int targetWidth, const QRect& r, const PixelWords& block) {
    Paste(target, targetWidth, r, block);
}
void PasteBytes(BytePlane& target, int targetWidth, const QRect& r, const BytePlane& block) {
    Paste(target, targetWidth, r, block);
}

} // namespace tq
