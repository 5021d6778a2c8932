// The banded PNG writer against Qt's own: the same pixels read back, for pictures of
// every band layout, with and without transparency; the file's records.
#include "engine/png_writing.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include <cstring>
#include <random>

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

bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width()) * 4) != 0)
            return false;
    return true;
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
        EXPECT_TRUE(SamePixels(a, b)) << c.w << "x" << c.h;
        EXPECT_EQ(a.dotsPerMeterX(), b.dotsPerMeterX());
        EXPECT_EQ(a.dotsPerMeterY(), b.dotsPerMeterY());
        // Compressed, not stored: a flat picture shrinks to a small fraction.
        if (c.w * c.h >= 100000) {
            EXPECT_LT(ours.data().size(), qint64(c.w) * c.h * 4 / 2);
        }
    }
}

TEST(BandedPng, LeavesTextAndColourSpacesToQt) {
    QImage pic = TestPicture(8, 8, false, 9);
    EXPECT_TRUE(tq::BandedPngWritable(pic));
    EXPECT_FALSE(tq::BandedPngWritable(pic.convertToFormat(QImage::Format_RGB32)));
    QImage text = pic;
    text.setText("Title", "x");
    EXPECT_FALSE(tq::BandedPngWritable(text));
    QImage space = pic;
    space.setColorSpace(QColorSpace::SRgb);
    EXPECT_FALSE(tq::BandedPngWritable(space));
}

} // namespace
