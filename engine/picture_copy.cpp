/*
 * Makes clipped or blank pictures in kPixelFormat, with a null QImage or std::bad_alloc as the
 * sign of failure. Copies and new pictures draw on one shared count of forced failures,
 * CopyPicture by way of TryCopyPicture.
 */
#include "engine/picture_copy.h"

#include "gfx/image.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tq {

namespace {
std::atomic<int> g_failures{0};

// Takes one failure off the count. A lost exchange reloads n, so when two threads race for a count
// of 1, one gets true and the other sees 0.
bool InjectedFailure() {
    int n = g_failures.load();
    while (n > 0)
        if (g_failures.compare_exchange_weak(n, n - 1)) return true;
    return false;
}
} // namespace

QImage TryCopyPicture(const QImage& image, const QRect& rect) {
    if (image.isNull() || InjectedFailure()) return QImage();
    // Clipping example: in a 100 x 100 image, a 20 x 20 rect at (90, 90) becomes 10 x 10.
    const QRect r = rect.isNull() ? image.rect() : rect.intersected(image.rect());
    if (r.isEmpty()) return QImage();
    QImage copy = image.format() == kPixelFormat ? image.copy(r) : image.copy(r).convertToFormat(kPixelFormat);
    return copy;  // null when the memory ran out
}

QImage TryCopyPixels(const QImage& image, const QRect& rect) {
    if (image.isNull() || InjectedFailure()) return QImage();
    const QRect r = rect.isNull() ? image.rect() : rect.intersected(image.rect());
    if (r.isEmpty()) return QImage();
    // The row loop below moves 32-bit pixels unchanged, so other formats must be converted
    // instead.
    if (image.format() != kPixelFormat) return image.copy(r).convertToFormat(kPixelFormat);
    QImage copy = MakeLargeImage(r.width(), r.height(), kPixelFormat);
    if (copy.isNull()) return copy;
    const RowWriter row(copy);
    for (int y = 0; y < r.height(); ++y) std::copy_n(ConstRow(image, r.y() + y) + r.x(), r.width(), row(y));
    return copy;
}

QImage CopyPicture(const QImage& image, const QRect& rect) {
    if (image.isNull()) return QImage();
    // Ruled out beforehand, so that a null copy below can only mean failure.
    if (!rect.isNull() && rect.intersected(image.rect()).isEmpty()) return QImage();
    QImage copy = TryCopyPicture(image, rect);
    if (copy.isNull()) throw std::bad_alloc();
    return copy;
}

QImage NewPicture(int width, int height) {
    if (width <= 0 || height <= 0) return QImage();
    if (InjectedFailure()) throw std::bad_alloc();
    QImage img(width, height, kPixelFormat);
    if (img.isNull()) throw std::bad_alloc();
    return img;
}

// Replaces any remaining count instead of adding to it.
void FailPictureCopiesForTesting(int count) { g_failures = count < 0 ? 0 : count; }

} // namespace tq
