#pragma once
// Effect number to routine: one explicit table for the interactive and the
// synchronous run. The engine knows no effect itself: the program hands it the
// table of the effect families at start. A number without a routine yields nullptr.
#include "engine/effect_context.h"

#include <span>

namespace tq {

struct EffectTableEntry {
    int number;
    EffectProc proc;
};

// Makes `table` the effect table (it must outlive every run: pass a static array).
// Called once at start, before any effect runs; a later call replaces the table.
void InstallEffectTable(std::span<const EffectTableEntry> table);

EffectProc FindEffectProc(int effectNumber);

// Tests may stand a routine in for a number (nullptr removes it again).
void SetTestEffectProc(int effectNumber, EffectProc proc);

} // namespace tq
