#pragma once
// The text tool ("Add text/watermark"): the text window (text, font, size, bold,
// italic, colour, shadow), the text and a loaded watermark laid over the canvas to be
// dragged, resized, turned and nudged with the arrow keys, and "Apply text/watermark"
// (or Enter), which burns both into the result as one history state; "Cancel" (or Esc)
// drops them, remembering the watermark's place for the next picture.
#include <QObject>

#include <functional>

class QTimer;
class QWidget;

namespace tq {

class OverlayTools;
class PictureStage;
class Prompts;
class TextWindow;
struct RunState;
struct WorkPictures;

class TextTool : public QObject {
public:
    TextTool(QWidget* window, PictureStage& stage, const RunState& run, Prompts& prompts);

    // The tools' "Add text/watermark": opens the text window (a second click cancels);
    // nothing while an effect runs or without a picture.
    void Toggle();
    bool IsOpen() const;
    // The text (with text) or the watermark is live on the canvas.
    bool OverlayLive() const;
    // The edit's text and style become the overlay, centred in the view when new.
    void Activate();
    // Burns the watermark and the text into the result (one history state).
    void Commit();
    void Apply();
    // Drops text and watermark (the watermark's place is remembered) and hides.
    void Cancel();
    // The text overlay's close handle: the text goes, the window stays.
    void DeleteText();
    // Brings the remembered watermark back, else asks for a picture file.
    void LoadWatermark();
    // Esc while the window shows: an open colour popup closes alone; otherwise, in the
    // text edit the text overlay goes and the window hides (a watermark stays);
    // elsewhere everything is cancelled.
    void Escape();
    // An arrow key (classic key number) moves an overlay; false when it did not.
    bool Nudge(int keyCode, bool shift);
    void StartPulse();
    void PulseTick();
    void FontColorTick();

    TextWindow* textWindow = nullptr;
    OverlayTools* overlays = nullptr;
    QTimer* pulseTimer = nullptr;
    QTimer* fontColorTimer = nullptr;
    // The pointer is inside the colour popup (tests replace it).
    std::function<bool()> pointerInColourPopup;

private:
    void FillFontList();

    QWidget* window_;
    PictureStage& stage_;
    WorkPictures& pictures_;
    const RunState& run_;
    Prompts& prompts_;
};

} // namespace tq
