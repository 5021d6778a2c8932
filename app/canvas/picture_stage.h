#pragma once
// The window's pictures as the canvas shows them: putting them on the canvas (and,
// through `previewFollows`, into the preview pane), replacing them, swapping them,
// stepping through their history and keeping the undo and redo buttons and the split
// view's hint in step. What the effect side does when the source changes it hears
// through `sourceChanged`.
#include "gfx/image.h"

#include <QObject>

#include <functional>

namespace tq {

class CanvasBox;
class MainBar;
class Prompts;
class WorkspaceArea;
struct RunState;
struct VectorResultHooks;
struct WorkPictures;

class PictureStage : public QObject {
    Q_OBJECT
public:
    PictureStage(WorkPictures& pictures, const RunState& run, WorkspaceArea& area, MainBar& bar, Prompts& prompts);

    WorkPictures& Pictures() { return pictures_; }
    CanvasBox& Canvas();
    WorkspaceArea& Area() { return area_; }

    // The canvas takes the pictures (nothing is redrawn).
    void ShowOnCanvas();
    // The canvas and the preview pane take the pictures.
    void Show();
    void Redraw();
    void FitAndCenter();
    // A new result or source from outside the picture tools (an effect, a frame).
    void SetResult(const SharedPicture& picture);
    void SetSource(const SharedPicture& picture);
    // Both pictures as they are become a history state; they count as unsaved.
    void SaveSnapshot();
    // One step back or forward in the history; nothing while an effect runs. A state
    // that cannot be restored leaves everything as it was, and a message says so.
    void Undo() { StepHistory(true); }
    void Redo() { StepHistory(false); }
    // The undo and redo buttons look enabled when a step is possible.
    void ShowHistorySteps();
    // Both pictures replaced by a tool (crop, turn, resize): the zoom kept and the
    // picture centred, one history state.
    void Replace(const SharedPicture& result, const SharedPicture& source);
    // `picture` becomes the source and the result: the view at 100 % and centred, split
    // view off, the drop zone hidden, one history state with nothing unsaved. The
    // preview pane's region starts around the picture's middle less `previewInset`.
    // Throws std::bad_alloc (and changes nothing) when the picture cannot be converted.
    void InstallNew(const SharedPicture& picture, int previewInset);
    // The preview pane takes the pictures (the canvas has them already).
    void ShowInPreview() { emit previewFollows(); }
    // The effect side hears that the source picture changed.
    void AnnounceSourceChange() { emit sourceChanged(); }
    // The preview pane shows a new picture from its middle less `inset`.
    void RestartPreview(int inset) { emit previewRestarts(inset); }
    // A picture from elsewhere (the gallery) becomes the source, one history state; or
    // the result, fitted, one history state.
    void TakeSource(const SharedPicture& picture);
    void TakeResult(const SharedPicture& picture);
    // The same with the vector stamp the gallery kept for it: a vector result of that
    // stamp comes back with it, unless one belongs to it already.
    void TakeResultWithVector(const SharedPicture& picture, int vectStamp);
    // Source and result change places.
    void Swap();
    // A result over pixels it does not own is replaced by a copy of its own.
    void KeepOwnPixels();
    // The vector result's hooks (undo and redo bring its states back).
    void SetVectorResult(const VectorResultHooks* hooks) { vector_ = hooks; }
    // A history step was restored (the manual brush takes the erased mask back and
    // starts over on the restored picture).
    std::function<void()> historyRestored;
    // The split-view command (nothing without a picture) and its hint.
    void ToggleSplitView();
    void ShowSplitViewHint();

signals:
    // The preview pane takes the pictures.
    void previewFollows();
    // The preview pane takes the pictures and starts its region anew.
    void previewRestarts(int inset);
    // The source picture changed (or went): the effect preview is stale, and what the
    // effects kept for previews of the old picture is let go of.
    void sourceChanged();

private:
    void StepHistory(bool back);

    WorkPictures& pictures_;
    const RunState& run_;
    const VectorResultHooks* vector_ = nullptr;
    WorkspaceArea& area_;
    MainBar& bar_;
    Prompts& prompts_;
};

} // namespace tq
