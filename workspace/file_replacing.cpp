#include "workspace/file_replacing.h"

#include "gfx/exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace tq {

bool WriteAllBytes(QIODevice& device, const QByteArray& bytes) {
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype piece = std::min(kPiece, bytes.size() - done);
        const qint64 written = device.write(bytes.constData() + done, piece);
        if (written != piece) return false;
        done += piece;
    }
    return true;
}

void ReplaceFileContents(const QString& path, const QByteArray& bytes, const FileContentWriter& writer) {
    // QSaveFile writes into a temporary file beside `path` and renames it over `path`
    // on commit; without a commit the temporary file is removed and `path` untouched.
    // It never falls back to writing `path` directly.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Exception(path.toStdString());
    const bool written = writer ? writer(file, bytes) : WriteAllBytes(file, bytes);
    if (!written) {
        file.cancelWriting();
        throw Exception(path.toStdString());
    }
    if (!file.commit()) throw Exception(path.toStdString());
}

QByteArray ReadWholeFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) throw Exception(path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Exception(path.toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw Exception(path.toStdString());
    return bytes;
}

} // namespace tq
