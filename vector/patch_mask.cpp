#include "vector/patch_mask.h"

#include "gfx/image.h"
#include "gfx/resample.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <new>

namespace tq {

std::vector<uint8_t> DecodePatchMask(const QByteArray& maskBase64, int W, int H) {
    if (W <= 0 || H <= 0) return {};
    try {
        QByteArray bytes = QByteArray::fromBase64(maskBase64);
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly)) return {};
        QImageReader reader(&buffer);
        // The size from the header decides before any pixel memory is taken.
        const QSize declared = reader.size();
        if (!declared.isValid() || declared.isEmpty()) return {};
        if (static_cast<int64_t>(declared.width()) * declared.height() > kMaxMaskPixels) return {};
        reader.setAllocationLimit(static_cast<int>(kMaxMaskPixels * 4 / (1024 * 1024)) + 1);
        QImage image = reader.read();
        if (image.isNull()) return {};
        image = ConvertToPixelFormat(std::move(image));
        if (image.isNull()) return {};
        if (image.width() != W || image.height() != H) {
            // Stretched over opaque black: the red byte of a premultiplied pixel is
            // what it is over black, so the stretched picture's red is read directly.
            image = ResizeImage(image, W, H, ResampleFilter::Mitchell);
            if (image.isNull() || image.width() != W || image.height() != H) return {};
        }
        std::vector<uint8_t> coverage(static_cast<size_t>(W) * static_cast<size_t>(H));
        for (int y = 0; y < H; ++y) {
            const uint32_t* row = ConstRow(image, y);
            uint8_t* out = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(W);
            for (int x = 0; x < W; ++x) out[x] = PixR(row[x]);
        }
        return coverage;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool CoverRectFull(const std::vector<uint8_t>& mask, int W, int H, int x, int y, int rw, int rh) {
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + rw > W || static_cast<int64_t>(y) + rh > H) return false;
    if (static_cast<int64_t>(W) * H > static_cast<int64_t>(mask.size())) return false;
    for (int row = y; row < y + rh; ++row) {
        const uint8_t* p = mask.data() + static_cast<size_t>(row) * static_cast<size_t>(W) + x;
        for (int col = 0; col < rw; ++col)
            if (p[col] != 255) return false;
    }
    return true;
}

QByteArray EncodePatchMask(const std::vector<uint8_t>& coverage, int W, int H) {
    if (W <= 0 || H <= 0 || coverage.size() != static_cast<size_t>(W) * static_cast<size_t>(H)) return {};
    try {
        QImage grey(W, H, QImage::Format_Grayscale8);
        if (grey.isNull()) return {};
        for (int y = 0; y < H; ++y)
            std::copy_n(coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(W), W, grey.scanLine(y));
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly)) return {};
        QImageWriter writer(&buffer, "png");
        if (!writer.write(grey)) return {};
        return png.toBase64();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace tq
