#pragma once
// The classic painters' band-parallel loop: a range of rows (or columns) cut into
// bands that the worker team and the caller work through together. A band writes
// only its own rows, so the result never depends on where the bands are cut.
#include "effects/oldpaint/op_team.h"

#include <cstdint>
#include <functional>

namespace tq::classic {

using BandProc = std::function<void(int32_t lo, int32_t hi)>;

// Nothing for count <= 0; one call proc(0, count - 1) on the caller without a team,
// with a team of one or for count 1; otherwise min(count, 3 * team size) bands, band
// k covering k * count / B .. (k + 1) * count / B - 1, the first exception of a band
// rethrown here after every band ran.
void ParBands(OPTeam* team, int32_t count, const BandProc& proc);

// `bands` bands of 0..count - 1 on the team (the box blurs' own band counts).
void RunBands(OPTeam& team, int32_t count, int32_t bands, const BandProc& proc);

} // namespace tq::classic
