#pragma once
// A canvas view on a hand-driven clock, with the repaints, manual-brush updates and zoom
// inputs it reports counted; points and rectangles compared within a small tolerance.
#include "workspace/canvas_view.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>

namespace tq {

struct ViewRig {
    double now = 0;  // milliseconds
    int repaints = 0;
    int brushUpdates = 0;
    int zoomInputs = 0;
    CanvasView view;

    explicit ViewRig(QSizeF viewport = QSizeF(800, 600)) : view(viewport, [this] { return now; }) {
        view.Repaint = [this] { ++repaints; };
        view.ManualBrushUpdatePan = [this] { ++brushUpdates; };
        view.ZoomInputApplied = [this] { ++zoomInputs; };
    }
    // Source and result of one size, laid out with the picture's top-left at `pan`.
    void LayOut(QSize picture, QPointF pan, double zoom = 1.0) {
        view.SetPictures(picture, picture);
        view.FZoomFactor = zoom;
        view.FPanOffset = pan;
        view.FLayoutImgW = picture.width();
        view.FLayoutImgH = picture.height();
        view.UpdatePaintBoxSize();
    }
};

inline ::testing::AssertionResult PointNear(QPointF got, QPointF want, double tol = 1e-6) {
    if (std::abs(got.x() - want.x()) <= tol && std::abs(got.y() - want.y()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x() << ", " << got.y() << "), want (" << want.x()
                                         << ", " << want.y() << ")";
}

inline ::testing::AssertionResult RectNear(QRectF got, QRectF want, double tol = 1e-6) {
    if (std::abs(got.x() - want.x()) <= tol && std::abs(got.y() - want.y()) <= tol &&
        std::abs(got.width() - want.width()) <= tol && std::abs(got.height() - want.height()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x() << ", " << got.y() << " " << got.width() << "x"
                                         << got.height() << "), want (" << want.x() << ", " << want.y() << " "
                                         << want.width() << "x" << want.height() << ")";
}

} // namespace tq
