// Picture decoding through the program's decoder entry: any bytes as a picture file
// with no extension, so that the content picks the reader.
#include "engine/headless_mode.h"
#include "fuzz_support.h"

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstddef>
#include <cstdint>

namespace {

// A tiny file may declare a picture of many gigabytes, which the decoder may accept
// when the machine has the memory; the fuzzer then spends its time and memory
// limit on one input. Inputs declaring more than this are left out.
constexpr qint64 kMaxDeclaredPixels = 40'000'000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(tq::fuzz::ScratchFolder()).filePath(QStringLiteral("input"));
    tq::fuzz::WriteInput(path, data, size);
    {
        QImageReader probe(path);
        const QSize declared = probe.size();
        if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxDeclaredPixels) return -1;
    }
    const QImage image = tq::DecodePictureFile(path);
    if (!image.isNull()) {
        if (image.width() <= 0 || image.height() <= 0) tq::fuzz::Fail("a decoded picture without pixels");
        // Every row of the result is readable to its end.
        uint32_t sum = 0;
        for (int y = 0; y < image.height(); ++y) sum += image.constScanLine(y)[image.bytesPerLine() - 1];
        asm volatile("" : : "r"(sum));
    }
    return 0;
}
