// Division of small sums by multiply and shift against plain integer division.
#include "effects/photolab/small_divider.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(SmallDivider, EverySumAndDivisorInRange) {
    for (uint32_t div = 1; div <= SmallDivider::kMaxDivisor; ++div) {
        const SmallDivider divide(div);
        for (uint32_t s = 0; s <= SmallDivider::kMaxSum; ++s)
            if (divide(s) != s / div) {
                ADD_FAILURE() << s << " / " << div << " gives " << divide(s);
                return;
            }
    }
}
