#pragma once
// The fine-rotation tool's layers on the canvas while its window is open: the live
// preview (the display proxies turned), the alignment grid and the dial around the
// picture, whose handle the pointer drags to turn it (straight below is +90, straight
// left 180).
#include "workspace/fine_rotation_rules.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace tq {

class FineRotationTool;

class FineRotationDial : public QObject {
public:
    // Puts the layers and the dial's pointer handling on the tool's canvas.
    explicit FineRotationDial(FineRotationTool& tool);

    // The dial around the picture (none without a picture or on a small canvas), its
    // handle ((-1000, -1000) without a dial) and whether `p` grabs it; canvas units.
    std::optional<FineRotDial> Geometry() const;
    QPointF Handle() const;
    bool Hit(QPointF p) const;
    // The dial's drag follows the pointer at `p` / ends.
    void DragTo(QPointF p);
    void DragEnd();

private:
    // The canvas layers: the live preview (false when it is not on), the grid, the dial.
    bool DrawLive(QPainter& canvas);
    void DrawGrid(QPainter& canvas, const QRectF& rect);
    void DrawDial(QPainter& canvas);
    // Backing pixels per canvas unit (1 when unknown).
    double SceneScale() const;

    FineRotationTool& tool_;
};

} // namespace tq
