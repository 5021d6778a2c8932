/*
 * Fills the look-up tables for sRGB conversion, Kubelka-Munk ratios and stroke directions on the
 * first call, and hands out the shared load lock. The decode table must be filled first, because
 * the ratio tables are computed from it.
 */
#include "effects/classic/unit_tables.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tq::classic {

namespace {

std::unique_ptr<CPTables> Build() {
    auto t = std::make_unique<CPTables>();
    for (int j = 0; j <= 4096; ++j) {
        const long double v = j / 4096.0L;
        t->SrgbDecode[j] = static_cast<float>(v <= 0.04045L ? v / 12.92L : std::pow((v + 0.055L) / 1.055L, 2.4L));
        // The index is the square root of the linear value, which gives dark tones finer steps:
        // entry 1024 stands for 0.0625.
        const long double w = v * v;
        long double e;
        if (w <= 0) e = 0;
        else if (w <= 0.0031308L) e = 12.92L * w;
        else e = 1.055L * std::pow(w, 1.0L / 2.4L) - 0.055L;
        t->SrgbEncode[j] = static_cast<float>(e);
    }
    t->SrgbDecode[4097] = 0;
    t->SrgbDecode[4098] = 1;
    for (int j = 0; j <= 4098; ++j) {
        // The clamp keeps the division by 2c away from zero; c = 0.5 gives 0.25.
        const long double c = std::clamp(static_cast<long double>(t->SrgbDecode[j]), 0.002L, 0.998L);
        const long double k = (1 - c) * (1 - c) / (2 * c);
        t->KMRatio[j] = static_cast<float>(k);
        const long double kk = t->KMRatio[j];
        t->KMRoot[j] = static_cast<float>(std::sqrt(kk * (kk + 2)));
    }
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int j = 0; j < 256; ++j) {
        t->DirCos[j] = static_cast<float>(std::cos(pi * j / 256));
        t->DirSin[j] = static_cast<float>(std::sin(pi * j / 256));
    }
    return t;
}

} // namespace

const CPTables& ClassicTables() {
    // The language makes this initialisation run once even when several threads arrive together.
    static const std::unique_ptr<CPTables> tables = Build();
    return *tables;
}

std::mutex& LoadLock() {
    static std::mutex lock;
    return lock;
}

} // namespace tq::classic
