#pragma once
// JPEG fixtures made at run time from a test photograph, so that no JPEG file is
// committed: the photograph as a baseline JPEG and the same file with a frame header
// that claims another size.
#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace tq::testing {

inline const QString kJpegFixturePhoto = QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png");  // 451 x 300

// Without a colour profile: the header is then a few hundred bytes and a cut at 10 %
// falls inside the picture data, as in a camera's file.
inline QByteArray PhotoAsJpeg() {
    QImage photo(kJpegFixturePhoto);
    EXPECT_FALSE(photo.isNull());
    photo.setColorSpace(QColorSpace());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(photo.save(&buffer, "jpg", 90));
    return bytes;
}

// The same JPEG with the frame header (SOF0) claiming width x height.
inline QByteArray ClaimSize(QByteArray jpeg, int width, int height) {
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0) << "the writer makes baseline JPEGs";
    // FF C0, length (2), precision (1), height (2), width (2)
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

} // namespace tq::testing
