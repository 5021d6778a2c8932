/*
 * Reads brush tips from an ABR file held wholly in memory and appends them to the caller's list.
 * AbrWalk picks the layout by the version in the first two bytes: a counted run of records, or
 * tagged blocks of which one holds the samples. Either way ReadSampleHeader describes a sample,
 * and OnSample has ReadSample decode it if it is usable and the limit is not reached. The walk
 * moves on by the stored lengths, not by what decoding consumed, so one bad sample does not derail
 * the next. A read past the end is thrown up to ReadABRBrushes, which keeps the tips found so far.
 */
#include "brushes/abr_reader.h"

#include "brushes/coverage_tips.h"
#include "core/debug_log.h"

#include <QFile>

#include <cstring>

namespace tq {

namespace {

// 67,108,864 pixels, as much as 8192 x 8192.
constexpr int64_t MaxSamplePixels = 0x4000000;

// Raised when a field of the walk lies beyond the end of the file.
struct TruncatedFile {};

// Big-endian reads from the file held in memory; a read past the end raises
// TruncatedFile.
class AbrBytes {
public:
    // Keeps a pointer into the array without copying it, so the array must outlive the reader.
    explicit AbrBytes(const QByteArray& bytes)
        : Size(bytes.size()), Data(reinterpret_cast<const uint8_t*>(bytes.constData())) {}
    int64_t Size;
    int64_t Pos = 0;

    void Need(int64_t n) const {
        // Comparing with the bytes left, instead of adding n to Pos, cannot overflow for a large
        // n. A negative n is refused, so Skip never moves backwards.
        if (n < 0 || n > Size - Pos) throw TruncatedFile{};
    }
    void Skip(int64_t n) {
        Need(n);
        Pos += n;
    }
    uint8_t U8() {
        Need(1);
        return Data[Pos++];
    }
    int16_t I16() {
        Need(2);
        // The bytes are joined unsigned and then read as signed: FF FE gives -2.
        const auto v = static_cast<int16_t>(uint16_t(Data[Pos]) << 8 | Data[Pos + 1]);
        Pos += 2;
        return v;
    }
    int32_t I32() {
        Need(4);
        const auto v = static_cast<int32_t>(uint32_t(Data[Pos]) << 24 | uint32_t(Data[Pos + 1]) << 16 |
                                            uint32_t(Data[Pos + 2]) << 8 | Data[Pos + 3]);
        Pos += 4;
        return v;
    }
    // Moves past the four bytes whether or not they match, so a caller can go on to the next field
    // either way.
    bool Tag(const char* four) {
        Need(4);
        const bool same = std::memcmp(Data + Pos, four, 4) == 0;
        Pos += 4;
        return same;
    }
    // Not checked against the size; ReadSample compares lengths with the bytes left before it
    // reads through this pointer.
    const uint8_t* At(int64_t pos) const { return Data + pos; }

private:
    const uint8_t* Data;
};

struct AbrSample {
    int W = 0, H = 0, Depth = 0;
    bool Compressed = false;
    int64_t DataPos = 0;
    bool OK = false;
};

// Reads 19 bytes and leaves the position at the pixel data. An unusable header is not an error: OK
// stays false and W and H stay 0.
AbrSample ReadSampleHeader(AbrBytes& in) {
    AbrSample s;
    const int64_t top = in.I32(), left = in.I32(), bottom = in.I32(), right = in.I32();
    s.Depth = in.I16();
    s.Compressed = in.U8() != 0;
    s.DataPos = in.Pos;
    // Subtracted in 64 bits, since the difference of two 32-bit edges may not fit in 32.
    const int64_t w = right - left, h = bottom - top;
    s.OK = w > 0 && h > 0 && (s.Depth == 8 || s.Depth == 16) && w * h <= MaxSamplePixels;
    if (s.OK) {
        s.W = static_cast<int>(w);
        s.H = static_cast<int>(h);
    }
    return s;
}

// PackBits rows with one output cursor for the whole image: a row that unpacks short
// or long shifts the rows after it; output past the end is dropped.
void UnpackRows(const uint8_t* data, const std::vector<int>& rowCounts, std::vector<uint8_t>& out) {
    size_t o = 0;
    const size_t room = out.size();
    for (const int n : rowCounts) {
        // Such a row takes no bytes from the data, which matches the sum ReadSample checks.
        if (n <= 0) continue;
        const uint8_t* row = data;
        data += n;
        int p = 0;
        while (p < n) {
            // A control byte of 0 to 127 copies the next c + 1 bytes, -1 to -127 repeats the next
            // byte 1 - c times, and -128 does nothing. So 02 is followed by three literals, and FE
            // 07 writes 07 three times.
            const int c = static_cast<int8_t>(row[p]);
            ++p;
            if (c >= 0) {
                // A literal run is cut at the row's end, so it never reads the next row's bytes;
                // the input moves on by k even when the output is full.
                const int k = std::min(c + 1, n - p);
                const size_t copy = std::min<size_t>(size_t(k), room - o);
                std::memcpy(out.data() + o, row + p, copy);
                o += copy;
                p += k;
            } else if (c != -128 && p < n) {
                const size_t times = std::min<size_t>(size_t(1 - c), room - o);
                std::memset(out.data() + o, row[p], times);
                o += times;
                ++p;
            }
        }
    }
}

// Decodes one usable sample; null when its pixels are not all in the file (checked
// before the raster is allocated).
SharedPicture ReadSample(AbrBytes& in, const AbrSample& s, int maxSize) {
    const int b = s.Depth / 8;
    const int64_t bytes = int64_t(s.W) * b * s.H;
    const int64_t available = in.Size - s.DataPos;
    std::vector<uint8_t> raster;
    if (s.Compressed) {
        // The table of two-byte row counts has to lie in the file before it is read.
        if (int64_t(s.H) * 2 > available) return {};
        std::vector<int> counts(size_t(s.H));
        int64_t total = 0;
        const uint8_t* table = in.At(s.DataPos);
        for (int y = 0; y < s.H; ++y) {
            counts[size_t(y)] = static_cast<int16_t>(uint16_t(table[2 * y]) << 8 | table[2 * y + 1]);
            if (counts[size_t(y)] > 0) total += counts[size_t(y)];
        }
        if (total > available - int64_t(s.H) * 2) return {};
        // Zeroed first, so pixels that short rows do not reach stay 0.
        raster.assign(size_t(bytes), 0);
        UnpackRows(table + 2 * int64_t(s.H), counts, raster);
    } else {
        if (bytes > available) return {};
        const uint8_t* p = in.At(s.DataPos);
        raster.assign(p, p + bytes);
    }
    if (b == 2) {
        const size_t n = size_t(s.W) * size_t(s.H);
        for (size_t i = 0; i < n; ++i) {
            const unsigned v = unsigned(raster[2 * i]) << 8 | raster[2 * i + 1];
            // Scales 16 bits to 8 with 32,768 as full: 16,384 gives 128, and 32,768 gives 256,
            // capped to 255. Working in place is sound because value i is written only after bytes
            // 2i and 2i + 1 have been read.
            raster[i] = static_cast<uint8_t>(std::min(v >> 7, 255u));
        }
        raster.resize(n);
    }
    return GreyToBrushBitmap(std::move(raster), s.W, s.H, maxSize);
}

class AbrWalk {
public:
    AbrWalk(AbrBytes& in, BrushList& list, int maxSize, int maxCount, const BrushReport& report)
        : In(in), List(list), MaxSize(maxSize), MaxCount(maxCount), Report(report) {}
    int Count = 0;

    void Run() {
        if (In.Size < 4) return;
        const int version = In.I16(), second = In.I16();
        if (version == 1 || version == 2) {
            // The second number is the count of records here, but the sub-version of the block
            // layout below.
            if (second >= 0) WalkRecords(version, second);
        } else if (version == 6 || version == 7 || version == 10) {
            if (second == 1 || second == 2) WalkSampleBlock(second);
        }
    }

private:
    AbrBytes& In;
    BrushList& List;
    int MaxSize, MaxCount;
    const BrushReport& Report;
    bool Stopped = false;

    void OnSample(const AbrSample& s) {
        // A MaxCount of 0 or less means no limit.
        if (Stopped || !s.OK || (MaxCount > 0 && Count >= MaxCount)) return;
        if (SharedPicture tip = ReadSample(In, s, MaxSize)) {
            List.push_back(std::move(tip));
            ++Count;
            // A report that returns false stops the decoding; the walk itself still runs on over
            // the remaining headers.
            if (Report && !Report()) Stopped = true;
        }
    }

    void WalkRecords(int version, int count) {
        for (int i = 0; i < count; ++i) {
            const int type = In.I16();
            const int32_t length = In.I32();
            if (length < 0) return; // would walk backwards
            // Counted from just after the length field; the jump below goes here however much of
            // the record was read.
            const int64_t next = In.Pos + length;
            if (type == 2) {
                In.Skip(4 + 2);
                // Version 2 has a counted run of two-byte units here; a negative count ends the
                // walk as a truncated file.
                if (version == 2) In.Skip(int64_t(In.I32()) * 2);
                In.Skip(1 + 8);
                OnSample(ReadSampleHeader(In));
            }
            if (next > In.Size) return;
            In.Pos = next;
        }
    }

    void WalkSampleBlock(int subVersion) {
        // Two tags and a length take 12 bytes. Both tags are read before either is judged, so the
        // length is always read from its own place.
        while (In.Size - In.Pos >= 12) {
            const bool signature = In.Tag("8BIM");
            const bool samp = In.Tag("samp");
            const int32_t length = In.I32();
            if (!signature || length < 0) return;
            if (!samp) {
                // May land beyond the end; the loop condition then fails and the walk ends
                // quietly.
                In.Pos += length;
                continue;
            }
            const int64_t end = In.Pos + length;
            while (In.Pos + 4 <= end) {
                const int32_t n = In.I32();
                if (n < 0) return;
                // Samples are padded to a multiple of four bytes: a length of 5 moves on by 8, a
                // length of 8 by 8.
                const int64_t next = In.Pos + ((int64_t(n) + 3) & ~int64_t(3));
                // Passes over 47 bytes in sub-version 1 and 301 in sub-version 2 to reach the
                // sample's header.
                In.Skip(37 + (subVersion == 1 ? 10 : 264));
                OnSample(ReadSampleHeader(In));
                if (next > In.Size) return;
                In.Pos = next;
            }
            // Only the first sample block is walked.
            return;
        }
    }
};

} // namespace

int ReadABRBrushes(QIODevice& stream, BrushList& brushList, int maxSize, int maxCount, const BrushReport& report,
                   const QString& nameForLog) {
    if (!stream.seek(0)) return 0;
    const QByteArray bytes = stream.readAll();
    AbrBytes in(bytes);
    AbrWalk walk(in, brushList, maxSize, maxCount, report);
    try {
        walk.Run();
    } catch (const TruncatedFile&) {
        // Tips appended before the break stay in the list and in the returned count.
        DebugLog(QStringLiteral("Brushes: truncated brush file ") + nameForLog);
    }
    return walk.Count;
}

int ReadABRBrushFile(const QString& fileName, BrushList& brushList, int maxSize, int maxCount,
                     const BrushReport& report) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return ReadABRBrushes(file, brushList, maxSize, maxCount, report, fileName);
}

} // namespace tq
