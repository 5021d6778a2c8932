#pragma once
// Picture handles. A picture (SharedPicture) is an immutable QImage in
// Format_ARGB32_Premultiplied (bytes B, G, R, A) behind a shared pointer; nil is a
// null pointer and "the same picture" means the same pointer. A surface is a
// mutable QImage of the same format.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tq {

using SharedPicture = std::shared_ptr<const QImage>;
using Surface = QImage;

constexpr QImage::Format kPixelFormat = QImage::Format_ARGB32_Premultiplied;

// A new surface cleared to transparent; a null QImage when the size is not positive
// or the memory cannot be had. Its pixels live in the large-block allocator's memory.
Surface MakeSurface(int width, int height);

// An uninitialised image of any format over the large-block allocator's memory
// (rows 4-byte aligned); it behaves as any QImage (copies share it until one
// writes) and its memory is freed when the last copy goes. Null when the size is
// not positive or the memory cannot be had.
QImage MakeLargeImage(int width, int height, QImage::Format format);

// `image` in the premultiplied format, as QImage::convertToFormat gives it, without a
// second full-size buffer where that can be helped: an unshared 32-bit image is
// converted in place, anything else is converted band by band into a new image of
// MakeLargeImage. Keeps resolution, offset, colour space and text. Null when `image`
// is null or memory runs out.
QImage ConvertToPixelFormat(QImage image);

// True when `a` and `b` have the same size, format and pixel bytes (row padding not
// compared). The preview caches use it to know a picture again behind a new handle.
bool SamePixels(const QImage& a, const QImage& b);

// Wraps a copy-on-write QImage as a picture, converting to the premultiplied format
// (ConvertToPixelFormat: in place when `image` holds its pixels alone). A null
// image, or a conversion that runs out of memory, gives nil.
SharedPicture MakeImage(QImage image);
inline SharedPicture Snapshot(const Surface& s) { return MakeImage(s); }

// The part of `image` inside `rect` (clipped); nil when nothing remains.
SharedPicture MakeSubset(const SharedPicture& image, const QRect& rect);

// A picture over caller memory (no copy). The memory must outlive every use.
SharedPicture WrapPixels(const uint32_t* pixels, int width, int height, int rowBytes);
// False for a picture of WrapPixels (its pixels are the caller's), true otherwise.
bool OwnsPixels(const SharedPicture& picture);

// Pixel words (BGRA bytes in memory = 0xAARRGGBB) premultiplied, row-major, tight.
std::vector<uint32_t> ReadPixelsPremul(const QImage& image);
// The same with colour un-premultiplied (Skia's unpremul read: c * 255 / a rounded).
std::vector<uint32_t> ReadPixelsUnpremul(const QImage& image);

// Channel access on a 0xAARRGGBB word.
constexpr uint8_t PixA(uint32_t p) { return p >> 24; }
constexpr uint8_t PixR(uint32_t p) { return (p >> 16) & 0xFF; }
constexpr uint8_t PixG(uint32_t p) { return (p >> 8) & 0xFF; }
constexpr uint8_t PixB(uint32_t p) { return p & 0xFF; }
constexpr uint32_t MakePix(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Premultiplies an unpremultiplied word (rounded, as the raster pipeline does).
uint32_t Premultiply(uint32_t argb);
// Un-premultiplies a premultiplied word (rounded).
uint32_t Unpremultiply(uint32_t premul);
// Clamps each colour channel to alpha, so the word is a valid premultiplied value.
inline uint32_t ClampPremul(uint32_t p) {
    uint32_t a = PixA(p), r = PixR(p), g = PixG(p), b = PixB(p);
    if (r > a) r = a;
    if (g > a) g = a;
    if (b > a) b = a;
    return MakePix(a, r, g, b);
}
// True when every colour channel of every pixel is at most its alpha.
bool IsValidPremultiplied(const QImage& image);

// The picture over opaque white, for formats without alpha (JPEG), keeping its
// resolution; a picture without alpha comes back as it is. Null when memory runs out.
QImage FlattenedOntoWhite(const QImage& picture);

// True when some pixel's alpha is not 255 (false for a null picture). Rows are
// scanned in parallel; 32-bit ARGB pictures are read as they are, others converted.
bool HasTransparency(const QImage& image);

// Puts `src` into the existing surface `dest` (whose pixel memory callers may hold):
// row copies when size and format match, otherwise cleared and drawn at (0, 0).
void CopyIntoSurface(QImage& dest, const QImage& src);

// Row pointer for reading; never detaches shared data, so any thread may read.
inline const uint32_t* ConstRow(const QImage& img, int y) {
    return reinterpret_cast<const uint32_t*>(img.constScanLine(y));
}

// Throws std::bad_alloc when `image` is null: for results of QImage copies and
// conversions, which give a null image when memory runs out.
inline void RequireAllocated(const QImage& image) {
    if (image.isNull()) throw std::bad_alloc();
}

// Writable rows of a surface. The constructor, on the calling thread, makes the
// pixel memory the surface's own (detaching data shared with a picture once) and
// keeps the base and stride; rows are then plain pointers that any number of
// threads may write without touching QImage's sharing. This is the only way to
// write rows: QImage::scanLine() detaches on every call, which races when band
// threads call it on an image that a picture still shares. Create the writer before
// the parallel loop and keep the surface from being copied or reassigned while it
// lives. Throws std::bad_alloc when the detach cannot get memory; a null surface
// gives a writer with no rows.
class RowWriter {
public:
    explicit RowWriter(QImage& image);
    uint32_t* operator()(int y) const { return reinterpret_cast<uint32_t*>(bits_ + bpl_ * y); }

private:
    uchar* bits_;
    qsizetype bpl_;
};

} // namespace tq
