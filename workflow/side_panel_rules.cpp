/*
 * Decides from the passed state alone; EntryOpens makes its own refusals before asking
 * OpenerOpens.
 */
#include "workflow/side_panel_rules.h"

namespace tq {

bool OpenerOpens(SidePanelKind, const PanelOpenState& s) { return s.hasSource && !s.panelOpen; }

bool EntryOpens(SidePanelKind kind, const PanelOpenState& s) {
    if (s.effectRunning || !s.hasResult) return false;
    return OpenerOpens(kind, s);
}

} // namespace tq
