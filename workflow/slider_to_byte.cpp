#include "workflow/slider_to_byte.h"

#include <algorithm>
#include <cstdint>

namespace tq {

namespace {

// num / den (den > 0) rounded to the nearest integer, ties to even, without a detour
// through floating point (1 * 5 / 2 must give 2, not whatever 2.5 became).
int64_t RoundRatio(int64_t num, int64_t den) {
    int64_t q = num / den, r = num % den;
    if (r < 0) { r += den; --q; }
    if (2 * r > den || (2 * r == den && (q & 1))) ++q;
    return q;
}

} // namespace

int SliderToByte(int sliderValue, int mid, int knee) {
    const int64_t s = std::clamp(sliderValue, 0, 100);
    int64_t v;
    if (s <= knee && knee > 0) v = RoundRatio(s * mid, knee);
    else if (s >= knee && knee < 100) v = RoundRatio(int64_t(mid) * (100 - knee) + (s - knee) * (255 - mid), 100 - knee);
    else v = mid;
    return int(std::clamp<int64_t>(v, 0, 255));
}

} // namespace tq
