#pragma once
// Quarter turns of both pictures (R and L, or the rotation window's turn buttons; with
// that window open the fine angle set so far is kept) and resizing both pictures to a
// chosen size. A size the machine cannot hold is refused with a message.
#include "gfx/image.h"

#include <QObject>

#include <functional>

class QWidget;

namespace tq {

class FineRotationTool;
class PictureStage;
class Prompts;
struct RunState;
struct VectorResultHooks;
struct WorkPictures;

class PictureGeometry : public QObject {
    Q_OBJECT
public:
    PictureGeometry(QWidget* window, PictureStage& stage, FineRotationTool& fineRotation, RunState& run,
                    Prompts& prompts, const VectorResultHooks& vector);

    void TurnLeft();
    void TurnRight();
    // Turns both pictures; ignored while a turn is pending.
    void Turn(bool clockwise);
    // Resamples both pictures to exactly W x H on a pool thread (counted background
    // work); a size of 0 only ends the resize.
    void Resize(int newWidth, int newHeight);

    bool turnPending = false;
    // Runs the resize's pool job (QThreadPool unless replaced: tests hold it back).
    std::function<void(std::function<void()> job)> runResizeJob;

signals:
    // A resize ended (done, refused or failed): the resize panel goes.
    void resizeEnded();

private:
    // The resize's landing: replaces the pictures unless they changed since
    // `fromImage`/`fromSource` were taken.
    void FinishResize(const SharedPicture& newImage, const SharedPicture& newSource, const SharedPicture& fromImage,
                      const SharedPicture& fromSource);

    QWidget* window_;
    PictureStage& stage_;
    WorkPictures& pictures_;
    FineRotationTool& fineRotation_;
    RunState& run_;
    Prompts& prompts_;
    const VectorResultHooks& vector_;
};

} // namespace tq
