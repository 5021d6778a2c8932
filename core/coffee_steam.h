#pragma once
// The steam above the coffee cup of the main bar: a count of 100 ms ticks still to
// run and the position in the drawing's 8-second cycle. The window's timer calls
// Tick(); the window shows the steam while Running().
#include <QString>

namespace tq {

class SteamClock {
public:
    static constexpr int kTickMs = 100;
    static constexpr int kTicksPerCycle = 80;  // progress advances 0.0125 a tick
    static constexpr int kHoverMs = 10000;
    static constexpr int kEveryNthSaveMs = 30000;
    static constexpr int kEveryNthSave = 20;

    // Asks for at least `ms` more steam; a shorter request never cuts a longer one.
    // Returns true when the steam was idle and starts now (progress back to 0).
    bool Start(int ms);
    // One timer tick. While background work runs nothing changes. Returns false when
    // the steam has run out (the caller stops the timer and hides the steam).
    bool Tick(bool backgroundWorkRunning);
    void Stop() { ticksLeft_ = 0; }

    bool Running() const { return ticksLeft_ > 0; }
    int TicksLeft() const { return ticksLeft_; }
    // Position in the cycle, 0 <= value < 1.
    float Progress() const { return float(tickInCycle_) / kTicksPerCycle; }

private:
    int ticksLeft_ = 0;
    int tickInCycle_ = 0;  // counted in whole ticks, so a cycle ends exactly
};

// Counts one more saved picture in the setting "saves" (a text that is not a number
// counts as 0) and answers the new count.
int CountSavedPicture();

} // namespace tq
