#pragma once
// The main bar under the title strip (MainBarRect): the menu button, the picture and
// view commands (open, save, copy, paste, undo, redo, print, clear canvas, split view,
// help, coffee), the status toast, the zoom percentage with the zoom buttons and the
// close button at the far right. It shows the state it is told (undo and redo
// possible, split view on); what a button does is the window's.
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace tq {

class RoundedRect;

class MainBar : public QWidget {
    Q_OBJECT
public:
    explicit MainBar(QWidget* parent);

    // The zoom cluster and the close button at the right end (closer to the edge when
    // the window is minimised or maximised).
    void LayOutRightCluster(bool minimisedOrMaximised);
    // The undo and redo icons look enabled or dimmed.
    void ShowHistorySteps(bool canUndo, bool canRedo);
    // The split-view button's hint follows the state.
    void ShowSplitViewHint(bool on);
    // Its white bar shows while split view is on (checked whenever the canvas paints).
    void SyncSplitBar(bool on);
    // The command buttons in their order along the bar.
    std::vector<QToolButton*> CommandButtons() const;

    RoundedRect* plate = nullptr;  // MainBarRect
    QToolButton* menuButton = nullptr;
    QToolButton *openButton = nullptr, *saveButton = nullptr, *copyButton = nullptr, *pasteButton = nullptr;
    QToolButton *undoButton = nullptr, *redoButton = nullptr, *printButton = nullptr, *clearCanvasButton = nullptr;
    QToolButton *splitViewButton = nullptr, *helpButton = nullptr, *coffeeButton = nullptr;
    QWidget* splitBar = nullptr;   // the white bar in the split-view button while split view is on
    QLabel* toastLabel = nullptr;  // the status notices (DebugLabel)
    // A developer's button, never shown: what the undo history holds, in the toast.
    QPushButton* memoryUsageButton = nullptr;
    QLabel* zoomLabel = nullptr;
    QToolButton *zoomOutButton = nullptr, *zoomFullButton = nullptr, *zoomInButton = nullptr;
    QToolButton* closeButton = nullptr;

signals:
    // A right click on the close button: the full reset instead of closing.
    void closeRightClicked();
    // A right-button press on the 100 % button: fit instead.
    void zoomFullRightPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tq
