// SVG text as the window loads it (pasted, or read from a file): the own reader, the
// general reader, then Qt's renderer. Damaged text gives a picture or none, never a
// crash; a picture has a size. Memory is set small so that no large picture is made.
#include "engine/picture_decoding.h"
#include "fuzz_support.h"
#include "vector/pending_vector_result.h"
#include "workspace/svg_loading.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    tq::SetAvailableMemoryForTesting(int64_t(64) * 1024 * 1024);  // a million pixels
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = tq::SvgTextFromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    tq::PendingVectorResult result;
    const tq::SharedPicture picture = tq::LoadSVGText(result, text, false, 0);
    if (picture && (picture->isNull() || picture->width() < 1 || picture->height() < 1)) tq::fuzz::Fail("an empty picture");
    if (picture && result.HasContent() && result.Owner() != picture && result.Owner())
        tq::fuzz::Fail("the stored result belongs to another picture");
    return 0;
}
