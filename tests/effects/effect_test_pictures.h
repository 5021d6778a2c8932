#pragma once
// Pictures the effect tests run on.
#include "gfx/image.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace tq::testing {

// A uniform picture of the (unpremultiplied) colour `argb`.
inline SharedPicture Flat(int w, int h, QRgb argb) {
    QImage img = MakeSurface(w, h);
    img.fill(qPremultiply(argb));
    return MakeImage(img);
}

// A test photograph scaled to `width` so the effects run quickly.
inline SharedPicture Photo(const char* name, int width) {
    QImage img(QStringLiteral(TM_TESTDATA_DIR "/photos/") + QLatin1String(name));
    EXPECT_FALSE(img.isNull()) << name;
    return MakeImage(img.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(kPixelFormat));
}

// `picture` with an alpha ramp over its left third (0 at the left edge) and a fully
// transparent 8 x 8 top right corner: the pinned reference outputs' alpha fixture.
inline SharedPicture WithAlphaRampAndHole(const SharedPicture& picture) {
    QImage img = picture->copy();
    const int third = img.width() / 3;
    for (int y = 0; y < img.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < third; ++x) {
            const QRgb u = qUnpremultiply(row[x]);
            row[x] = qPremultiply(qRgba(qRed(u), qGreen(u), qBlue(u), 255 * x / third));
        }
        for (int x = img.width() - 8; x < img.width() && y < 8; ++x) row[x] = 0;
    }
    return MakeImage(img);
}

} // namespace tq::testing
