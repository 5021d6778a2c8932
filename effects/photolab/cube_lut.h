#pragma once
// Three-dimensional colour look-up tables in the .cube text format, and the
// tetrahedral lookup that applies one to a row of pixels.
#include <QByteArray>
#include <QString>

#include <array>

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

// One table entry: an output colour in 0..1 as written in the file.
struct LUTRGBf {
    float R = 0, G = 0, B = 0;
};

// A parsed table. Entry (i, j, k) (red, green, blue index) is at i + j n + k n^2.
// size 0 means "no table" (invalid or empty text); `problem` then says what is wrong
// with the text, in a sentence the user is shown.
struct CubeLut {
    int size = 0;
    std::shared_ptr<const std::vector<LUTRGBf>> entries;
    LUTRGBf domainMin{0, 0, 0};
    LUTRGBf domainMax{1, 1, 1};
    QString problem;
};

constexpr int kCubeMinSize = 2;
constexpr int kCubeMaxSize = 256;
// The largest magnitude a table entry or domain bound may have (the largest value of
// a half float, ample for tables of high dynamic range); a larger one is refused.
constexpr float kCubeMaxMagnitude = 65504.0f;
// Files larger than this are refused unread.
constexpr int64_t kCubeMaxFileBytes = 512LL * 1024 * 1024;

// Parses .cube text. Never throws on malformed text: bad numbers read as 0 (data,
// domain minimum) or 1 (domain maximum); any rule broken gives size 0 and the problem:
// no "LUT_3D_SIZE" line, a size outside 2..256, a "LUT_1D_SIZE" line, fewer rows than
// the size announces, or a domain bound or table entry that is NaN, infinite or
// beyond kCubeMaxMagnitude (a damaged file, not a slip of the pen). The table grows only as data lines arrive, so a header claiming a
// large size costs nothing until the entries are there.
CubeLut ParseCubeLUTBytes(const QByteArray& text);

// Parses the file at `path`. A file above kCubeMaxFileBytes, or one that is not a
// regular file (a named pipe would never end), gives size 0 (and its problem); an
// existing file that cannot be opened or read throws tq::Exception.
CubeLut ParseCubeLUTFile(const QString& path);

// The per-run constants of the lookup.
struct CubeLutSampler {
    std::shared_ptr<const std::vector<LUTRGBf>> table;  // keeps `lut` alive
    const LUTRGBf* lut = nullptr;
    int n = 0;
    float domainMinR = 0, domainMinG = 0, domainMinB = 0;
    float invDomainR = 1, invDomainG = 1, invDomainB = 1;
    float intensity = 1;  // 0..1, blend from the input colour towards the table's
    // Per input byte and channel: the entry offset of the lower cell corner, the step
    // to the upper one (0 on the last index) and the fraction between them.
    struct AxisStep {
        int offset;
        int step;
        float frac;
    };
    std::array<AxisStep, 256> axisR{}, axisG{}, axisB{};
    // The entries again as (R, G, B, 0) in 16 bytes each, so that the vector kernel
    // reads a corner with one load; made for tables up to kCubePaddedMaxSize.
    std::shared_ptr<const std::vector<float>> padded;
};
constexpr int kCubePaddedMaxSize = 65;
CubeLutSampler MakeCubeLutSampler(const CubeLut& lut, float intensity);

// Looks up `count` premultiplied pixels (0xAARRGGBB words) of `src` into `dst`:
// transparent pixels are copied, the others un-premultiplied, interpolated
// tetrahedrally, blended by the intensity and premultiplied again.
// Uses the vector kernel where the processor has one; the result is the same as
// CubeLutRowPlain's to the bit.
void CubeLutRow(const CubeLutSampler& s, const uint32_t* src, uint32_t* dst, int count);

// The same lookup one pixel at a time, without vector instructions.
void CubeLutRowPlain(const CubeLutSampler& s, const uint32_t* src, uint32_t* dst, int count);

// True when CubeLutRow runs the vector kernel on this processor.
bool CubeLutRowIsVectorised();

// The interpolated colour (0..1 per channel, not clamped) for un-premultiplied bytes.
LUTRGBf CubeLutColour(const CubeLutSampler& s, int r, int g, int b);

} // namespace tq
