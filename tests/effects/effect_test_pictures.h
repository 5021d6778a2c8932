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

} // namespace tq::testing
