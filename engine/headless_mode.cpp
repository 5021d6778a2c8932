#include "engine/headless_mode.h"

#include "engine/effect_dispatch.h"
#include "engine/effect_sync_run.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>

namespace tq {

namespace {
QString g_dumpDir;

int IntArg(const QStringList& args, int index, int fallback, bool* present = nullptr) {
    if (present) *present = false;
    if (index >= args.size()) return fallback;
    bool ok = false;
    const int v = args[index].trimmed().toInt(&ok);
    if (present) *present = ok;
    return ok ? v : fallback;
}
} // namespace

QString WcTestDumpDir() { return g_dumpDir; }

QImage DecodePictureFile(const QString& path) {
    // Pictures up to well over 100 megapixels (Qt refuses more than 128 MB by default).
    QImageReader::setAllocationLimit(2048);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) return img;
    return img.convertToFormat(kPixelFormat);
}

void EncodePictureFile(const QImage& image, const QString& path, int quality) {
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) format = "jpg";
    else if (ext == QLatin1String("png")) format = "png";
    else if (ext == QLatin1String("webp")) format = "webp";
    else throw Exception("Invalid extension");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Exception(("cannot write: " + path).toStdString());
    QImageWriter writer(&file, format);
    if (format != "png") writer.setQuality(quality);
    // JPEG has no alpha: flatten onto white instead of letting transparent areas turn black.
    QImage out = image;
    if (format == "jpg" && image.hasAlphaChannel()) {
        out = QImage(image.size(), QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter(&out).drawImage(0, 0, image);
    }
    if (!writer.write(out) || !file.commit())
        throw Exception(("cannot write: " + path + " (" + writer.errorString() + ")").toStdString());
}

WcTestOutcome RunWcTest(const QStringList& args) {
    WcTestOutcome out;
    int i = -1;
    for (int k = 1; k < args.size(); ++k) {
        if (args[k].compare(QLatin1String("--wctest"), Qt::CaseInsensitive) == 0) { i = k; break; }
    }
    if (i < 0) return out;
    out.ran = true;
    const QString input = i + 1 < args.size() ? args[i + 1] : QString();
    const QString output = i + 2 < args.size() ? args[i + 2] : QString();
    int p[5];
    bool given[5];
    for (int k = 0; k < 5; ++k) p[k] = IntArg(args, i + 3 + k, 50, &given[k]);
    const int effect = IntArg(args, i + 8, 308);
    const QString outAbs = QFileInfo(output).absoluteFilePath();
    g_dumpDir = QFileInfo(outAbs).absolutePath() + QLatin1Char('/');
    QString status;
    try {
        for (int k = 0; k < 5; ++k) {
            if (p[k] < 0 || p[k] > 100)
                throw Exception(QStringLiteral("P%1 out of range 0..100: %2").arg(k + 1).arg(p[k]).toStdString());
        }
        if (input.isEmpty() || !QFileInfo::exists(input)) throw Exception(("input not found: " + input).toStdString());
        const QImage decoded = DecodePictureFile(input);
        if (decoded.isNull()) throw Exception(("failed to decode: " + input).toStdString());
        if (!FindEffectProc(effect))
            throw Exception(QStringLiteral("Unknown effect number: %1").arg(effect).toStdString());
        // Check the extension before the (possibly long) effect run.
        const QString ext = QFileInfo(output).suffix().toLower();
        if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg") && ext != QLatin1String("png") &&
            ext != QLatin1String("webp"))
            throw Exception("Invalid extension");
        ISkImage source = MakeImage(decoded);
        QImage dest = MakeSurface(decoded.width(), decoded.height());
        if (dest.isNull()) throw Exception("cannot allocate the destination surface");
        ProcessEffectOnSurface(source, dest, effect, p[0], p[1], p[2], p[3], p[4], false);
        EncodePictureFile(dest, output, 80);
        status = QString::asprintf("ok effect=%d %dx%d P=%d,%d,%d,%d,%d", effect, decoded.width(), decoded.height(),
                                   p[0], p[1], p[2], p[3], p[4]);
        out.ok = true;
    } catch (const std::exception& e) {
        status = QStringLiteral("ERROR ") + QString::fromUtf8(ExceptionClassName(e)) + QStringLiteral(": ") +
                 QString::fromUtf8(e.what());
        out.ok = false;
    }
    out.status = status;
    QSaveFile file(g_dumpDir + QStringLiteral("wctest_status.txt"));
    bool written = false;
    if (file.open(QIODevice::WriteOnly)) {
        file.write(status.toUtf8());
        written = file.commit();
    }
    if (!written) {
        std::fprintf(stderr, "%s\n", status.toUtf8().constData());
        out.ok = false;
    }
    g_dumpDir.clear();
    return out;
}

} // namespace tq
