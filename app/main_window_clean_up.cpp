// The window's clean-up tick: every 2 seconds for the whole life of the window.
#include "app/main_window.h"

#include "app/param_icon_fader.h"

namespace tq {

void TForm1::CleanUpTimerTimer() {
    // The parameter icons' countdown; at its end they fade.
    if (FParamIconFader) FParamIconFader->Tick();
}

} // namespace tq
