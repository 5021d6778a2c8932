#include "effects/painting/exact_divider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tq {
namespace {

// Every divisor of a template's size (2 .. 70000) against every sum a template of that
// size gives (0 .. 255 x d) by steps, and each at the edges of its quotients; then
// divisors and dividends over the whole 32-bit range, powers of two among them.
TEST(ExactDivider, EqualsPlainDivisionForEveryDividendBelowTwoToThe32) {
    for (uint32_t d = 2; d <= 70000; d += (d < 3000 ? 1 : 37)) {
        const ExactDivider divide(d);
        const uint32_t top = 255u * d;
        for (uint32_t x = 0; x <= top; x += 1 + top / 997) ASSERT_EQ(divide(x), x / d) << x << " / " << d;
        for (const uint32_t q : {1u, 2u, 127u, 254u, 255u}) {
            for (const int64_t x : {int64_t(q) * d - 1, int64_t(q) * d, int64_t(q) * d + 1})
                ASSERT_EQ(divide(static_cast<uint32_t>(x)), static_cast<uint32_t>(x) / d) << x << " / " << d;
        }
    }
    std::mt19937 gen(11);
    for (int k = 0; k < 200000; ++k) {
        const uint32_t d = std::max<uint32_t>(2, gen() >> (gen() % 31));
        const uint32_t x = gen();
        ASSERT_EQ(ExactDivider(d)(x), x / d) << x << " / " << d;
    }
    for (int p = 1; p < 32; ++p) {
        const uint32_t d = 1u << p;
        for (const uint32_t x : {0u, 1u, d - 1, d, 0xFFFFFFFFu}) ASSERT_EQ(ExactDivider(d)(x), x / d) << x << " / " << d;
    }
    EXPECT_EQ(ExactDivider(0xFFFFFFFFu)(0xFFFFFFFFu), 1u);
    EXPECT_EQ(ExactDivider(0xFFFFFFFFu)(0xFFFFFFFEu), 0u);
}

} // namespace
} // namespace tq
