#pragma once
// The effect chosen in the category lists, every effect's five parameters and the
// parameter history of each effect. Main thread only.
#include "workflow/param_history.h"
#include "workflow/parameter_table.h"

namespace tq {

struct EffectSelection {
    int selectedEffectNumber = 300;
    ParameterTable params;
    ParamHistoryTable paramHistory;
};

} // namespace tq
