#pragma once
// The crop command (the tools' "Crop"): the crop tool opens over the whole picture, made
// wholly visible with split view off; its tick (or Enter) cuts both pictures to the
// frame, each to the part on it; its cross (or Esc) leaves them as they were. The
// gallery strip hides while the tool is open.
#include <QObject>

namespace tq {

class CropTool;
class PictureStage;
struct RunState;

class CropCommand : public QObject {
    Q_OBJECT
public:
    CropCommand(PictureStage& stage, const RunState& run);

    // Opens the tool over the whole picture, or closes it when open; nothing while an
    // effect runs or without a picture.
    void Toggle();
    // Cuts both pictures to the frame and closes the tool; a frame wholly off the
    // picture cuts nothing and leaves the tool open.
    void Apply();
    void Cancel();
    bool IsOpen() const;
    // The toolbar's tick and cross in the theme's colours.
    void ApplyTheme(bool light);
    CropTool& Tool() { return *tool_; }

signals:
    // The gallery strip shows again (false: it hides while the tool is open).
    void galleryStripShown(bool shown);

private:
    PictureStage& stage_;
    const RunState& run_;
    CropTool* tool_ = nullptr;
};

} // namespace tq
