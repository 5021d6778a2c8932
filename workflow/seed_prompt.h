#pragma once
// The random-seed prompt of the parameter panel: what it shows first and what an
// answer means.
#include <QString>

namespace tq {

struct SeedAnswer {
    enum Kind { Automatic, Fixed, Invalid } kind = Invalid;
    int seed = 0;  // the seed for Fixed
};

// The text the prompt starts with: the fixed seed when one is set, else the seed of
// the last run.
QString SeedPromptText(bool fixedSeedOn, int fixedSeed, int lastSeed);

// The answer, trimmed: empty makes the seed automatic, a whole number (32-bit) fixes
// it, anything else is invalid (nothing changes).
SeedAnswer ParseSeedAnswer(const QString& answer);

} // namespace tq
