#pragma once
// Drawing of the text and watermark overlays: the text's outline at any size (fonts
// are laid out once at a reference size and scaled, so boxes and strokes scale
// exactly), its drop shadow, the dashed frame with its corner dots and handles, the
// opacity bar, the angle label, and the commit that burns both overlays into the
// result at picture-pixel size.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace tq {

// The text overlay's style and place (positions and size in picture pixels).
struct TextOverlay {
    QString text;
    QString family;        // empty or missing: the default family
    bool bold = false, italic = false;
    double size = 24;      // picture pixels
    QPointF pos;           // left end of the baseline
    QRgb color = 0xBFFFFFFF;
    double angle = 0;      // degrees about the box centre
    double alpha = 1;      // extra opacity 0..1
    bool shadow = true;
};

// The font of the overlay at the reference size: that family (the default family when
// it is empty or not installed) and style; bold and italic are synthesised by the
// font system when the family has no such face.
QFont MakeOverlayFont(const QString& family, bool bold, bool italic);

// Advance w, ascent a (negative, above the baseline) and descent d at `size`.
struct TextMetrics {
    double w = 0, a = 0, d = 0;
};
TextMetrics MeasureOverlayText(const QFont& font, const QString& text, double size);

// The text's outline with its baseline starting at `baseline`, at `size`.
QPainterPath OverlayTextPath(const QFont& font, const QString& text, QPointF baseline, double size);

// The box of the text in picture pixels (TextImageRect).
QRectF TextImageRect(const TextOverlay& t);

// Fills `path` (in the painter's current coordinates) in `fill`; with `shadow`, a
// drop shadow first: offset (5, 5) and blur sigma 3, both times `scale`, in
// BF000000 times the fill's alpha.
void DrawTextPath(QPainter& p, const QPainterPath& path, const QColor& fill, bool shadow, double scale);

// The overlay's dashed frame (2 units, 8 on 4 off, FF4A90E2) with a dot on each
// corner; `fill` first when it is not transparent.
void DrawOverlayFrame(QPainter& p, const QRectF& r, const QColor& fill);
// Connector, rotate, close and apply handles of frame r.
void DrawOverlayHandles(QPainter& p, const QRectF& r);
// The opacity bar `bar` with its thumb at `opacity`.
void DrawOverlayAlphaBar(QPainter& p, const QRectF& bar, double opacity);
// The angle label beside the turned rotate handle.
void DrawOverlayAngle(QPainter& p, const QRectF& r, double angle);

// The watermark's share of a commit.
struct WatermarkOverlay {
    QImage picture;       // trimmed
    QPointF pos;
    double scale = 1;
    double alpha = 1;
    double angle = 0;
};

// The result with the watermark (when it has a picture) and then the text (when
// `withText` and it is not empty) drawn on it at picture-pixel size, each turned about
// its own centre.
QImage BurnOverlays(const QImage& result, const WatermarkOverlay* watermark, const TextOverlay* text);

} // namespace tq
