#pragma once
// Picture files in and out without a window: the decoder chain every way of opening a
// raster file ends in (open dialog, drop, command line, batch, gallery), the messages
// of a failed open, and the encoder that writes a saved picture with its print
// resolution.
#include "engine/picture_decoding.h"
#include "gfx/image.h"
#include "workspace/file_replacing.h"

#include <QByteArray>
#include <QString>

namespace tq {

// One decode: the picture (nil on failure) and why it failed.
struct DecodedPicture {
    SharedPicture image;
    PictureDecodeFailure failure = PictureDecodeFailure::None;
};

// The decoder chain of DecodePictureFile, the one the headless mode uses too: Qt's
// readers (with the memory and damaged-data checks), then libheif for HEIC/HEIF/AVIF;
// whichever first gives a picture wins, whatever the file's extension says. The
// picture is 32-bit BGRA premultiplied, its pixels sRGB (converted from the file's
// colour profile when it has another), with no colour space. A picture refused for
// its size by either decoder is TooLarge; everything else that gives no picture (a
// missing, empty or damaged file, an unknown format) is Undecodable. Raises nothing.
DecodedPicture DecodeImageFileChecked(const QString& fileName);
// The same, the picture alone: nil when the file gives none.
SharedPicture DecodeImageFile(const QString& fileName);

// The message a failed open shows, each text through Translate with the file name
// appended: "Image too large for available memory: " for TooLarge, "Failed to load
// image: " otherwise (also for an undecodable ".avif": no further line on this system).
QString OpenFailureMessage(const QString& fileName, PictureDecodeFailure failure);

// The quality the encoder uses for `extension` (with its dot, any case): `jpegQuality`
// for ".jpg", ".jpeg" and ".webp", 80 for anything else (the PNG writer ignores it).
int EncoderQuality(const QString& extension, int jpegQuality);

// The bytes of `picture` encoded by `extension` (with its dot, any case): ".jpg" and
// ".jpeg" JPEG (transparent parts flattened onto white), ".png" PNG, ".webp" lossy
// WebP (a quality of 100 is written as 99: the WebP writer turns lossless at 100),
// each with an sRGB colour profile (TagAsSrgb). The picture's resolution is `dpi` in
// every header the encoder writes; a JPEG also carries the Exif resolution record and
// a PNG exactly one pHYs chunk right after IHDR. Throws Exception("Invalid extension") for another extension; empty bytes when
// the encoder fails.
QByteArray EncodeImageToBytes(const QImage& picture, const QString& extension, int jpegQuality, int dpi);

// Saves `image` to `fileName` as EncodeImageToBytes does for the file's extension,
// through one complete write into a temporary file beside it that replaces the file
// only when complete (`writer` as for ReplaceFileContents). Throws Exception whose
// message is the file name when the picture is nil, the encoder fails or the write
// fails; an existing file is then left as it was. An unsupported extension throws
// Exception("Invalid extension") and writes nothing.
void EncodeImageToFile(const SharedPicture& image, const QString& fileName, int jpegQuality, int dpi,
                       const FileContentWriter& writer = {});

} // namespace tq
