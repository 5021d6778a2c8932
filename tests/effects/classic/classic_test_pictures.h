#pragma once
// Pictures for the classic painters' tests: test photographs as painters' pictures
// (blue, green, red bytes), stretched or cropped to a size, and flat or drawn ones.
#include "effects/oldpaint/op_image.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <functional>

namespace tq {

inline QString ClassicPhotoPath(const char* name) {
    return QStringLiteral(TM_TESTDATA_DIR "/photos/") + QLatin1String(name);
}

inline OPImage ToOPImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    OPImage out;
    out.SetSize(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* s = rgb.constScanLine(y);
        uint8_t* d = out.Row(y);
        for (int x = 0; x < rgb.width(); ++x) {
            d[x * 3 + 0] = s[x * 3 + 2];
            d[x * 3 + 1] = s[x * 3 + 1];
            d[x * 3 + 2] = s[x * 3 + 0];
        }
    }
    return out;
}

// A photograph scaled to w x h (smooth), or as it is for w = 0.
inline OPImage ClassicPhoto(const char* name, int w = 0, int h = 0) {
    QImage img(ClassicPhotoPath(name));
    if (w > 0) img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return ToOPImage(img);
}

inline QImage ToQImage(const OPImage& image) {
    QImage out(image.W, image.H, QImage::Format_RGB888);
    for (int y = 0; y < image.H; ++y) {
        const uint8_t* s = image.Row(y);
        uchar* d = out.scanLine(y);
        for (int x = 0; x < image.W; ++x) {
            d[x * 3 + 0] = s[x * 3 + 2];
            d[x * 3 + 1] = s[x * 3 + 1];
            d[x * 3 + 2] = s[x * 3 + 0];
        }
    }
    return out;
}

// A w x h picture whose pixel (x, y) has colour rgb(x, y) (0x00RRGGBB).
inline OPImage DrawnPicture(int w, int h, const std::function<uint32_t(int, int)>& rgb) {
    OPImage out;
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb(x, y);
            uint8_t* p = out.Row(y) + x * 3;
            p[0] = c & 255, p[1] = (c >> 8) & 255, p[2] = (c >> 16) & 255;
        }
    return out;
}

} // namespace tq
