// Picture decoding through the program's decoder entry: any bytes as a picture file
// with no extension, so that the content picks the reader.
#include "engine/picture_decoding.h"
#include "fuzz_support.h"

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstddef>
#include <cstdlib>
#include <cstdint>

namespace {

// A tiny file may declare a picture of many gigabytes, which the decoder may accept
// when the machine has the memory; the fuzzer then spends its time and memory
// limit on one input. Inputs declaring more than this are left out.
constexpr qint64 kMaxDeclaredPixels = 40'000'000;
// The memory the decoder's size check is told it has: pictures declaring between
// about 16 and 40 megapixels then take the "too large" path.
constexpr qint64 kAvailableMemory = qint64(1) << 30;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    tq::SetAvailableMemoryForTesting(kAvailableMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(tq::fuzz::ScratchFolder()).filePath(QStringLiteral("input"));
    tq::fuzz::WriteInput(path, data, size);
    QSize declared;
    {
        QImageReader probe(path);
        declared = QSize(std::abs(probe.size().width()), std::abs(probe.size().height()));  // top-down BMPs
        if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxDeclaredPixels) return -1;
    }
    tq::PictureDecodeFailure failure = tq::PictureDecodeFailure::None;
    const QImage image = tq::DecodePictureFile(path, &failure);
    if (image.isNull() == (failure == tq::PictureDecodeFailure::None))
        tq::fuzz::Fail("the failure reason does not match the result");
    if (declared.isValid() && !tq::PictureFitsInMemory(declared, kAvailableMemory) &&
        failure != tq::PictureDecodeFailure::TooLarge)
        tq::fuzz::Fail("a picture declaring more than the memory was not refused as too large");
    if (!image.isNull()) {
        if (image.width() <= 0 || image.height() <= 0) tq::fuzz::Fail("a decoded picture without pixels");
        tq::fuzz::ReadEveryRow(image);
    }
    return 0;
}
