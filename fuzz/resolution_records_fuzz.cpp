// The resolution-record rewriters of saved JPEG and PNG files on any bytes: the
// record lands where it belongs (or a JPEG with no place for it comes back as it
// was), a second rewrite gives the same bytes (but for a file cut inside APP0), and
// nothing but the documented exception leaves the routines. The first two bytes pick
// the DPI (out-of-range values included: the routines clamp).
#include "fuzz_support.h"
#include "gfx/exceptions.h"
#include "workspace/resolution_records.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return -1;
    const int dpi = int((data[0] << 8) | data[1]) - 1000;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    if (const std::optional<QByteArray> jpeg = tq::JpegWithDpiRecord(bytes, dpi)) {
        if (!jpeg->startsWith("\xFF\xD8")) tq::fuzz::Fail("a rewritten JPEG does not start with its marker");
        if (!jpeg->contains(tq::JpegDpiSegment(dpi)) && *jpeg != bytes)
            tq::fuzz::Fail("a rewritten JPEG lacks the record but was changed");
        const std::optional<QByteArray> again = tq::JpegWithDpiRecord(*jpeg, dpi);
        // A file that ends inside APP0 gets the record after its last byte, where the
        // segment's length still claims it: a second rewrite copies it as part of the
        // segment and adds another. Any other file is rewritten to the same bytes.
        const bool appendedAfterACutSegment = jpeg->endsWith(tq::JpegDpiSegment(dpi));
        if (!again || (*again != *jpeg && !appendedAfterACutSegment))
            tq::fuzz::Fail("a second JPEG rewrite changed the bytes");
    }

    try {
        const QByteArray png = tq::PngWithDpiRecord(bytes, dpi);
        // Right after the signature and the whole first chunk (length, type, data, CRC).
        const uint32_t firstLength = (uint32_t(uint8_t(bytes[8])) << 24) | (uint32_t(uint8_t(bytes[9])) << 16) |
                                     (uint32_t(uint8_t(bytes[10])) << 8) | uint32_t(uint8_t(bytes[11]));
        const qsizetype at = 8 + 12 + qsizetype(firstLength);
        if (png.mid(at, 21) != tq::PngDpiChunk(dpi)) tq::fuzz::Fail("the pHYs record is not after the first chunk");
    } catch (const tq::Exception&) {
        // Too short for a signature and a whole first chunk: the file is kept.
    }
    return 0;
}
