// Keeping the window fitted to the display it is on: moved to a display whose work
// area it does not fit, it takes 98 % of that work area, centred.
#include "app/main_window.h"

#include "core/work_area_fit.h"

namespace tq {

void MainWindow::MonitorCheckTimerTimer() {
    if (run_.destroying || !MonitorIndex || !MonitorWorkArea) return;
    const int index = MonitorIndex();
    if (FLastMonitorIndex == -1) {
        FLastMonitorIndex = index;
        return;
    }
    if (index == FLastMonitorIndex) return;
    if (const auto fit = WorkAreaRefit(geometry(), MonitorWorkArea(), index, FLastMonitorIndex)) setGeometry(*fit);
    FLastMonitorIndex = index;
}

} // namespace tq
