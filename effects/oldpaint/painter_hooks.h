#pragma once
// How the effect engine reaches into the painters: the seed hook turns a painter's
// own default seed into the run's seed (the fixed seed when the user set one), the
// pause hook blocks a painter thread while processing is paused. The program
// installs both at start (InstallBuiltInEffects) before any effect runs; without
// them (a build of the painters alone, a test) OPSeed returns its argument and no
// pause point waits.
#include <functional>

namespace tq {

using OPSeedHookFunction = std::function<int(int)>;
using OPPauseHookFunction = void (*)();

// Install at start, before any painter runs; an empty function removes the hook.
void SetOPSeedHook(OPSeedHookFunction hook);
void SetOPPauseHook(OPPauseHookFunction hook);
OPPauseHookFunction OPPauseHook();
bool HasOPSeedHook();

// The seed of a painter run from the painter's default: the seed hook's answer when
// one is installed, else `defaultSeed`. Called once per run on the painter's thread.
int OPSeed(int defaultSeed);

// A pause point: calls the pause hook when one is installed.
inline void OPPausePoint() {
    if (const OPPauseHookFunction hook = OPPauseHook()) hook();
}

} // namespace tq
