/*
 * Cuts the part of a picture a round lens shows and bends it like glass. RunLensPass gives each
 * row to GalleryLensRow, which works backwards: for an output pixel it computes where in `src` to
 * look and reads that place through LensSample. Rows share `src` and write only their own stretch
 * of `dst`, so they may run in any order, provided the two buffers do not overlap.
 */
#include "workspace/gallery_lens.h"

#include "gfx/parallel.h"

#include <algorithm>
#include <cmath>

namespace tq {

LensWindow LensSourceWindow(int pictureWidth, int pictureHeight, QPointF magnify, QSizeF lensSize) {
    LensWindow win;
    if (pictureWidth < 1 || pictureHeight < 1) return win;
    const double pw = pictureWidth, ph = pictureHeight;
    // A 100 x 400 picture in a 200 x 200 lens gets scale 2 and a 100 x 100 window. Pointing at
    // (0.5, 0.9) puts the top at 310, which is then pulled back to 300.
    win.scale = std::max({1.0, lensSize.width() / pw, lensSize.height() / ph});
    const double sw = lensSize.width() / win.scale, sh = lensSize.height() / win.scale;
    const QPointF point(magnify.x() * pw, magnify.y() * ph);
    double left = std::max(0.0, point.x() - sw / 2), top = std::max(0.0, point.y() - sh / 2);
    if (left + sw > pw) left = pw - sw;
    if (top + sh > ph) top = ph - sh;
    if (win.scale == 1.0) {
        left = std::round(left);
        top = std::round(top);
        // A fractional lens size can round past the edge: 100.5 wide in 300 gives left 199.5,
        // rounded to 200, so the limits are applied again.
        if (left + sw > pw) left = pw - sw;
        if (top + sh > ph) top = ph - sh;
        left = std::max(0.0, left);
        top = std::max(0.0, top);
    }
    win.source = QRectF(left, top, sw, sh);
    return win;
}

uint32_t LensSample(const uint32_t* pixels, int width, int height, float x, float y) {
    const int maxX = width - 1, maxY = height - 1;
    x = std::clamp(x, 0.0f, static_cast<float>(maxX));
    y = std::clamp(y, 0.0f, static_cast<float>(maxY));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, maxX), y1 = std::min(y0 + 1, maxY);
    // A fraction close to 1 rounds to 256, leaving the other weight 0. The four products always
    // add up to 65536, so a byte's sum stays within 32 bits.
    const uint32_t fx = static_cast<uint32_t>(std::lround((x - x0) * 256.0f));
    const uint32_t fy = static_cast<uint32_t>(std::lround((y - y0) * 256.0f));
    const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    const uint32_t p00 = pixels[size_t(y0) * width + x0], p10 = pixels[size_t(y0) * width + x1];
    const uint32_t p01 = pixels[size_t(y1) * width + x0], p11 = pixels[size_t(y1) * width + x1];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t v = ((p00 >> shift) & 0xFF) * w00 + ((p10 >> shift) & 0xFF) * w10 +
                           ((p01 >> shift) & 0xFF) * w01 + ((p11 >> shift) & 0xFF) * w11;
        out |= ((v >> 16) & 0xFF) << shift;
    }
    return out;
}

float LensVisibleRadiusSq(double radius, QSizeF lensSize) {
    // Radius 50 in a 100 x 100 lens gives 0.51, squared 0.2601; the extra 0.01 keeps a thin band
    // beyond the radius.
    const double r = 0.01 + radius / std::min(lensSize.width(), lensSize.height());
    return static_cast<float>(r * r);
}

void GalleryLensRow(const LensPass& pass, int y) {
    const int w = pass.width, h = pass.height;
    const float invW = 1.0f / w, invH = 1.0f / h;
    uint32_t* out = pass.dst + size_t(y) * w;
    const float v = y * invH - 0.5f;
    auto sampleAt = [&](float k, float u) {
        return LensSample(pass.src, w, h, (k * u + 0.5f) * w - 0.5f, (k * v + 0.5f) * h - 0.5f);
    };
    for (int x = 0; x < w; ++x) {
        const float u = x * invW - 0.5f;
        const float r2 = u * u + v * v;
        if (r2 > pass.visibleRadiusSq) {
            out[x] = 0;
            continue;
        }
        const float k = 0.75f + 0.5f * r2;
        const float f = 0.025f * k * r2;
        const uint32_t c = sampleAt(k, u);
        // Below a quarter pixel the fringe is skipped, which saves two samples.
        if (std::fabs(u * f) * w < 0.25f && std::fabs(v * f) * h < 0.25f) {
            out[x] = c;
            continue;
        }
        const uint32_t red = sampleAt(k + f, u), blue = sampleAt(k - f, u);
        const uint32_t a = PixA(c);
        // Red and blue come from other places, where alpha may be higher; the cap keeps the word
        // validly premultiplied.
        out[x] = MakePix(a, std::min<uint32_t>(PixR(red), a), PixG(c), std::min<uint32_t>(PixB(blue), a));
    }
}

void RunLensPass(const LensPass& pass) {
    if (!pass.src || !pass.dst || pass.width < 1 || pass.height < 1) return;
    ParallelFor(0, pass.height, [&](int y) { GalleryLensRow(pass, y); });
}

} // namespace tq
