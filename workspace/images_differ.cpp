/*
 * Decides whether two pictures differ by comparing a limited number of pseudo-random pixels, so a
 * false result for two distinct pictures means only that no sampled pixel differed. The positions
 * follow from the size and the XOR of both sample ids, which makes them repeatable and independent
 * of argument order. ImagesDifferSamples lists positions by the same seed and draw order that
 * ImagesDiffer walks, so the two must change together.
 */
#include "workspace/images_differ.h"

#include "gfx/picture_id.h"

#include <algorithm>

namespace tq {

namespace {

uint32_t XorShift(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

uint32_t FirstState(int width, int height, uint32_t idsXor) {
    return (static_cast<uint32_t>(height) * 19349663u) ^ (static_cast<uint32_t>(width) * 73856093u) ^ idsXor;
}

} // namespace

std::vector<QPoint> ImagesDifferSamples(int width, int height, uint32_t idsXor, int count) {
    std::vector<QPoint> points;
    if (width < 1 || height < 1 || count < 1) return points;
    points.reserve(static_cast<size_t>(count));
    uint32_t state = FirstState(width, height, idsXor);
    for (int i = 0; i < count; ++i) {
        // x is drawn before y from one running state; swapping them would move every point.
        const int x = static_cast<int>(XorShift(state) % static_cast<uint32_t>(width));
        const int y = static_cast<int>(XorShift(state) % static_cast<uint32_t>(height));
        points.emplace_back(x, y);
    }
    return points;
}

uint32_t ImageSampleId(const SharedPicture& image) { return static_cast<uint32_t>(PictureId(image)); }

bool ImagesDiffer(const SharedPicture& a, const SharedPicture& b, int sampleCount) {
    if (!a && !b) return false;
    if (!a || !b) return true;
    if (a == b) return false;
    if (a->width() != b->width() || a->height() != b->height()) return true;
    const int w = a->width(), h = a->height();
    // Also keeps the modulo below from dividing by zero and the clamp's upper bound at 1 or more.
    if (w < 1 || h < 1) return false;
    const int64_t area = int64_t(w) * h;
    // Asking for 64 samples of a 4x4 picture gives 16; positions can repeat, so even then some
    // pixels may go unread.
    const int count = static_cast<int>(std::clamp<int64_t>(sampleCount, 1, area));
    // Pictures are premultiplied 32-bit words; any other format is read through
    // QImage's premultiplied pixel access.
    const bool words = a->format() == kPixelFormat && b->format() == kPixelFormat;
    uint32_t state = FirstState(w, h, ImageSampleId(a) ^ ImageSampleId(b));
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(XorShift(state) % static_cast<uint32_t>(w));
        const int y = static_cast<int>(XorShift(state) % static_cast<uint32_t>(h));
        if (words) {
            if (ConstRow(*a, y)[x] != ConstRow(*b, y)[x]) return true;
        } else if (a->pixelColor(x, y).rgba64().premultiplied() != b->pixelColor(x, y).rgba64().premultiplied()) {
            return true;
        }
    }
    return false;
}

} // namespace tq
