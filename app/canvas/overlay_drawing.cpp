/*
 * Turns overlay state into pixels, for the on-screen preview as well as the final picture. Text is
 * an outline laid out at 200 pixels and then scaled, so boxes, glyphs and shadows keep their
 * proportions at every zoom. Callers turn an overlay by rotating the painter before drawing; the
 * angle label is the exception and turns its own position. Shadows are blurred on a temporary
 * layer in device pixels and placed with the transform reset.
 */
#include "app/canvas/overlay_drawing.h"

#include "gfx/blur.h"
#include "workspace/font_families.h"
#include "workspace/overlay_handles.h"
#include "workspace/watermark_placement.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Glyphs are laid out at this pixel size and scaled to any other.
constexpr double kReferencePixels = 200.0;
const QColor kAccent = QColor::fromRgba(0xFF4A90E2);

// The shadow is black at alpha 191 times the fill's opacity, so it fades with the text: a fill of
// alpha 191 gives lround(191 * 0.749) = 143.
QColor ShadowColour(const QColor& fill) { return QColor(0, 0, 0, int(std::lround(0xBF * fill.alphaF()))); }

// The shadow is mapped through the painter's transform, blurred in a small layer and drawn back
// with the transform reset. It is left out once that layer would reach 400 pixels in either
// direction; the disc itself is drawn in any case.
void DrawShadowedDisc(QPainter& p, QPointF c, double radius) {
    // Shadow offset (0, 2), blur 3, A0000000.
    const double sigma = 3.0;
    const int margin = int(std::ceil(3 * sigma)) + 1;
    const double scale = std::sqrt(std::abs(p.transform().determinant()));
    const QTransform t = p.transform();
    QPainterPath disc;
    disc.addEllipse(c + QPointF(0, 2), radius, radius);
    const QPainterPath mapped = t.map(disc);
    const QRect ir = mapped.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (!ir.isEmpty() && ir.width() < 400 && ir.height() < 400) {
        QImage layer(ir.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.translate(-ir.topLeft());
            lp.fillPath(mapped, QColor::fromRgba(0xA0000000));
        }
        layer = GaussianBlur(layer, float(sigma * scale), float(sigma * scale), BlurEdge::Transparent);
        p.save();
        p.resetTransform();
        p.drawImage(ir.topLeft(), layer);
        p.restore();
    }
    p.setPen(QPen(kAccent, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(c, radius, radius);
}

} // namespace

QFont MakeOverlayFont(const QString& family, bool bold, bool italic) {
    QFont f(FamilyOrDefault(family, QFontDatabase::families()));
    f.setPixelSize(int(kReferencePixels));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setItalic(italic);
    f.setKerning(true);
    // Hinting would fit the glyphs to the pixel grid of the reference size, and that distortion
    // would be carried into every scaled size.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Metrics taken at 200 pixels are multiplied by size / 200, so by 0.12 at size 24. The ascent is
// negated because y grows downwards: baseline + a is the top edge, baseline + d the bottom.
TextMetrics MeasureOverlayText(const QFont& font, const QString& text, double size) {
    const QFontMetricsF m(font);
    const double k = size / kReferencePixels;
    return {m.horizontalAdvance(text) * k, -m.ascent() * k, m.descent() * k};
}

QPainterPath OverlayTextPath(const QFont& font, const QString& text, QPointF baseline, double size) {
    QPainterPath path;
    path.addText(QPointF(0, 0), font, text);
    QTransform t;
    // Qt applies the later call first, so points are scaled about the origin and then moved, and
    // the baseline itself is not scaled. At size 24 and baseline (10, 50) the point (200, 0) lands
    // on (34, 50).
    t.translate(baseline.x(), baseline.y());
    t.scale(size / kReferencePixels, size / kReferencePixels);
    return t.map(path);
}

QRectF TextImageRect(const TextOverlay& t) {
    const TextMetrics m = MeasureOverlayText(MakeOverlayFont(t.family, t.bold, t.italic), t.text, t.size);
    return QRectF(QPointF(t.pos.x(), t.pos.y() + m.a), QPointF(t.pos.x() + m.w, t.pos.y() + m.d));
}

void DrawTextPath(QPainter& p, const QPainterPath& path, const QColor& fill, bool shadow, double scale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (shadow && fill.alpha() > 0) {
        const QTransform t = p.transform();
        const double deviceScale = std::sqrt(std::abs(t.determinant()));
        const double sigma = 3 * scale * deviceScale;
        // The offset is added before mapping, so it turns and zooms with the text. The blur runs
        // in device pixels, which is why sigma carries the device scale.
        const QPainterPath mapped = t.map(path.translated(5 * scale, 5 * scale));
        const int margin = int(std::ceil(3 * sigma)) + 1;
        QRect ir = mapped.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
        // Only what can reach the device (with room for the blur) is drawn.
        if (p.device()) {
            // A strongly zoomed outline can be far larger than the device, and an uncut layer
            // would take memory to match. With a margin of 10, a device 800 pixels wide keeps x
            // from -40 to 840.
            const QRect device(-4 * margin, -4 * margin, p.device()->width() + 8 * margin,
                               p.device()->height() + 8 * margin);
            ir = ir.intersected(device);
        }
        if (!ir.isEmpty()) {
            QImage layer(ir.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter lp(&layer);
                lp.setRenderHint(QPainter::Antialiasing);
                lp.translate(-ir.topLeft());
                lp.fillPath(mapped, ShadowColour(fill));
            }
            layer = GaussianBlur(layer, float(sigma), float(sigma), BlurEdge::Transparent);
            // The layer is already in device pixels, so the transform is off while it is drawn. It
            // must be back before the path, still in the caller's coordinates, is filled.
            p.resetTransform();
            p.drawImage(ir.topLeft(), layer);
            p.setTransform(t);
        }
    }
    p.fillPath(path, fill);
    p.restore();
}

void DrawOverlayFrame(QPainter& p, const QRectF& r, const QColor& fill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0) p.fillRect(r, fill);
    QPen dash(kAccent, 2);
    dash.setDashPattern({4.0, 2.0});  // 8 on, 4 off at width 2
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (int corner = 1; corner <= 4; ++corner) p.drawEllipse(OverlayCorner(r, corner), 4, 4);
    p.restore();
}

void DrawOverlayHandles(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF rot = OverlayRotHandle(r), close = OverlayCloseHandle(r), apply = OverlayApplyHandle(r);
    p.setPen(QPen(kAccent, 2));
    p.drawLine(QPointF(r.right(), r.center().y()), QPointF(rot.x() - 9, rot.y()));
    for (QPointF h : {rot, close, apply}) DrawShadowedDisc(p, h, 9);
    p.setBrush(Qt::NoBrush);
    // Rotate: an arc from -60 degrees sweeping 270, with an arrow head at its end.
    p.setPen(QPen(kAccent, 1.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc(rot.x() - 4.5, rot.y() - 4.5, 9, 9);
    p.drawArc(arc, int(60 * 16), int(-270 * 16));  // Qt's angles run anticlockwise
    // The arc ends 210 degrees clockwise from the right, about (-3.9, -2.25) from the centre. The
    // tangent there, (0.5, -0.87), points along the sweep, so stepping back from the tip, once
    // outwards and once inwards, forms the arrow head.
    const double end = (-60 + 270) * M_PI / 180;
    const QPointF tip(rot.x() + 4.5 * std::cos(end), rot.y() + 4.5 * std::sin(end));
    const QPointF tangent(-std::sin(end), std::cos(end));
    const QPointF normal(std::cos(end), std::sin(end));
    p.drawLine(tip, tip - tangent * 3 + normal * 1.25);
    p.drawLine(tip, tip - tangent * 2.5 - normal * 1.5);
    p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(close + QPointF(-3.5, -3.5), close + QPointF(3.5, 3.5));
    p.drawLine(close + QPointF(3.5, -3.5), close + QPointF(-3.5, 3.5));
    const QPointF tick[] = {apply + QPointF(-4, 0.5), apply + QPointF(-1.2, 3.3), apply + QPointF(4, -3)};
    p.drawPolyline(tick, 3);
    p.restore();
}

void DrawOverlayAlphaBar(QPainter& p, const QRectF& bar, double opacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = OverlayAlphaTrackRect(bar);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(track, 3, 3);
    QPainterPath clip;
    clip.addRoundedRect(track, 3, 3);
    p.setClipPath(clip, Qt::IntersectClip);
    for (int row = 0; row * 6 < track.height(); ++row)
        for (int col = 0; col * 6 < track.width(); ++col)
            if ((row + col) % 2) p.fillRect(QRectF(track.left() + col * 6, track.top() + row * 6, 6, 6), QColor::fromRgba(0xFFBFBFBF));
    QLinearGradient g(track.topLeft(), track.topRight());
    g.setColorAt(0, QColor::fromRgba(0x001F2937));
    g.setColorAt(1, QColor::fromRgba(0xFF1F2937));
    p.fillRect(track, g);
    // The thumb has radius 7 and overhangs the track at opacity 0 and 1, so the clip must be off
    // before it is drawn.
    p.setClipping(false);
    DrawShadowedDisc(p, QPointF(track.left() + std::clamp(opacity, 0.0, 1.0) * track.width(), track.center().y()), 7);
    p.restore();
}

void DrawOverlayAngle(QPainter& p, const QRectF& r, double angle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Only the handle's position is turned, not the painter, so the label stays upright. The
    // painter must not already be rotated by the overlay's angle, or the label would be turned
    // twice.
    const QPointF h = RotatePointAround(OverlayRotHandle(r), r.center(), angle);
    QFont f = p.font();
    f.setPixelSize(13);
    p.setFont(f);
    const QString text = QString::number(angle, 'f', 1) + QChar(0x00B0);
    const double w = QFontMetricsF(f).horizontalAdvance(text);
    const QRectF label(QPointF(h.x() + 16, h.y() - 11), QPointF(h.x() + 16 + w + 12, h.y() + 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xD0202020));
    p.drawRoundedRect(label, 5, 5);
    p.setPen(Qt::white);
    p.drawText(QPointF(label.left() + 6, label.center().y() + 4.5), text);
    p.restore();
}

// Text goes down last and covers the watermark, as in the preview. A null pointer, a null picture
// or empty text skips its step, and the passed result is left unchanged.
QImage BurnOverlays(const QImage& result, const WatermarkOverlay* watermark, const TextOverlay* text) {
    QImage surface(result.size(), QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    QPainter p(&surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(0, 0, result);
    if (watermark && !watermark->picture.isNull()) {
        const QSizeF size = QSizeF(watermark->picture.size()) * watermark->scale;
        const QRectF dest(watermark->pos, size);
        // The width asked for is rounded, and drawImage then fits the copy to the exact dest: 100
        // pixels at scale 0.333 ask for 33 and are drawn 33.3 wide.
        const QImage copy = ProgressiveDownscale(watermark->picture, int(std::lround(size.width())));
        p.save();
        p.setOpacity(std::clamp(watermark->alpha, 0.0, 1.0));
        p.translate(dest.center());
        p.rotate(watermark->angle);
        p.translate(-dest.center());
        p.drawImage(dest, copy);
        p.restore();
    }
    if (text && !text->text.isEmpty()) {
        const QFont font = MakeOverlayFont(text->family, text->bold, text->italic);
        const QRectF box = TextImageRect(*text);
        QColor fill = QColor::fromRgba(text->color);
        // The extra opacity goes into the fill rather than the painter, because DrawTextPath also
        // takes the shadow's strength from the fill's alpha.
        fill.setAlphaF(float(fill.alphaF() * std::clamp(text->alpha, 0.0, 1.0)));
        p.save();
        p.translate(box.center());
        p.rotate(text->angle);
        p.translate(-box.center());
        DrawTextPath(p, OverlayTextPath(font, text->text, text->pos, text->size), fill, text->shadow, 1.0);
        p.restore();
    }
    p.end();
    return surface;
}

} // namespace tq
