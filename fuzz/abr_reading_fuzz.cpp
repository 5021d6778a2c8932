// Photoshop brush files: any bytes as an .abr file, read with the loader's limits
// (tips of at most 256 pixels, at most 150 of them). Damaged files give fewer tips or
// none; every tip is a picture of at most 256 pixels a side whose four bytes per pixel
// are equal.
#include "fuzz_support.h"
#include "brushes/abr_reader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    tq::BrushList tips;
    const int added = tq::ReadABRBrushes(stream, tips, 256, 150, {}, QStringLiteral("fuzz.abr"));
    if (added != static_cast<int>(tips.size()) || added > 150) tq::fuzz::Fail("tip count does not match the list");
    for (const tq::SharedPicture& tip : tips) {
        if (!tip || tip->width() < 1 || tip->height() < 1 || tip->width() > 256 || tip->height() > 256)
            tq::fuzz::Fail("tip of a wrong size");
        for (int y = 0; y < tip->height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(tip->constScanLine(y));
            for (int x = 0; x < tip->width(); ++x)
                if (row[x] != (row[x] & 0xFF) * 0x01010101u) tq::fuzz::Fail("tip pixel bytes differ");
        }
    }
    return 0;
}
