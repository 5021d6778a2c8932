#include "effects/oldpaint/slider_to_byte.h"

#include <algorithm>
#include <cstdint>

namespace tq {

int SliderToByte(int sliderValue, int mid, int knee) {
    const int64_t v = std::clamp(sliderValue, 0, 100), m = mid, k = knee;
    int64_t result;
    if (v <= k) {
        // V * Mid / Knee, rounded half up; an empty lower piece divides by 1.
        const int64_t d = 2 * k > 0 ? 2 * k : 1;
        result = (2 * v * m + k) / d;
    } else {
        // The line from (Knee, Mid) to (100, 255), rounded half up.
        result = m + (2 * (v - k) * (255 - m) + 100 - k) / (2 * (100 - k));
    }
    return static_cast<int>(std::clamp<int64_t>(result, 0, 255));
}

} // namespace tq
