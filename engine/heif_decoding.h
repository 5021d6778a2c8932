#pragma once
// HEIF-family pictures (HEIC, HEIF, AVIF) through libheif, for the files Qt's own
// readers cannot decode: the second decoder of the picture decoder chain.
#include "engine/picture_decoding.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace tq {

// True when the bytes start like a HEIF-family file that libheif has a decoder for.
bool IsDecodableHeif(QByteArrayView head);

// The primary picture of a HEIF-family file, with its rotation and mirroring applied,
// in the program's premultiplied format, tagged with the file's colour space: its ICC
// profile when it has one Qt can read, else the colour space its colour description
// (primaries and transfer curve) stands for, untagged when it has neither; the
// pixels are as decoded, not converted. Before decoding, the picture's size is checked
// as the main decoder checks it (PictureFitsInMemory): a picture too large for the
// available memory is refused as TooLarge. A file that is not HEIF, has no decoder
// here or is damaged is Undecodable. Null on failure; `failure` (optional) says which.
QImage DecodeHeifFile(const QString& path, PictureDecodeFailure* failure = nullptr,
                     qint64 runBytesPerPixel = kRunBytesPerPixel);

} // namespace tq
