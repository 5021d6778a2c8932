/*
 * Finds a plain frame by scanning lines inward from each side, and gives the rectangle within it.
 * A line is uniform when few of its pixels stray from its own average. Each side keeps the
 * innermost colour boundary it meets, and opposite sides count only as a pair.
 */
#include "brushes/frame_detection.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tq {

namespace {

using Colour = std::array<int, 4>;

Colour Bytes(uint32_t p) { return {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int(p >> 24)}; }

// More than 24 apart over the four bytes together.
bool Deviates(const Colour& a, const Colour& b) {
    // A difference of 6 in each byte adds up to 24 and still counts as alike.
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) + std::abs(a[3] - b[3]) > 24;
}

} // namespace

QRect FrameInnerRect(const QImage& source) {
    if (source.isNull()) return {};
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    auto pixel = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x]; };

    int edges[4] = {0, 0, 0, 0};  // top, bottom, left, right
    std::vector<Colour> line;
    for (int side = 0; side < 4; ++side) {
        const bool row = side < 2;
        const int depth = row ? 3 * h / 8 : 3 * w / 8;
        const int length = row ? w : h;
        // The same amount is cut from both ends: length 10 gives 2 to 8, six pixels.
        const int from = length / 4, to = length - length / 4;
        bool haveUniform = false;
        Colour last{};
        int run = 0, edge = 0;
        for (int i = 0; i < depth; ++i) {
            const int n = to - from;
            if (n <= 0) break;
            line.clear();
            for (int k = from; k < to; ++k) {
                if (side == 0) line.push_back(Bytes(pixel(k, i)));
                else if (side == 1) line.push_back(Bytes(pixel(k, h - 1 - i)));
                else if (side == 2) line.push_back(Bytes(pixel(i, k)));
                else line.push_back(Bytes(pixel(w - 1 - i, k)));
            }
            Colour average{};
            for (int c = 0; c < 4; ++c) {
                long long sum = 0;
                for (const Colour& p : line) sum += p[size_t(c)];
                average[size_t(c)] = int((sum + n / 2) / n);
            }
            int deviating = 0;
            for (const Colour& p : line) deviating += Deviates(p, average);
            // At most one pixel in twenty may stray: 5 of 100 pass, 6 do not.
            if (deviating * 20 <= n) {
                // The index of the first line past the boundary equals the number of frame lines
                // outside it, so it can be subtracted from the size below.
                if (haveUniform && Deviates(average, last)) edge = i;
                last = average;
                haveUniform = true;
                run = 0;
            } else {
                // Tests just the first uneven line after a uniform one; later lines of a busy
                // picture cannot move the edge.
                if (haveUniform && run == 0) {
                    int unlike = 0;
                    for (const Colour& p : line) unlike += Deviates(p, last);
                    if (unlike * 2 >= n) edge = i;
                }
                // The seventeenth uneven line in a row ends the scan of this side.
                if (++run > 16) break;
            }
        }
        edges[side] = edge;
    }
    int left = 0, top = 0, right = w, bottom = h;
    if (edges[0] > 0 && edges[1] > 0) {
        top = edges[0];
        bottom = h - edges[1];
    }
    if (edges[2] > 0 && edges[3] > 0) {
        left = edges[2];
        right = w - edges[3];
    }
    return QRect(left, top, right - left, bottom - top);
}

} // namespace tq
