#pragma once
// Effect number to routine: one explicit table for the interactive and the
// synchronous run. A number without a routine yields nullptr.
#include "engine/effect_context.h"

namespace tq {

TEffectProc FindEffectProc(int effectNumber);

// Tests may stand a routine in for a number (nullptr removes it again).
void SetTestEffectProc(int effectNumber, TEffectProc proc);

} // namespace tq
