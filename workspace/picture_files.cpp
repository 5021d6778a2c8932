/*
 * Decodes picture files into shared pictures and encodes pictures into file bytes with a print
 * resolution. Decoding reports failure through a value in its result. EncodeImageToBytes reports
 * an encoder failure as empty bytes, and EncodeImageToFile turns these into an exception before
 * ReplaceFileContents is reached, so a failed encode does not touch the target file. The format
 * follows from the extension alone, through KindOf.
 */
#include "workspace/picture_files.h"

#include "core/translation.h"
#include "gfx/image.h"
#include "gfx/exceptions.h"
#include "gfx/srgb_pictures.h"
#include "engine/heif_decoding.h"
#include "workspace/resolution_records.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>

namespace tq {

namespace {

enum class FileKind { Jpeg, Png, WebP, Other };

// Expects the dot as part of the extension; "png" without it, like an empty string, is Other.
FileKind KindOf(const QString& extension) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) return FileKind::Jpeg;
    if (ext == QLatin1String(".png")) return FileKind::Png;
    if (ext == QLatin1String(".webp")) return FileKind::WebP;
    return FileKind::Other;
}

// Only the part after the last dot counts: "a.b.png" gives ".png". A name without a suffix gives
// an empty string, which KindOf treats as unsupported.
QString DottedSuffix(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

} // namespace

DecodedPicture DecodeImageFileChecked(const QString& fileName) {
    DecodedPicture out;
    PictureDecodeFailure failure = PictureDecodeFailure::None;
    QImage picture = DecodePictureFile(fileName, &failure);
    if (picture.isNull()) {
        out.failure = failure;
        return out;
    }
    out.image = MakeImage(std::move(picture));
    if (!out.image) out.failure = PictureDecodeFailure::TooLarge;  // the conversion found no memory
    return out;
}

SharedPicture DecodeImageFile(const QString& fileName) { return DecodeImageFileChecked(fileName).image; }

// Any value other than TooLarge, None included, gets the general message.
QString OpenFailureMessage(const QString& fileName, PictureDecodeFailure failure) {
    if (failure == PictureDecodeFailure::TooLarge)
        return Translate(QStringLiteral("Image too large for available memory: ")) + fileName;
    return Translate(QStringLiteral("Failed to load image: ")) + fileName;
}

// EncodeImageToBytes does not call this: it sets its own quality for JPEG and WebP and leaves the
// PNG writer at its default.
int EncoderQuality(const QString& extension, int jpegQuality) {
    const FileKind kind = KindOf(extension);
    return kind == FileKind::Jpeg || kind == FileKind::WebP ? jpegQuality : 80;
}

QByteArray EncodeImageToBytes(const QImage& picture, const QString& extension, int jpegQuality, int dpi) {
    const FileKind kind = KindOf(extension);
    if (kind == FileKind::Other) throw Exception("Invalid extension");
    if (picture.isNull()) return {};
    // The encoders' own resolution fields (JFIF density, pHYs) agree with the records.
    const int dotsPerMetre = int(DpiToPixelsPerMetre(dpi));
    // JPEG has no transparency, so it is flattened first. The other formats get a shallow copy,
    // which QImage detaches when the resolution is set, so the caller's picture keeps its own.
    QImage out = kind == FileKind::Jpeg ? FlattenedOntoWhite(picture) : picture;
    // Catches a flattening that produced no picture.
    if (out.isNull()) return {};
    out.setDotsPerMeterX(dotsPerMetre);
    out.setDotsPerMeterY(dotsPerMetre);
    TagAsSrgb(out);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const char* format = kind == FileKind::Jpeg ? "jpg" : kind == FileKind::Png ? "png" : "webp";
    QImageWriter writer(&buffer, format);
    if (kind == FileKind::Jpeg) writer.setQuality(jpegQuality);
    // Qt's WebP writer turns lossless at 100; a saved WebP stays lossy.
    if (kind == FileKind::WebP) writer.setQuality(std::min(jpegQuality, 99));
    if (!writer.write(out)) return {};
    buffer.close();

    if (kind == FileKind::Jpeg) {
        // The record is added to the finished bytes, so it has to follow the write. If it can't be
        // added the whole encode counts as failed, rather than giving a file without its
        // resolution.
        std::optional<QByteArray> withRecord = JpegWithDpiRecord(bytes, dpi);
        return withRecord ? *withRecord : QByteArray();
    }
    if (kind == FileKind::Png) {
        // Turns the exception into empty bytes, so that callers see the same sign of failure for
        // PNG as for the other formats.
        try {
            return PngWithDpiRecord(bytes, dpi);
        } catch (const Exception&) {
            return {};
        }
    }
    return bytes;
}

void EncodeImageToFile(const SharedPicture& image, const QString& fileName, int jpegQuality, int dpi,
                       const FileContentWriter& writer) {
    const QString extension = DottedSuffix(fileName);
    // Checked before the picture, so an unsupported extension gives its own message even when the
    // picture is nil.
    if (KindOf(extension) == FileKind::Other) throw Exception("Invalid extension");
    if (!image) throw Exception(fileName.toStdString());
    const QByteArray bytes = EncodeImageToBytes(*image, extension, jpegQuality, dpi);
    // Stops here so that an empty result never replaces an existing file.
    if (bytes.isEmpty()) throw Exception(fileName.toStdString());
    ReplaceFileContents(fileName, bytes, writer);
}

} // namespace tq
