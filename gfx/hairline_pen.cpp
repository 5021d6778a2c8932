#include "gfx/hairline_pen.h"

#include <QTransform>
#include <QtGlobal>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace tq {

namespace {

enum { kCapBegin = 1, kCapEnd = 2 };

// x * a / 255 per channel of a 32-bit pixel, rounded as Qt's span filler does.
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
    uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint32_t(t) | uint32_t(t >> 24);
}

// A channel premultiplied by an alpha the way a QColor becomes a solid pen: both
// widened to 16 bits, multiplied, and the result narrowed back to 8 bits.
inline uint32_t Premultiply(uint32_t c, uint32_t a) {
    uint32_t x = c * 257u * (a * 257u);
    x = (x + (x >> 16) + 0x8000u) >> 16;
    x += 128u;
    return (x - (x >> 8)) >> 8;
}

// 16.16 fixed-point x / y (y != 0), truncated.
inline int64_t FixedDiv(int64_t x, int64_t y) { return x * 65536 / y; }

inline int SwapCaps(int caps) { return ((caps & kCapBegin) << 1) | ((caps & kCapEnd) >> 1); }

} // namespace

HairlinePen::HairlinePen(QPainter& painter) {
    if (!painter.isActive()) return;
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) return;
    QImage* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0) return;
    if (!painter.testRenderHint(QPainter::Antialiasing) || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return;
    const QTransform& m = painter.deviceTransform();
    if (m.type() > QTransform::TxTranslate) return;
    // The painter writes through the same memory; constBits() does not detach.
    bits_ = reinterpret_cast<uint32_t*>(const_cast<uchar*>(image->constBits()));
    pixelsPerLine_ = image->bytesPerLine() / 4;
    width_ = image->width();
    height_ = image->height();
    dx_ = m.dx();
    dy_ = m.dy();
}

void HairlinePen::SetPen(uint32_t argb, double width) {
    const uint32_t a = argb >> 24;
    color_ = (Premultiply(255u, a) << 24) | (Premultiply((argb >> 16) & 0xff, a) << 16) |
             (Premultiply((argb >> 8) & 0xff, a) << 8) | Premultiply(argb & 0xff, a);
    // The pen's coverage scale: 256 * width, truncated.
    const int opacity = static_cast<int>(256 * width);
    opacity_ = opacity < 0 ? 0 : opacity > 256 ? 256 : opacity;
}

void HairlinePen::Pixel(int x, int y, int coverage) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    const uint32_t alpha = static_cast<uint32_t>(coverage * opacity_) >> 8;
    uint32_t* d = bits_ + y * pixelsPerLine_ + x;
    uint32_t c = color_;
    if ((alpha & (c >> 24)) == 255) {
        *d = c;
        return;
    }
    if (alpha != 255) c = ByteMul(c, alpha);
    *d = c + ByteMul(*d, (~c) >> 24);
}

// Lines are cut to a pixel beyond the picture's edges before they are walked, so a
// line leaving the picture is walked from where it crosses that border.
bool HairlinePen::ClipLine(double& x1, double& y1, double& x2, double& y2) const {
    const double xmin = -1.0, xmax = width_ + 1.0, ymin = -1.0, ymax = height_ + 1.0;
    if (x1 < xmin) {
        if (x2 <= xmin) return true;
        y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
        x1 = xmin;
    } else if (x1 > xmax) {
        if (x2 >= xmax) return true;
        y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
        x1 = xmax;
    }
    if (x2 < xmin) {
        y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
        x2 = xmin;
    } else if (x2 > xmax) {
        y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
        x2 = xmax;
    }
    if (y1 < ymin) {
        if (y2 <= ymin) return true;
        x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
        y1 = ymin;
    } else if (y1 > ymax) {
        if (y2 >= ymax) return true;
        x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
        y1 = ymax;
    }
    if (y2 < ymin) {
        x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
        y2 = ymin;
    } else if (y2 > ymax) {
        x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
        y2 = ymax;
    }
    return false;
}

// One segment in 26.6 fixed point along its major axis, two pixels across it per
// step with the coverage split by the fractional position; caps extend the ends by
// half a pixel, and the partial first and last steps are weighted by how much of
// their pixel the segment covers.
void HairlinePen::Line(double rx1, double ry1, double rx2, double ry2, int caps) {
    if (ClipLine(rx1, ry1, rx2, ry2)) return;
    int64_t x1 = static_cast<int>(rx1 * 64.), y1 = static_cast<int>(ry1 * 64.);
    int64_t x2 = static_cast<int>(rx2 * 64.), y2 = static_cast<int>(ry2 * 64.);
    const int64_t dx = x2 - x1, dy = y2 - y1;
    if (std::llabs(dx) < std::llabs(dy)) {
        // Steep: one step per row.
        const int64_t xinc = FixedDiv(dx, dy);
        if (y1 > y2) {
            std::swap(y1, y2);
            std::swap(x1, x2);
            caps = SwapCaps(caps);
        }
        int64_t x = (x1 - 32) * 1024;
        x -= (((y1 & 63) - 32) * xinc) >> 6;
        if (caps & kCapBegin) {
            y1 -= 32;
            x -= xinc >> 1;
        }
        if (caps & kCapEnd) y2 += 32;
        int64_t y = y1 >> 6;
        const int64_t ys = y2 >> 6;
        int alphaStart, alphaEnd;
        if (y == ys) {
            alphaStart = static_cast<int>(y2 - y1);
            alphaEnd = 0;
        } else {
            alphaStart = static_cast<int>(64 - (y1 & 63));
            alphaEnd = static_cast<int>(y2 & 63);
        }
        uint32_t alpha = static_cast<uint8_t>(x >> 8);
        Pixel(static_cast<int>(x >> 16), static_cast<int>(y), static_cast<int>((255 - alpha) * alphaStart >> 6));
        Pixel(static_cast<int>(x >> 16) + 1, static_cast<int>(y), static_cast<int>(alpha * alphaStart >> 6));
        x += xinc;
        for (++y; y < ys; ++y, x += xinc) {
            alpha = static_cast<uint8_t>(x >> 8);
            Pixel(static_cast<int>(x >> 16), static_cast<int>(y), static_cast<int>(255 - alpha));
            Pixel(static_cast<int>(x >> 16) + 1, static_cast<int>(y), static_cast<int>(alpha));
        }
        if (alphaEnd) {
            alpha = static_cast<uint8_t>(x >> 8);
            Pixel(static_cast<int>(x >> 16), static_cast<int>(y), static_cast<int>((255 - alpha) * alphaEnd >> 6));
            Pixel(static_cast<int>(x >> 16) + 1, static_cast<int>(y), static_cast<int>(alpha * alphaEnd >> 6));
        }
        return;
    }
    // Flat: one step per column.
    if (!dx) return;
    const int64_t yinc = FixedDiv(dy, dx);
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        caps = SwapCaps(caps);
    }
    int64_t y = (y1 - 32) * 1024;
    y -= (((x1 & 63) - 32) * yinc) >> 6;
    if (caps & kCapBegin) {
        x1 -= 32;
        y -= yinc >> 1;
    }
    if (caps & kCapEnd) x2 += 32;
    int64_t x = x1 >> 6;
    const int64_t xs = x2 >> 6;
    int alphaStart, alphaEnd;
    if (x == xs) {
        alphaStart = static_cast<int>(x2 - x1);
        alphaEnd = 0;
    } else {
        alphaStart = static_cast<int>(64 - (x1 & 63));
        alphaEnd = static_cast<int>(x2 & 63);
    }
    uint32_t alpha = static_cast<uint8_t>(y >> 8);
    Pixel(static_cast<int>(x), static_cast<int>(y >> 16), static_cast<int>((255 - alpha) * alphaStart >> 6));
    Pixel(static_cast<int>(x), static_cast<int>(y >> 16) + 1, static_cast<int>(alpha * alphaStart >> 6));
    y += yinc;
    for (++x; x < xs; ++x, y += yinc) {
        alpha = static_cast<uint8_t>(y >> 8);
        Pixel(static_cast<int>(x), static_cast<int>(y >> 16), static_cast<int>(255 - alpha));
        Pixel(static_cast<int>(x), static_cast<int>(y >> 16) + 1, static_cast<int>(alpha));
    }
    if (alphaEnd) {
        alpha = static_cast<uint8_t>(y >> 8);
        Pixel(static_cast<int>(x), static_cast<int>(y >> 16), static_cast<int>((255 - alpha) * alphaEnd >> 6));
        Pixel(static_cast<int>(x), static_cast<int>(y >> 16) + 1, static_cast<int>(alpha * alphaEnd >> 6));
    }
}

// A cubic held end first: points[3] is its start, points[0] its end. It is halved
// (de Casteljau, the halves written over points[0 .. 6]) while a control point
// lies off the chord by a quarter of the chord's taxicab length, at most `level`
// times; then the chord is drawn.
void HairlinePen::Cubic(Point* p, int level, int caps) {
    if (level) {
        const double dx = p[3].x - p[0].x, dy = p[3].y - p[0].y;
        const double len = 0.25 * (std::fabs(dx) + std::fabs(dy));
        if (std::fabs(dx * (p[0].y - p[2].y) - dy * (p[0].x - p[2].x)) >= len ||
            std::fabs(dx * (p[0].y - p[1].y) - dy * (p[0].x - p[1].x)) >= len) {
            const double half = 0.5;
            double a, b, c, d;
            p[6].x = p[3].x;
            c = p[1].x;
            d = p[2].x;
            p[1].x = a = (p[0].x + c) * half;
            p[5].x = b = (p[3].x + d) * half;
            c = (c + d) * half;
            p[2].x = a = (a + c) * half;
            p[4].x = b = (b + c) * half;
            p[3].x = (a + b) * half;
            p[6].y = p[3].y;
            c = p[1].y;
            d = p[2].y;
            p[1].y = a = (p[0].y + c) * half;
            p[5].y = b = (p[3].y + d) * half;
            c = (c + d) * half;
            p[2].y = a = (a + c) * half;
            p[4].y = b = (b + c) * half;
            p[3].y = (a + b) * half;
            --level;
            Cubic(p + 3, level, caps & kCapBegin);
            Cubic(p, level, caps & kCapEnd);
            return;
        }
    }
    Line(p[3].x, p[3].y, p[0].x, p[0].y, caps);
}

void HairlinePen::DrawQuad(QPointF p0, QPointF c, QPointF p1) {
    if (!bits_) return;
    // The quadratic as QPainterPath stores it: a cubic with its control points two
    // thirds of the way to the quadratic's. An empty curve is not drawn.
    if (p0 == c && c == p1) return;
    const QPointF c1((p0.x() + 2 * c.x()) / 3, (p0.y() + 2 * c.y()) / 3);
    const QPointF c2((p1.x() + 2 * c.x()) / 3, (p1.y() + 2 * c.y()) / 3);
    // A path that ends where it starts is closed and gets no caps.
    const bool closed = p0.x() == p1.x() && p0.y() == p1.y();
    constexpr int kLevels = 6;
    Point points[3 * kLevels + 4];
    const QPointF a = Map(p0), b = Map(c1), d = Map(c2), e = Map(p1);
    points[3] = {a.x(), a.y()};
    points[2] = {b.x(), b.y()};
    points[1] = {d.x(), d.y()};
    points[0] = {e.x(), e.y()};
    Cubic(points, kLevels, closed ? 0 : kCapBegin | kCapEnd);
}

void HairlinePen::DrawLine(QPointF p1, QPointF p2) {
    if (!bits_) return;
    if (p1 == p2) {
        // A line of no length is one pixel at full coverage.
        const QPointF p = Map(p1);
        Pixel(qRound(p.x()), qRound(p.y()), 255);
        return;
    }
    const QPointF a = Map(p1), b = Map(p2);
    Line(a.x(), a.y(), b.x(), b.y(), kCapBegin | kCapEnd);
}

void HairlinePen::DrawPolyline(const QPointF* points, int count) {
    if (!bits_ || count < 2) return;
    const bool closed = points[0].x() == points[count - 1].x() && points[0].y() == points[count - 1].y();
    int caps = closed ? 0 : kCapBegin;
    QPointF p = Map(points[0]);
    for (int i = 1; i < count; ++i) {
        const QPointF q = Map(points[i]);
        if (!closed && i == count - 1) caps |= kCapEnd;
        Line(p.x(), p.y(), q.x(), q.y(), caps);
        p = q;
        caps = 0;
    }
}

} // namespace tq
