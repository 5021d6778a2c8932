#pragma once
// Patch matching of the patch fill: the fill's random generator, the source prior,
// the patch cost, the search pass, the random start and the onion-peel start.
#include "brushes/fill_records.h"

namespace tq {

constexpr int kOutOfReach = 0x3FFFFFFF;
constexpr uint32_t kFillSeed = 0x92D68CA2u;

// Next xorshift state, then the state mod n.
uint32_t RandomBelow(FillContext& ctx, uint32_t n);

// Makes pixel t the target being matched.
void SetTarget(FillContext& ctx, int t);

// Cost of pos as the source centre of the current target (kOutOfReach beyond reach).
int SourcePrior(const FillContext& ctx, int pos);

// A random source centre near the current target.
int RandomCandidate(FillContext& ctx);

// Class compatibility of source pixel src with target pixel tgt on the current level.
int LabelCost(const FillContext& ctx, int src, int tgt);

// Evaluates a source centre for the current target and keeps it when strictly better.
void TryCandidate(FillContext& ctx, int pos);

// One improvement pass over all targets (odd passes run backwards); returns how many
// targets changed source.
int SearchPass(FillContext& ctx, int i);

// A random donor near target t becomes its source.
void RandomStart(FillContext& ctx, int t);

// Fills the hole layer by layer from its edge with the best sparse matches and sets
// the field.
void OnionFill(FillContext& ctx);

} // namespace tq
