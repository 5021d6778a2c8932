// The .cube reader: any bytes as table text, then, when a table comes out, the
// lookup of a few pixels through it.
#include "effects/photolab/cube_lut.h"
#include "fuzz_support.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const tq::CubeLut lut = tq::ParseCubeLUTBytes(text);
    if (lut.size == 0) {
        if (lut.entries) tq::fuzz::Fail("no table, yet entries");
        if (lut.problem.isEmpty()) tq::fuzz::Fail("no table and nothing said about the text");
        return 0;
    }
    if (!lut.problem.isEmpty()) tq::fuzz::Fail("a table with a problem");
    if (lut.size < tq::kCubeMinSize || lut.size > tq::kCubeMaxSize) tq::fuzz::Fail("table size out of 2..256");
    const size_t n = static_cast<size_t>(lut.size);
    if (!lut.entries || lut.entries->size() != n * n * n) tq::fuzz::Fail("entry count is not size^3");

    // Corners, a middle grey, semi-transparent and transparent pixels, at two intensities.
    const uint32_t src[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFFFF0000u, 0xFF00FF00u,
                            0xFF0000FFu, 0x80402010u, 0x01010101u, 0x00123456u, 0xFF7F3FC0u};
    constexpr int count = sizeof(src) / sizeof(src[0]);
    uint32_t dst[count];
    for (float intensity : {1.0f, 0.5f}) {
        tq::CubeLutRow(tq::MakeCubeLutSampler(lut, intensity), src, dst, count);
        for (int i = 0; i < count; ++i) {
            const uint32_t a = dst[i] >> 24;
            if (a != src[i] >> 24) tq::fuzz::Fail("alpha changed");
            // (Transparent pixels are copied as they are, whatever their colour bytes.)
            if (a != 0 && (((dst[i] >> 16) & 0xFF) > a || ((dst[i] >> 8) & 0xFF) > a || (dst[i] & 0xFF) > a))
                tq::fuzz::Fail("colour above alpha");
        }
        if (dst[8] != src[8]) tq::fuzz::Fail("transparent pixel changed");
    }
    return 0;
}
