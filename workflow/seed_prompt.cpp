/*
 * Turns the seed setting into the prompt's text, and the typed answer into a kind and a seed.
 */
#include "workflow/seed_prompt.h"

namespace tq {

QString SeedPromptText(bool fixedSeedOn, int fixedSeed, int lastSeed) {
    return QString::number(fixedSeedOn ? fixedSeed : lastSeed);
}

SeedAnswer ParseSeedAnswer(const QString& answer) {
    const QString t = answer.trimmed();
    if (t.isEmpty()) return {SeedAnswer::Automatic, 0};
    bool ok = false;
    // Also fails beyond 32 bits, so 3000000000 is Invalid.
    const int v = t.toInt(&ok, 10);
    if (!ok) return {SeedAnswer::Invalid, 0};
    return {SeedAnswer::Fixed, v};
}

} // namespace tq
