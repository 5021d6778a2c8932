#pragma once
// Division of small non-negative sums by a fixed divisor with a multiply and a shift.
#include <cstdint>

namespace tq {

// floor(s / div) for 0 <= s <= kMaxSum and 1 <= div <= kMaxDivisor. With
// m = ceil(2^20 / div) the product overshoots s / div by less than
// kMaxSum / 2^20 < 1 / kMaxDivisor, which never reaches the next whole number.
struct SmallDivider {
    static constexpr uint32_t kMaxSum = 1u << 13;
    static constexpr uint32_t kMaxDivisor = 127;
    uint32_t m;
    explicit SmallDivider(uint32_t div) : m(((1u << 20) + div - 1) / div) {}
    uint32_t operator()(uint32_t s) const { return static_cast<uint32_t>((static_cast<uint64_t>(s) * m) >> 20); }
};

} // namespace tq
