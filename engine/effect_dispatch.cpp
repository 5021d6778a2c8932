#include "engine/effect_dispatch.h"

#include "engine/effects.h"

#include <map>
#include <mutex>

namespace tq {

namespace {

struct Entry {
    int number;
    TEffectProc proc;
};

// The dispatch table. Numbers not listed have no routine yet.
const Entry kTable[] = {
    {0, nullptr},  // keeps the table non-empty; 0 is not an effect number
    {100, PencilSketch}, {101, Pencil6}, {102, DynamicPencil},
    {103, Crosshatch}, {104, PenHatch},
    {200, blackandwhiteInk}, {201, Stippling}, {202, MarkerRenderingEffect}, {203, ComicPrintHalftone},
    {204, PenSketch},
};

std::mutex g_testMutex;
std::map<int, TEffectProc>& TestProcs() {
    static std::map<int, TEffectProc> m;
    return m;
}

} // namespace

TEffectProc FindEffectProc(int effectNumber) {
    {
        std::lock_guard<std::mutex> lock(g_testMutex);
        auto it = TestProcs().find(effectNumber);
        if (it != TestProcs().end()) return it->second;
    }
    for (const Entry& e : kTable)
        if (e.number == effectNumber && e.proc) return e.proc;
    return nullptr;
}

void SetTestEffectProc(int effectNumber, TEffectProc proc) {
    std::lock_guard<std::mutex> lock(g_testMutex);
    if (proc) TestProcs()[effectNumber] = proc;
    else TestProcs().erase(effectNumber);
}

} // namespace tq
