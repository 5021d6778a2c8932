#include "brushes/zstd_decoder.h"

#include "zstd_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace tq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Decode(const Bytes& b, size_t limit = 0x7FFFFFFF) { return ZstdDecompress(b.data(), b.size(), limit); }

std::string DecodeError(const Bytes& b, size_t limit = 0x7FFFFFFF) {
    try {
        Decode(b, limit);
    } catch (const EZstdError& e) {
        return e.what();
    }
    return "no error";
}

const char* const Corrupt = "Corrupt Zstandard data";

const Bytes Magic = {0x28, 0xB5, 0x2F, 0xFD};

// Frame header: magic, descriptor, then the given window/dictionary/size bytes.
Bytes Header(uint8_t descriptor, const Bytes& fields = {}) { return Join({Magic, {descriptor}, fields}); }

Bytes BlockHeader(bool last, int type, uint32_t size) {
    const uint32_t v = (last ? 1u : 0u) | uint32_t(type) << 1 | size << 3;
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
}

Bytes RawBlock(bool last, const Bytes& data) { return Join({BlockHeader(last, 0, uint32_t(data.size())), data}); }

// Single-segment frame with a one-byte content size.
Bytes Frame(uint8_t contentSize, const Bytes& blocks) { return Join({Header(0x20, {contentSize}), blocks}); }

// Compressed block: raw literals "ab", one sequence with every table in RLE mode
// (literal length code 2, offset code 2, match length code 7 = 10), offset value
// 4 + 0 extra bits = offset 1. The bitstream byte holds the marker over two zero bits.
const Bytes OffsetOneLengthTen = {0x10, 'a', 'b', 0x01, 0x54, 0x02, 0x02, 0x07, 0x04};

Bytes CompressedBlock(bool last, const Bytes& body) { return Join({BlockHeader(last, 2, uint32_t(body.size())), body}); }

// Literals section header of compressed (type 2) or treeless (type 3) literals in
// one stream, 10-bit sizes.
Bytes HuffLiteralsHeader(int type, uint32_t regenerated, uint32_t compressed) {
    const uint32_t v = uint32_t(type) | regenerated << 4 | compressed << 14;
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
}

// Huffman description by direct weights: symbols 0..97 with 'a' (97) weighted 1 and
// the implied last symbol 'b' weighted 1: one-bit codes, 0 = 'a', 1 = 'b'.
Bytes TwoLetterTree() {
    Bytes d(1 + 49, 0);
    d[0] = uint8_t(127 + 98);
    d[1 + 48] = 0x01;
    return d;
}
// "abba" read from the top: bits 0, 1, 1, 0 under the marker at bit 4.
const Bytes AbbaStream = {0x16};

std::string GeneratedWords(int n) {
    static const char* const Words[8] = {"brush", "tip", "paint", "canvas", "stroke", "colour", "light", "shade"};
    uint32_t s = 12345;
    std::string out;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        if (i) out += ' ';
        out += Words[(s >> 16) % 8];
    }
    return out;
}

std::string GeneratedLetters(int n) {
    uint32_t s = 777;
    std::string out;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        out += char('a' + (s >> 16) % 16);
    }
    return out;
}

TEST(ZstdDecoder, EmptyInputAndSkippableFrameGiveNothing) {
    EXPECT_TRUE(Decode({}).empty());
    EXPECT_TRUE(Decode({0x50, 0x2A, 0x4D, 0x18, 0x03, 0x00, 0x00, 0x00, 1, 2, 3}).empty());
    EXPECT_TRUE(Decode({0x5F, 0x2A, 0x4D, 0x18, 0x00, 0x00, 0x00, 0x00}).empty());
}

TEST(ZstdDecoder, RawAndRleBlocks) {
    EXPECT_EQ(Decode(Frame(5, RawBlock(true, Text("hello")))), Text("hello"));
    EXPECT_EQ(Decode(Frame(10, Join({BlockHeader(true, 1, 10), {'z'}}))), Text("zzzzzzzzzz"));
    // Several blocks, last bit only on the last; no content size (not single segment,
    // one window byte).
    EXPECT_EQ(Decode(Join({Header(0x00, {0x00}), RawBlock(false, Text("ab")), BlockHeader(false, 1, 3), {'c'},
                           RawBlock(true, Text("d"))})),
              Text("abcccd"));
}

TEST(ZstdDecoder, MatchWithOffsetOneRepeatsTheLastByte) {
    EXPECT_EQ(Decode(Frame(12, CompressedBlock(true, OffsetOneLengthTen))), Text("abbbbbbbbbbb"));
}

TEST(ZstdDecoder, TwoFramesJoinButMatchesStayInTheirFrame) {
    EXPECT_EQ(Decode(Join({Frame(5, RawBlock(true, Text("hello"))), Frame(3, RawBlock(true, Text("abc")))})),
              Text("helloabc"));
    // Second frame: no literals, one sequence of offset 1 (value 4) and length 3: it
    // would copy from the first frame's output.
    const Bytes reachBack = {0x00, 0x01, 0x54, 0x00, 0x02, 0x00, 0x04};
    EXPECT_EQ(DecodeError(Join({Frame(5, RawBlock(true, Text("hello"))), Frame(3, CompressedBlock(true, reachBack))})),
              Corrupt);
}

TEST(ZstdDecoder, OneToThreeBytesAfterTheLastFrameAreCorrupt) {
    const Bytes frame = Frame(2, RawBlock(true, Text("ok")));
    for (size_t extra = 1; extra <= 3; ++extra) {
        Bytes b = frame;
        b.insert(b.end(), extra, 0x28);
        EXPECT_EQ(DecodeError(b), Corrupt) << extra;
    }
}

TEST(ZstdDecoder, DictionaryIdOfZeroIsAcceptedAnyOtherRefused) {
    // Descriptor 0x21: single segment, one-byte dictionary ID, one-byte content size.
    EXPECT_EQ(Decode(Join({Header(0x21, {0x00, 0x02}), RawBlock(true, Text("ok"))})), Text("ok"));
    EXPECT_EQ(DecodeError(Join({Header(0x21, {0x01, 0x02}), RawBlock(true, Text("ok"))})),
              "Zstandard dictionaries are not supported");
    EXPECT_EQ(DecodeError(Join({Header(0x23, {0, 0, 0, 7, 0x02}), RawBlock(true, Text("ok"))})),
              "Zstandard dictionaries are not supported");
}

TEST(ZstdDecoder, TwoByteContentSizeCountsFrom256) {
    const Bytes header = Header(0x60, {0x00, 0x00}); // single segment, 2-byte size 0 = 256
    EXPECT_EQ(Decode(Join({header, BlockHeader(true, 1, 256), {'x'}})), Bytes(256, 'x'));
    EXPECT_EQ(DecodeError(Join({header, BlockHeader(true, 1, 255), {'x'}})), Corrupt);
}

TEST(ZstdDecoder, BlockSizeLimit) {
    const Bytes noSize = Header(0x00, {0x00});
    EXPECT_EQ(Decode(Join({noSize, BlockHeader(true, 1, 131072), {'q'}})).size(), 131072u);
    EXPECT_EQ(Decode(Join({noSize, RawBlock(true, Bytes(131072, 7))})), Bytes(131072, 7));
    EXPECT_EQ(DecodeError(Join({noSize, BlockHeader(true, 1, 131073), {'q'}})), Corrupt);
    EXPECT_EQ(DecodeError(Join({noSize, BlockHeader(true, 0, 131073), Bytes(131073, 7)})), Corrupt);
}

TEST(ZstdDecoder, TreelessLiteralsNeedAnEarlierTreeInTheFrame) {
    const Bytes withTree = Join({HuffLiteralsHeader(2, 4, 51), TwoLetterTree(), AbbaStream, {0x00}});
    const Bytes treeless = Join({HuffLiteralsHeader(3, 4, 1), AbbaStream, {0x00}});
    const Bytes noSize = Header(0x00, {0x00});
    EXPECT_EQ(Decode(Join({noSize, CompressedBlock(true, withTree)})), Text("abba"));
    EXPECT_EQ(Decode(Join({noSize, CompressedBlock(false, withTree), CompressedBlock(true, treeless)})),
              Text("abbaabba"));
    EXPECT_EQ(DecodeError(Join({noSize, CompressedBlock(true, treeless)})), Corrupt);
    // The tree does not carry over into the next frame.
    EXPECT_EQ(DecodeError(Join({noSize, CompressedBlock(true, withTree), noSize, CompressedBlock(true, treeless)})),
              Corrupt);
}

TEST(ZstdDecoder, WrongChecksumIsNotVerified) {
    // Descriptor 0x24: single segment, checksum flag.
    EXPECT_EQ(Decode(Join({Header(0x24, {0x02}), RawBlock(true, Text("ok")), {0xDE, 0xAD, 0xBE, 0xEF}})), Text("ok"));
    EXPECT_EQ(DecodeError(Join({Header(0x24, {0x02}), RawBlock(true, Text("ok")), {0xDE, 0xAD}})), Corrupt);
}

TEST(ZstdDecoder, OutputLimitRefusesBeforeGrowingPastIt) {
    const Bytes rle = Join({Header(0x00, {0x00}), BlockHeader(true, 1, 1000), {'r'}});
    EXPECT_EQ(Decode(rle, 1000).size(), 1000u);
    EXPECT_EQ(DecodeError(rle, 999), Corrupt);
    // A 4 GiB content size under a small limit: refused once the output passes the
    // limit, never reserved in full.
    const Bytes bomb = Join({Header(0xA0, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}), BlockHeader(false, 1, 131072),
                             {'b'}, BlockHeader(true, 1, 131072), {'b'}});
    EXPECT_EQ(DecodeError(bomb, 200000), Corrupt);
    EXPECT_EQ(DecodeError(Frame(12, CompressedBlock(true, OffsetOneLengthTen)), 11), Corrupt);
}

TEST(ZstdDecoder, FramesMadeByTheZstdTool) {
    const std::string words = GeneratedWords(400), letters = GeneratedLetters(3000);
    EXPECT_EQ(Decode(zstd_fixtures::WordsLevel19), Text(words));
    EXPECT_EQ(Decode(zstd_fixtures::LettersLevel3Checked), Text(letters));
    EXPECT_EQ(Decode(zstd_fixtures::LettersFromPipe), Text(letters));
    EXPECT_EQ(Decode(Join({zstd_fixtures::WordsLevel19, zstd_fixtures::LettersFromPipe, zstd_fixtures::WordsLevel19})),
              Text(words + letters + words));
}

TEST(ZstdDecoder, DamagedToolFramesAreRefusedOrDecodeWithoutCrashing) {
    // Every truncation of a real frame is refused: the content size or the block
    // structure no longer fits.
    const Bytes& full = zstd_fixtures::WordsLevel19;
    for (size_t n = 1; n < full.size(); ++n)
        EXPECT_EQ(DecodeError(Bytes(full.begin(), full.begin() + n)), Corrupt) << n;
    // Flipped bits must give an error or some output, never a crash.
    for (size_t i = 0; i < full.size(); ++i) {
        Bytes b = full;
        b[i] ^= 0x5A;
        try {
            Decode(b, 1 << 20);
        } catch (const EZstdError&) {
        }
    }
}

struct RefusalCase {
    const char* name;
    Bytes data;
};

TEST(ZstdDecoder, RefusalRules) {
    const Bytes noSize = Header(0x00, {0x00});
    const RefusalCase cases[] = {
        {"unknown magic", {0x28, 0xB5, 0x2F, 0xFE, 0x20, 0x00, 0x01, 0x00, 0x00}},
        {"frame of only the magic", Magic},
        {"reserved descriptor bit", Join({Header(0x28, {0x00}), RawBlock(true, {})})},
        {"header beyond the input", Header(0xE0, {0x01, 0x02})},
        {"skippable frame beyond the input", {0x50, 0x2A, 0x4D, 0x18, 0x09, 0x00, 0x00, 0x00, 1, 2}},
        {"reserved block type", Join({noSize, BlockHeader(true, 3, 0)})},
        {"raw block data missing", Join({noSize, BlockHeader(true, 0, 5), Text("abc")})},
        {"RLE byte missing", Join({noSize, BlockHeader(true, 1, 5)})},
        {"compressed block beyond input", Join({noSize, BlockHeader(true, 2, 9), Bytes(4, 0)})},
        {"no last block", Join({noSize, RawBlock(false, Text("ab"))})},
        {"content size not met", Frame(6, RawBlock(true, Text("hello")))},
        {"raw literals beyond the block", Join({noSize, CompressedBlock(true, {0x28, 'a', 'b', 0x00})})},
        {"sequences section missing", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b'})})},
        {"missing second count byte", Join({noSize, CompressedBlock(true, {0x00, 0x80})})},
        {"reserved mode bits", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x55, 2, 2, 7, 0x04})})},
        {"RLE literal-length symbol 36", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x54, 36, 2, 7, 0x04})})},
        {"RLE offset symbol 32", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x54, 2, 32, 7, 0x04})})},
        {"RLE match-length symbol 53", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x54, 2, 2, 53, 0x04})})},
        {"bitstream missing", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x54, 2, 2, 7})})},
        {"bitstream ends in a zero byte", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x54, 2, 2, 7, 0x00})})},
        // Literal length code 3 with only two literals.
        {"literal run past the literals", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x54, 3, 2, 7, 0x04})})},
        // Offset code 3 = 8 + 0 - 3 = offset 5, two bytes of output.
        {"offset beyond the output", Join({noSize, CompressedBlock(true, {0x10, 'a', 'b', 0x01, 0x54, 2, 3, 7, 0x08})})},
        // No literals, offset code 0 (value 1) with literal length 0: repeat offset 2,
        // which is 4, with no output yet.
        {"repeat offset beyond the output", Join({noSize, CompressedBlock(true, {0x00, 0x01, 0x54, 0, 0, 0, 0x01})})},
        {"treeless literals first", Join({noSize, CompressedBlock(true, Join({HuffLiteralsHeader(3, 4, 1), AbbaStream, {0x00}}))})},
        {"direct weights missing", Join({noSize, CompressedBlock(true, Join({HuffLiteralsHeader(2, 4, 3), {0x90, 0x11, 0x01}, {0x00}}))})},
        {"four streams in five bytes", Join({noSize, CompressedBlock(true, Join({{uint8_t(0x06 | (8 << 4)), uint8_t((8 >> 4) | (55 << 6)), uint8_t(55 >> 2)}, TwoLetterTree(), {1, 0, 1, 0, 1}, {0x00}}))})},
    };
    for (const RefusalCase& c : cases) EXPECT_EQ(DecodeError(c.data), Corrupt) << c.name;
}

} // namespace
} // namespace tq
