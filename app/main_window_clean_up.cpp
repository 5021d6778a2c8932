// The window's clean-up tick: every 2 seconds for the whole life of the window.
#include "app/main_window.h"

#include "app/effects/param_icon_fader.h"

namespace tq {

void MainWindow::CleanUpTimerTimer() {
    if (run_.destroying) return;
    // A progress display that outlived its run goes.
    if (!IsEffectRunning() && !ManualBrushOpen()) UpdateProgressBar(101);
    // The parameter icons' countdown; at its end they fade.
    if (FParamIconFader) FParamIconFader->Tick();
    if (pictures_.result && FParamIconFader && FParamIconFader->Countdown() > 0) RedrawCanvas();
}

} // namespace tq
