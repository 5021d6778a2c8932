// Combining two pictures by picture areas.
#include "workflow/combine_blend.h"

#include "engine/kept_pictures.h"
#include "engine/picture_decoding.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tq {

// Works in the base's coordinates first: (dx, dy) is where the blend picture's corner falls when
// both areas start at the same point. If that is left of or above the base, (ox, oy) is negative,
// and subtracting it shifts everything to start at 0. Example: a 100 x 80 base without a frame and
// a 140 x 100 blend whose area starts at (20, 20) give dx = dy = -20, a canvas of 140 x 100, the
// base at (20, 20) and the blend at (0, 0).
CombineLayout PlanCombine(QSize base, QRect baseArea, QSize blend, QRect blendArea) {
    CombineLayout l;
    const int dx = baseArea.left() - blendArea.left();
    const int dy = baseArea.top() - blendArea.top();
    const int ox = std::min(dx, 0), oy = std::min(dy, 0);
    l.size = QSize(std::max(base.width(), dx + blend.width()) - ox, std::max(base.height(), dy + blend.height()) - oy);
    l.basePos = QPoint(-ox, -oy);
    l.blendPos = QPoint(dx - ox, dy - oy);
    if (baseArea != QRect(QPoint(0, 0), base)) l.resultContent = baseArea.translated(-ox, -oy);
    return l;
}

namespace {

inline float Ch(uint32_t p, int shift) { return float((p >> shift) & 0xFFu); }

inline uint32_t Pack(float a, float r, float g, float b) {
    // Every mode gives values of at least 0: half rounds up as lround does.
    auto q = [](float v) { return uint32_t(std::min(int(std::max(v, 0.0f) + 0.5f), 255)); };
    // Alpha is rounded first because the colour channels are capped by its rounded value.
    const uint32_t qa = q(a);
    // Premultiplied: no channel above alpha.
    return (qa << 24) | (std::min(q(r), qa) << 16) | (std::min(q(g), qa) << 8) | std::min(q(b), qa);
}

// Taken from premultiplied channels, so a pixel counts as darker the more transparent it is.
inline float Luma(uint32_t p) { return 0.2126f * Ch(p, 16) + 0.7152f * Ch(p, 8) + 0.0722f * Ch(p, 0); }

} // namespace

// Alpha goes through the same arithmetic as the colours, at index 0 of the arrays. Where the base
// is transparent dst is 0: Normal and Multiply then give src * m.
uint32_t CombinePixel(CombineMode mode, uint32_t src, uint32_t dst, float amount) {
    const float m = std::clamp(amount, 0.0f, 1.0f);
    float s[4], d[4], out[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) {
        s[c] = Ch(src, 24 - 8 * c);  // a, r, g, b
        d[c] = Ch(dst, 24 - 8 * c);
    }
    switch (mode) {
        case CombineMode::Normal: {
            const float k = 1.0f - s[0] * m / 255.0f;
            for (int c = 0; c < 4; ++c) out[c] = s[c] * m + d[c] * k;
            break;
        }
        case CombineMode::Multiply: {
            float sp[4];
            for (int c = 0; c < 4; ++c) sp[c] = s[c] * m;
            const float sa = sp[0] / 255.0f, da = d[0] / 255.0f;
            out[0] = sp[0] + d[0] * (1.0f - sa);
            // For two opaque pixels of value 128 at amount 1 the first two terms vanish and 128 *
            // 128 / 255 gives 64. At amount 0.5 it is 0 + 64 + 32.1, so 96.
            for (int c = 1; c < 4; ++c) out[c] = sp[c] * (1.0f - da) + d[c] * (1.0f - sa) + sp[c] * d[c] / 255.0f;
            break;
        }
        case CombineMode::Darken:
        case CombineMode::Lighten: {
            const float ls = Luma(src), ld = Luma(dst);
            // Equal luma takes src in both modes. The pixel is picked whole, not per channel, so
            // no colour appears that neither picture had. Over a transparent dst Lighten takes
            // src, while Darken leaves the place empty unless src has luma 0.
            const bool takeSrc = mode == CombineMode::Lighten ? ls >= ld : ls <= ld;
            for (int c = 0; c < 4; ++c) {
                const float picked = takeSrc ? s[c] : d[c];
                out[c] = d[c] + (picked - d[c]) * m;
            }
            break;
        }
    }
    return Pack(out[0], out[1], out[2], out[3]);
}

CombineResult CombinePictures(const SharedPicture& base, const SharedPicture& blend, CombineMode mode, double amount,
                              const std::atomic<bool>* cancel) {
    CombineResult r;
    // Without two usable pictures the result is empty and `problem` stays empty too, just as after
    // a cancel; only a refused canvas sets a sentence.
    if (!base || !blend || base->isNull() || blend->isNull()) return r;
    const CombineLayout l = PlanCombine(base->size(), KeptRectFor(base), blend->size(), KeptRectFor(blend));
    r.resultContent = l.resultContent;
    // Counted in 64 bits: 40000 x 30000 pixels need 4.8 billion bytes, too many for an int.
    const qint64 bytes = qint64(l.size.width()) * l.size.height() * kCombineBytesPerPixel;
    const qint64 available = AvailableMemoryBytes();
    // A negative answer for the memory skips that test, and only the limit on the sides holds.
    if (l.size.width() > 65535 || l.size.height() > 65535 || (available >= 0 && bytes > available)) {
        r.problem = QStringLiteral("The combined picture is too large for the memory available.");
        return r;
    }
    Surface canvas = MakeSurface(l.size.width(), l.size.height());
    if (canvas.isNull()) {
        r.problem = QStringLiteral("The combined picture is too large for the memory available.");
        return r;
    }
    // Both pictures must have the canvas's four-byte pixels, as the rows are copied with memcpy
    // and read as uint32_t below. A picture already in that format is shared, not copied.
    const QImage b = base->format() == kPixelFormat ? *base : base->convertToFormat(kPixelFormat);
    const QImage s = blend->format() == kPixelFormat ? *blend : blend->convertToFormat(kPixelFormat);
    // The base: a plain copy (the canvas is already transparent around it). Then the
    // blend picture's rows through the mode; bands of rows run in parallel, each row
    // writing only its own canvas row.
    const float m = float(std::clamp(amount, 0.0, 1.0));
    std::atomic<bool> stopped{false};
    ParallelForBands(0, b.height(), 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(canvas.scanLine(l.basePos.y() + y) + size_t(l.basePos.x()) * 4, b.constScanLine(y),
                        size_t(b.width()) * 4);
    });
    // This pass reads the base back from the canvas as dst, so it must follow the copy above and
    // cannot be merged with it.
    ParallelForBands(0, s.height(), 64, [&](int y0, int y1) {
        // Checked once per band, so a band already begun runs to its end before the work stops.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            stopped = true;
            return;
        }
        for (int y = y0; y < y1; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(s.constScanLine(y));
            auto* dst = reinterpret_cast<uint32_t*>(canvas.scanLine(l.blendPos.y() + y)) + l.blendPos.x();
            for (int x = 0; x < s.width(); ++x) dst[x] = CombinePixel(mode, src[x], dst[x], m);
        }
    });
    // Skipped bands leave the canvas half blended, so it is dropped together with resultContent.
    if (stopped) return CombineResult{};
    r.picture = std::make_shared<const QImage>(std::move(canvas));
    return r;
}

// A picture larger than the box gets a negative pan: 300 pixels in a box of 200 start at -50.
void CombineView::Centre(QSizeF box, QSize picture) {
    zoom = 1;
    pan = QPointF((box.width() - picture.width()) / 2.0, (box.height() - picture.height()) / 2.0);
}

void CombineView::Wheel(bool up, QPointF pointer) {
    const double old = zoom;
    zoom = std::clamp(up ? zoom * kWheelStep : zoom / kWheelStep, kZoomMin, kZoomMax);
    // Box position = pan + picture point * zoom. The point is found with the old zoom and pan is
    // solved again for the new one. With pan 0, zoom 1 and the pointer at 110, a step up gives
    // zoom 1.1 and pan 110 - 121 = -11.
    const QPointF picturePoint = (pointer - pan) / old;
    pan = pointer - picturePoint * zoom;
}

} // namespace tq
