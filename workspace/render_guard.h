#pragma once
// The claim a background view render holds on the state it was started for. The
// render takes a ticket when it starts; when its result comes back to the main
// thread it is used only while the ticket is still current. Anything that makes the
// running renders' results useless advances the guard; closing the window closes it
// for good. Main thread only.
#include <cstdint>

namespace tq {

class RenderGuard {
public:
    using Ticket = uint64_t;

    Ticket Issue() const { return generation_; }
    // The renders started so far no longer match what is shown: their results are dropped.
    void Advance() { ++generation_; }
    // The window is going away: no result is used from now on.
    void Close() { closed_ = true; }
    bool Closed() const { return closed_; }
    bool IsCurrent(Ticket ticket) const { return !closed_ && ticket == generation_; }

private:
    Ticket generation_ = 0;
    bool closed_ = false;
};

} // namespace tq
