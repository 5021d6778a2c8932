#pragma once
// Pinned outputs of effects: a digest per picture and the committed table of digests
// (one "key = digest" per line, "#" lines are comments).
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QString>
#include <QTextStream>

namespace tq::testing {

// The size and the SHA-256 of the visible pixels (row padding left out).
inline QString PixelDigest(const QImage& img) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < img.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(img.constScanLine(y)), qsizetype(img.width()) * 4));
    return QStringLiteral("%1x%2:").arg(img.width()).arg(img.height()) + QString::fromLatin1(hash.result().toHex());
}

// Empty when the file is missing.
inline QMap<QString, QString> ReadDigestTable(const QString& path) {
    QMap<QString, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return table;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype bar = line.indexOf(QLatin1String(" = "));
        if (line.startsWith(u'#') || bar < 0) continue;
        table.insert(line.left(bar), line.mid(bar + 3));
    }
    return table;
}

// Writes `header` (comment lines, each ending in a line feed) and the table in key order.
inline bool WriteDigestTable(const QString& path, const char* header, const QMap<QString, QString>& table) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return false;
    QTextStream out(&file);
    out << header;
    for (auto it = table.cbegin(); it != table.cend(); ++it) out << it.key() << " = " << it.value() << '\n';
    return true;
}

} // namespace tq::testing
