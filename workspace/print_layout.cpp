/*
 * Turns a page or preview size, a margin and a picture size into rectangles, with no drawing and
 * no state kept between calls. Both layout functions work in the same order: the rectangle inside
 * the margins, a check that there is room, then the picture's rectangle for the scale mode. The
 * page works in device dots with a resolution for each axis, the preview in one scale from
 * millimetres to its own units.
 */
#include "workspace/print_layout.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

constexpr double kMmPerInch = 25.4;

QRectF CentredAt(QPointF centre, double w, double h) { return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h); }

// Margins that meet or cross leave no area at all.
QRectF NoRoomAsEmpty(const QRectF& area) { return area.width() > 0 && area.height() > 0 ? area : QRectF(); }

bool HasRoom(const QRectF& area, QSize picture) {
    return area.width() > 0 && area.height() > 0 && picture.width() > 0 && picture.height() > 0;
}

} // namespace

double PrintImageDpi(int imageDpi) { return imageDpi < 1 ? 96.0 : double(imageDpi); }

QString PrintProblem(int printerCount, int dpiX, int dpiY) {
    if (printerCount <= 0) return QStringLiteral("No printers");
    if (dpiX < 11 || dpiY < 11) return QStringLiteral("Invalid DPI");
    return {};
}

PrintPageLayout LayOutPrintPage(PrintScaleMode mode, QSizeF page, double dpiX, double dpiY, double marginMm,
                                 QSize picture, int imageDpi) {
    PrintPageLayout out;
    // Millimetres to dots on each axis: at 600 dpi a 10 mm margin is 600 / 25.4 * 10, about 236
    // dots.
    const double mx = dpiX / kMmPerInch * marginMm;
    const double my = dpiY / kMmPerInch * marginMm;
    out.area = NoRoomAsEmpty(QRectF(QPointF(mx, my), QPointF(page.width() - mx, page.height() - my)));
    // The area is set by now, so a picture without pixels still gets the margin rectangle back.
    if (!HasRoom(out.area, picture)) return out;
    const double iw = picture.width(), ih = picture.height();
    switch (mode) {
        case PrintScaleMode::StretchToFill: out.picture = out.area; break;
        case PrintScaleMode::OriginalSize: {
            // Each axis at its own resolution, so that a printer with oblong dots
            // still prints the picture at its true proportions.
            const double dpi = PrintImageDpi(imageDpi);
            // A picture 960 pixels wide at 96 dpi is 10 inches, so 3000 dots on a 300 dpi axis,
            // even where the area is narrower.
            out.picture = CentredAt(QPointF(page.width() / 2, page.height() / 2), iw * dpiX / dpi, ih * dpiY / dpi);
            break;
        }
        case PrintScaleMode::BestFit: {
            // The smaller ratio keeps both sides inside: a 1000 x 1000 picture in a 2000 x 3000
            // area gets s = 2.
            const double s = std::min(out.area.width() / iw, out.area.height() / ih);
            const double w = iw * s, h = ih * s;
            const QPointF c = out.area.center();
            out.picture = QRectF(c.x() - std::round(w / 2), c.y() - std::round(h / 2), w, h);
            break;
        }
    }
    return out;
}

PrintPreviewLayout LayOutPrintPreview(PrintScaleMode mode, QSizeF preview, QSizeF pageMm, double marginMm,
                                       QSize picture, int imageDpi) {
    PrintPreviewLayout out;
    if (pageMm.width() <= 0 || pageMm.height() <= 0) return out;
    // Preview units per millimetre. A 210 x 297 mm sheet in a 400 x 600 preview gets min(360 /
    // 210, 560 / 297), about 1.71, so the width decides.
    const double u =
        std::min((preview.width() - 40) / pageMm.width(), (preview.height() - 40) / pageMm.height());
    // A preview of 40 units or less on either side ends here with all rectangles empty.
    if (u <= 0) return out;
    out.paper = CentredAt(QPointF(preview.width() / 2, preview.height() / 2), pageMm.width() * u,
                          pageMm.height() * u);
    const double m = marginMm * u;
    out.area = NoRoomAsEmpty(out.paper.adjusted(m, m, -m, -m));
    if (!HasRoom(out.area, picture)) return out;
    const double iw = picture.width(), ih = picture.height();
    switch (mode) {
        case PrintScaleMode::StretchToFill: out.picture = out.area; break;
        case PrintScaleMode::OriginalSize: {
            // Preview units per picture pixel, by way of inches and millimetres: at 96 dpi and u =
            // 2 it is about 0.53.
            const double c = kMmPerInch / PrintImageDpi(imageDpi) * u;
            out.picture = CentredAt(out.area.center(), iw * c, ih * c);
            break;
        }
        case PrintScaleMode::BestFit: {
            const double c = std::min(out.area.width() / iw, out.area.height() / ih);
            out.picture = CentredAt(out.area.center(), iw * c, ih * c);
            break;
        }
    }
    return out;
}

} // namespace tq
