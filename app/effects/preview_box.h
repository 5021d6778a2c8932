#pragma once
// The preview box at the top of the right panel: "PREVIEW" over the preview pane, which
// shows one region of the picture and the live preview of the selected effect there.
// Dragging or zooming the region restarts the preview after a pause (the debounce);
// the engine reads the region's zoom and start from here.
#include "app/shell/rounded_rect.h"

#include <QImage>
#include <QPoint>

class QLabel;
class QTimer;

namespace tq {

class PreviewPaneBox;
struct EffectSelection;
struct PreviewReaction;
struct RunState;
struct WorkPictures;

class PreviewBox : public RoundedRect {
    Q_OBJECT
public:
    PreviewBox(QWidget* parent, RunState& run, const WorkPictures& pictures, const EffectSelection& selection);
    // The pane's reactions start and stop the live-preview timer `previewTimer`.
    void Wire(QTimer* previewTimer);

    // The pane takes the window's pictures; a new picture starts its region around the
    // middle less `inset`.
    void Follow();
    void ShowNewPicture(int inset);
    // What the engine shows: the finished preview, an intermediate picture with its
    // percentage, the percentage alone.
    void ShowResult(const QImage& scaled);
    void ShowPush(const QImage& picture, int percent);
    // The percentage and the progress ring show while work runs, not while it is
    // paused; hiding them ends the ring.
    void ShowPercent(int percent);
    void HidePercent();
    // Without a picture, or while nothing is to be shown, the empty pane's picture in
    // the theme's colours.
    void ShowEmpty();
    // Nothing in the pane, picture or not (an effect with no preview): the empty pane's
    // picture until the pane draws again.
    void ShowNothing();
    // The picture's region as it stands (no effect on it), until a preview arrives.
    void ShowRegion();
    const QImage& EmptyPicture() const { return empty_; }
    void ReleaseEmpty() { empty_ = QImage(); }
    // No pictures: the empty pane, no percentage.
    void Clear();
    // The start the engine clamped into the processed picture.
    void SetStart(QPoint start);
    // The pane's zoom and start copied into the fields the engine reads.
    void SyncFields();
    // A reaction of the pane: preview generation, timers, fields.
    void React(const PreviewReaction& reaction);
    // The debounce's pause is over.
    void DebounceTick();

    PreviewPaneBox* pane = nullptr;
    QLabel* percentLabel = nullptr;
    QTimer* debounceTimer = nullptr;
    double zoomFactor = 1.0;
    QPoint start{0, 0};

private:
    RunState& run_;
    const WorkPictures& pictures_;
    const EffectSelection& selection_;
    QTimer* previewTimer_ = nullptr;
    QImage empty_;
    bool showingNothing_ = false;
};

} // namespace tq
