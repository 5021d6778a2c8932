// The banded PNG writer against Qt's own: the same pixels read back, for pictures of
// every band layout, with and without transparency; the file's records.
#include "engine/png_writing.h"
#include "fixture_rows.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Mostly smooth rows (so every filter gets chosen somewhere) with noise, flat runs
// and, when asked, every alpha level.
QImage TestPicture(int w, int h, bool transparent, unsigned seed) {
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int kind = (x / 37 + y / 23) % 4;
            int r = (x * 3 + y) & 255, g = (x + y * 2) & 255, b = (x ^ y) & 255;
            if (kind == 1) r = g = b = 200;
            if (kind == 2) r = rng() & 255, g = rng() & 255, b = rng() & 255;
            const int a = transparent ? (kind == 3 ? int(rng() & 255) : (x + y) & 255) : 255;
            row[x] = qRgba(r, g, b, a);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ReadBack(const QByteArray& bytes) {
    QImage img;
    EXPECT_TRUE(img.loadFromData(bytes, "PNG"));
    return img.convertToFormat(QImage::Format_ARGB32);
}

TEST(BandedPng, ReadsBackAsQtsWriterStoresIt) {
    struct Case {
        int w, h;
        bool transparent;
    } cases[] = {{1, 1, false}, {5, 63, true}, {300, 64, false}, {300, 65, true}, {97, 300, true}, {1200, 1000, false}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        const QImage pic = TestPicture(c.w, c.h, c.transparent, seed++);
        QBuffer ours, qts;
        ours.open(QIODevice::WriteOnly);
        qts.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tq::WriteBandedPng(pic, ours));
        ASSERT_TRUE(QImageWriter(&qts, "png").write(pic));
        const QImage a = ReadBack(ours.data()), b = ReadBack(qts.data());
        EXPECT_TRUE(tq::SamePixelBytes(a, b)) << c.w << "x" << c.h;
        EXPECT_EQ(a.dotsPerMeterX(), b.dotsPerMeterX());
        EXPECT_EQ(a.dotsPerMeterY(), b.dotsPerMeterY());
        // Compressed, not stored: a flat picture shrinks to a small fraction.
        if (c.w * c.h >= 100000) {
            EXPECT_LT(ours.data().size(), qint64(c.w) * c.h * 4 / 2);
        }
    }
}

// A device whose writes fail once `limit` bytes are in.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override {
        if (written + len > limit_) return -1;
        written += len;
        return len;
    }

private:
    qint64 limit_;
};

TEST(BandedPng, AWriteThatFailsAnywhereIsReported) {
    // Enough bands that most are written while others are still being compressed.
    const QImage pic = TestPicture(700, 900, false, 4);
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    ASSERT_TRUE(tq::WriteBandedPng(pic, whole));
    const qint64 size = whole.data().size();
    for (qint64 limit : {qint64(0), qint64(8), qint64(40), size / 3, size - 13, size - 1}) {
        FailingDevice device(limit);
        EXPECT_FALSE(tq::WriteBandedPng(pic, device)) << "limit " << limit << " of " << size;
    }
    FailingDevice roomy(size);
    EXPECT_TRUE(tq::WriteBandedPng(pic, roomy));
    EXPECT_EQ(roomy.written, size);
}

TEST(BandedPng, LeavesTextToQt) {
    QImage pic = TestPicture(8, 8, false, 9);
    EXPECT_TRUE(tq::BandedPngWritable(pic));
    EXPECT_FALSE(tq::BandedPngWritable(pic.convertToFormat(QImage::Format_RGB32)));
    QImage text = pic;
    text.setText("Title", "x");
    EXPECT_FALSE(tq::BandedPngWritable(text));
}

// A picture's colour space is written as Qt's writer writes it (an iCCP record): a
// reader finds the same space, and the same pixels.
TEST(BandedPng, WritesTheColourSpace) {
    for (const QColorSpace::NamedColorSpace named : {QColorSpace::SRgb, QColorSpace::AdobeRgb}) {
        QImage pic = TestPicture(300, 200, false, 9);
        pic.setColorSpace(named);
        ASSERT_TRUE(tq::BandedPngWritable(pic)) << named;
        QBuffer ours;
        ours.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tq::WriteBandedPng(pic, ours)) << named;
        EXPECT_TRUE(ours.data().contains("iCCP")) << named;
        const QImage back = QImage::fromData(ours.data(), "png");
        EXPECT_EQ(back.colorSpace(), QColorSpace(named)) << named;
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied), pic) << named;
    }
}

// The colour type byte of the file's header record.
int ColourType(const QByteArray& png) { return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1; }

TEST(BandedPng, StoresOpaquePicturesWithoutAlpha) {
    struct Case {
        const char* name;
        QImage picture;
        int colourType;
    };
    const QImage opaque = TestPicture(301, 130, false, 21);
    // Opaque but for one pixel in the last row, which is in the last band.
    QImage oneSeeThrough = opaque.copy();
    reinterpret_cast<QRgb*>(oneSeeThrough.scanLine(129))[300] = qRgba(10, 20, 30, 254);
    const Case cases[] = {
        {"opaque", opaque, 2},
        {"opaque plain ARGB32", opaque.convertToFormat(QImage::Format_ARGB32), 2},
        {"one pixel not opaque", oneSeeThrough, 6},
        {"transparent", TestPicture(301, 130, true, 22), 6},
    };
    for (const Case& c : cases) {
        QBuffer ours, qts;
        ours.open(QIODevice::WriteOnly);
        qts.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tq::WriteBandedPng(c.picture, ours)) << c.name;
        ASSERT_TRUE(QImageWriter(&qts, "png").write(c.picture)) << c.name;
        EXPECT_EQ(ColourType(ours.data()), c.colourType) << c.name;
        EXPECT_TRUE(tq::SamePixelBytes(ReadBack(ours.data()), ReadBack(qts.data()))) << c.name;
    }
}

// The filter choice as written out plainly: all five filtered rows, then the one of
// the smallest sum of the bytes taken as signed numbers (the first of equal ones).
std::vector<uint8_t> PlainFilteredRow(const std::vector<uint8_t>& row, const std::vector<uint8_t>& prev, int bpp) {
    const int n = static_cast<int>(row.size());
    std::vector<std::vector<uint8_t>> f(5, std::vector<uint8_t>(n));
    for (int i = 0; i < n; ++i) {
        const int x = row[i], b = prev[i];
        const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        f[0][i] = static_cast<uint8_t>(x);
        f[1][i] = static_cast<uint8_t>(x - a);
        f[2][i] = static_cast<uint8_t>(x - b);
        f[3][i] = static_cast<uint8_t>(x - (a + b) / 2);
        f[4][i] = static_cast<uint8_t>(x - paeth);
    }
    int best = 0;
    long bestSum = -1;
    for (int k = 0; k < 5; ++k) {
        long sum = 0;
        for (uint8_t v : f[k]) sum += v < 128 ? v : 256 - v;
        if (bestSum < 0 || sum < bestSum) bestSum = sum, best = k;
    }
    std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
    out[0] = static_cast<uint8_t>(best);
    for (int i = 0; i < n; ++i) out[i + 1] = f[best][i];
    return out;
}

TEST(BandedPng, RowFilterMatchesThePlainChoice) {
    std::mt19937 rng(5);
    std::vector<int> chosen(5, 0);
    for (int bpp : {3, 4}) {
        for (int n : {1, 2, 3, 4, 5, 8, 17, 64, 999, 4000}) {
            if (n % bpp != 0 && n > bpp) continue;
            for (int kind = 0; kind < 8; ++kind) {
                std::vector<uint8_t> row(n), prev(n);
                for (int i = 0; i < n; ++i) {
                    switch (kind) {
                    case 0: row[i] = rng() & 255, prev[i] = rng() & 255; break;      // noise
                    case 1: row[i] = (i * 7) & 255, prev[i] = (i * 7 + 1) & 255; break;  // a ramp
                    case 2: row[i] = 200, prev[i] = rng() & 255; break;              // flat over noise
                    case 3: row[i] = prev[i] = (i / bpp * 3 + rng() % 3) & 255; break;  // same as above
                    case 4: row[i] = (i / bpp * 5 + i % bpp * 40) & 255, prev[i] = 0; break;  // first row
                    case 6: case 7: row[i] = 100 + rng() % 4, prev[i] = 100 + rng() % 4; break;  // many ties
                    default: row[i] = static_cast<uint8_t>((i / bpp) * (i / bpp) + rng() % 2), prev[i] = static_cast<uint8_t>(row[i] / 2 + i); break;
                    }
                }
                std::vector<uint8_t> ours(n + 1, 0xEE);
                tq::FilterPngRow(row.data(), prev.data(), n, bpp, ours.data());
                const std::vector<uint8_t> plain = PlainFilteredRow(row, prev, bpp);
                EXPECT_EQ(ours, plain) << "bpp " << bpp << " n " << n << " kind " << kind;
                ++chosen[plain[0]];
            }
        }
    }
    for (int k = 0; k < 5; ++k) EXPECT_GT(chosen[k], 0) << "filter " << k << " never chosen";
}

// Rows whose five sums lie close together: a sum off by a little anywhere (a rounding,
// a tie broken the other way) changes the choice in some of them.
TEST(BandedPng, RowFilterMatchesThePlainChoiceWhereTheSumsAreClose) {
    std::mt19937 rng(11);
    std::vector<int> chosen(5, 0);
    for (int trial = 0; trial < 3000; ++trial) {
        const int bpp = trial % 2 ? 3 : 4;
        const int n = bpp * (5 + static_cast<int>(rng() % 120));
        const int base = static_cast<int>(rng() % 250), spread = 1 + static_cast<int>(rng() % 6);
        std::vector<uint8_t> row(n), prev(n);
        for (int i = 0; i < n; ++i) {
            row[i] = static_cast<uint8_t>(base + rng() % spread);
            prev[i] = static_cast<uint8_t>(base + rng() % spread);
        }
        std::vector<uint8_t> ours(n + 1, 0xEE);
        tq::FilterPngRow(row.data(), prev.data(), n, bpp, ours.data());
        const std::vector<uint8_t> plain = PlainFilteredRow(row, prev, bpp);
        ASSERT_EQ(ours, plain) << "trial " << trial << " bpp " << bpp << " n " << n;
        ++chosen[plain[0]];
    }
    for (int k = 1; k < 5; ++k) EXPECT_GT(chosen[k], 0) << "filter " << k << " never chosen";
}

} // namespace
