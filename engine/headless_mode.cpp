#include "engine/headless_mode.h"

#include "engine/effect_admission.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_sync_run.h"
#include "engine/png_reading.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/memory_warm_up.h"
#include "gfx/regular_files.h"
#include "gfx/srgb_pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace tq {

namespace {

QString g_dumpDir;

const char kStatusFileName[] = "wctest_status.txt";

// One integer argument as given on the command line.
struct IntArgument {
    bool given = false;  // present on the command line
    bool whole = false;  // an optional sign and decimal digits only
    qint64 value = 0;    // its value, saturated at the 64-bit limits
    QString text;        // the argument, trimmed
};

IntArgument ReadIntArgument(const QStringList& args, int index) {
    IntArgument a;
    if (index >= args.size()) return a;
    a.given = true;
    a.text = args[index].trimmed();
    const qsizetype digitsFrom = a.text.startsWith(u'+') || a.text.startsWith(u'-') ? 1 : 0;
    a.whole = a.text.size() > digitsFrom;
    for (qsizetype k = digitsFrom; k < a.text.size() && a.whole; ++k)
        a.whole = a.text[k] >= u'0' && a.text[k] <= u'9';
    if (a.whole) {
        bool ok = false;
        a.value = a.text.toLongLong(&ok);
        if (!ok) a.value = a.text.startsWith(u'-') ? std::numeric_limits<qint64>::min()
                                                   : std::numeric_limits<qint64>::max();
    }
    return a;
}

[[noreturn]] void Fail(const QString& message) { throw Exception(message.toStdString()); }

// P1..P5: 50 when missing; anything given must be a whole number from 0 to 100.
int ParameterValue(const IntArgument& a, int number) {
    if (!a.given) return 50;
    if (!a.whole) Fail(QStringLiteral("P%1 is not a whole number: %2").arg(number).arg(a.text));
    if (a.value < 0 || a.value > 100) Fail(QStringLiteral("P%1 out of range 0..100: %2").arg(number).arg(a.text));
    return int(a.value);
}

// The effect number: 308 when missing; anything given must be a whole number.
int EffectValue(const IntArgument& a) {
    if (!a.given) return 308;
    if (!a.whole) Fail(QStringLiteral("effect number is not a whole number: %1").arg(a.text));
    if (a.value < std::numeric_limits<int>::min() || a.value > std::numeric_limits<int>::max())
        Fail(QStringLiteral("Unknown effect number: %1").arg(a.text));
    return int(a.value);
}

int SwitchIndex(const QStringList& args) {
    for (int k = 1; k < args.size(); ++k)
        if (args[k].compare(QLatin1String("--wctest"), Qt::CaseInsensitive) == 0) return k;
    return -1;
}

QString ArgumentAt(const QStringList& args, int index) { return index < args.size() ? args[index] : QString(); }

// The folder of the output file, made absolute, with a trailing "/".
QString OutputFolder(const QString& output) {
    return QFileInfo(QFileInfo(output).absoluteFilePath()).absolutePath() + QLatin1Char('/');
}

// Both names lead to the same file (after links, other spellings, hard links).
bool SameFile(const QString& a, const QString& b) {
    struct stat sa{}, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool WriteStatus(const QString& input, const QString& output, const QString& status) {
    bool written = false;
    if (!output.isEmpty()) {
        const QString path = OutputFolder(output) + QLatin1String(kStatusFileName);
        // Never over the picture the run was given (an input named like the status file).
        if (input.isEmpty() || !SameFile(input, path)) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(status.toUtf8());
                written = file.commit();
            }
        }
    }
    if (!written) {
        std::fprintf(stderr, "%s\n", status.toUtf8().constData());
        std::fflush(stderr);
    }
    return written;
}

// Fresh memory to make ready while the picture decodes: three full-size pictures'
// worth (the destination and the effect's first planes), at most a quarter of the
// memory available; nothing for pictures under a megapixel or of a format the
// decoder does not open.
size_t WarmUpBytes(const QString& input) {
    // Asking a PNG file's size reads its texts: one with more than a picture needs is
    // read once, by the decoder, without them.
    if (PngTextsOverLimit(input)) return 0;
    QImageReader probe(input);
    static const QByteArray kOpened[] = {"jpeg", "png", "bmp", "gif", "tiff", "webp"};
    if (std::find(std::begin(kOpened), std::end(kOpened), probe.format()) == std::end(kOpened)) return 0;
    const QSize size = probe.size();
    const qint64 pixels = qint64(std::abs(size.width())) * std::abs(size.height());
    if (pixels < (qint64(1) << 20)) return 0;
    const qint64 available = AvailableMemoryBytes();
    const qint64 wanted = std::min<qint64>(pixels * 12, available >= 0 ? available / 4 : 0);
    return wanted > 0 ? size_t(wanted) : 0;
}

} // namespace

QString WcTestDumpDir() { return g_dumpDir; }

QString WcTestErrorLine(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QStringLiteral("ERROR ") + QString::fromUtf8(ExceptionClassName(e)) + QStringLiteral(": ") +
               QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("ERROR Exception: unknown exception");
}

bool WriteWcTestStatus(const QStringList& args, const QString& status) {
    const int i = SwitchIndex(args);
    if (i < 0) return WriteStatus(QString(), QString(), status);
    return WriteStatus(ArgumentAt(args, i + 1), ArgumentAt(args, i + 2), status);
}

WcTestOutcome RunWcTest(const QStringList& args, const std::function<void()>& beforeEffect) {
    WcTestOutcome out;
    const int i = SwitchIndex(args);
    if (i < 0) return out;
    out.ran = true;
    const QString input = ArgumentAt(args, i + 1);
    const QString output = ArgumentAt(args, i + 2);
    QString status;
    try {
        int p[5];
        for (int k = 0; k < 5; ++k) p[k] = ParameterValue(ReadIntArgument(args, i + 3 + k), k + 1);
        const int effect = EffectValue(ReadIntArgument(args, i + 8));
        if (input.isEmpty() || !QFileInfo::exists(input)) Fail("input not found: " + input);
        // A named pipe or a device would keep the run waiting for data without end.
        if (!IsRegularFile(input)) Fail("input is not a regular file: " + input);
        if (output.isEmpty()) Fail(QStringLiteral("output not given"));
        if (SameFile(input, output)) Fail("output is the input file: " + output);
        if (SameFile(input, OutputFolder(output) + QLatin1String(kStatusFileName)))
            Fail("the status file would replace the input: " + input);
        g_dumpDir = OutputFolder(output);
        PictureDecodeFailure failure = PictureDecodeFailure::None;
        // The decode keeps one core busy: another one meanwhile makes fresh memory
        // ready for the destination and the effect's planes.
        MemoryWarmUp warmUp(WarmUpBytes(input));
        // Admitted by the effect's own measured peak, before a pixel is decoded.
        const QImage decoded = DecodePictureFile(input, &failure, AdmissionFor(effect).bytesPerPixel);
        warmUp.Finish();
        if (failure == PictureDecodeFailure::TooLarge) Fail("Image too large for available memory: " + input);
        if (decoded.isNull()) Fail("failed to decode: " + input);
        if (!FindEffectProc(effect)) Fail(QStringLiteral("Unknown effect number: %1").arg(effect));
        // Check the extension before the (possibly long) effect run.
        const QString ext = QFileInfo(output).suffix().toLower();
        if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg") && ext != QLatin1String("png") &&
            ext != QLatin1String("webp"))
            Fail(QStringLiteral("Invalid extension"));
        SharedPicture source = MakeImage(decoded);
        QImage dest = MakeSurface(decoded.width(), decoded.height());
        if (dest.isNull()) Fail(QStringLiteral("cannot allocate the destination surface"));
        if (beforeEffect) beforeEffect();
        ProcessEffectOnSurface(source, dest, effect, p[0], p[1], p[2], p[3], p[4], false);
        TagAsSrgb(dest);  // here, where the result has no other holder: the tag copies nothing
        EncodePictureFile(dest, output, 80);
        status = QString::asprintf("ok effect=%d %dx%d P=%d,%d,%d,%d,%d", effect, decoded.width(), decoded.height(),
                                   p[0], p[1], p[2], p[3], p[4]);
        out.ok = true;
    } catch (...) {
        // Whatever left the run (an effect may throw anything) is this run's failure.
        status = WcTestErrorLine(std::current_exception());
        out.ok = false;
    }
    g_dumpDir.clear();
    out.status = status;
    if (!WriteStatus(input, output, status)) out.ok = false;
    return out;
}

} // namespace tq
