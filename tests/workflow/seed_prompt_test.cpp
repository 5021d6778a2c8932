#include "workflow/seed_prompt.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(SeedPrompt, StartsWithTheFixedSeedElseTheLastOne) {
    EXPECT_EQ(SeedPromptText(true, 17, 99), "17");
    EXPECT_EQ(SeedPromptText(false, 17, 99), "99");
    EXPECT_EQ(SeedPromptText(false, 0, -5), "-5");
}

TEST(SeedPrompt, Answers) {
    struct Row {
        const char* answer;
        TSeedAnswer::Kind kind;
        int seed;
    };
    const Row rows[] = {
        {" 17 ", TSeedAnswer::Fixed, 17},
        {"0", TSeedAnswer::Fixed, 0},
        {"-42", TSeedAnswer::Fixed, -42},
        {"2147483647", TSeedAnswer::Fixed, 2147483647},
        {"", TSeedAnswer::Automatic, 0},
        {"   ", TSeedAnswer::Automatic, 0},
        {"abc", TSeedAnswer::Invalid, 0},
        {"1.5", TSeedAnswer::Invalid, 0},
        {"12 34", TSeedAnswer::Invalid, 0},
        {"2147483648", TSeedAnswer::Invalid, 0},
    };
    for (const Row& r : rows) {
        const TSeedAnswer a = ParseSeedAnswer(QString::fromLatin1(r.answer));
        EXPECT_EQ(a.kind, r.kind) << r.answer;
        if (r.kind == TSeedAnswer::Fixed) {
            EXPECT_EQ(a.seed, r.seed) << r.answer;
        }
    }
}

} // namespace
} // namespace tq
