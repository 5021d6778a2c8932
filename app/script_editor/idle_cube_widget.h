#pragma once
// The glowing wire-frame cube that drifts over the idle script editor's text: a small
// box on the script text that ignores the mouse, redrawn by a 50 ms timer. It runs
// only while the editor is shown and idle (no script or batch running), and shows
// only while the editor's window is active; going inactive hides it until the next
// tick finds the window active again.
#include "scripting/idle_cube_model.h"

#include <QWidget>

#include <functional>

class QTimer;

namespace tq {

class IdleCubeWidget : public QWidget {
    Q_OBJECT
public:
    // A child of `text` (the script text), whose size bounds the drift. `busy` tells
    // whether a script or a batch runs.
    IdleCubeWidget(QWidget* text, std::function<bool()> busy);

    // Starts the timer and shows the cube, unless the editor is closing (hidden) or busy.
    void Start();
    // Stops the timer and hides the cube.
    void Stop();
    bool Running() const;

    // One frame: the timer's handler.
    void Tick();

    IdleCubeModel& Model() { return model_; }
    QTimer* timer = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> busy_;
    IdleCubeModel model_;
    bool closing_ = true;  // the editor is hidden
};

// The error box of an exception that escaped an event handler: `box` after the cube
// stopped (nothing more once the cube is gone).
using ErrorBox = std::function<void(const QString& className, const QString& message)>;
ErrorBox StoppingCubeFirst(IdleCubeWidget& cube, ErrorBox box);

} // namespace tq
