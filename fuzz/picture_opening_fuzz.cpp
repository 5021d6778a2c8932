// Opening a picture file the way every window path and batch run does: any bytes
// through the decoder chain (Qt's readers with the memory and damage checks, then
// libheif for HEIC/HEIF/AVIF). The result is a whole picture or a reason, never both.
#include "fuzz_support.h"
#include "workspace/picture_files.h"

#include <QDir>
#include <QImageReader>

#include <cstddef>
#include <cstdint>

namespace {

// The memory the size checks are told they have: a few-kilobyte file may declare
// a picture of gigabytes, which must then be refused before it is decoded.
constexpr qint64 kAvailableMemory = qint64(1) << 30;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    tq::SetAvailableMemoryForTesting(kAvailableMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(tq::fuzz::ScratchFolder()).filePath(QStringLiteral("input.heic"));
    tq::fuzz::WriteInput(path, data, size);
    const tq::DecodedPicture got = tq::DecodeImageFileChecked(path);
    if (!got.image == (got.failure == tq::PictureDecodeFailure::None))
        tq::fuzz::Fail("the failure reason does not match the result");
    if (got.image) {
        const QImage& image = *got.image;
        if (image.format() != tq::kPixelFormat) tq::fuzz::Fail("an opened picture is not in the program's format");
        if (!tq::PictureFitsInMemory(image.size(), kAvailableMemory))
            tq::fuzz::Fail("an opened picture is larger than the memory allows");
        tq::fuzz::ReadEveryRow(image);
    }
    return 0;
}
