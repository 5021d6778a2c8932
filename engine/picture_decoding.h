#pragma once
// Picture files in and out: the one decoder entry every file-opening path goes through
// (with its memory and corrupt-data checks) and the encoder chosen by extension. What
// comes in is converted to sRGB; what goes out is tagged sRGB.
#include <QImage>
#include <QSize>
#include <QString>

namespace tq {

// Why a decode gave no picture.
enum class PictureDecodeFailure {
    None,         // decoded
    Undecodable,  // not a picture, a format not opened, or a damaged file (cut short, corrupt data)
    TooLarge,     // the picture's size asks for more memory than a run may have
};

// Memory one run needs per pixel: the decoded source and its converted copy, the
// result surface, and the working planes of the heaviest effects (measured at a
// little over 60 bytes per pixel for crosshatch and pen hatch).
inline constexpr qint64 kRunBytesPerPixel = 64;

// The largest decoded picture the reader is allowed to allocate, in megabytes.
inline constexpr int kDecodeAllocationLimitMB = 2048;

// The decoder chain every way of opening a picture file ends in (the window's open
// paths, the gallery, the batch and the headless mode): Qt's readers for JPEG, PNG,
// BMP, GIF, TIFF or WebP, honouring the EXIF orientation, then libheif for HEIC, HEIF
// and AVIF (DecodeHeifFile); the format is recognised by content, whatever the name
// says, and other formats are Undecodable. A file with a colour profile of another
// space than sRGB has its pixels converted to sRGB (ConvertToSrgb); the picture
// carries no colour space. Before decoding, the size the file claims is checked (by
// either decoder): a picture whose run would need more than the available
// memory (kRunBytesPerPixel per pixel), or whose decoded form exceeds the reader's
// allocation limit, is refused as TooLarge without being decoded. A decoder warning of
// damaged data (a JPEG cut short or with corrupt data) makes the file Undecodable
// instead of giving a grey-filled picture; so does an uncompressed BMP shorter than
// its rows or a GIF whose first frame is cut short, which Qt's readers give as whole
// pictures without a warning. Safe to call from several threads at once.
// Null on failure; `failure` (optional) says which one.
QImage DecodePictureFile(const QString& path, PictureDecodeFailure* failure);
QImage DecodePictureFile(const QString& path);
// The same for a run whose peak memory is `runBytesPerPixel` per pixel (an effect's
// own measured figure) instead of kRunBytesPerPixel.
QImage DecodePictureFile(const QString& path, PictureDecodeFailure* failure, qint64 runBytesPerPixel);

// Qt's readers refuse pictures over a process-wide allocation limit (128 MB unless
// raised, about 33.5 megapixels). Raises it to kDecodeAllocationLimitMB when it is
// lower: every reader of pictures the program made or opens calls this first.
void RaiseReaderAllocationLimit();

// True when a picture of `size` may be run with `availableBytes` of memory at
// `runBytesPerPixel` (and fits the reader's allocation limit).
bool PictureFitsInMemory(QSize size, qint64 availableBytes, qint64 runBytesPerPixel = kRunBytesPerPixel);

// The memory available to the program now ("MemAvailable" of /proc/meminfo), or the
// figure set for tests; -1 when it cannot be told (then only the allocation limit counts).
qint64 AvailableMemoryBytes();
// Tests: makes AvailableMemoryBytes answer `bytes`; a negative value returns to the
// system's figure.
void SetAvailableMemoryForTesting(qint64 bytes);

// Encodes by extension: ".jpg"/".jpeg" JPEG and ".webp" WebP at `quality`, ".png"
// PNG (lossless); the file says its pixels are sRGB (TagAsSrgb: an untagged `image`
// whose pixels are shared is copied for the tag, so a caller holding a large picture
// tags it first). Throws Exception("Invalid extension") for any other extension and
// Exception on a write failure.
void EncodePictureFile(const QImage& image, const QString& path, int quality);

} // namespace tq
