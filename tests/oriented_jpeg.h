#pragma once
// A JPEG test picture that carries an EXIF orientation: four coloured quarters, so that
// where each colour ends up after the orientation is applied shows it was applied.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <cstdlib>

namespace tq::oriented_jpeg {

// The stored quarters: red top left, green top right, blue bottom left, white bottom
// right. 64 x 32 pixels; each quarter fills whole 16 x 16 blocks of the JPEG, so the
// colours stay clean.
constexpr QRgb kQuarterRed = 0xFFFF0000, kQuarterGreen = 0xFF00FF00, kQuarterBlue = 0xFF0000FF,
               kQuarterWhite = 0xFFFFFFFF;
constexpr int kQuarteredWidth = 64, kQuarteredHeight = 32;

inline QImage QuarteredPicture() {
    QImage picture(kQuarteredWidth, kQuarteredHeight, QImage::Format_RGB32);
    for (int y = 0; y < kQuarteredHeight; ++y)
        for (int x = 0; x < kQuarteredWidth; ++x) {
            const bool right = x >= kQuarteredWidth / 2, bottom = y >= kQuarteredHeight / 2;
            picture.setPixel(x, y, bottom ? (right ? kQuarterWhite : kQuarterBlue) : (right ? kQuarterGreen : kQuarterRed));
        }
    return picture;
}

// The quartered picture as JPEG bytes with an APP1 EXIF segment whose first IFD holds
// only the orientation tag (0x0112, one SHORT) with `orientation` (1..8).
inline QByteArray QuarteredJpegWithOrientation(int orientation) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QuarteredPicture().save(&buffer, "JPEG", 100);
    const QByteArray tiff = QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) +  // big-endian, first IFD at 8
                            QByteArray("\x00\x01", 2) +                    // one entry
                            QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8) + char(0) + char(orientation) +
                            QByteArray(2, '\0') +   // the SHORT, padded to four bytes
                            QByteArray(4, '\0');    // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    const QByteArray segment = QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    // After the start-of-image marker and the JFIF segment the writer puts first.
    qsizetype at = 2;
    if (jpeg.size() > 4 && uint8_t(jpeg[2]) == 0xFF && uint8_t(jpeg[3]) == 0xE0)
        at = 4 + ((uint8_t(jpeg[4]) << 8) | uint8_t(jpeg[5]));
    jpeg.insert(at, segment);
    return jpeg;
}

// The colours at the four corners of a picture shown with `orientation` (top left,
// top right, bottom left, bottom right), and whether its sides are swapped.
struct OrientedCorners {
    int orientation;
    QRgb topLeft, topRight, bottomLeft, bottomRight;
    bool sidesSwapped;
};
inline constexpr OrientedCorners kOrientedCorners[] = {
    {1, kQuarterRed, kQuarterGreen, kQuarterBlue, kQuarterWhite, false},    // as stored
    {2, kQuarterGreen, kQuarterRed, kQuarterWhite, kQuarterBlue, false},    // mirrored left to right
    {3, kQuarterWhite, kQuarterBlue, kQuarterGreen, kQuarterRed, false},    // turned half round
    {4, kQuarterBlue, kQuarterWhite, kQuarterRed, kQuarterGreen, false},    // mirrored top to bottom
    {5, kQuarterRed, kQuarterBlue, kQuarterGreen, kQuarterWhite, true},     // mirrored about the diagonal
    {6, kQuarterBlue, kQuarterRed, kQuarterWhite, kQuarterGreen, true},     // turned a quarter clockwise
    {7, kQuarterWhite, kQuarterGreen, kQuarterBlue, kQuarterRed, true},     // mirrored about the other diagonal
    {8, kQuarterGreen, kQuarterWhite, kQuarterRed, kQuarterBlue, true},     // turned a quarter anticlockwise
};

// True when the two colours differ by at most `tolerance` in each channel.
inline bool NearColour(QRgb a, QRgb b, int tolerance = 40) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace tq::oriented_jpeg
