/*
 * Creates, converts, copies and inspects pictures held as 32-bit premultiplied words. New surfaces
 * and conversion results live in large-block memory that a QImage owns through a cleanup function.
 * Other formats go through ConvertToPixelFormat before MakeImage puts them behind a shared const
 * pointer. Conversion and the transparency scan run in row bands: buffer pointers are taken before
 * the loop, bands write only their own rows, and an atomic flag carries their verdict out. Running
 * out of memory in these steps gives a null image or pointer, so each result is tested before use.
 */
#include "image.h"

#include "large_buffer.h"

#include "parallel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <QColorSpace>
#include <QPainter>
#include <QRgb>

namespace tq {

RowWriter::RowWriter(QImage& image) : bits_(nullptr), bpl_(image.bytesPerLine()) {
    if (image.isNull()) return;
    bits_ = image.bits();  // detaches here, once
    if (!bits_) throw std::bad_alloc();
}

namespace {

void FreeImageMemory(void* p) { FreeLarge(p); }

// An image over a block of the allocator (zeroed or not); null when it cannot be had.
QImage ImageOverLargeBlock(int width, int height, QImage::Format format, bool zeroed) {
    if (width <= 0 || height <= 0 || format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes.
    const size_t stride = (size_t(width) * depth + 31) / 32 * 4;
    const size_t bytes = stride * size_t(height);
    // Dividing back exposes a product that wrapped around; height is known to be positive here.
    // The second test caps a block at 16 GiB.
    if (bytes / size_t(height) != stride || bytes > (size_t(1) << 34)) return QImage();
    void* mem = zeroed ? AllocateLargeZeroed(bytes) : AllocateLarge(bytes);
    if (!mem) return QImage();
    // From here the image owns the block: Qt calls FreeImageMemory with `mem` when the last copy
    // sharing it goes.
    QImage img(static_cast<uchar*>(mem), width, height, qsizetype(stride), format, FreeImageMemory, mem);
    if (img.isNull()) FreeLarge(mem);  // the image did not take the block
    return img;
}

// The band views in ConvertToPixelFormat are built from bare pixels, so whatever else the source
// carries must be copied by hand. Setting the colour space only tags the image and leaves the
// pixel values alone.
void CopyMetadata(const QImage& from, QImage& to) {
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setOffset(from.offset());
    to.setDevicePixelRatio(from.devicePixelRatio());
    if (from.colorSpace().isValid()) to.setColorSpace(from.colorSpace());
    const QStringList keys = from.textKeys();
    for (const QString& key : keys) to.setText(key, from.text(key));
}

constexpr int kConversionRows = 32;

} // namespace

QImage MakeLargeImage(int width, int height, QImage::Format format) {
    return ImageOverLargeBlock(width, height, format, false);
}

Surface MakeSurface(int width, int height) {
    // The allocator hands out zeroed memory: transparent without a clearing pass.
    return ImageOverLargeBlock(width, height, kPixelFormat, true);
}

// Passing by value lets the caller choose the path: an image moved in can be the sole holder of
// its pixels and be rewritten in place, while a caller that keeps its copy gets a new image and
// its own pixels stay unchanged.
QImage ConvertToPixelFormat(QImage image) {
    if (image.isNull() || image.format() == kPixelFormat) return image;
    const int w = image.width(), h = image.height();
    const QImage::Format format = image.format();
    if ((format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) && image.isDetached()) {
        // Same depth and this image the only holder: rewrite the words where they are.
        uchar* bits = image.bits();
        if (!bits) return QImage();
        const qsizetype bpl = image.bytesPerLine();
        const bool opaque = format == QImage::Format_RGB32;
        ParallelForBands(0, h, kConversionRows, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(bits + bpl * y);
                if (opaque) {
                    // The top byte of RGB32 carries no meaning but becomes alpha in the new
                    // format, so it must be 255: 0x00123456 turns into 0xFF123456.
                    for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
                } else {
                    for (int x = 0; x < w; ++x) row[x] = qPremultiply(row[x]);
                }
            }
        });
        // Only the format label changes here, which is why the words must already be rewritten.
        // Metadata stays, as it is still the same image.
        if (!image.reinterpretAsFormat(kPixelFormat)) return QImage();
        return image;
    }
    // Otherwise band by band into new memory: the conversion of each pixel depends on
    // that pixel alone, so bands give what one whole conversion gives.
    QImage out = MakeLargeImage(w, h, kPixelFormat);
    if (out.isNull()) return out;
    uchar* dst = out.bits();
    const qsizetype dstBpl = out.bytesPerLine(), srcBpl = image.bytesPerLine();
    const uchar* src = image.constBits();
    // A view of an indexed image starts without a palette, so every band needs the source's
    // colours to convert its indices.
    const QList<QRgb> colors = image.colorTable();
    std::atomic<bool> failed{false};
    ParallelForBands(0, h, kConversionRows, [&](int y0, int y1) {
        QImage band(src + srcBpl * y0, w, y1 - y0, srcBpl, format);  // a view, no copy
        if (!colors.isEmpty()) band.setColorTable(colors);
        const QImage converted = band.convertToFormat(kPixelFormat);
        if (converted.isNull()) {
            failed = true;
            return;
        }
        // The converted band has its own stride and counts rows from zero: in a band starting at
        // row 32, row 35 is read from its row 3.
        for (int y = y0; y < y1; ++y)
            std::memcpy(dst + dstBpl * y, converted.constScanLine(y - y0), size_t(w) * 4);
    });
    // One failed band leaves its rows of `out` uninitialised, so the whole result is dropped.
    if (failed) return QImage();
    CopyMetadata(image, out);
    return out;
}

SharedPicture MakeImage(QImage image) {
    if (image.isNull()) return nullptr;
    // The move keeps this function from holding a second reference, which would rule out the
    // in-place conversion.
    if (image.format() != kPixelFormat) image = ConvertToPixelFormat(std::move(image));
    if (image.isNull()) return nullptr;
    return std::make_shared<const QImage>(std::move(image));
}

SharedPicture MakeSubset(const SharedPicture& image, const QRect& rect) {
    if (!image) return nullptr;
    QRect r = rect.intersected(image->rect());
    // This test must precede the copy: QImage::copy takes a null rectangle to mean the whole
    // image.
    if (r.isEmpty()) return nullptr;
    return MakeImage(image->copy(r));
}

namespace {
// The deleter of pictures over caller memory: it marks them as such.
struct BorrowedPixels {
    // Deletes the QImage object only; built without a cleanup function, it leaves the caller's
    // buffer alone. OwnsPixels recognises a wrapped picture by this deleter's type.
    void operator()(const QImage* image) const { delete image; }
};
} // namespace

SharedPicture WrapPixels(const uint32_t* pixels, int width, int height, int rowBytes) {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    return SharedPicture(new QImage(reinterpret_cast<const uchar*>(pixels), width, height, rowBytes, kPixelFormat),
                         BorrowedPixels{});
}

bool OwnsPixels(const SharedPicture& picture) { return !picture || !std::get_deleter<BorrowedPixels>(picture); }

uint32_t Premultiply(uint32_t p) {
    uint32_t a = PixA(p);
    if (a == 255) return p;
    if (a == 0) return 0;
    // Rounded division by 255 using shifts: c = 200, a = 128 gives t = 25728, then (25728 + 100)
    // >> 8 = 100.
    auto mul = [a](uint32_t c) { uint32_t t = c * a + 128; return (t + (t >> 8)) >> 8; };
    return MakePix(a, mul(PixR(p)), mul(PixG(p)), mul(PixB(p)));
}

uint32_t Unpremultiply(uint32_t p) {
    uint32_t a = PixA(p);
    if (a == 255) return p;
    if (a == 0) return 0;
    // Zero alpha has already returned, so the division is defined. Adding a / 2 rounds: c = 100, a
    // = 128 gives 199. The cap handles colour above alpha, which would otherwise spill into the
    // next channel.
    auto un = [a](uint32_t c) { uint32_t v = (c * 255 + a / 2) / a; return v > 255 ? 255u : v; };
    return MakePix(a, un(PixR(p)), un(PixG(p)), un(PixB(p)));
}

std::vector<uint32_t> ReadPixelsPremul(const QImage& image) {
    std::vector<uint32_t> out;
    if (image.isNull()) return out;
    const QImage src = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    const int w = src.width(), h = src.height();
    out.resize(static_cast<size_t>(w) * h);
    // Copying by row drops any padding, so pixel (x, y) lands at index y * w + x.
    for (int y = 0; y < h; ++y) std::copy_n(ConstRow(src, y), w, out.data() + static_cast<size_t>(y) * w);
    return out;
}

std::vector<uint32_t> ReadPixelsUnpremul(const QImage& image) {
    std::vector<uint32_t> out = ReadPixelsPremul(image);
    for (auto& p : out) p = Unpremultiply(p);
    return out;
}

bool HasTransparency(const QImage& image) {
    if (image.isNull()) return false;
    // Both formats keep alpha in the top byte, and premultiplying does not alter it, so either can
    // be scanned unconverted.
    const bool words = image.format() == kPixelFormat || image.format() == QImage::Format_ARGB32;
    const QImage img = words ? image : image.convertToFormat(kPixelFormat);
    const int w = img.width();
    std::atomic<bool> seeThrough{false};
    ParallelForBands(0, img.height(), 64, [&](int y0, int y1) {
        // The flag only lets other bands stop early and guards no other data, so a relaxed load is
        // enough.
        for (int y = y0; y < y1 && !seeThrough.load(std::memory_order_relaxed); ++y) {
            const uint32_t* row = ConstRow(img, y);
            // The AND keeps the top byte at 0xFF only while every alpha is 255; one alpha of 0xFE
            // leaves 0xFE000000, which is below the start value.
            uint32_t all = 0xFF000000u;
            for (int x = 0; x < w; ++x) all &= row[x];
            if (all < 0xFF000000u) seeThrough = true;
        }
    });
    return seeThrough.load();
}

void CopyIntoSurface(QImage& dest, const QImage& src) {
    if (dest.isNull() || src.isNull()) return;
    if (dest.size() == src.size() && dest.format() == src.format()) {
        const size_t bytes = static_cast<size_t>(src.width()) * 4;
        for (int y = 0; y < src.height(); ++y) std::memcpy(dest.scanLine(y), src.constScanLine(y), bytes);
        return;
    }
    // Clearing first matters because drawing blends over what is there, and a smaller `src` leaves
    // the rest transparent.
    dest.fill(0);
    QPainter p(&dest);
    p.drawImage(0, 0, src);
}

bool IsValidPremultiplied(const QImage& image) {
    const QImage src = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    for (int y = 0; y < src.height(); ++y) {
        const uint32_t* row = ConstRow(src, y);
        // A word that clamping changes has a colour above its alpha: 0x80900000 would become
        // 0x80800000. A null image has no rows and passes.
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
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before `out` is used again.
    QPainter(&out).drawImage(0, 0, picture);
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    return out;
}

bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    // Bits are rounded up to whole bytes, so 10 pixels of 1 bit compare 2 bytes.
    const size_t rowBytes = (static_cast<size_t>(a.width()) * a.depth() + 7) / 8;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) return false;
    return true;
}

} // namespace tq
