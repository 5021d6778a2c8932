// Zstandard decoding, three ways:
// - any bytes as Zstandard data under a 4 MiB output limit: refused or decoded, never
//   a crash, never more than the limit;
// - what the reference library accepts from those bytes decodes here to the same bytes,
//   when this decoder accepts it too and read no literal or sequence bitstream past its
//   start (there the library decodes its own way, where this decoder reads zeros);
// - the bytes compressed by the reference library (level, checksum and content-size
//   flag from the first byte) must decode to themselves.
#include "fuzz_support.h"
#include "brushes/zstd_decoder.h"

#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t Limit = 4 << 20;
    std::vector<uint8_t> ours;
    bool accepted = false, readPast = false;
    try {
        ours = tq::ZstdDecompress(data, size, Limit, &readPast);
        accepted = true;
        if (ours.size() > Limit) tq::fuzz::Fail("output passed the limit");
    } catch (const tq::EZstdError&) {
    }
    if (accepted && !readPast && size > 0) {
        static std::vector<uint8_t> theirs(Limit);
        const size_t n = ZSTD_decompress(theirs.data(), theirs.size(), data, size);
        if (!ZSTD_isError(n) && (n != ours.size() || !std::equal(ours.begin(), ours.end(), theirs.begin())))
            tq::fuzz::Fail("data the reference library accepts decoded to other bytes");
    }

    if (size < 1) return 0;
    const uint8_t settings = data[0];
    const uint8_t* plain = data + 1;
    const size_t plainSize = size - 1;
    std::vector<uint8_t> frame(ZSTD_compressBound(plainSize));
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1 + (settings & 15) % 19);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, (settings >> 4) & 1);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, (settings >> 5) & 1);
    const size_t n = ZSTD_compress2(cctx, frame.data(), frame.size(), plain, plainSize);
    ZSTD_freeCCtx(cctx);
    if (ZSTD_isError(n)) tq::fuzz::Fail("the reference library could not compress");
    std::vector<uint8_t> back;
    try {
        back = tq::ZstdDecompress(frame.data(), n);
    } catch (const tq::EZstdError&) {
        tq::fuzz::Fail("a frame made by the reference library was refused");
    }
    if (back.size() != plainSize || !std::equal(back.begin(), back.end(), plain))
        tq::fuzz::Fail("a frame made by the reference library decoded to other bytes");
    return 0;
}
