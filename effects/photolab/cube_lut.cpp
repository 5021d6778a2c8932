// The .cube reader and the tetrahedral lookup.
#include "effects/photolab/cube_lut.h"

#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/regular_files.h"
#include "gfx/rounding.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tq {

namespace {

// The cast matters: where char is signed, the bytes of UTF-8 text above 0x7F would be negative and
// be trimmed as blanks. All control characters count as blank here, not just tabs.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number in the invariant format (optional sign, digits, ".", exponent);
// false when the whole piece is not one finite number.
bool ParseNumber(std::string_view s, float& out) {
    // from_chars takes no leading plus, so it is dropped here. Without the second test "+-5" would
    // lose its plus and then read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    if (s.empty()) return false;
    // The first character after an optional minus must be a digit or a point. A lone "-" stays as
    // it is and fails the test.
    const char c0 = s.front() == '-' && s.size() > 1 ? s[1] : s.front();
    if (!(c0 == '.' || (c0 >= '0' && c0 <= '9'))) return false;  // no "inf", "nan"
    // The common form, digits with an optional fraction of at most 18 digits in all,
    // read directly; anything else (exponents, long digit strings) by from_chars.
    {
        // The digits are gathered as one integer and the point is only counted: "-12.50" gives
        // mantissa 1250 and fraction 2, so 1250 / 100 = 12.5, negated at the end.
        size_t i = 0;
        const bool negative = s[0] == '-';
        if (negative) ++i;
        uint64_t mantissa = 0;
        int digits = 0, fraction = 0;
        bool dot = false, simple = true;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') {
                // A very long digit string may wrap around here. That is harmless, as unsigned
                // overflow is defined and a mantissa of more than 18 digits is not used.
                mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
                ++digits;
                if (dot) ++fraction;
            } else if (c == '.' && !dot) {
                dot = true;
            } else {
                simple = false;
                break;
            }
        }
        // Up to 18 digits stay below 10^18 and so fit 64 bits, and fraction, never above digits,
        // stays inside kPow10. A piece without digits, such as ".", goes on to from_chars, which
        // rejects it.
        if (simple && digits > 0 && digits <= 18) {
            static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                                1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
            const double v = static_cast<double>(mantissa) / kPow10[fraction];
            out = static_cast<float>(negative ? -v : v);
            return true;
        }
    }
    float v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Trailing characters, as in "1.5x", make the whole piece fail; out is written on success
    // only.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Gives 0 for anything that is not wholly an integer, such as "33.0", an empty piece or a number
// too large for an int. As 0 is below kCubeMinSize, the caller's range check refuses all of these
// without a separate error path.
int ParseInt(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
    return v;
}

// Splits at spaces and tabs, dropping empty pieces; at most `limit` pieces are kept.
int Split(std::string_view s, std::string_view* pieces, int limit) {
    // The count returned includes pieces beyond limit, which are not stored: "1 2 3 4" with limit
    // 3 returns 4 and keeps the first three. Callers therefore test for "at least", and extra
    // columns are ignored. The pieces are views into s and live no longer than its text.
    int count = 0;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) {
            if (count < limit) pieces[count] = s.substr(start, i - start);
            ++count;
        }
    }
    return count;
}

// v is read only after a successful parse, which is what sets it.
float NumberOr(std::string_view s, float fallback) {
    float v;
    return ParseNumber(s, v) ? v : fallback;
}

// True for a number that is written out as NaN or infinity, or is too large for a
// float: a bound no table can be scaled by.
bool IsNonFiniteNumber(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (s.empty()) return false;
    // Read as a double so that a number such as 1e39 still parses; it shows itself as infinite
    // once narrowed to a float.
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Plain words end here with false. They are not refused as numbers but take the caller's
    // fallback value.
    if (end != s.data() + s.size()) return false;
    if (ec == std::errc::result_out_of_range) return true;
    return ec == std::errc() && !std::isfinite(static_cast<float>(v));
}

// True for a number no table may hold: NaN, infinite, or beyond kCubeMaxMagnitude.
bool IsAbsurdNumber(std::string_view s) {
    if (IsNonFiniteNumber(s)) return true;
    float v = 0;
    // The limit itself is allowed. Text that does not parse gives false, leaving it to NumberOr.
    return ParseNumber(s, v) && !(std::fabs(v) <= kCubeMaxMagnitude);
}

// Leaves size at 0 and entries null, which is how a caller recognises a failed parse.
CubeLut Refused(const QString& problem) {
    CubeLut lut;
    lut.problem = problem;
    return lut;
}

// upper must be given in capitals, since only the file's side is folded. Just ASCII letters are
// folded, so the locale plays no part.
bool KeywordIs(std::string_view keyword, std::string_view upper) {
    if (keyword.size() != upper.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        char c = keyword[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

} // namespace

// Walks the text once, line by line, and returns at the first broken rule. The size and the
// entries are put into the result only at the very end, so a refused text never yields a partly
// filled table.
CubeLut ParseCubeLUTBytes(const QByteArray& bytes) {
    std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // byte-order mark

    CubeLut lut;
    int n = 0;
    int64_t wanted = 0;
    std::vector<LUTRGBf> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        // Either character ends a line, so all three line-end styles work; "\r\n" merely adds an
        // empty line, which is skipped. After a last line without an end, pos is one past the
        // text, hence the std::min further down.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;

        const std::string_view keyword = line.substr(0, line.find(' '));
        if (KeywordIs(keyword, "TITLE")) continue;
        if (KeywordIs(keyword, "LUT_3D_SIZE")) {
            // 11 is the length of "LUT_3D_SIZE". A bare keyword leaves an empty piece, which reads
            // as 0 and is refused.
            const std::string_view given = Trim(line.substr(11));
            n = ParseInt(given);
            if (n < kCubeMinSize || n > kCubeMaxSize)
                return Refused(QStringLiteral("the LUT file's size \"%1\" is not a whole number from %2 to %3")
                                   .arg(QString::fromUtf8(given.data(), static_cast<qsizetype>(given.size())))
                                   .arg(kCubeMinSize)
                                   .arg(kCubeMaxSize));
            wanted = static_cast<int64_t>(n) * n * n;
            entries.clear();  // a repeated size line starts the table again
            // Room for the whole table only when the rest of the text could hold it
            // (every data line takes at least six bytes, "0 0 0" and its line end).
            if (static_cast<int64_t>(text.size() - std::min(pos, text.size())) + 1 >= wanted * 6)
                entries.reserve(static_cast<size_t>(wanted));
            continue;
        }
        if (KeywordIs(keyword, "LUT_1D_SIZE"))
            return Refused(QStringLiteral("the LUT file is a one-dimensional table (LUT_1D_SIZE); only 3D tables are read"));
        const bool isMin = KeywordIs(keyword, "DOMAIN_MIN");
        if (isMin || KeywordIs(keyword, "DOMAIN_MAX")) {
            std::string_view p[4];
            // Piece 0 is the keyword itself. A line with fewer than three bounds is ignored and
            // the domain stays as it was.
            if (Split(line, p, 4) >= 4) {
                const QString name = isMin ? QStringLiteral("DOMAIN_MIN") : QStringLiteral("DOMAIN_MAX");
                for (int k = 1; k < 4; ++k) {
                    // Must come before IsAbsurdNumber, which is also true for non-finite numbers
                    // and would give them the wrong message.
                    if (IsNonFiniteNumber(p[k]))
                        return Refused(QStringLiteral("the LUT file's %1 is not a finite number").arg(name));
                    if (IsAbsurdNumber(p[k]))
                        return Refused(QStringLiteral("the LUT file's %1 is beyond %2").arg(name).arg(double(kCubeMaxMagnitude)));
                }
                const float fallback = isMin ? 0.0f : 1.0f;
                LUTRGBf& d = isMin ? lut.domainMin : lut.domainMax;
                d = {NumberOr(p[1], fallback), NumberOr(p[2], fallback), NumberOr(p[3], fallback)};
            }
            continue;
        }
        const char c = line.front();
        // Rows before the size line are skipped, as are unknown keywords. A row starting with
        // "nan" is skipped too, but then the table comes out short and is refused at the end.
        if (n == 0 || !(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))) continue;
        std::string_view p[3];
        // Surplus rows are dropped: with size 2, 8 rows are wanted and a ninth is ignored. Only a
        // shortage is an error.
        if (Split(line, p, 3) < 3 || static_cast<int64_t>(entries.size()) >= wanted) continue;
        for (int k = 0; k < 3; ++k)
            if (IsAbsurdNumber(p[k]))
                return Refused(QStringLiteral("the LUT file's row %1 holds a value that is not a finite number "
                                              "from -%2 to %2")
                                   .arg(static_cast<qint64>(entries.size()) + 1)
                                   .arg(double(kCubeMaxMagnitude)));
        entries.push_back({NumberOr(p[0], 0.0f), NumberOr(p[1], 0.0f), NumberOr(p[2], 0.0f)});
    }
    if (n == 0) return Refused(QStringLiteral("the LUT file has no LUT_3D_SIZE line"));
    if (static_cast<int64_t>(entries.size()) != wanted)
        return Refused(QStringLiteral("the LUT file has %1 rows where %2 were announced")
                           .arg(static_cast<qint64>(entries.size()))
                           .arg(static_cast<qint64>(wanted)));
    lut.size = n;
    // Held as shared and const, so copies of the table and the samplers made from it use the same
    // memory.
    lut.entries = std::make_shared<const std::vector<LUTRGBf>>(std::move(entries));
    return lut;
}

CubeLut ParseCubeLUTFile(const QString& path) {
    const QString tooLarge = QStringLiteral("the LUT file is larger than %1 MB").arg(kCubeMaxFileBytes >> 20);
    const QFileInfo info(path);
    // A named pipe or a device would keep the reader waiting or reading without end.
    if (info.exists() && !info.isDir() && !IsRegularFile(path))
        return Refused(QStringLiteral("the LUT file is not a regular file"));
    // Checked before opening, so an oversized file is not read at all.
    if (info.size() > kCubeMaxFileBytes) return Refused(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    // One byte more than allowed is asked for, so a file that grew after the size check is still
    // noticed below, and memory use stays bounded.
    const QByteArray bytes = file.read(kCubeMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()).toStdString());
    if (bytes.size() > kCubeMaxFileBytes) return Refused(tooLarge);
    return ParseCubeLUTBytes(bytes);
}

namespace {

// Position in the table along one axis: cell index, next index and fraction.
void Axis(float c, float lo, float inv, int n, int& i0, int& i1, float& d) {
    // For n = 33 and the domain 0..1, c = 128 gives 128 / 255 * 32 = 16.063: cell 16, next 17,
    // fraction 0.063. AxisOf in the vector kernel repeats these operations in this order; change
    // both together or their results may differ.
    float f = (c / 255.0f - lo) * inv * static_cast<float>(n - 1);
    if (!(f >= 0.0f)) f = 0.0f;  // also catches NaN
    if (f > static_cast<float>(n - 1)) f = static_cast<float>(n - 1);
    i0 = static_cast<int>(f);
    d = f - static_cast<float>(i0);
    // At the last index there is no next entry, so both indices are the same; c = 255 in the
    // example above gives 32, 32 and fraction 0.
    i1 = i0 < n - 1 ? i0 + 1 : i0;
}

// Stores positions already multiplied by the stride, so a lookup only adds offsets. With n = 33
// the strides are 1, 33 and 1089; blue 128 then has offset 16 * 1089 = 17424 and step 1089.
void FillAxis(std::array<CubeLutSampler::AxisStep, 256>& axis, float lo, float inv, int n, int stride) {
    if (n < 2) return;
    for (int v = 0; v < 256; ++v) {
        int i0, i1;
        float d;
        Axis(static_cast<float>(v), lo, inv, n, i0, i1, d);
        axis[v] = {i0 * stride, (i1 - i0) * stride, d};
    }
}

} // namespace

CubeLutSampler MakeCubeLutSampler(const CubeLut& lut, float intensity) {
    CubeLutSampler s;
    // The shared pointer keeps the raw pointer below valid even after the CubeLut is gone.
    s.table = lut.entries;
    s.lut = lut.entries ? lut.entries->data() : nullptr;
    s.n = lut.size;
    s.domainMinR = lut.domainMin.R;
    s.domainMinG = lut.domainMin.G;
    s.domainMinB = lut.domainMin.B;
    // An empty or reversed domain gets the factor 1, which avoids a division by zero.
    auto inverse = [](float lo, float hi) { return hi - lo > 0 ? 1.0f / (hi - lo) : 1.0f; };
    s.invDomainR = inverse(lut.domainMin.R, lut.domainMax.R);
    s.invDomainG = inverse(lut.domainMin.G, lut.domainMax.G);
    s.invDomainB = inverse(lut.domainMin.B, lut.domainMax.B);
    s.intensity = std::clamp(intensity, 0.0f, 1.0f);
    FillAxis(s.axisR, s.domainMinR, s.invDomainR, s.n, 1);
    FillAxis(s.axisG, s.domainMinG, s.invDomainG, s.n, s.n);
    FillAxis(s.axisB, s.domainMinB, s.invDomainB, s.n, s.n * s.n);
    // At the largest padded size, 65, this copy holds 274625 entries of 16 bytes, about 4.4 MB.
    // Larger tables are read from the three-float entries instead.
    if (s.lut != nullptr && s.n >= 2 && s.n <= kCubePaddedMaxSize) {
        const size_t count = lut.entries->size();
        auto padded = std::make_shared<std::vector<float>>(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const LUTRGBf& e = s.lut[i];
            float* p = padded->data() + i * 4;
            p[0] = e.R, p[1] = e.G, p[2] = e.B, p[3] = 0;
        }
        s.padded = std::move(padded);
    }
    return s;
}

namespace {

// Round half to even of a float of magnitude below 2^22, without a library call:
// adding and taking away 1.5 x 2^23 leaves the value rounded in the default mode.
// (Strict floating point, as the project builds, keeps the pair.)
inline int RoundSmall(float v) {
    // Floats between 2^23 and 2^24 are spaced 1 apart, so the sum has no room for a fraction: 2.5
    // comes back as 2 and 3.5 as 4.
    constexpr float kShift = 12582912.0f;
    return static_cast<int>((v + kShift) - kShift);
}

inline uint8_t ToByte(float v) {
    // Table entries may reach 65504, and 255 times that is beyond RoundSmall's range. Clamping
    // first keeps the product within -255..510 without changing the final byte.
    v = std::clamp(v, -1.0f, 2.0f);
    return ClampByte(RoundSmall(v * 255.0f));
}

} // namespace

// Walks from the cell's lower corner to its upper one, one axis at a time, the largest fraction
// first. With fractions 0.5, 0.3 and 0.1 the four corners weigh 0.5, 0.2, 0.2 and 0.1, which sum
// to 1. The table must be present and r, g and b must be 0..255, as they index the axis arrays
// unchecked.
LUTRGBf CubeLutColour(const CubeLutSampler& s, int r, int g, int b) {
    const CubeLutSampler::AxisStep& ar = s.axisR[r];
    const CubeLutSampler::AxisStep& ag = s.axisG[g];
    const CubeLutSampler::AxisStep& ab = s.axisB[b];
    const float dr = ar.frac, dg = ag.frac, db = ab.frac;
    const LUTRGBf* c000 = s.lut + (ar.offset + ag.offset + ab.offset);
    const int sr = ar.step, sg = ag.step, sb = ab.step;
    // A step is 0 on the last index, so this corner stays inside the table at its upper edges.
    const LUTRGBf& c111 = c000[sr + sg + sb];
    // The tetrahedron holding the point: its two middle corners and three weights.
    const LUTRGBf* a;
    const LUTRGBf* m;
    float w1, w2, w3;
    // On a tie the corner in doubt gets weight 0, so either choice means the same colour. The
    // comparisons still have to match the vector kernel's, since another path may round
    // differently.
    if (dr >= dg) {
        if (dg >= db) {
            a = c000 + sr, m = c000 + sr + sg, w1 = dr, w2 = dg, w3 = db;
        } else if (dr >= db) {
            a = c000 + sr, m = c000 + sr + sb, w1 = dr, w2 = db, w3 = dg;
        } else {
            a = c000 + sb, m = c000 + sr + sb, w1 = db, w2 = dr, w3 = dg;
        }
    } else {
        if (db >= dg) {
            a = c000 + sb, m = c000 + sg + sb, w1 = db, w2 = dg, w3 = dr;
        } else if (db >= dr) {
            a = c000 + sg, m = c000 + sg + sb, w1 = dg, w2 = db, w3 = dr;
        } else {
            a = c000 + sg, m = c000 + sr + sg, w1 = dg, w2 = dr, w3 = db;
        }
    }
    LUTRGBf out;
    out.R = c000->R + (a->R - c000->R) * w1 + (m->R - a->R) * w2 + (c111.R - m->R) * w3;
    out.G = c000->G + (a->G - c000->G) * w1 + (m->G - a->G) * w2 + (c111.G - m->G) * w3;
    out.B = c000->B + (a->B - c000->B) * w1 + (m->B - a->B) * w2 + (c111.B - m->B) * w3;
    return out;
}

void CubeLutRowPlain(const CubeLutSampler& s, const uint32_t* src, uint32_t* dst, int count) {
    const bool blend = s.intensity < 1.0f;
    for (int x = 0; x < count; ++x) {
        const uint32_t p = src[x];
        const uint32_t a = p >> 24;
        if (a == 0) {
            // Copied whole, which also keeps zero away from the divisions by a below.
            dst[x] = p;
            continue;
        }
        int r = PixR(p), g = PixG(p), b = PixB(p);
        if (a != 255) {
            // The quotient is truncated: 64 at alpha 128 becomes 127. The limit of 255 catches
            // colours larger than their alpha, which would otherwise index past the axis arrays.
            r = std::min(255u, r * 255u / a);
            g = std::min(255u, g * 255u / a);
            b = std::min(255u, b * 255u / a);
        }
        const LUTRGBf c = CubeLutColour(s, r, g, b);
        int ro = ToByte(c.R), go = ToByte(c.G), bo = ToByte(c.B);
        if (blend) {
            // Blends the rounded byte, not the float colour: input 100, table 201 and intensity
            // 0.5 give 150.5, which rounds to the even 150. BlendLanes does the same.
            ro = ClampByte(RoundSmall(s.intensity * static_cast<float>(ro - r) + static_cast<float>(r)));
            go = ClampByte(RoundSmall(s.intensity * static_cast<float>(go - g) + static_cast<float>(g)));
            bo = ClampByte(RoundSmall(s.intensity * static_cast<float>(bo - b) + static_cast<float>(b)));
        }
        if (a != 255) {
            // Truncates again, so a round trip can lose one level: 127 at alpha 128 gives 63 where
            // the pixel held 64. Premultiply in the vector kernel truncates as well.
            ro = ro * a / 255;
            go = go * a / 255;
            bo = bo * a / 255;
        }
        dst[x] = MakePix(a, ro, go, bo);
    }
}

} // namespace tq
