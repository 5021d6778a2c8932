/*
 * Tests picture resizing and transformed drawing in two ways. The first tests use results known
 * beforehand: a flat colour stays flat, four quarter turns give the picture back, cubic weights
 * add up to one, a fine checkerboard averages to grey. The last one draws the same source over
 * equal copies of one backdrop, once with the routine and once with the slow PlainDrawTransformed,
 * and compares every pixel. A change to the routine's arithmetic that shifts even one rounding
 * therefore shows up there, and the slow version has to follow it.
 */
#include "gfx/image.h"
#include "fixture_rows.h"
#include "gfx/resample.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <algorithm>
#include <cmath>

using namespace tq;

namespace {
// Alpha steps by 37 across and 11 down, so a wrong turn or flip changes the pixels. Pixel (3, 2)
// gets alpha 133, red 39, green 58 and blue 6 before premultiplying.
QImage Pattern(int w, int h) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = (x * 37 + y * 11) % 256;
            FixtureRow(img, y)[x] = Premultiply(MakePix(a, (x * 13) % 256, (y * 29) % 256, (x * y) % 256));
        }
    return img;
}
const ResampleFilter kAll[] = {ResampleFilter::Nearest, ResampleFilter::Bilinear, ResampleFilter::Mitchell,
                               ResampleFilter::CatmullRom};
} // namespace

TEST(Resample, FlatPictureUnchangedByEveryFilter) {
    QImage flat = MakeSurface(37, 23);
    flat.fill(QColor(90, 160, 30, 200));
    // Read back from the filled surface, so the expected value already holds the rounding of
    // premultiplying.
    const uint32_t v = ConstRow(flat, 0)[0];
    for (auto f : kAll) {
        for (QSize s : {QSize(80, 50), QSize(10, 7), QSize(37, 23)}) {
            QImage out = ResizeImage(flat, s.width(), s.height(), f);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x) ASSERT_EQ(ConstRow(out, y)[x], v) << int(f);
        }
        // Drawn rotated onto a transparent surface: interior pixels keep the colour.
        QImage dst = MakeSurface(60, 60);
        QTransform t;
        t.translate(30, 30).rotate(17).translate(-18.5, -11.5);
        DrawImageTransformed(dst, flat, t, f);
        EXPECT_EQ(ConstRow(dst, 30)[30], v) << int(f);
        EXPECT_TRUE(IsValidPremultiplied(dst));
    }
}

TEST(Resample, FourQuarterTurnsRestoreThePicture) {
    const QImage src = Pattern(9, 9);
    for (auto f : {ResampleFilter::Nearest, ResampleFilter::Bilinear, ResampleFilter::CatmullRom}) {
        QImage cur = src;
        for (int k = 0; k < 4; ++k) {
            QImage dst = MakeSurface(9, 9);
            QTransform t;
            // Turning about 4.5 puts pixel centres onto pixel centres: (0.5, 0.5) goes to (8.5,
            // 0.5). At such whole positions these three filters return the pixel itself; Mitchell
            // blurs even there, so it is not in the list.
            t.translate(4.5, 4.5).rotate(90).translate(-4.5, -4.5);
            DrawImageTransformed(dst, cur, t, f, 1.0f, false);
            cur = dst;
        }
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_EQ(ConstRow(cur, y)[x], ConstRow(src, y)[x]) << int(f);
    }
}

TEST(Resample, CubicWeightsSumToOne) {
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
        for (auto bc : {std::pair{1.0f / 3, 1.0f / 3}, std::pair{0.0f, 0.5f}}) {
            float s = 0;
            // Five taps cover the cubic's reach of two pixels to either side. Catmull-Rom at t =
            // 0.5 gives 0, -1/16, 9/16, 9/16 and -1/16, which add up to 1.
            for (int k = -2; k <= 2; ++k) s += CubicWeight(t - k, bc.first, bc.second);
            EXPECT_NEAR(s, 1.0f, 1e-5);
        }
    }
    EXPECT_FLOAT_EQ(CubicWeight(0, 0, 0.5f), 1.0f);   // Catmull-Rom interpolates
    EXPECT_FLOAT_EQ(CubicWeight(1, 0, 0.5f), 0.0f);
}

TEST(Resample, DownscaleAveragesFinePattern) {
    QImage checker = MakeSurface(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) FixtureRow(checker, y)[x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    // Each output pixel stands for 8 by 8 source pixels, half of them 255 and half 0, so the mean
    // is 127.5. Picking single pixels would give 0 or 255.
    QImage out = ResizeImage(checker, 8, 8, ResampleFilter::Mitchell);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_NEAR(PixG(ConstRow(out, y)[x]), 128, 6);
}

namespace {

// DrawImageTransformed written plainly: every pixel mapped on its own, every tap
// through CubicWeight and a clamped read. The routine must give the same bytes.
QImage PlainDrawTransformed(QImage dst, const QImage& src, const QTransform& srcToDst, ResampleFilter filter,
                            float opacity, bool antialias) {
    const QTransform inv = srcToDst.inverted();
    const int sw = src.width(), sh = src.height();
    const QPolygonF quad = srcToDst.map(QPolygonF(QRectF(0, 0, sw, sh)));
    // The extra pixel on each side leaves room for the soft rim; the cut to the surface keeps the
    // row writes inside it.
    const QRect bounds = quad.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(dst.rect());
    double orient = 0;
    // Twice the signed area of the outline, negative when the transform mirrors. The normals are
    // then flipped below, before ec is derived from them, so that distances stay positive inside
    // the picture.
    for (int i = 0; i < 4; ++i) orient += quad[i].x() * quad[(i + 1) % 4].y() - quad[(i + 1) % 4].x() * quad[i].y();
    double ea[4], eb[4], ec[4];
    for (int i = 0; i < 4; ++i) {
        const QPointF p = quad[i], q = quad[(i + 1) % 4];
        double a = -(q.y() - p.y()), b = q.x() - p.x();
        if (orient < 0) { a = -a; b = -b; }
        const double len = std::hypot(a, b);
        if (len > 0) { a /= len; b /= len; }
        ea[i] = a, eb[i] = b, ec[i] = -(a * p.x() + b * p.y());
    }
    auto weight = [&](float x) {
        x = std::fabs(x);
        switch (filter) {
        case ResampleFilter::Bilinear: return x < 1.0f ? 1.0f - x : 0.0f;
        case ResampleFilter::Mitchell: return CubicWeight(x, 1.0f / 3, 1.0f / 3);
        // Nearest would end up here too and be drawn as Catmull-Rom, so this function only serves
        // the other three filters.
        default: return CubicWeight(x, 0.0f, 0.5f);
        }
    };
    auto at = [&](int x, int y) {
        return reinterpret_cast<const uint8_t*>(ConstRow(src, std::clamp(y, 0, sh - 1)) + std::clamp(x, 0, sw - 1));
    };
    const int r = filter == ResampleFilter::Bilinear ? 1 : 2;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        // Only the row's first pixel centre goes through the inverse; the others add dx times the
        // inverse's x step to it.
        const QPointF rowStart = inv.map(QPointF(bounds.left() + 0.5, y + 0.5));
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double dmin = 1e9;
            for (int i = 0; i < 4; ++i) dmin = std::min(dmin, ea[i] * px + eb[i] * py + ec[i]);
            // The rim is a ramp one pixel wide: a centre 0.25 outside the edge gets cover 0.25,
            // one on the edge 0.5, one half a pixel inside 1. Without antialias a centre on the
            // edge counts in full.
            const double cover = antialias ? std::clamp(dmin + 0.5, 0.0, 1.0) : (dmin >= 0 ? 1.0 : 0.0);
            if (cover <= 0) continue;
            const int dx = x - bounds.left();
            const double u = rowStart.x() + inv.m11() * dx - 0.5, v = rowStart.y() + inv.m12() * dx - 0.5;
            // Taps run from ix - r + 1 to ix + r. With u = 3.25, Bilinear takes pixels 3 and 4
            // with weights 0.75 and 0.25, and the cubics take 2 to 5.
            const int ix = static_cast<int>(std::floor(u)), iy = static_cast<int>(std::floor(v));
            float wx[4], wy[4], sx = 0, sy = 0, acc[4] = {};
            for (int k = 0; k < 2 * r; ++k) {
                wx[k] = weight(static_cast<float>(u - (ix - r + 1 + k)));
                wy[k] = weight(static_cast<float>(v - (iy - r + 1 + k)));
                sx += wx[k];
                sy += wy[k];
            }
            for (int j = 0; j < 2 * r; ++j) {
                float racc[4] = {};
                for (int k = 0; k < 2 * r; ++k)
                    for (int c = 0; c < 4; ++c) racc[c] += wx[k] * at(ix - r + 1 + k, iy - r + 1 + j)[c];
                for (int c = 0; c < 4; ++c) acc[c] += wy[j] * racc[c];
            }
            const float norm = (sx != 0 && sy != 0) ? 1.0f / (sx * sy) : 1.0f;
            const float kk = static_cast<float>(cover) * opacity;
            // Negative cubic weights can push a sum below 0 or above 255. Alpha has to be clamped
            // before the next line caps the colours by it, which keeps the pixel premultiplied.
            for (int c = 0; c < 4; ++c) acc[c] = std::clamp(acc[c] * norm * kk, 0.0f, 255.0f);
            for (int c = 0; c < 3; ++c) acc[c] = std::min(acc[c], acc[3]);
            uint32_t& d = FixtureRow(dst, y)[x];
            const float ia = 1.0f - acc[3] / 255.0f;
            const float out[4] = {acc[0] + PixB(d) * ia, acc[1] + PixG(d) * ia, acc[2] + PixR(d) * ia,
                                  acc[3] + PixA(d) * ia};
            uint32_t q[4];
            for (int c = 0; c < 4; ++c) q[c] = static_cast<uint32_t>(std::clamp(std::nearbyint(out[c]), 0.0f, 255.0f));
            d = ClampPremul(MakePix(q[3], q[2], q[1], q[0]));
        }
    }
    return dst;
}

} // namespace

TEST(Resample, TransformedDrawingMatchesThePlainLoopByteForByte) {
    const QImage src = Pattern(41, 29);
    QImage under = MakeSurface(70, 60);
    for (int y = 0; y < under.height(); ++y)
        for (int x = 0; x < under.width(); ++x)
            FixtureRow(under, y)[x] = Premultiply(MakePix((x * 7 + y * 3) % 256, (x * 5) % 256, y * 4, 200));
    struct Case {
        double turn, scale, shiftX, shiftY;
        float opacity;
        bool antialias;
    };
    // Turned, enlarged, shrunk and shifted so the picture's edge and the surface's
    // both cut through it: the edge taps (clamped) and the rim coverage both count.
    const Case cases[] = {
        {30, 1.0, 35, 30, 1.0f, true},  {-30, 1.0, 35, 30, 1.0f, true}, {0, 1.0, 0.25, 0.75, 1.0f, true},
        {17, 1.7, 20, 10, 0.6f, true},  {200, 0.6, 40, 25, 1.0f, false}, {90, 1.0, 60, 5, 0.35f, false},
        {-73, 2.3, -5, 50, 1.0f, true},
    };
    for (const Case& c : cases) {
        QTransform t;
        // The picture's centre lands on the shift. With shift (0.25, 0.75) and no turn, surface
        // pixel (0, 0) samples at u = 20.25, v = 13.75, so the taps get fractional weights.
        t.translate(c.shiftX, c.shiftY).rotate(c.turn).scale(c.scale, c.scale).translate(-20.5, -14.5);
        for (auto f : {ResampleFilter::Bilinear, ResampleFilter::Mitchell, ResampleFilter::CatmullRom}) {
            // Drawing blends with what is already there, so each version needs its own deep copy
            // of the backdrop.
            QImage fast = under.copy();
            DrawImageTransformed(fast, src, t, f, c.opacity, c.antialias);
            const QImage plain = PlainDrawTransformed(under.copy(), src, t, f, c.opacity, c.antialias);
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    ASSERT_EQ(ConstRow(fast, y)[x], ConstRow(plain, y)[x])
                        << "turn " << c.turn << " filter " << int(f) << " at " << x << "," << y;
        }
    }
}
