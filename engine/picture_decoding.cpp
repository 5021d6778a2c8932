#include "engine/picture_decoding.h"

#include "engine/heif_decoding.h"
#include "engine/png_reading.h"
#include "engine/png_writing.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/regular_files.h"
#include "gfx/srgb_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tq {

namespace {

// From this size on a PNG is written by the banded writer.
constexpr qint64 kBandedPngMinPixels = 1 << 20;

std::atomic<qint64> g_testAvailableMemory{-1};

// --- Damaged-data notes of the decoders ---------------------------------------
//
// Qt's JPEG reader does not fail on a file cut short or with corrupt entropy data:
// libjpeg pads the missing part with grey and only warns, and the warning reaches the
// program through the Qt message handler on the decoding thread. The decoder entry
// therefore watches the messages of its own thread while it reads. The watching
// handler is installed once and stays (removing it again would race with other
// threads doing the same); it passes every message on to the handler that was in
// place before it, so the program's own routing (debug log, stderr) is unchanged. A
// handler installed later replaces it; the next decode puts it back in front.

struct DamageWatch {
    bool damaged = false;
};

thread_local DamageWatch* t_watch = nullptr;  // the decode running on this thread, if any
thread_local bool t_inHandler = false;        // guards against a handler that chains back to us

std::mutex g_handlerMutex;
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

bool IsDamagedDataNote(const QString& text) {
    static const char* const kNotes[] = {
        "Premature end of JPEG file",      // the file ends inside the picture data
        "Corrupt JPEG data",               // extraneous bytes, bad Huffman code, premature end of a segment
        "thinks JPEG file is corrupted",   // libjpeg had to resynchronise
    };
    for (const char* note : kNotes)
        if (text.contains(QLatin1String(note))) return true;
    return false;
}

void WatchingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (t_watch && type == QtWarningMsg && IsDamagedDataNote(text)) t_watch->damaged = true;
    if (t_inHandler) return;
    t_inHandler = true;
    const QtMessageHandler previous = g_previousHandler.load();
    if (previous) {
        previous(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        std::fflush(stderr);
    }
    t_inHandler = false;
}

// The JPEG reader's warnings come through its logging category; logging rules (the
// environment's QT_LOGGING_RULES, say) could switch them off and with them the only
// sign of damage. This filter keeps that category's warnings on, whatever the rules.
const char kJpegCategory[] = "qt.gui.imageio.jpeg";
std::atomic<QLoggingCategory::CategoryFilter> g_previousFilter{nullptr};

void KeepJpegWarningsOn(QLoggingCategory* category) {
    if (const QLoggingCategory::CategoryFilter previous = g_previousFilter.load()) previous(category);
    if (std::strcmp(category->categoryName(), kJpegCategory) == 0) category->setEnabled(QtWarningMsg, true);
}

void EnsureWatchingHandler() {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    static bool filterInstalled = false;
    if (!filterInstalled) {
        filterInstalled = true;
        g_previousFilter.store(QLoggingCategory::installFilter(KeepJpegWarningsOn));
    }
    const QtMessageHandler previous = qInstallMessageHandler(WatchingHandler);
    if (previous != WatchingHandler) g_previousHandler.store(previous);
}

// Watches the current thread's decoder notes for its lifetime.
class ScopedDamageWatch {
public:
    ScopedDamageWatch() : outer_(t_watch) {
        EnsureWatchingHandler();
        t_watch = &watch_;
    }
    ~ScopedDamageWatch() { t_watch = outer_; }
    ScopedDamageWatch(const ScopedDamageWatch&) = delete;
    ScopedDamageWatch& operator=(const ScopedDamageWatch&) = delete;
    bool Damaged() const { return watch_.damaged; }

private:
    DamageWatch watch_;
    DamageWatch* outer_;
};

qint64 ReadMemAvailable() {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return -1;
    char line[256];
    qint64 result = -1;
    while (std::fgets(line, sizeof line, f)) {
        long long kb = 0;
        if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
            result = kb * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}

// An uncompressed BMP holds its rows whole: a file shorter than its header's offset
// plus the rows is cut short. Qt's reader gives such a file as a whole picture
// without a word, so the length is checked here. Other BMP kinds (run-length coded,
// old OS/2 headers) are not checked.
bool BmpIsCutShort(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray h = file.read(34);
    if (h.size() < 34 || !h.startsWith("BM")) return false;
    auto le = [&](int at, int bytes) {
        quint32 v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | quint8(h[at + k]);
        return v;
    };
    const quint32 infoSize = le(14, 4), compression = le(30, 4);
    if (infoSize < 40) return false;
    const qint64 width = qint32(le(18, 4)), height = qint32(le(22, 4));
    const quint32 bits = le(28, 2);
    if (compression != 0 && compression != 3) return false;  // BI_RGB, BI_BITFIELDS
    if (width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
    const qint64 stride = (width * bits + 31) / 32 * 4;
    return file.size() < qint64(le(10, 4)) + stride * std::llabs(height);
}

// Qt's GIF reader also gives a first frame cut short as a whole picture. The blocks
// up to the end of the first frame's data are walked: a file that ends before that
// end is cut short. Later frames are never shown and not looked at.
bool GifFirstFrameIsCutShort(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray g = file.readAll();
    const qsizetype n = g.size();
    auto at = [&](qsizetype i) { return quint8(g[i]); };
    qsizetype pos = 13;  // header and logical screen descriptor
    if (n < pos || !g.startsWith("GIF")) return false;
    if (at(10) & 0x80) pos += 3 * (qsizetype(2) << (at(10) & 7));  // global colour table
    // Sub-blocks up to their zero-length end; false when the file ends first.
    auto skipSubBlocks = [&]() {
        while (pos < n) {
            const int length = at(pos++);
            if (length == 0) return true;
            pos += length;
        }
        return false;
    };
    while (pos < n) {
        const quint8 kind = at(pos++);
        if (kind == 0x21) {  // extension: label, then sub-blocks
            if (++pos > n || !skipSubBlocks()) return true;
        } else if (kind == 0x2C) {  // image: descriptor, local colour table, code size, data
            if (pos + 9 > n) return true;
            const quint8 flags = at(pos + 8);
            pos += 9;
            if (flags & 0x80) pos += 3 * (qsizetype(2) << (flags & 7));
            if (++pos > n) return true;
            return !skipSubBlocks();
        } else {
            return false;  // the trailer or a block the reader judges itself
        }
    }
    return true;
}

bool IsOpenedRasterFormat(const QByteArray& format) {
    static const QByteArray kOpened[] = {"jpeg", "png", "bmp", "gif", "tiff", "webp"};
    for (const QByteArray& f : kOpened)
        if (format == f) return true;
    return false;
}

// "cannot write: " and the path, with the reason: the file's own error (the system's
// word for a full disk, a missing folder, a name taken by a folder), else the
// encoder's; never Qt's "Unknown error" while a reason is to be had.
std::string WriteFailure(const QString& path, const QSaveFile& file, const QImageWriter* writer) {
    QString why;
    if (file.error() != QFileDevice::NoError) why = file.errorString();
    else if (writer && writer->error() != QImageWriter::UnknownError) why = writer->errorString();
    if (why.isEmpty() || why == QLatin1String("Unknown error")) why = QStringLiteral("the encoder gave no reason");
    return ("cannot write: " + path + " (" + why + ")").toStdString();
}

void SetFailure(PictureDecodeFailure* out, PictureDecodeFailure value) {
    if (out) *out = value;
}

} // namespace

qint64 AvailableMemoryBytes() {
    const qint64 forced = g_testAvailableMemory.load();
    if (forced >= 0) return forced;
    return ReadMemAvailable();
}

void SetAvailableMemoryForTesting(qint64 bytes) { g_testAvailableMemory.store(bytes < 0 ? -1 : bytes); }

bool PictureFitsInMemory(QSize size, qint64 availableBytes, qint64 runBytesPerPixel) {
    if (size.width() <= 0 || size.height() <= 0) return true;  // nothing claimed: the reader decides
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels * 4 > (qint64(kDecodeAllocationLimitMB) << 20)) return false;
    if (availableBytes >= 0 && pixels > availableBytes / std::max<qint64>(runBytesPerPixel, 1)) return false;
    return true;
}

namespace {

// The first decoder of the chain: Qt's readers for the raster formats opened.
QImage DecodeWithQtReaders(const QString& path, PictureDecodeFailure* failure, qint64 runBytesPerPixel) {
    SetFailure(failure, PictureDecodeFailure::Undecodable);
    // Pictures up to well over 100 megapixels. The limit is process-wide and other
    // readers lower it, so it is put back each time.
    if (QImageReader::allocationLimit() != kDecodeAllocationLimitMB)
        QImageReader::setAllocationLimit(kDecodeAllocationLimitMB);
    // A PNG file with more text than a picture needs is read without the rest of it:
    // the reader would otherwise take it all in, already when asked for the size.
    QBuffer capped;
    QImageReader reader;
    if (PngTextsOverLimit(path)) {
        capped.setData(PngWithTextsCapped(path));
        if (capped.data().isEmpty() || !capped.open(QIODevice::ReadOnly)) return QImage();
        reader.setDevice(&capped);
    } else {
        reader.setFileName(path);
    }
    reader.setAutoTransform(true);
    // Only the raster formats the program opens: Qt's other readers (icons, Targa,
    // MNG, WBMP, SVG) are not meant for photographs, and some of them trust sizes in
    // the file far enough to read gigabytes on behalf of a tiny one.
    if (!IsOpenedRasterFormat(reader.format())) return QImage();
    // The size the header claims, before a single pixel is decoded: a small file may
    // claim a picture far larger than the memory of the machine. A top-down BMP
    // reports a negative height: its magnitude is the height decoded.
    const QSize reported = reader.size();
    const QSize claimed(std::abs(reported.width()), std::abs(reported.height()));
    if (claimed.isValid() && !PictureFitsInMemory(claimed, AvailableMemoryBytes(), runBytesPerPixel)) {
        SetFailure(failure, PictureDecodeFailure::TooLarge);
        return QImage();
    }
    if (reader.format() == "bmp" && BmpIsCutShort(path)) return QImage();
    if (reader.format() == "gif" && GifFirstFrameIsCutShort(path)) return QImage();
    // The common kind of PNG file decodes on two threads; any other, or one with
    // anything unusual in it, goes through the reader below.
    if (reader.format() == "png" && claimed.isValid() && claimed == reported) {
        QImage plain = capped.isOpen() ? ReadPlainPng(reinterpret_cast<const uint8_t*>(capped.data().constData()),
                                                      size_t(capped.data().size()))
                                       : ReadPlainPng(path);
        if (!plain.isNull() && plain.size() == claimed) {
            SetFailure(failure, PictureDecodeFailure::None);
            return plain;
        }
    }
    // A picture read as 32-bit words is decoded straight into large-block memory: the
    // reader fills an image handed to it when size and format match (otherwise it
    // makes its own and this one is dropped untouched), and the conversion to the
    // premultiplied format then rewrites the same memory.
    QImage img;
    const QImage::Format readFormat = reader.imageFormat();
    if (claimed.isValid() && claimed == reported &&
        (readFormat == QImage::Format_RGB32 || readFormat == QImage::Format_ARGB32 ||
         readFormat == QImage::Format_ARGB32_Premultiplied))
        img = MakeLargeImage(claimed.width(), claimed.height(), readFormat);
    bool damaged = false;
    {
        ScopedDamageWatch watch;
        if (!reader.read(&img)) img = QImage();
        damaged = watch.Damaged();
    }
    if (img.isNull() || damaged) return QImage();
    const bool sizeWasClaimed = claimed.isValid() && (img.size() == claimed || img.size() == claimed.transposed());
    if (!sizeWasClaimed) {
        // A format that does not tell its size beforehand, or a picture of another size
        // than its header said: the same check, now that the decoded picture already
        // holds part of the memory.
        qint64 available = AvailableMemoryBytes();
        if (available >= 0) available += img.sizeInBytes();
        if (!PictureFitsInMemory(img.size(), available, runBytesPerPixel)) {
            SetFailure(failure, PictureDecodeFailure::TooLarge);
            return QImage();
        }
    }
    QImage converted = ConvertToPixelFormat(std::move(img));
    if (converted.isNull()) {
        SetFailure(failure, PictureDecodeFailure::TooLarge);
        return QImage();
    }
    SetFailure(failure, PictureDecodeFailure::None);
    return converted;
}

} // namespace

void RaiseReaderAllocationLimit() {
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < kDecodeAllocationLimitMB) QImageReader::setAllocationLimit(kDecodeAllocationLimitMB);
}

QImage DecodePictureFile(const QString& path, PictureDecodeFailure* failure) {
    return DecodePictureFile(path, failure, kRunBytesPerPixel);
}

QImage DecodePictureFile(const QString& path, PictureDecodeFailure* failure, qint64 runBytesPerPixel) {
    PictureDecodeFailure why = PictureDecodeFailure::Undecodable;
    if (!IsRegularFile(path)) {
        SetFailure(failure, why);
        return QImage();
    }
    QImage picture = DecodeWithQtReaders(path, &why, runBytesPerPixel);
    if (picture.isNull() && why != PictureDecodeFailure::TooLarge) picture = DecodeHeifFile(path, &why, runBytesPerPixel);
    if (picture.isNull()) {
        SetFailure(failure, why == PictureDecodeFailure::TooLarge ? why : PictureDecodeFailure::Undecodable);
        return QImage();
    }
    ConvertToSrgb(picture);
    SetFailure(failure, PictureDecodeFailure::None);
    return picture;
}

QImage DecodePictureFile(const QString& path) { return DecodePictureFile(path, nullptr, kRunBytesPerPixel); }

void EncodePictureFile(const QImage& image, const QString& path, int quality) {
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) format = "jpg";
    else if (ext == QLatin1String("png")) format = "png";
    else if (ext == QLatin1String("webp")) format = "webp";
    else throw Exception("Invalid extension");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Exception(WriteFailure(path, file, nullptr));
    // JPEG has no alpha: flatten onto white instead of letting transparent areas turn black.
    QImage out = format == "jpg" ? FlattenedOntoWhite(image) : image;
    if (out.isNull()) throw std::bad_alloc();
    TagAsSrgb(out);
    // Large pictures are compressed in bands side by side (same settings, same pixels).
    if (format == "png" && qint64(out.width()) * out.height() >= kBandedPngMinPixels && BandedPngWritable(out)) {
        if (!WriteBandedPng(out, file) || !file.commit()) throw Exception(WriteFailure(path, file, nullptr));
        return;
    }
    QImageWriter writer(&file, format);
    if (format != "png") writer.setQuality(quality);
    if (!writer.write(out) || !file.commit()) throw Exception(WriteFailure(path, file, &writer));
}

} // namespace tq
