#pragma once
// The workspace in the middle of the window (WorskpaceRect): the rounded dark plate
// holding the canvas in its scroll area, the divider of the split view and, while no
// picture is open, the drop zone with its "Browse files" link. Picture files dropped
// on the drop zone or the canvas, and gallery thumbnails dragged there, are reported.
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace tq {

class CanvasBox;
class RoundedRect;

class WorkspaceArea : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceArea(QWidget* parent);

    void SetDropZoneVisible(bool visible);
    // The drop zone centred in the host, then whatever else lies over the canvas
    // (`hostResized`).
    void PlaceOverlays();
    // The theme's colours of the plate, the canvas ground and the link.
    void ApplyTheme(bool light);

    RoundedRect* plate = nullptr;    // WorskpaceRect
    QWidget* host = nullptr;         // the canvas and what lies over it
    QScrollArea* scroll = nullptr;   // PresentedScrollBox1
    CanvasBox* canvas = nullptr;
    QWidget* splitter = nullptr;     // the divider of the split view
    RoundedRect* dropZone = nullptr;  // DropZoneRect
    QLabel* browseLink = nullptr;

    // Whether a gallery thumbnail is being dragged (its drop is the gallery's).
    std::function<bool()> thumbnailDragged;

signals:
    void browseClicked();
    void fileDropped(const QString& fileName);
    void thumbnailDropped();
    // The host changed its size: what lies over the canvas is placed again.
    void hostResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool DropEvent(QObject* watched, QEvent* event);
};

} // namespace tq
