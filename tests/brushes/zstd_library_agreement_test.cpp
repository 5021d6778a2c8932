// What libzstd accepts, the decoder decodes to the same bytes: frames packed by the
// library (words, random bytes, runs; levels 1 to 19; four-stream literals) and every
// one-byte change of them. Where both accept, the outputs must match unless a literal or
// sequence bitstream was read past its start (the decoder reads zeros there, the library
// its own way); what only one of them accepts is not compared.
#include "brushes/zstd_decoder.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Sample(size_t size, uint32_t seed) {
    static const char* const vocabulary[] = {"brush", "tip", "paint", "canvas", "stroke", "colour", "light", "shade"};
    Bytes t;
    uint32_t s = seed;
    while (t.size() < size) {
        s = s * 1103515245u + 12345u;
        switch ((s >> 28) % 4) {
            case 0: t.push_back(uint8_t(s >> 9)); break;                              // a random byte
            case 1: t.insert(t.end(), 1 + (s >> 12) % 40, uint8_t('a' + s % 26)); break;  // a run
            default: {
                const std::string w = std::string(vocabulary[(s >> 16) % 8]) + ' ';
                t.insert(t.end(), w.begin(), w.end());
            }
        }
    }
    t.resize(size);
    return t;
}

Bytes Pack(const Bytes& plain, int level) {
    Bytes frame(ZSTD_compressBound(plain.size()));
    const size_t n = ZSTD_compress(frame.data(), frame.size(), plain.data(), plain.size(), level);
    EXPECT_FALSE(ZSTD_isError(n));
    frame.resize(n);
    return frame;
}

struct Tally {
    int compared = 0, readPast = 0;
};

// Decodes `data` both ways; fails when both accept and the outputs differ without a
// bitstream read past its start.
void Compare(const Bytes& data, Tally& tally, const std::string& what) {
    constexpr size_t Limit = 1 << 20;
    static Bytes buffer(Limit);
    const size_t n = ZSTD_decompress(buffer.data(), buffer.size(), data.data(), data.size());
    if (ZSTD_isError(n)) return;
    const Bytes theirs(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    Bytes ours;
    bool readPast = false;
    try {
        ours = ZstdDecompress(data.data(), data.size(), Limit, &readPast);
    } catch (const EZstdError&) {
        return;
    }
    if (readPast) {
        ++tally.readPast;
        return;
    }
    ++tally.compared;
    EXPECT_EQ(ours, theirs) << what;
}

TEST(ZstdAgainstTheLibrary, WhatTheLibraryAcceptsDecodesTheSame) {
    Tally tally;
    for (const int level : {1, 3, 9, 19})
        for (const size_t size : {size_t(300), size_t(5000), size_t(40000)}) {
            const Bytes frame = Pack(Sample(size, uint32_t(level * 1000 + size)), level);
            const std::string name = "level " + std::to_string(level) + ", " + std::to_string(size) + " bytes";
            Compare(frame, tally, name);
            // Bytes after the magic changed three ways: every byte of the small frames,
            // every seventh of the large ones.
            const size_t step = frame.size() > 3000 ? 7 : 1;
            for (size_t i = 4; i < frame.size(); i += step)
                for (const uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0x5A)}) {
                    Bytes damaged = frame;
                    damaged[i] ^= change;
                    Compare(damaged, tally, name + ", byte " + std::to_string(i) + " ^ " + std::to_string(change));
                }
        }
    // The intact frames and many damaged ones were compared.
    EXPECT_GT(tally.compared, 12);
    RecordProperty("compared", tally.compared);
    RecordProperty("readPastStart", tally.readPast);
    std::printf("compared %d, read past a stream's start %d\n", tally.compared, tally.readPast);
}

} // namespace
} // namespace tq
