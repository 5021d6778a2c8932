#pragma once
// The text and watermark overlays on the canvas: their state, the pointer rules
// (handles, opacity bar, turning, resizing by a corner, moving), the arrow-key nudge
// and their drawing over the picture. The canvas asks them through its pointer-tool
// slots (text first, then watermark); a transparent layer over the canvas draws them
// (watermark first, so the text lies above).
//
// Positions are picture pixels, frames canvas units, angles degrees.
#include "app/canvas/canvas_pointer_tool.h"
#include "app/canvas/overlay_drawing.h"
#include "workspace/watermark_placement.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <memory>

class QLineEdit;
class QPainter;
class QWidget;

namespace tq {

class CanvasBox;

class OverlayTools : public QObject {
    Q_OBJECT
public:
    explicit OverlayTools(CanvasBox* canvas);
    ~OverlayTools() override;
    // Gives the canvas its pointer slots back and drops the drawing layer; the window
    // calls it before its widgets are destroyed (the tools are the canvas's child and
    // would otherwise reach back into a canvas half torn down).
    void DetachFromCanvas();

    // ---- Text ----
    bool FTextToolActive = false;
    QString FTextString;
    QPointF FTextPos{100, 100};
    QString FTextFontName;
    double FTextFontSize = 24;
    bool FTextBold = false, FTextItalic = false;
    QRgb FTextColor = 0xBFFFFFFF;
    double FTextAngle = 0;
    double FTextAlpha = 1;
    bool FShadowChecked = true;

    // ---- Watermark ----
    bool FWmActive = false;
    QImage FWmImage;  // trimmed
    QPointF FWmPos;
    double FWmScale = 1, FWmAlpha = 1, FWmAngle = 0;
    QImage FWmLastImage;  // the remembered watermark (null: none)
    WmMemory FWmLast;

    // Which overlay the arrow keys move, and the pick on the canvas.
    bool FKeyMoveWm = false;
    bool FOverlayKeys = false;
    QPointer<QWidget> FOverlayKeysFocus;

    // The text with its style as drawn and committed.
    TextOverlay CurrentTextOverlay() const;
    WatermarkOverlay CurrentWatermarkOverlay() const;
    bool TextLive() const { return FTextToolActive && !FTextString.isEmpty(); }
    bool WatermarkLive() const { return FWmActive && !FWmImage.isNull(); }

    QRectF TextImageRect() const;
    QRectF TextScreenRect() const;
    QRectF WatermarkScreenRect() const;
    // The reduced copy of the watermark drawn `width` pixels wide (a one-entry cache).
    QImage WatermarkForWidth(int width);

    // The centre of the visible part of the canvas in picture pixels; false without a
    // zoom above 0.
    bool ViewCentre(QPointF& centre) const;

    // Watermark steps. A loaded picture (trimmed here) placed on a result of `result`.
    void PlaceWatermark(const QImage& picture, QSize result);
    void RememberWatermark(QSize result);
    bool RestoreWatermark(QSize result);
    // Drops the live watermark (the memory stays).
    void DropWatermark();
    // The close handle: drops it and forgets it.
    void DeleteWatermark();

    // Arrow-key nudge (qt arrow key), focus `focused`: true when an overlay moved.
    bool NudgeOverlay(int qtKey, bool shift, QWidget* focused);
    void OverlayPicked(bool isWatermark);

    // The canvas repaints.
    void Redraw();
    // Drawing in canvas units (the painter is placed there).
    void Paint(QPainter& p);

    // Hooks of the window.
    std::function<void()> ApplyRequested;        // apply handle: commit and hide
    std::function<void()> DeleteTextRequested;   // close handle of the text
    std::function<void(double)> TextSizeDragged; // the size changed by a corner drag
    std::function<bool()> WindowOpen;            // the text window shows
    std::function<bool()> ShiftHeld;             // Shift is held (turning snaps)
    QPointer<QLineEdit> TextEdit;                // the text tool's edit

    CanvasBox* Canvas() const { return FCanvas; }

private:
    friend class TextPointer;
    friend class WatermarkPointer;
    struct OverlayDrag {
        bool dragging = false, resizing = false, rotating = false, alphaDragging = false;
        QPointF dragOffset;
        int resizeHandle = 0;
        double startSize = 0;  // text size or watermark scale
        QPointF startMousePos;
        QPointF anchorTurned;  // the opposite corner, picture pixels, turned
        double rotStartAngle = 0, rotStartPtr = 0;
        bool Any() const { return dragging || resizing || rotating || alphaDragging; }
    };
    bool Press(bool watermark, QPointF p);
    bool Drag(bool watermark, QPointF p, Qt::MouseButtons held);
    std::optional<Qt::CursorShape> Hover(bool watermark, QPointF p) const;
    void EndDrags(bool watermark);
    bool DoubleClick(bool watermark, QPointF p);
    QPointF ToPicture(QPointF canvasPoint) const;
    double Zoom() const;
    QRectF ViewRect() const;

    QPointer<CanvasBox> FCanvas;
    QPointer<QWidget> FLayer;
    std::unique_ptr<ICanvasPointerTool> FTextPointer, FWmPointer;
    OverlayDrag FText, FWm;
    QImage FWmScaled;
    qint64 FWmScaledSrc = 0;
    int FWmScaledW = 0;
};

} // namespace tq
