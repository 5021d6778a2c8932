#pragma once
// Adding a picture frame (operation 901): the chosen frame goes around the result and
// around the source picture, with the margin band between, on a global-pool thread
// counted among the window's background jobs (a close waits for it). While it runs the
// window counts as running an effect. Both framed pictures land together as one
// history state; a landing whose pictures changed meanwhile is dropped; a failure
// shows "Could not apply the frame." with its reason and changes nothing.
#include "gfx/image.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>

namespace tq {

class PictureStage;
class Prompts;
struct RunState;
struct WorkPictures;

constexpr int kAddFrameOperation = 901;

class FrameApplication : public QObject {
public:
    FrameApplication(QObject* parent, WorkPictures& pictures, RunState& run, PictureStage& stage, Prompts& prompts);

    // Starts the job; false (nothing started) while an effect or frame operation runs,
    // without both pictures, or for an empty frame.
    bool Start(const QImage& frame, int margin, uint32_t marginColour);

    // Tests: run on the job's thread before it frames (empty: none).
    static void SetJobHookForTesting(std::function<void()> hook);

private:
    WorkPictures& pictures_;
    RunState& run_;
    PictureStage& stage_;
    Prompts& prompts_;
};

} // namespace tq
