#pragma once
// Division of any 32-bit unsigned number by a fixed divisor d >= 2 with one multiply
// instead of a division: with c = ceil(2^64 / d), x div d is the high 64 bits of c x
// for every x below 2^32 (the bound that makes the rounding error of c vanish).
#include <algorithm>
#include <cstdint>

namespace tq {

class ExactDivider {
public:
    // d below 2 is taken as 2.
    explicit ExactDivider(uint32_t d = 2) : c_(UINT64_MAX / std::max<uint32_t>(d, 2) + 1) {}
    uint32_t operator()(uint32_t x) const {
        return static_cast<uint32_t>((static_cast<unsigned __int128>(c_) * x) >> 64);
    }

private:
    uint64_t c_;
};

} // namespace tq
