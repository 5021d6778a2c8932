/*
 * Turns requests for steam into a count of ticks that the timer runs down, and keeps the
 * saved-picture count in the settings.
 */
#include "core/coffee_steam.h"

#include "core/settings.h"

#include <algorithm>

namespace tq {

bool SteamClock::Start(int ms) {
    const bool starting = ticksLeft_ == 0;
    if (starting) tickInCycle_ = 0;
    // Whole ticks: 10000 ms gives 100.
    ticksLeft_ = std::max(ticksLeft_, ms / kTickMs);
    return starting;
}

bool SteamClock::Tick(bool backgroundWorkRunning) {
    if (backgroundWorkRunning) return ticksLeft_ > 0;
    if (ticksLeft_ <= 0) {
        ticksLeft_ = 0;
        return false;
    }
    --ticksLeft_;
    tickInCycle_ = (tickInCycle_ + 1) % kTicksPerCycle;
    return true;
}

int CountSavedPicture() {
    bool ok = false;
    int count = GetSetting(QStringLiteral("saves")).trimmed().toInt(&ok);
    if (!ok || count < 0) count = 0;
    // At INT_MAX the count stays, since one more would overflow.
    if (count < INT_MAX) ++count;
    SetSetting(QStringLiteral("saves"), QString::number(count));
    return count;
}

} // namespace tq
