/*
 * Splits a range into contiguous bands for the worker team, or makes one direct call where
 * splitting would gain nothing.
 */
#include "effects/classic/par_bands.h"

#include "gfx/vector_state.h"

#include <algorithm>

namespace tq::classic {

void RunBands(OPTeam& team, int32_t count, int32_t bands, const BandProc& proc) {
    team.Run(bands, [&](int32_t k) {
        // The 64-bit product cannot overflow; count 10 in 4 bands gives 0-1, 2-4, 5-6 and 7-9.
        const int32_t lo = static_cast<int32_t>(int64_t(k) * count / bands);
        const int32_t hi = static_cast<int32_t>(int64_t(k + 1) * count / bands) - 1;
        ClearUpperVectorState();
        // With more bands than items some bands are empty.
        if (hi >= lo) proc(lo, hi);
    });
}

void ParBands(OPTeam* team, int32_t count, const BandProc& proc) {
    if (count <= 0) return;
    if (!team || team->Size() < 2 || count == 1) {
        ClearUpperVectorState();
        proc(0, count - 1);
        return;
    }
    RunBands(*team, count, std::min(count, 3 * team->Size()), proc);
}

} // namespace tq::classic
