// The two-thread PNG reader against Qt's own: whenever it gives a picture, Qt's reader
// gives the same pixels and the same records for the same bytes. The input's chunk
// checksums are put right first (as far as the input is a chunk sequence at all), so
// that changed bytes reach the layout and the picture data instead of stopping at the
// first wrong checksum.
#include "engine/png_reading.h"
#include "fuzz_support.h"
#include "gfx/image.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Inputs declaring more pixels than this are left out (time and memory of one input).
constexpr uint64_t kMaxDeclaredPixels = 4'000'000;

uint32_t U32(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

void RepairChecksums(QByteArray& file) {
    qsizetype pos = 8;
    while (file.size() - pos >= 12) {
        const uint32_t length = U32(file.constData() + pos);
        if (length > uint32_t(file.size() - pos - 12)) return;
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(file.constData() + pos + 4), uInt(length) + 4);
        char* at = file.data() + pos + 8 + length;
        at[0] = char(crc >> 24);
        at[1] = char(crc >> 16);
        at[2] = char(crc >> 8);
        at[3] = char(crc);
        pos += qsizetype(length) + 12;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    RepairChecksums(file);
    if (file.size() >= 24 && uint64_t(U32(file.constData() + 16)) * U32(file.constData() + 20) > kMaxDeclaredPixels)
        return -1;
    const QImage ours = tq::ReadPlainPng(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
    if (ours.isNull()) return 0;
    tq::fuzz::ReadEveryRow(ours);
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage qts;
    if (!reader.read(&qts)) tq::fuzz::Fail("a file Qt's reader refuses was read");
    qts = qts.convertToFormat(tq::kPixelFormat);
    if (qts.size() != ours.size() || ours.format() != tq::kPixelFormat) tq::fuzz::Fail("another size or format");
    for (int y = 0; y < qts.height(); ++y)
        if (std::memcmp(qts.constScanLine(y), ours.constScanLine(y), size_t(qts.width()) * 4) != 0)
            tq::fuzz::Fail("other pixels than Qt's reader gives");
    if (ours.dotsPerMeterX() != qts.dotsPerMeterX() || ours.dotsPerMeterY() != qts.dotsPerMeterY() ||
        ours.offset() != qts.offset() || ours.colorSpace() != qts.colorSpace() || ours.textKeys() != qts.textKeys())
        tq::fuzz::Fail("other records than Qt's reader gives");
    for (const QString& key : qts.textKeys())
        if (ours.text(key) != qts.text(key)) tq::fuzz::Fail("another text than Qt's reader gives");
    return 0;
}
