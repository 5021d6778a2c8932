#pragma once
// The number-to-routine table of every effect family, handed to the engine at start.
#include "engine/effect_dispatch.h"
#include "engine/preview_caches.h"

#include <span>

namespace tq {

// Every built effect, by number.
std::span<const EffectTableEntry> BuiltInEffectTable();

// The clear routines of what effects keep for the next preview of a picture.
std::span<const PreviewCacheClear> BuiltInPreviewCaches();

// Hands the tables above and the effects' admission table (effect_admission_table.h)
// to the engine and installs the hooks the effects reach the engine through (the
// painters' seed and pause hooks, the brush sheet).
void InstallBuiltInEffects();

} // namespace tq
