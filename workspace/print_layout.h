#pragma once
// Where the picture goes on a printed page and on the print window's preview of it,
// for the three scale modes, with a margin on every side. Plain geometry: the print
// window feeds it the printer's page and resolution and draws what it returns.
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace tq {

// In the order of the scaling list.
enum class PrintScaleMode { BestFit = 0, StretchToFill = 1, OriginalSize = 2 };

// The picture's resolution for "Original Size": 96 when the box holds less than 1.
double PrintImageDpi(int imageDpi);

// Why nothing can be printed: empty when the printer is usable, otherwise the
// message ("No printers", "Invalid DPI": below 11 dots per inch on either axis).
QString PrintProblem(int printerCount, int dpiX, int dpiY);

struct PrintPageLayout {
    QRectF area;     // the page inside the margins
    QRectF picture;  // where the picture is drawn (may reach beyond `area`)
};

// On the page: `page` in device pixels, the printer's resolution `dpiX` x `dpiY`,
// the margin in millimetres and the picture's size in pixels. "Best Fit" rounds the
// half of the fitted width and height to whole pixels to place the left and top
// edges; "Original Size" is centred on the page. `picture` is empty when the
// margins leave no room or the picture has no pixels.
PrintPageLayout LayOutPrintPage(PrintScaleMode mode, QSizeF page, double dpiX, double dpiY, double marginMm,
                                 QSize picture, int imageDpi);

struct PrintPreviewLayout {
    QRectF paper;    // the sheet, centred in the preview
    QRectF area;     // the sheet inside the margins
    QRectF picture;  // where the picture is drawn (clipped to `area` when painted)
};

// On the preview of `preview` units: the sheet of `pageMm` millimetres scaled to
// leave 20 units on each side at least; margin and picture follow on that scale.
PrintPreviewLayout LayOutPrintPreview(PrintScaleMode mode, QSizeF preview, QSizeF pageMm, double marginMm,
                                       QSize picture, int imageDpi);

} // namespace tq
