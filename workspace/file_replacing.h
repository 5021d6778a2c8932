#pragma once
// Whole-file replacement: new contents go into a temporary file in the same folder,
// which is renamed over the file only once every byte is written. A failure at any
// step leaves the file as it was (or absent, when it did not exist) and no stray
// temporary file behind.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace tq {

// Writes all of `bytes` into the open device; false when a write fails. Callers that
// pass their own (tests simulating a disk that fills up part way) replace the plain
// writer below.
using FileContentWriter = std::function<bool(QIODevice& device, const QByteArray& bytes)>;

// The plain writer: the bytes in pieces of 1 MiB, false at the first short write.
bool WriteAllBytes(QIODevice& device, const QByteArray& bytes);

// Replaces (or creates) the file `path` with `bytes`, written by `writer` (the plain
// writer when empty). Throws Exception whose message is `path` when the temporary file
// cannot be made, a write fails or the rename fails; the file is then unchanged.
void ReplaceFileContents(const QString& path, const QByteArray& bytes, const FileContentWriter& writer = {});

// The whole file, for the rewrite routines; throws Exception(path) when it cannot be
// opened or read, or when it is not a regular file (a device or a pipe would be read
// without end).
QByteArray ReadWholeFile(const QString& path);

} // namespace tq
