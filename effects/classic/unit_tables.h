#pragma once
// The classic painters' look-up tables, built once before any painter exists and
// read-only afterwards, and the lock that guards the engine's one-time loads (the
// paint tiles and the paint-mixing table).
#include <mutex>

namespace tq::classic {

struct CPTables {
    float SrgbDecode[4099];  // 0..4096: sRGB j / 4096 to linear; 4097 = 0, 4098 = 1
    float SrgbEncode[4097];  // linear (j / 4096)^2 to sRGB
    float KMRatio[4099];     // Kubelka-Munk K/S of the decoded value (held to 0.002..0.998)
    float KMRoot[4099];      // sqrt(K (K + 2))
    float DirCos[256];       // cos(pi j / 256)
    float DirSin[256];       // sin(pi j / 256)
};

// The tables (built on first use; any thread).
const CPTables& ClassicTables();

// Serialises the engine's one-time loads.
std::mutex& LoadLock();

} // namespace tq::classic
