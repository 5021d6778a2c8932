/*
 * Builds inputs from the inside out: corner points become a closed loop, loops become a coloured
 * region, and a region list goes either straight into a stored result or, with a mask, into a
 * patch. The helpers set only the fields they name and leave the rest at their defaults, so a test
 * adds things like gradients to the returned value itself.
 */
#pragma once
// Small vector results for the tests: polygons and curved outlines as regions, masks
// as base64 PNG text, and a pixel reader.
#include "gfx/image.h"
#include "vector/vector_records.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tq::test {

// The first point becomes Start and each later one a straight segment ending there, so n points
// give n - 1 segments. The edge back to Start is implied; do not repeat the first point.
inline VectorLoop Polygon(std::initializer_list<VecPoint> points) {
    VectorLoop loop;
    std::vector<VectorSegment> segments;
    bool first = true;
    for (VecPoint p : points) {
        if (first) {
            loop.Start = p;
            first = false;
            continue;
        }
        VectorSegment s;
        s.P = p;
        segments.push_back(s);
    }
    loop.Segments = SharedArray<VectorSegment>(std::move(segments));
    return loop;
}

// Corners run top left, top right, bottom right, bottom left, so Segments[0].P is the top right
// corner. Tests rely on that order.
inline VectorLoop Rect(float x, float y, float w, float h) {
    return Polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

inline VectorRegion Region(uint32_t color, std::initializer_list<VectorLoop> loops, int64_t area = 0) {
    VectorRegion r;
    r.Color = color;
    r.Area = area;
    r.Loops = SharedArray<VectorLoop>(loops);
    return r;
}

// The cast drops any fraction of the area: 2.5 x 1.5 = 3.75 is stored as 3.
inline VectorRegion RectRegion(uint32_t color, float x, float y, float w, float h) {
    return Region(color, {Rect(x, y, w, h)}, static_cast<int64_t>(w * h));
}

inline RegionList Regions(std::initializer_list<VectorRegion> list) { return RegionList(list); }

// A W x H mask whose red channel is coverage(x, y), as base64 PNG text.
template <typename Coverage>
QByteArray MaskText(int W, int H, Coverage coverage) {
    QImage grey(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Must be 0..255: qRgba keeps the low eight bits, so 256 would be written as 0.
            const int c = coverage(x, y);
            grey.setPixel(x, y, qRgba(c, c, c, 255));
        }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(grey);
    return png.toBase64();
}

inline QByteArray FullMask(int W, int H) { return MaskText(W, H, [](int, int) { return 255; }); }

inline VectorPatch Patch(int x, int y, int w, int h, RegionList regions, QByteArray mask) {
    VectorPatch p;
    p.OffsetX = x;
    p.OffsetY = y;
    p.Width = w;
    p.Height = h;
    p.Regions = std::move(regions);
    p.MaskPngB64 = std::move(mask);
    p.Opacity = 1;
    return p;
}

// Neither the picture nor the coordinates are checked here, so assert the picture first.
inline uint32_t Pixel(const SharedPicture& picture, int x, int y) { return ConstRow(*picture, y)[x]; }

} // namespace tq::test
