#include "engine/effect_dispatch.h"

#include <map>
#include <mutex>

namespace tq {

namespace {

std::mutex g_tableMutex;
std::span<const TEffectTableEntry> g_table;

std::map<int, TEffectProc>& TestProcs() {
    static std::map<int, TEffectProc> m;
    return m;
}

} // namespace

void InstallEffectTable(std::span<const TEffectTableEntry> table) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_table = table;
}

TEffectProc FindEffectProc(int effectNumber) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = TestProcs().find(effectNumber);
    if (it != TestProcs().end()) return it->second;
    for (const TEffectTableEntry& e : g_table)
        if (e.number == effectNumber && e.proc) return e.proc;
    return nullptr;
}

void SetTestEffectProc(int effectNumber, TEffectProc proc) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (proc) TestProcs()[effectNumber] = proc;
    else TestProcs().erase(effectNumber);
}

} // namespace tq
