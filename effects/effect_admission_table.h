#pragma once
// What each built effect asks of a picture before it runs (its measured peak memory
// per pixel and its smallest picture), handed to the engine beside the effect table.
#include "engine/effect_admission.h"

#include <span>

namespace tq {

// One entry per built effect.
std::span<const EffectAdmission> BuiltInEffectAdmissions();

} // namespace tq
