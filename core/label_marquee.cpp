/*
 * Set-ups just call their teardowns, which hold no state: those for menu, labels and coffee button
 * log a fixed line, the one for expanders does nothing.
 */
#include "core/label_marquee.h"

#include "core/debug_log.h"

namespace tq {

void SetupMenuMarquee() { TeardownMenuMarquee(); }
void TeardownMenuMarquee() { DebugLog(QStringLiteral("  TeardownMenuMarquee: 0 states")); }
void SetupUILabelMarquee() { TeardownUILabelMarquee(); }
void TeardownUILabelMarquee() { DebugLog(QStringLiteral("  TeardownUILabelMarquee: 0 states")); }
void SetupExpanderMarquee() { TeardownExpanderMarquee(); }
void TeardownExpanderMarquee() {}
void TeardownCoffeeBtnMarquee() {
    DebugLog(QStringLiteral("  TeardownCoffeeBtnMarquee: Timer= Clip= Label= OrigText="));
}

} // namespace tq
