/*
 * Checks both ends of the seed prompt: the text it starts with, and how a typed answer is read as
 * a fixed seed, an automatic one or an invalid entry.
 */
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
        SeedAnswer::Kind kind;
        int seed;
    };
    // 2147483647 is the largest 32-bit int, so one more is Invalid.
    const Row rows[] = {
        {" 17 ", SeedAnswer::Fixed, 17},
        {"0", SeedAnswer::Fixed, 0},
        {"-42", SeedAnswer::Fixed, -42},
        {"2147483647", SeedAnswer::Fixed, 2147483647},
        {"", SeedAnswer::Automatic, 0},
        {"   ", SeedAnswer::Automatic, 0},
        {"abc", SeedAnswer::Invalid, 0},
        {"1.5", SeedAnswer::Invalid, 0},
        {"12 34", SeedAnswer::Invalid, 0},
        {"2147483648", SeedAnswer::Invalid, 0},
    };
    for (const Row& r : rows) {
        const SeedAnswer a = ParseSeedAnswer(QString::fromLatin1(r.answer));
        EXPECT_EQ(a.kind, r.kind) << r.answer;
        // Only fixed answers promise a seed; the 0 in other rows is not checked.
        if (r.kind == SeedAnswer::Fixed) {
            EXPECT_EQ(a.seed, r.seed) << r.answer;
        }
    }
}

} // namespace
} // namespace tq
