/*
 * Adapts the one-argument picture decoder to callers that want a failure reason, deriving it from
 * a null image, and supplies fixed answers to the memory questions.
 */
#pragma once
// TEMPORARY until the hardened decoder entry is merged.
#include "engine/headless_mode.h"
#include <QSize>
namespace tq {
enum class PictureDecodeFailure { None, Undecodable, TooLarge };
inline QImage DecodePictureFile(const QString& path, PictureDecodeFailure* failure) {
    QImage img = DecodePictureFile(path);
    if (failure) *failure = img.isNull() ? PictureDecodeFailure::Undecodable : PictureDecodeFailure::None;
    return img;
}
inline qint64 AvailableMemoryBytes() { return -1; }
inline bool PictureFitsInMemory(QSize, qint64) { return true; }
}
