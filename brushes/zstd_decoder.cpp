/*
 * Decompresses Zstandard data held in memory into one byte vector, throwing EZstdError on
 * malformed input. ZstdDecoder walks the frames and their blocks; a compressed block first fills a
 * literal buffer, through Huffman codes if needed, and then runs sequences that copy literals and
 * earlier output. FSE tables drive both the sequence codes and the packed Huffman weights, and
 * their bitstreams are read backwards. Output, literal buffer, tables and repeat offsets are
 * shared state in the decoder, so blocks have to be decoded in stream order.
 */
#include "brushes/zstd_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tq {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit readers load little-endian words");

// Bounds a block's size and its literal count. Run allocates the literal buffer at this size, so
// the checks against it keep literal writes inside the buffer.
constexpr size_t MaxBlockSize = 131072;
// Limits what a frame's declared content size can allocate up front; larger output grows as it is
// really decoded.
constexpr size_t MaxReserve = 67108864;

[[noreturn]] void RaiseZstdCorrupt() { throw EZstdError("Corrupt Zstandard data"); }

// Index of the highest set bit: 1 gives 0, 5 gives 2. Zero would give -1, so callers rule it out
// first.
int HighBit(uint32_t v) { return 31 - std::countl_zero(v); }

uint32_t ReadLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Decoding table indexed by state. A state yields its symbol, and the next state is Base plus
// NumBits freshly read bits. The 512 entries fit an accuracy log of 9, the largest that callers
// allow.
struct FSETable {
    int AccLog = 0;
    uint8_t Symbols[512] = {};
    uint8_t NumBits[512] = {};
    uint16_t Base[512] = {};
};

// Indexed by the next MaxBits bits of a stream, so one lookup gives the symbol and its true code
// length. 2048 entries fit the longest permitted code, 11 bits.
struct HufTable {
    int MaxBits = 0;
    uint8_t Symbols[2048] = {};
    uint8_t NumBits[2048] = {};
};

// Backward bitstream: read from the last bit (below the start marker) towards the
// first; bits before the stream's start read as 0, up to 64 of them.
class BackwardBits {
public:
    BackwardBits(const uint8_t* data, size_t size) : Data(data), Size(static_cast<int64_t>(size)) {
        // The highest set bit of the last byte is the start marker, so a zero last byte has no
        // marker and cannot be read.
        if (size == 0 || data[size - 1] == 0) RaiseZstdCorrupt();
        // Pos counts the unread bits, marker excluded. Two bytes ending in 0x05 give 8 + 2 = 10,
        // so bits 9 down to 0 remain.
        Pos = (Size - 1) * 8 + HighBit(data[size - 1]);
    }
    uint32_t Peek(int n) const {
        if (n == 0) return 0;
        const int64_t lo = Pos - n;
        // The fast path loads eight bytes at once and is taken only when all of them lie inside
        // the buffer. At most 7 shifted bits plus the 31 of the longest read fit in 64. Otherwise
        // the bits are gathered one by one.
        if (lo >= 0 && (lo >> 3) + 8 <= Size) {
            uint64_t v;
            std::memcpy(&v, Data + (lo >> 3), 8);
            return static_cast<uint32_t>((v >> (lo & 7)) & ((uint64_t(1) << n) - 1));
        }
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const int64_t b = lo + i;
            if (b >= 0 && (b >> 3) < Size && ((Data[b >> 3] >> (b & 7)) & 1)) v |= uint32_t(1) << i;
        }
        return v;
    }
    void Skip(int n) {
        Pos -= n;
        if (Pos < -64) RaiseZstdCorrupt();
    }
    uint32_t Read(int n) {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    // Pos 0 means the stream was used up exactly; only a negative value means that padding bits
    // were consumed.
    bool Overflowed() const { return Pos < 0; }

private:
    const uint8_t* Data;
    int64_t Size;
    int64_t Pos;
};

// Reads an FSE table description (forward bitstream); returns the bytes it used.
size_t ReadFSEDescription(const uint8_t* data, size_t size, int maxAccLog, int maxSymbol, int16_t* norm,
                          int& accLog) {
    // Bits past the end read as 0 here, so the loop can run over the end without touching foreign
    // memory; the final check on the byte count rejects such input.
    auto bits = [&](int64_t pos, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const int64_t b = pos + i;
            if ((b >> 3) < static_cast<int64_t>(size) && ((data[b >> 3] >> (b & 7)) & 1)) v |= uint32_t(1) << i;
        }
        return v;
    };
    if (size < 1) RaiseZstdCorrupt();
    accLog = (data[0] & 15) + 5;
    if (accLog > maxAccLog) RaiseZstdCorrupt();
    int64_t pos = 4;
    // Holds the table cells still to be shared out plus one, so the loop ends at 1 rather than 0.
    int remaining = (1 << accLog) + 1;
    int threshold = 1 << accLog;
    int nbBits = accLog + 1;
    int symbol = 0;
    bool previous0 = false;
    for (int s = 0; s <= maxSymbol; ++s) norm[s] = 0;
    while (remaining > 1) {
        if (symbol > maxSymbol) RaiseZstdCorrupt();
        if (previous0) {
            int n0 = symbol;
            // After a zero probability, two-bit flags tell how many more symbols are zero. A flag
            // of 3 adds three and continues; so flags 3 then 1 skip four symbols.
            for (;;) {
                const uint32_t flag = bits(pos, 2);
                pos += 2;
                n0 += static_cast<int>(flag);
                if (n0 > maxSymbol + 1) RaiseZstdCorrupt();
                if (pos > static_cast<int64_t>(size) * 8) RaiseZstdCorrupt();
                if (flag != 3) break;
            }
            while (symbol < n0) norm[symbol++] = 0;
            if (symbol > maxSymbol) RaiseZstdCorrupt();
        }
        // Small values are stored with one bit less. At accuracy log 5 the start is remaining 33,
        // threshold 32 and nbBits 6, so max is 30. Low five bits below 30 are the whole value;
        // otherwise six bits are read, and 63 becomes 63 - 30 = 33.
        const int max = (2 * threshold - 1) - remaining;
        int count;
        const uint32_t low = bits(pos, nbBits - 1);
        if (static_cast<int>(low) < max) {
            count = static_cast<int>(low);
            pos += nbBits - 1;
        } else {
            count = static_cast<int>(bits(pos, nbBits));
            if (count >= threshold) count -= max;
            pos += nbBits;
        }
        // The stored value is the probability plus one. A stored 0 becomes -1, a symbol rarer than
        // one cell, which still takes one cell from the remainder.
        --count;
        remaining -= count < 0 ? -count : count;
        if (remaining < 1) RaiseZstdCorrupt();
        norm[symbol++] = static_cast<int16_t>(count);
        previous0 = count == 0;
        // As fewer cells remain, the possible values shrink, and the field width has to shrink
        // with them to stay in step with the stream.
        while (remaining < threshold) {
            --nbBits;
            threshold >>= 1;
        }
    }
    if (remaining != 1) RaiseZstdCorrupt();
    const size_t used = static_cast<size_t>((pos + 7) >> 3);
    if (used > size) RaiseZstdCorrupt();
    return used;
}

void BuildFSETable(FSETable& t, const int16_t* norm, int maxSymbol, int accLog) {
    const int size = 1 << accLog;
    int high = size - 1;
    uint16_t next[256];
    t.AccLog = accLog;
    for (int s = 0; s <= maxSymbol; ++s) {
        // Symbols with probability -1 get one cell each from the top of the table down. Their
        // count of 1 leads below to a full accLog bits and base 0, so any state can follow.
        if (norm[s] == -1) {
            t.Symbols[high--] = static_cast<uint8_t>(s);
            next[s] = 1;
        } else {
            next[s] = static_cast<uint16_t>(std::max<int>(norm[s], 0));
        }
    }
    // The step is odd for the sizes used here, 32 and up, and the size is a power of two, so the
    // walk visits each cell once before it returns to 0. Cells above `high` are passed over
    // because the rare symbols hold them.
    const int step = (size >> 1) + (size >> 3) + 3, mask = size - 1;
    int pos = 0;
    for (int s = 0; s <= maxSymbol; ++s)
        for (int i = 0; i < norm[s]; ++i) {
            t.Symbols[pos] = static_cast<uint8_t>(s);
            do pos = (pos + step) & mask;
            while (pos > high);
        }
    // The walk ends at 0 only if the probabilities filled the table exactly.
    if (pos != 0) RaiseZstdCorrupt();
    for (int u = 0; u < size; ++u) {
        const int s = t.Symbols[u];
        // Numbering a symbol's cells from its probability up splits the whole state range among
        // them. With accLog 5 and probability 3, the numbers 3, 4, 5 give 4, 3, 3 bits and bases
        // 16, 0, 8, which covers states 16..31, 0..7 and 8..15.
        const int nextState = next[s]++;
        const int nb = accLog - HighBit(static_cast<uint32_t>(nextState));
        t.NumBits[u] = static_cast<uint8_t>(nb);
        t.Base[u] = static_cast<uint16_t>((nextState << nb) - size);
    }
}

void BuildPredefined(FSETable& t, const int16_t* dist, int count, int accLog) {
    int16_t norm[256] = {};
    std::copy(dist, dist + count, norm);
    BuildFSETable(t, norm, count - 1, accLog);
}

// Predefined distributions of the Zstandard format for literal lengths, match lengths and offsets.
// With -1 counted as one cell they sum to 64, 64 and 32, which has to match the accuracy logs 6, 6
// and 5 passed to BuildPredefined.
constexpr int16_t LLDefault[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2,
                                   2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
constexpr int16_t MLDefault[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
constexpr int16_t OFDefault[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

// A length is the base of its code plus the number read from its extra bits. Literal code 25 has
// base 64 and 6 extra bits, so it covers 64..127. Match codes work alike but start at length 3.
constexpr uint32_t LLBase[36] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   10,   11,   12,   13,   14,    15,    16,    18,
                                 20, 22, 24, 28, 32, 40, 48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr uint8_t LLExtra[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  1,  1,
                                 1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint32_t MLBase[53] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  13,  14,  15,   16,   17,   18,   19,    20,
                                 21, 22, 23, 24, 25, 26, 27, 28, 29,  30,  31,  32,  33,   34,   35,   37,   39,    41,
                                 43, 47, 51, 59, 67, 83, 99, 131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
constexpr uint8_t MLExtra[53] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                                 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The literal buffer is overwritten by each compressed block, while the tables outlive a block so
// that a later one can reuse them.
class ZstdDecoder {
public:
    explicit ZstdDecoder(size_t limit) : Limit(limit) {}

    // Set once a literal or sequence bitstream was read past its start.
    bool ReadPastStart = false;

    // Accepts several frames in a row and appends their output. Each pass consumes a whole frame,
    // so leftover bytes that start no known frame raise an error.
    std::vector<uint8_t> Run(const uint8_t* data, size_t length) {
        Lit.assign(MaxBlockSize, 0);
        OutLen = 0;
        size_t pos = 0;
        while (pos < length) {
            if (length - pos < 4) RaiseZstdCorrupt();
            const uint32_t magic = ReadLE(data + pos, 4);
            if (magic == 0xFD2FB528u) {
                pos += DecodeZstdFrame(data + pos, length - pos);
            } else if (magic >= 0x184D2A50u && magic <= 0x184D2A5Fu) {
                if (length - pos < 8) RaiseZstdCorrupt();
                // Skippable frames carry their payload length after the magic. The sum is formed
                // in 64 bits so that a length near 2^32 cannot wrap where size_t is narrower.
                const uint64_t skip = 8 + uint64_t(ReadLE(data + pos + 4, 4));
                if (skip > length - pos) RaiseZstdCorrupt();
                pos += static_cast<size_t>(skip);
            } else {
                RaiseZstdCorrupt();
            }
        }
        // The vector may have been enlarged ahead of the data, so the unused tail is cut off.
        Out.resize(OutLen);
        return std::move(Out);
    }

private:
    std::vector<uint8_t> Out;
    // Bytes really written; Out.size() may be larger and is only room in hand.
    size_t OutLen = 0;
    // Output position where the current frame began. Matches may not reach behind it, even though
    // earlier frames lie in the same vector.
    size_t FrameStart = 0;
    size_t Limit;
    uint32_t Rep[3] = {1, 4, 8};
    FSETable LL, OF, ML;
    HufTable Huf;
    bool HasHuf = false;
    std::vector<uint8_t> Lit;
    size_t LitLen = 0;

    // Claims the next n output bytes and returns where to write them. The resize can move the
    // buffer, so pointers from before a call must not be used after it. OutLen never exceeds
    // Limit, which keeps the subtraction from wrapping; doubling keeps the number of reallocations
    // low.
    uint8_t* Grow(size_t n) {
        if (n > Limit - OutLen) RaiseZstdCorrupt();
        if (OutLen + n > Out.size()) Out.resize(std::max(Out.size() * 2, OutLen + n));
        uint8_t* at = Out.data() + OutLen;
        OutLen += n;
        return at;
    }

    size_t DecodeZstdFrame(const uint8_t* data, size_t length) {
        if (length <= 4) RaiseZstdCorrupt();
        const uint8_t desc = data[4];
        if (desc & 8) RaiseZstdCorrupt();
        const bool single = desc & 32;
        static const int DictSizes[4] = {0, 1, 2, 4};
        const int dictSize = DictSizes[desc & 3];
        const int fcsFlag = desc >> 6;
        // Flag 0 means no size field, except in a single-segment frame, where it means one byte.
        const int fcsSize = fcsFlag == 0 ? (single ? 1 : 0) : (fcsFlag == 1 ? 2 : (fcsFlag == 2 ? 4 : 8));
        // Four magic bytes and the descriptor come first; a frame that is not single-segment also
        // has a window byte, which is passed over because the whole output stays in memory.
        size_t pos = 5 + (single ? 0 : 1);
        if (pos + dictSize + fcsSize > length) RaiseZstdCorrupt();
        // A missing ID reads as 0, and a stored ID of 0 is accepted in the same way.
        if (ReadLE(data + pos, dictSize) != 0) throw EZstdError("Zstandard dictionaries are not supported");
        pos += dictSize;
        bool hasSize = fcsSize > 0;
        uint64_t contentSize = 0;
        if (fcsSize == 8)
            contentSize = uint64_t(ReadLE(data + pos, 4)) | (uint64_t(ReadLE(data + pos + 4, 4)) << 32);
        else
            contentSize = ReadLE(data + pos, fcsSize);
        // The two-byte form is offset by 256, so a stored 0 means 256 bytes.
        if (fcsSize == 2) contentSize += 256;
        pos += fcsSize;
        if (hasSize) {
            // The declared size is only a hint for allocation here; the real length is compared
            // with it once the last block is done.
            const uint64_t ahead = std::min<uint64_t>({contentSize, MaxReserve, Limit - OutLen});
            if (OutLen + ahead > Out.size()) Out.resize(OutLen + static_cast<size_t>(ahead));
        }
        FrameStart = OutLen;
        // Repeat offsets and the Huffman table must not carry over from one frame to the next.
        Rep[0] = 1, Rep[1] = 4, Rep[2] = 8;
        HasHuf = false;
        for (;;) {
            if (length - pos < 3) RaiseZstdCorrupt();
            const uint32_t header = ReadLE(data + pos, 3);
            pos += 3;
            const bool last = header & 1;
            const int type = (header >> 1) & 3;
            // Bit 0 marks the last block, bits 1 and 2 hold the type and the rest the size. A
            // header of 0x55 is a last block of type 2 with 10 bytes.
            const size_t size = header >> 3;
            if (size > MaxBlockSize) RaiseZstdCorrupt();
            if (type == 0) {
                if (length - pos < size) RaiseZstdCorrupt();
                if (size) std::memcpy(Grow(size), data + pos, size);
                pos += size;
            } else if (type == 1) {
                // In a run block the size counts output bytes; the input holds just the one byte
                // to repeat.
                if (length - pos < 1) RaiseZstdCorrupt();
                if (size) std::memset(Grow(size), data[pos], size);
                pos += 1;
            } else if (type == 2) {
                if (length - pos < size) RaiseZstdCorrupt();
                DecodeZstdBlock(data + pos, size);
                pos += size;
            } else {
                RaiseZstdCorrupt();
            }
            if (last) break;
        }
        if (desc & 4) {
            if (length - pos < 4) RaiseZstdCorrupt();
            pos += 4;
        }
        if (hasSize && OutLen - FrameStart != contentSize) RaiseZstdCorrupt();
        return pos;
    }

    // Literals have to come first: their section tells where the sequences start, and the
    // sequences copy from Lit.
    void DecodeZstdBlock(const uint8_t* data, size_t size) {
        const size_t used = DecodeZstdLiterals(data, size);
        DecodeZstdSequences(data + used, size - used);
    }

    // Fills Lit and LitLen and returns the bytes consumed. Types 0 and 1 are raw and repeated
    // bytes; type 2 brings its own Huffman table and type 3 uses the previous one.
    size_t DecodeZstdLiterals(const uint8_t* data, size_t size) {
        if (size < 1) RaiseZstdCorrupt();
        const int type = data[0] & 3, sizeFormat = (data[0] >> 2) & 3;
        if (type <= 1) {
            size_t header, regen;
            // The one-byte header needs just one format bit, so the second bit already belongs to
            // the size; that is why 0 and 2 are the same case.
            if (sizeFormat == 0 || sizeFormat == 2) {
                header = 1;
                regen = data[0] >> 3;
            } else if (sizeFormat == 1) {
                header = 2;
                if (size < 2) RaiseZstdCorrupt();
                regen = (data[0] >> 4) + (size_t(data[1]) << 4);
            } else {
                header = 3;
                if (size < 3) RaiseZstdCorrupt();
                regen = (data[0] >> 4) + (size_t(data[1]) << 4) + (size_t(data[2]) << 12);
            }
            if (regen > MaxBlockSize) RaiseZstdCorrupt();
            if (type == 0) {
                if (size - header < regen) RaiseZstdCorrupt();
                if (regen) std::memcpy(Lit.data(), data + header, regen);
                LitLen = regen;
                return header + regen;
            }
            if (size - header < 1) RaiseZstdCorrupt();
            std::memset(Lit.data(), data[header], regen);
            LitLen = regen;
            return header + 1;
        }
        size_t header, regen, comp;
        // Only format 0 is a single stream; format 1 has the same header layout but four streams.
        const bool fourStreams = sizeFormat != 0;
        if (sizeFormat <= 1) {
            header = 3;
            if (size < 3) RaiseZstdCorrupt();
            const uint32_t v = ReadLE(data, 3);
            regen = (v >> 4) & 0x3FF;
            comp = (v >> 14) & 0x3FF;
        } else if (sizeFormat == 2) {
            header = 4;
            if (size < 4) RaiseZstdCorrupt();
            const uint32_t v = ReadLE(data, 4);
            regen = (v >> 4) & 0x3FFF;
            comp = v >> 18;
        } else {
            header = 5;
            if (size < 5) RaiseZstdCorrupt();
            const uint32_t v = ReadLE(data, 4);
            regen = (v >> 4) & 0x3FFFF;
            // Both sizes have 18 bits here. The compressed size takes its low ten from the first
            // word and its high eight from the fifth byte.
            comp = (v >> 22) | (size_t(data[4]) << 10);
        }
        if (regen > MaxBlockSize) RaiseZstdCorrupt();
        if (size - header < comp) RaiseZstdCorrupt();
        const uint8_t* p = data + header;
        size_t n = comp;
        if (type == 2) {
            const size_t used = ReadHuffmanDescription(p, n);
            p += used;
            // The table description counts towards the compressed size, so what is left belongs to
            // the streams.
            n -= used;
            HasHuf = true;
        } else if (!HasHuf) {
            RaiseZstdCorrupt();
        }
        if (!fourStreams) {
            DecodeHuffmanStream(p, n, Lit.data(), regen);
        } else {
            // Three 16-bit lengths precede the four streams. The fourth length is what remains,
            // and the check below makes sure it is at least one byte.
            if (n <= 5) RaiseZstdCorrupt();
            const size_t s1 = ReadLE(p, 2), s2 = ReadLE(p + 2, 2), s3 = ReadLE(p + 4, 2);
            const size_t total = n - 6;
            if (s1 + s2 + s3 >= total) RaiseZstdCorrupt();
            const size_t s4 = total - s1 - s2 - s3;
            // The first three streams yield equal parts, the fourth the rest: 10 literals split
            // into 3, 3, 3 and 1. With 5 the part would be 2, and 3 * 2 exceeds 5, so that is
            // rejected.
            const size_t segment = (regen + 3) / 4;
            if (3 * segment > regen) RaiseZstdCorrupt();
            const uint8_t* q = p + 6;
            DecodeHuffmanStream(q, s1, Lit.data(), segment);
            DecodeHuffmanStream(q + s1, s2, Lit.data() + segment, segment);
            DecodeHuffmanStream(q + s1 + s2, s3, Lit.data() + 2 * segment, segment);
            DecodeHuffmanStream(q + s1 + s2 + s3, s4, Lit.data() + 3 * segment, regen - 3 * segment);
        }
        LitLen = regen;
        return header + comp;
    }

    size_t ReadHuffmanDescription(const uint8_t* data, size_t size) {
        if (size < 1) RaiseZstdCorrupt();
        const int headerByte = data[0];
        uint8_t weights[256] = {};
        int count = 0;
        size_t used;
        // From 128 up, the byte gives the number of weights, stored as two per byte: 129 means two
        // weights in one byte. Below that it is the byte length of FSE-coded weights.
        if (headerByte >= 128) {
            count = headerByte - 127;
            const size_t bytes = (static_cast<size_t>(count) + 1) / 2;
            if (size - 1 < bytes) RaiseZstdCorrupt();
            for (int i = 0; i < count; ++i) {
                const uint8_t b = data[1 + i / 2];
                weights[i] = (i % 2 == 0) ? (b >> 4) : (b & 15);
            }
            used = 1 + bytes;
        } else {
            const size_t bytes = static_cast<size_t>(headerByte);
            if (size - 1 < bytes) RaiseZstdCorrupt();
            const uint8_t* p = data + 1;
            int16_t norm[256];
            int accLog;
            const size_t desc = ReadFSEDescription(p, bytes, 6, 255, norm, accLog);
            if (desc >= bytes) RaiseZstdCorrupt();
            FSETable table;
            BuildFSETable(table, norm, 255, accLog);
            BackwardBits bits(p + desc, bytes - desc);
            int s1 = static_cast<int>(bits.Read(accLog)), s2 = static_cast<int>(bits.Read(accLog));
            auto emit = [&](int& state) {
                if (count >= 255) RaiseZstdCorrupt();
                weights[count++] = table.Symbols[state];
                state = table.Base[state] + static_cast<int>(bits.Read(table.NumBits[state]));
            };
            // Two states take turns on one bitstream. When an update runs past the start, the
            // other state still holds one valid symbol, which is emitted before stopping. The
            // limit of 255 leaves room for the implied last weight.
            for (;;) {
                emit(s1);
                if (bits.Overflowed()) {
                    emit(s2);
                    break;
                }
                emit(s2);
                if (bits.Overflowed()) {
                    emit(s1);
                    break;
                }
            }
            used = 1 + bytes;
        }
        uint32_t sum = 0;
        for (int i = 0; i < count; ++i) {
            if (weights[i] > 11) RaiseZstdCorrupt();
            if (weights[i]) sum += uint32_t(1) << (weights[i] - 1);
        }
        if (sum == 0) RaiseZstdCorrupt();
        // The last weight is not stored: it fills the sum up to the next power of two, so the gap
        // has to be a power of two itself. Weights 2 and 1 sum to 2 + 1 = 3, which gives maxBits
        // 2, a gap of 1 and a last weight of 1.
        const int maxBits = HighBit(sum) + 1;
        if (maxBits > 11) RaiseZstdCorrupt();
        const uint32_t rest = (uint32_t(1) << maxBits) - sum;
        if (!std::has_single_bit(rest)) RaiseZstdCorrupt();
        if (count >= 256) RaiseZstdCorrupt();
        weights[count++] = static_cast<uint8_t>(HighBit(rest) + 1);
        Huf.MaxBits = maxBits;
        int position = 0;
        // Cells are assigned by rising weight, then by symbol, and a weight w spans 2^(w-1) cells.
        // For weights 2, 1, 1, symbols 1 and 2 take cells 0 and 1 with two-bit codes, and symbol 0
        // takes cells 2 and 3 with a one-bit code.
        for (int w = 1; w <= maxBits; ++w)
            for (int s = 0; s < count; ++s) {
                if (weights[s] != w) continue;
                const int span = 1 << (w - 1);
                const uint8_t nb = static_cast<uint8_t>(maxBits + 1 - w);
                for (int i = 0; i < span; ++i) {
                    Huf.Symbols[position + i] = static_cast<uint8_t>(s);
                    Huf.NumBits[position + i] = nb;
                }
                position += span;
            }
        return used;
    }

    void DecodeHuffmanStream(const uint8_t* data, size_t size, uint8_t* out, size_t count) {
        BackwardBits bits(data, size);
        const int maxBits = Huf.MaxBits;
        for (size_t i = 0; i < count; ++i) {
            // Looks at the longest possible code but consumes only the length of the one found.
            // Near the start of the stream the lookup is padded with zeros.
            const uint32_t v = bits.Peek(maxBits);
            out[i] = Huf.Symbols[v];
            bits.Skip(Huf.NumBits[v]);
        }
        if (bits.Overflowed()) ReadPastStart = true;
    }

    // Prepares one sequence table and returns how many bytes its description took. Mode 3 takes
    // none and leaves the table as it is, so the previous one is used again.
    size_t SetupZstdTable(FSETable& table, int mode, const FSETable& predefined, int maxSymbol, int maxAccLog,
                          const uint8_t* data, size_t size) {
        switch (mode) {
        case 0: table = predefined; return 0;
        case 1:
            if (size < 1 || data[0] > maxSymbol) RaiseZstdCorrupt();
            // With a single symbol the state stays 0 and reads no bits.
            table.AccLog = 0;
            table.Symbols[0] = data[0];
            table.NumBits[0] = 0;
            table.Base[0] = 0;
            return 1;
        case 2: {
            int16_t norm[256];
            int accLog;
            const size_t used = ReadFSEDescription(data, size, maxAccLog, maxSymbol, norm, accLog);
            BuildFSETable(table, norm, maxSymbol, accLog);
            return used;
        }
        default: return 0;
        }
    }

    void DecodeZstdSequences(const uint8_t* data, size_t size) {
        if (size < 1) RaiseZstdCorrupt();
        size_t pos = 0;
        size_t count = data[0];
        pos = 1;
        // The count takes one to three bytes: 0x81 0x05 means 1 * 256 + 5 = 261.
        if (count >= 128 && count < 255) {
            if (size < 2) RaiseZstdCorrupt();
            count = (count - 128) * 256 + data[1];
            pos = 2;
        } else if (count == 255) {
            if (size < 3) RaiseZstdCorrupt();
            count = ReadLE(data + 1, 2) + 0x7F00;
            pos = 3;
        }
        // Without sequences the block's output is just its literals, and no table or bitstream
        // follows.
        if (count == 0) {
            if (LitLen) std::memcpy(Grow(LitLen), Lit.data(), LitLen);
            return;
        }
        if (size - pos < 1) RaiseZstdCorrupt();
        const uint8_t modes = data[pos++];
        if (modes & 3) RaiseZstdCorrupt();
        // Scratch table, rebuilt before each setup call. The descriptions follow each other as
        // literal lengths, offsets, match lengths, so the calls have to keep that order.
        FSETable predefined;
        BuildPredefined(predefined, LLDefault, 36, 6);
        pos += SetupZstdTable(LL, modes >> 6, predefined, 35, 9, data + pos, size - pos);
        BuildPredefined(predefined, OFDefault, 29, 5);
        pos += SetupZstdTable(OF, (modes >> 4) & 3, predefined, 31, 8, data + pos, size - pos);
        BuildPredefined(predefined, MLDefault, 53, 6);
        pos += SetupZstdTable(ML, (modes >> 2) & 3, predefined, 52, 9, data + pos, size - pos);
        if (size - pos < 1) RaiseZstdCorrupt();
        BackwardBits bits(data + pos, size - pos);
        int sLL = static_cast<int>(bits.Read(LL.AccLog));
        int sOF = static_cast<int>(bits.Read(OF.AccLog));
        int sML = static_cast<int>(bits.Read(ML.AccLog));
        size_t litPos = 0;
        for (size_t n = 0; n < count; ++n) {
            const int ofCode = OF.Symbols[sOF], mlCode = ML.Symbols[sML], llCode = LL.Symbols[sLL];
            if (ofCode >= 32 || mlCode > 52 || llCode > 35) RaiseZstdCorrupt();
            // The extra bits are stored as offset, match length, literal length. Each read moves
            // the shared position, so these three statements cannot be swapped.
            const uint64_t ofValue = (uint64_t(1) << ofCode) + bits.Read(ofCode);
            const size_t matchLength = MLBase[mlCode] + bits.Read(MLExtra[mlCode]);
            const size_t literalLength = LLBase[llCode] + bits.Read(LLExtra[llCode]);
            uint64_t offset;
            // Values above 3 are new offsets plus 3: code 3 with extra bits 5 gives 8 + 5 = 13,
            // offset 10. Values 1 to 3 pick from Rep, which is kept with the latest offset first.
            if (ofValue > 3) {
                offset = ofValue - 3;
                Rep[2] = Rep[1];
                Rep[1] = Rep[0];
                Rep[0] = static_cast<uint32_t>(offset);
            } else {
                // With no literals in between, the choices shift by one: value 1 picks the second
                // offset, and 3 picks the latest minus one. That can come out as 0, which the
                // offset check below rejects.
                const uint64_t v = ofValue + (literalLength == 0 ? 1 : 0);
                if (v == 1) {
                    offset = Rep[0];
                } else if (v == 2) {
                    offset = Rep[1];
                    Rep[1] = Rep[0];
                    Rep[0] = static_cast<uint32_t>(offset);
                } else if (v == 3) {
                    offset = Rep[2];
                    Rep[2] = Rep[1];
                    Rep[1] = Rep[0];
                    Rep[0] = static_cast<uint32_t>(offset);
                } else {
                    offset = uint64_t(Rep[0]) - 1;
                    Rep[2] = Rep[1];
                    Rep[1] = Rep[0];
                    Rep[0] = static_cast<uint32_t>(offset);
                }
            }
            // The last sequence has no state update in the stream. Here the order is literal,
            // match, offset, unlike the initial reads.
            if (n + 1 < count) {
                sLL = LL.Base[sLL] + static_cast<int>(bits.Read(LL.NumBits[sLL]));
                sML = ML.Base[sML] + static_cast<int>(bits.Read(ML.NumBits[sML]));
                sOF = OF.Base[sOF] + static_cast<int>(bits.Read(OF.NumBits[sOF]));
            }
            if (literalLength > LitLen - litPos) RaiseZstdCorrupt();
            if (literalLength) std::memcpy(Grow(literalLength), Lit.data() + litPos, literalLength);
            litPos += literalLength;
            // Checked after the literals are copied, because the offset counts back from the end
            // of them.
            if (offset < 1 || offset > OutLen - FrameStart) RaiseZstdCorrupt();
            uint8_t* to = Grow(matchLength);
            // Derived from the new pointer, since Grow may have moved the output.
            const uint8_t* from = to - offset;
            // An offset shorter than the match makes the ranges overlap, and the copy must then
            // reread bytes it has just written: offset 2 after "ab" with length 5 yields "ababa".
            // memcpy does not allow overlap.
            if (offset < matchLength)
                for (size_t i = 0; i < matchLength; ++i) to[i] = from[i];
            else
                std::memcpy(to, from, matchLength);
        }
        if (bits.Overflowed()) ReadPastStart = true;
        // Literals that no sequence claimed end the block.
        if (litPos < LitLen) std::memcpy(Grow(LitLen - litPos), Lit.data() + litPos, LitLen - litPos);
    }
};

} // namespace

// Empty input yields empty output. The flag is cleared first and set only after a full decode, so
// it stays false when an exception leaves the function.
std::vector<uint8_t> ZstdDecompress(const uint8_t* data, size_t length, size_t outputLimit, bool* readPastStreamStart) {
    if (readPastStreamStart) *readPastStreamStart = false;
    if (length == 0) return {};
    ZstdDecoder decoder(outputLimit);
    std::vector<uint8_t> out = decoder.Run(data, length);
    if (readPastStreamStart) *readPastStreamStart = decoder.ReadPastStart;
    return out;
}

} // namespace tq
