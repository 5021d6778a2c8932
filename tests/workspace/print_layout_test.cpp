// Where the picture lands on the printed page and on the print preview, for the
// three scale modes; what stops printing.
#include "workspace/print_layout.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using M = PrintScaleMode;

// A4 portrait at 300 dpi.
const QSizeF kA4At300(2480, 3508);

void ExpectRect(const QRectF& got, double x, double y, double w, double h, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x(), x, 0.01);
    EXPECT_NEAR(got.y(), y, 0.01);
    EXPECT_NEAR(got.width(), w, 0.01);
    EXPECT_NEAR(got.height(), h, 0.01);
}

TEST(PrintLayout, PicturePlacedOnThePage) {
    struct Case {
        const char* name;
        M mode;
        QSizeF page;
        double dpiX, dpiY, marginMm;
        QSize picture;
        int imageDpi;
        double x, y, w, h;
    } cases[] = {
        // 10 mm are 118.11 pixels; the printable area is 2243.78 x 3271.78. The fit is
        // 2243.78 x 1495.85; its halves 1121.89 and 747.93 round to 1122 and 748 about
        // the centre (1240, 1754).
        {"best fit, landscape picture", M::BestFit, kA4At300, 300, 300, 10, {3000, 2000}, 300, 118, 1006, 2243.78,
         1495.85},
        // A tall picture is held by the height: 3271.78 high, 1635.89 wide.
        {"best fit, tall picture", M::BestFit, kA4At300, 300, 300, 10, {1000, 2000}, 300, 1240 - 818, 118,
         1635.89, 3271.78},
        // The square fills the printable area whatever its proportions.
        {"stretch", M::StretchToFill, kA4At300, 300, 300, 10, {500, 500}, 300, 118.11, 118.11, 2243.78, 3271.78},
        // 300 x 200 pixels at 150 dpi are 2 x 1.333 inches: 600 x 400 device pixels.
        {"original size", M::OriginalSize, kA4At300, 300, 300, 10, {300, 200}, 150, 940, 1554, 600, 400},
        // An image resolution of 0 or below reads as 96 dpi: 937.5 x 625.
        {"original size, dpi 0", M::OriginalSize, kA4At300, 300, 300, 10, {300, 200}, 0, 771.25, 1441.5, 937.5,
         625},
        {"original size, dpi -3", M::OriginalSize, kA4At300, 300, 300, 10, {300, 200}, -3, 771.25, 1441.5, 937.5,
         625},
        // Larger than the page: still centred on it, reaching beyond the margins.
        {"original size, oversized", M::OriginalSize, kA4At300, 300, 300, 10, {3000, 2000}, 100, -3260, -1246, 9000,
         6000},
        // Oblong dots (600 x 300 dpi): one inch square stays one inch square.
        {"original size, oblong dots", M::OriginalSize, QSizeF(4960, 3508), 600, 300, 0, {300, 300}, 300, 2180,
         1604, 600, 300},
    };
    for (const Case& c : cases) {
        const PrintPageLayout l = LayOutPrintPage(c.mode, c.page, c.dpiX, c.dpiY, c.marginMm, c.picture, c.imageDpi);
        ExpectRect(l.picture, c.x, c.y, c.w, c.h, c.name);
    }
}

TEST(PrintLayout, MarginsLeaveThePrintableArea) {
    // 5 mm at 600 x 300 dpi: 118.11 across, 59.06 down.
    const PrintPageLayout l = LayOutPrintPage(M::BestFit, QSizeF(4960, 3508), 600, 300, 5, {10, 10}, 300);
    ExpectRect(l.area, 118.11, 59.06, 4960 - 236.22, 3508 - 118.11, "area");
    // Margins of 110 mm meet on a page 210 mm wide: nothing is printed.
    for (M mode : {M::BestFit, M::StretchToFill, M::OriginalSize}) {
        const PrintPageLayout none = LayOutPrintPage(mode, kA4At300, 300, 300, 110, {3000, 2000}, 300);
        EXPECT_TRUE(none.area.isEmpty());
        EXPECT_TRUE(none.picture.isEmpty());
    }
    EXPECT_TRUE(LayOutPrintPage(M::BestFit, kA4At300, 300, 300, 10, {0, 0}, 300).picture.isEmpty());
}

TEST(PrintLayout, PreviewOfTheSheet) {
    // The preview 309 x 323 shows A4 (210 x 297 mm) at u = 283 / 297 units per mm:
    // a sheet of 200.10 x 283 centred, 20 units from the top; 10 mm are 9.53 units.
    const QSizeF preview(309, 323);
    const QSizeF a4(210, 297);
    struct Case {
        const char* name;
        M mode;
        QSize picture;
        int imageDpi;
        double x, y, w, h;
    } cases[] = {
        {"best fit", M::BestFit, {3000, 2000}, 300, 63.98, 101.15, 181.04, 120.70},
        {"stretch", M::StretchToFill, {500, 500}, 300, 63.98, 29.53, 181.04, 263.94},
        // 400 x 200 pixels at 96 dpi are 105.83 x 52.92 mm: 100.84 x 50.42 units.
        {"original size, dpi 0", M::OriginalSize, {400, 200}, 0, 104.08, 136.29, 100.84, 50.42},
    };
    for (const Case& c : cases) {
        const PrintPreviewLayout l = LayOutPrintPreview(c.mode, preview, a4, 10, c.picture, c.imageDpi);
        ExpectRect(l.paper, 54.45, 20, 200.10, 283, c.name);
        ExpectRect(l.area, 63.98, 29.53, 181.04, 263.94, c.name);
        ExpectRect(l.picture, c.x, c.y, c.w, c.h, c.name);
    }
    // Landscape: the sheet 297 x 210 is held by the width, u = 269 / 297.
    const PrintPreviewLayout wide = LayOutPrintPreview(M::BestFit, preview, QSizeF(297, 210), 0, {10, 10}, 300);
    ExpectRect(wide.paper, 20, 66.40, 269, 190.20, "landscape");
    // A preview too small for a sheet shows none.
    EXPECT_TRUE(LayOutPrintPreview(M::BestFit, QSizeF(40, 300), a4, 10, {10, 10}, 300).paper.isEmpty());
}

TEST(PrintLayout, WhatStopsPrinting) {
    struct Case {
        int printers, dpiX, dpiY;
        const char* problem;
    } cases[] = {
        {0, 300, 300, "No printers"}, {1, 10, 300, "Invalid DPI"}, {1, 300, 10, "Invalid DPI"},
        {1, 11, 11, ""},              {3, 300, 300, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintProblem(c.printers, c.dpiX, c.dpiY), QString::fromLatin1(c.problem))
            << c.printers << " " << c.dpiX << " " << c.dpiY;
}

} // namespace
} // namespace tq
