// Vector patch masks: any bytes as the mask picture (sent as base64 text, as the
// result's records hold it), stretched to a small patch size the first byte picks.
// The answer is no coverage at all or exactly one byte per patch pixel.
#include "fuzz_support.h"
#include "vector/patch_mask.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int W = 1 + (data[0] & 0x0F) * 3, H = 1 + (data[0] >> 4) * 3;
    const QByteArray picture(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const std::vector<uint8_t> coverage = tq::DecodePatchMask(picture.toBase64(), W, H);
    if (!coverage.empty() && coverage.size() != static_cast<size_t>(W) * static_cast<size_t>(H))
        tq::fuzz::Fail("coverage is not one byte per patch pixel");
    // The same bytes taken as the text itself (not base64) must not break either.
    const std::vector<uint8_t> raw = tq::DecodePatchMask(picture, W, H);
    if (!raw.empty() && raw.size() != static_cast<size_t>(W) * static_cast<size_t>(H))
        tq::fuzz::Fail("coverage is not one byte per patch pixel");
    return 0;
}
