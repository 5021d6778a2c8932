#pragma once
// What the kernel says about the mapping that holds an address (Linux): whether the
// address is mapped at all and the mapping's "VmFlags" ("hg": advised for huge pages).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace tq {

// The VmFlags of the mapping holding `p` in /proc/self/smaps; empty when none does or
// the file cannot be read.
inline std::string MappingFlags(const void* p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
            inside = at >= lo && at < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
    }
    return std::string();
}

inline bool HugePageAdvised(const void* p) { return MappingFlags(p).find(" hg ") != std::string::npos; }

// True while the page holding `p` is mapped.
inline bool PageIsMapped(const void* p) {
    const long page = sysconf(_SC_PAGESIZE);
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) / page * page);
    return msync(start, size_t(page), MS_ASYNC) == 0;
}

} // namespace tq
