#include "engine/effect_dispatch.h"

#include <map>
#include <mutex>

namespace tq {

namespace {

std::mutex g_tableMutex;
// Holds no entries of its own; empty until a table is installed.
std::span<const EffectTableEntry> g_table;

std::map<int, EffectProc>& TestProcs() {
    static std::map<int, EffectProc> m;
    return m;
}

} // namespace

void InstallEffectTable(std::span<const EffectTableEntry> table) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_table = table;
}

EffectProc FindEffectProc(int effectNumber) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = TestProcs().find(effectNumber);
    if (it != TestProcs().end()) return it->second;
    // An entry with a null proc is passed over, so a later one with the same number can still
    // match.
    for (const EffectTableEntry& e : g_table)
        if (e.number == effectNumber && e.proc) return e.proc;
    return nullptr;
}

void SetTestEffectProc(int effectNumber, EffectProc proc) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (proc) TestProcs()[effectNumber] = proc;
    else TestProcs().erase(effectNumber);
}

} // namespace tq
