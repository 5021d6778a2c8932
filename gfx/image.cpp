#include "image.h"

#include "large_buffer.h"

#include <cstdlib>
#include <cstring>

#include <QPainter>

namespace tq {

RowWriter::RowWriter(QImage& image) : bits_(nullptr), bpl_(image.bytesPerLine()) {
    if (image.isNull()) return;
    bits_ = image.bits();  // detaches here, once
    if (!bits_) throw std::bad_alloc();
}

Surface MakeSurface(int width, int height) {
    if (width <= 0 || height <= 0) return QImage();
    const qsizetype stride = qsizetype(width) * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    if (bytes / size_t(height) != size_t(stride) || bytes > (size_t(1) << 34)) return QImage();
    // Large surfaces live in huge-page memory (see large_buffer.h); the image frees it.
    void* mem = AllocateLarge(bytes);
    if (!mem) return QImage();
    QImage img(static_cast<uchar*>(mem), width, height, stride, kPixelFormat, [](void* p) { std::free(p); }, mem);
    if (img.isNull()) {
        std::free(mem);
        return img;
    }
    img.fill(Qt::transparent);
    return img;
}

ISkImage MakeImage(QImage image) {
    if (image.isNull()) return nullptr;
    if (image.format() != kPixelFormat) image = image.convertToFormat(kPixelFormat);
    if (image.isNull()) return nullptr;
    return std::make_shared<const QImage>(std::move(image));
}

ISkImage MakeSubset(const ISkImage& image, const QRect& rect) {
    if (!image) return nullptr;
    QRect r = rect.intersected(image->rect());
    if (r.isEmpty()) return nullptr;
    return MakeImage(image->copy(r));
}

ISkImage WrapPixels(const uint32_t* pixels, int width, int height, int rowBytes) {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    return std::make_shared<const QImage>(reinterpret_cast<const uchar*>(pixels), width, height,
                                          rowBytes, kPixelFormat);
}

uint32_t Premultiply(uint32_t p) {
    uint32_t a = PixA(p);
    if (a == 255) return p;
    if (a == 0) return 0;
    auto mul = [a](uint32_t c) { uint32_t t = c * a + 128; return (t + (t >> 8)) >> 8; };
    return MakePix(a, mul(PixR(p)), mul(PixG(p)), mul(PixB(p)));
}

uint32_t Unpremultiply(uint32_t p) {
    uint32_t a = PixA(p);
    if (a == 255) return p;
    if (a == 0) return 0;
    auto un = [a](uint32_t c) { uint32_t v = (c * 255 + a / 2) / a; return v > 255 ? 255u : v; };
    return MakePix(a, un(PixR(p)), un(PixG(p)), un(PixB(p)));
}

std::vector<uint32_t> ReadPixelsPremul(const QImage& image) {
    std::vector<uint32_t> out;
    if (image.isNull()) return out;
    const QImage src = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    const int w = src.width(), h = src.height();
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::copy_n(ConstRow(src, y), w, out.data() + static_cast<size_t>(y) * w);
    return out;
}

std::vector<uint32_t> ReadPixelsUnpremul(const QImage& image) {
    std::vector<uint32_t> out = ReadPixelsPremul(image);
    for (auto& p : out) p = Unpremultiply(p);
    return out;
}

void CopyIntoSurface(QImage& dest, const QImage& src) {
    if (dest.isNull() || src.isNull()) return;
    if (dest.size() == src.size() && dest.format() == src.format()) {
        const size_t bytes = static_cast<size_t>(src.width()) * 4;
        for (int y = 0; y < src.height(); ++y) std::memcpy(dest.scanLine(y), src.constScanLine(y), bytes);
        return;
    }
    dest.fill(0);
    QPainter p(&dest);
    p.drawImage(0, 0, src);
}

bool IsValidPremultiplied(const QImage& image) {
    const QImage src = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    for (int y = 0; y < src.height(); ++y) {
        const uint32_t* row = ConstRow(src, y);
        for (int x = 0; x < src.width(); ++x)
            if (ClampPremul(row[x]) != row[x]) return false;
    }
    return true;
}

QImage FlattenedOntoWhite(const QImage& picture) {
    if (!picture.hasAlphaChannel()) return picture;
    QImage out(picture.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(Qt::white);
    QPainter(&out).drawImage(0, 0, picture);
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    return out;
}

} // namespace tq
