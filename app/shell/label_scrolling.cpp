/*
 * Writes the debug log lines that belong to stopping each set of labels, and on a start fits the
 * given widgets to their room.
 */
#include "app/shell/label_scrolling.h"

#include "app/shell/ui_translation.h"
#include "core/debug_log.h"

namespace tq {

void StopLabelScrolling(ScrollingLabels labels) {
    switch (labels) {
        case ScrollingLabels::Menu: DebugLog(QStringLiteral("  TeardownMenuMarquee: 0 states")); break;
        case ScrollingLabels::CoffeeButton:
            DebugLog(QStringLiteral("  TeardownCoffeeBtnMarquee: Timer= Clip= Label= OrigText="));
            break;
        case ScrollingLabels::SliderNames: DebugLog(QStringLiteral("  TeardownUILabelMarquee: 0 states")); break;
        // The category captions are the one set whose stop leaves no line in the log.
        case ScrollingLabels::CategoryCaptions: break;
    }
}

void StartLabelScrolling(ScrollingLabels labels, const std::vector<QWidget*>& widgets) {
    StopLabelScrolling(labels);
    // Null entries are skipped, so a caller may pass widgets it has not built.
    for (QWidget* w : widgets)
        if (w) FitControl(w);
}

} // namespace tq
