// Brush tips from the user's picture files: any bytes through the brush-tip decoder,
// which must keep to its size limits.
#include "core/picture_repository.h"
#include "fuzz_support.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const tq::SharedPicture tip = tq::DecodeBrushPicture(bytes);
    if (!tip) return 0;
    if (tip->width() <= 0 || tip->height() <= 0) tq::fuzz::Fail("a tip without pixels");
    if (tip->width() > tq::PictureRepository::kMaxKeptTipSide || tip->height() > tq::PictureRepository::kMaxKeptTipSide)
        tq::fuzz::Fail("a tip larger than the kept size");
    return 0;
}
