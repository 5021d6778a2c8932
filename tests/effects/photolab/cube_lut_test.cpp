// The .cube reader and the tetrahedral lookup.
#include "effects/photolab/cube_lut.h"

#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tq;

namespace {

// The identity table of size n, red fastest, values i / (n - 1).
QByteArray Identity(int n, const char* eol = "\n") {
    QByteArray t = "LUT_3D_SIZE " + QByteArray::number(n) + eol;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                t += QByteArray::number(double(r) / (n - 1), 'g', 9) + ' ' + QByteArray::number(double(g) / (n - 1), 'g', 9) +
                     ' ' + QByteArray::number(double(b) / (n - 1), 'g', 9) + eol;
    return t;
}

// n^3 data lines of "0 0 0".
QByteArray Zeros(int64_t count) { return QByteArray("0 0 0\n").repeated(count); }

} // namespace

TEST(CubeLutParse, SizesAndRefusals) {
    struct Case {
        const char* what;
        QByteArray text;
        int size;
        const char* problem;  // what the user is told about a refused text
    };
    const Case cases[] = {
        {"size 0 refused", "LUT_3D_SIZE 0\n", 0, "the LUT file's size \"0\" is not a whole number from 2 to 256"},
        {"size 1 refused", "LUT_3D_SIZE 1\n0 0 0\n", 0, "the LUT file's size \"1\" is not a whole number from 2 to 256"},
        {"size 2 accepted", Identity(2), 2, ""},
        {"size 257 refused", "LUT_3D_SIZE 257\n" + Zeros(8), 0,
         "the LUT file's size \"257\" is not a whole number from 2 to 256"},
        {"text after the number reads as 0", "LUT_3D_SIZE 2 x\n" + Zeros(8), 0,
         "the LUT file's size \"2 x\" is not a whole number from 2 to 256"},
        {"tab after the keyword: no size", "LUT_3D_SIZE\t2\n" + Zeros(8), 0, "the LUT file has no LUT_3D_SIZE line"},
        {"lower-case keywords", "lut_3d_size 2\n" + Zeros(8), 2, ""},
        {"a 1D size makes it invalid", "LUT_3D_SIZE 2\nLUT_1D_SIZE 2\n" + Zeros(8), 0,
         "the LUT file is a one-dimensional table (LUT_1D_SIZE); only 3D tables are read"},
        {"a 1D table alone", "LUT_1D_SIZE 4\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n", 0,
         "the LUT file is a one-dimensional table (LUT_1D_SIZE); only 3D tables are read"},
        {"one entry missing", "LUT_3D_SIZE 2\n" + Zeros(7), 0, "the LUT file has 7 rows where 8 were announced"},
        {"no entries", "LUT_3D_SIZE 3\n", 0, "the LUT file has 0 rows where 27 were announced"},
        {"extra lines ignored", "LUT_3D_SIZE 2\n" + Zeros(12), 2, ""},
        {"data before the size ignored", "0 0 0\n0 0 0\nLUT_3D_SIZE 2\n" + Zeros(8), 2, ""},
        {"comments and title", "# a comment\nTITLE \"x\"\n  # indented\nLUT_3D_SIZE 2\n#mid\n" + Zeros(8), 2, ""},
        {"CRLF line ends", Identity(2, "\r\n"), 2, ""},
        {"CR line ends", Identity(2, "\r"), 2, ""},
        {"byte-order mark", "\xEF\xBB\xBF" + Identity(2), 2, ""},
        {"no size line", Zeros(8), 0, "the LUT file has no LUT_3D_SIZE line"},
        {"empty text", QByteArray(), 0, "the LUT file has no LUT_3D_SIZE line"},
        {"a data line with two values is no entry", "LUT_3D_SIZE 2\n0 0\n" + Zeros(7), 0,
         "the LUT file has 7 rows where 8 were announced"},
        {"NaN domain minimum", "DOMAIN_MIN 0 nan 0\nLUT_3D_SIZE 2\n" + Zeros(8), 0,
         "the LUT file's DOMAIN_MIN is not a finite number"},
        {"infinite domain maximum", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 1 -INF\n" + Zeros(8), 0,
         "the LUT file's DOMAIN_MAX is not a finite number"},
        {"domain beyond a float", "LUT_3D_SIZE 2\nDOMAIN_MAX 1e39 1 1\n" + Zeros(8), 0,
         "the LUT file's DOMAIN_MAX is not a finite number"},
    };
    for (const Case& c : cases) {
        const CubeLut lut = ParseCubeLUTBytes(c.text);
        EXPECT_EQ(lut.size, c.size) << c.what;
        EXPECT_EQ(lut.problem, QString::fromUtf8(c.problem)) << c.what;
        if (c.size) {
            ASSERT_TRUE(lut.entries) << c.what;
            EXPECT_EQ(lut.entries->size(), size_t(c.size) * c.size * c.size) << c.what;
        } else {
            EXPECT_FALSE(lut.entries) << c.what;
        }
    }
}

TEST(CubeLutParse, LargeHeaderWithoutDataAllocatesNothing) {
    // 256^3 entries would be 200 MB; the header alone must not reserve them. Under the
    // address sanitizer's allocation limit a reservation of that size would show;
    // here the result says the table was refused and nothing is held.
    const CubeLut lut = ParseCubeLUTBytes("LUT_3D_SIZE 256\n0 0 0\n1 1 1\n");
    EXPECT_EQ(lut.size, 0);
    EXPECT_FALSE(lut.entries);
}

TEST(CubeLutParse, Size256Accepted) {
    const CubeLut lut = ParseCubeLUTBytes("LUT_3D_SIZE 256\n" + Zeros(256LL * 256 * 256));
    EXPECT_EQ(lut.size, 256);
}

TEST(CubeLutParse, Files) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.cube");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Identity(3));
    f.close();
    EXPECT_EQ(ParseCubeLUTFile(path).size, 3);
    // A folder exists but cannot be read as a file.
    EXPECT_THROW(ParseCubeLUTFile(dir.path()), Exception);
}

TEST(CubeLutLookup, IdentityKeepsOpaquePixelsExactly) {
    for (int n : {2, 33}) {
        const CubeLut lut = ParseCubeLUTBytes(Identity(n));
        ASSERT_EQ(lut.size, n);
        const CubeLutSampler s = MakeCubeLutSampler(lut, 1.0f);
        std::vector<uint32_t> src, dst(256 * 3);
        for (int v = 0; v < 256; ++v) {
            src.push_back(MakePix(255, v, 255 - v, (v * 7) & 255));
            src.push_back(MakePix(128, v / 2, (255 - v) / 2, 0));  // semi-transparent
            src.push_back(MakePix(0, 0, 0, 0));
        }
        CubeLutRow(s, src.data(), dst.data(), int(src.size()));
        for (size_t i = 0; i < src.size(); ++i) {
            const uint32_t a = src[i] >> 24;
            if (a == 255) {
                EXPECT_EQ(dst[i], src[i]) << "n " << n << " i " << i;
            } else {
                EXPECT_EQ(PixA(dst[i]), a);
                EXPECT_NEAR(PixR(dst[i]), PixR(src[i]), 1) << n;
                EXPECT_NEAR(PixG(dst[i]), PixG(src[i]), 1) << n;
                EXPECT_NEAR(PixB(dst[i]), PixB(src[i]), 1) << n;
            }
        }
    }
}

TEST(CubeLutLookup, TetrahedralAgainstHandValues) {
    // A size-2 table whose corner (i, j, k) holds (i + 2j + 4k) / 7 in red, so every
    // tetrahedron gives a different sum; green is 1 - red and blue constant 0.5.
    QByteArray t = "LUT_3D_SIZE 2\n";
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const double v = (i + 2 * j + 4 * k) / 7.0;
                t += QByteArray::number(v, 'g', 9) + ' ' + QByteArray::number(1 - v, 'g', 9) + " 0.5\n";
            }
    const CubeLut lut = ParseCubeLUTBytes(t);
    ASSERT_EQ(lut.size, 2);
    const CubeLutSampler s = MakeCubeLutSampler(lut, 1.0f);
    // The table is linear in each index, so every tetrahedron gives (dr + 2dg + 4db) / 7.
    struct Case { int r, g, b; };
    const Case cases[] = {{204, 102, 51}, {204, 51, 102}, {102, 51, 204}, {51, 102, 204},
                          {51, 204, 102}, {102, 204, 51}, {255, 255, 255}, {0, 0, 0}, {255, 0, 128}};
    for (const Case& c : cases) {
        const double expected = (c.r / 255.0 + 2 * c.g / 255.0 + 4 * c.b / 255.0) / 7.0;
        const LUTRGBf out = CubeLutColour(s, c.r, c.g, c.b);
        EXPECT_NEAR(out.R, expected, 1e-5) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(out.G, 1 - expected, 1e-5);
        EXPECT_NEAR(out.B, 0.5, 1e-6);
    }
    // A table that is not linear: only corner (1, 1, 0) is 1, the rest 0. In the
    // tetrahedron dr >= dg >= db the weight of c110 is dg - db; in dr >= db > dg it
    // is 0; in dg > dr > db it is dr - db.
    QByteArray u = "LUT_3D_SIZE 2\n";
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) u += (i == 1 && j == 1 && k == 0) ? "1 1 1\n" : "0 0 0\n";
    const CubeLutSampler s2 = MakeCubeLutSampler(ParseCubeLUTBytes(u), 1.0f);
    EXPECT_NEAR(CubeLutColour(s2, 204, 153, 51).R, (153 - 51) / 255.0, 1e-5);
    EXPECT_NEAR(CubeLutColour(s2, 204, 51, 153).R, 0.0, 1e-6);
    EXPECT_NEAR(CubeLutColour(s2, 153, 204, 51).R, (153 - 51) / 255.0, 1e-5);
    EXPECT_NEAR(CubeLutColour(s2, 255, 255, 0).R, 1.0, 1e-6);  // last index: i1 = i0
}

TEST(CubeLutLookup, DomainAndIntensity) {
    // Domain 0..0.5 in red: red 128 and above reaches the table's end. Domain min =
    // max in blue: that channel's inverse is 1.
    QByteArray t = "DOMAIN_MIN 0 0 0.5\nDOMAIN_MAX 0.5 1 0.5\n";
    t += Identity(2);
    const CubeLut lut = ParseCubeLUTBytes(t);
    ASSERT_EQ(lut.size, 2);
    const CubeLutSampler s = MakeCubeLutSampler(lut, 1.0f);
    EXPECT_FLOAT_EQ(s.invDomainR, 2.0f);
    EXPECT_FLOAT_EQ(s.invDomainB, 1.0f);
    EXPECT_NEAR(CubeLutColour(s, 200, 0, 0).R, 1.0, 1e-6);
    EXPECT_NEAR(CubeLutColour(s, 51, 0, 0).R, 0.4, 1e-5);
    EXPECT_NEAR(CubeLutColour(s, 0, 0, 255).B, 0.5, 1e-5);  // (1 - 0.5) x 1

    // An inverting table at intensity 0.5: out = Round(0.5 (255 - v - v) + v).
    QByteArray inv = "LUT_3D_SIZE 2\n";
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                inv += QByteArray::number(1 - i) + ' ' + QByteArray::number(1 - j) + ' ' + QByteArray::number(1 - k) + '\n';
    const CubeLutSampler h = MakeCubeLutSampler(ParseCubeLUTBytes(inv), 0.5f);
    const uint32_t src[] = {MakePix(255, 0, 100, 255), MakePix(0, 9, 9, 9)};
    uint32_t dst[2];
    CubeLutRow(h, src, dst, 2);
    EXPECT_EQ(dst[0], MakePix(255, 128, 128, 128));  // 127.5 rounds to even 128; 127.5 -> 128
    EXPECT_EQ(dst[1], src[1]);
}
