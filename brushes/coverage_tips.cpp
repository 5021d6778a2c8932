/*
 * Turns a grey coverage raster into a brush tip: shrink it to the size limit by box averaging,
 * then write each value as premultiplied white.
 */
#include "brushes/coverage_tips.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace tq {

// The vector and both dimensions are replaced together. A limit of 0 or less means no shrinking,
// and smaller rasters are never enlarged.
void ShrinkCoverage(std::vector<uint8_t>& raster, int& width, int& height, int maxSize) {
    if (maxSize <= 0 || (width <= maxSize && height <= maxSize)) return;
    const double s = double(maxSize) / double(std::max(width, height));
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const int w2 = std::max(1, static_cast<int>(std::nearbyint(s * width)));
    // Keeps thin shapes at least one pixel high: 1000 x 2 with limit 100 scales the height to 0.2,
    // which would round to 0.
    const int h2 = std::max(1, static_cast<int>(std::nearbyint(s * height)));
    std::vector<uint8_t> out(size_t(w2) * size_t(h2));
    for (int y = 0; y < h2; ++y) {
        const int y0 = static_cast<int>(int64_t(y) * height / h2);
        const int y1 = std::max(y0 + 1, static_cast<int>(int64_t(y + 1) * height / h2));
        for (int x = 0; x < w2; ++x) {
            // Each box starts where the previous one ends. Shrinking 5 columns to 3 gives boxes
            // 0-1, 1-3 and 3-5, so every column is used once.
            const int x0 = static_cast<int>(int64_t(x) * width / w2);
            const int x1 = std::max(x0 + 1, static_cast<int>(int64_t(x + 1) * width / w2));
            uint64_t sum = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) sum += raster[size_t(yy) * size_t(width) + size_t(xx)];
            out[size_t(y) * size_t(w2) + size_t(x)] = static_cast<uint8_t>(sum / (uint64_t(y1 - y0) * uint64_t(x1 - x0)));
        }
    }
    raster = std::move(out);
    width = w2;
    height = h2;
}

// The raster is taken by value because shrinking rewrites it; width and height are local copies
// for the same reason.
SharedPicture GreyToBrushBitmap(std::vector<uint8_t> raster, int width, int height, int maxSize) {
    ShrinkCoverage(raster, width, height, maxSize);
    QImage tip(width, height, QImage::Format_ARGB32_Premultiplied);
    if (tip.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(tip.scanLine(y));
        const uint8_t* src = raster.data() + size_t(y) * size_t(width);
        // Coverage 0x80 becomes 0x80808080, white at half alpha, since premultiplied colour
        // channels equal the alpha.
        for (int x = 0; x < width; ++x) row[x] = uint32_t(src[x]) * 0x01010101u;
    }
    return MakeImage(std::move(tip));
}

} // namespace tq
