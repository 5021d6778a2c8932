#pragma once
// Helpers for tests of pictures on the main window's canvas: picture files, input
// events sent to widgets and the colour the canvas shows at a picture point.
#include "app/canvas/canvas_box.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cstdlib>

namespace tq::testing {

// A w x h picture whose left half is `left` and right half `right`.
inline QImage Halves(int w, int h, QRgb left, QRgb right) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? left : right);
    return img;
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void SendWheel(QWidget* w, QPointF pos, int angleDelta) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// The canvas point (widget coordinates) where the picture pixel (px, py) shows.
inline QPointF WidgetPointOfPixel(const CanvasBox* canvas, int px, int py) {
    const CanvasView& v = canvas->View();
    return v.CanvasToViewport(v.PictureToCanvas(QPointF(px + 0.5, py + 0.5)));
}

// The colour the canvas shows at a widget point (from a grab of the widget).
inline QRgb ShownAt(CanvasBox* canvas, QPointF widgetPoint) {
    const QImage shot = canvas->grab().toImage();
    return shot.pixel(int(widgetPoint.x()), int(widgetPoint.y()));
}

inline bool SameColour(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace tq::testing
