/*
 * Reports the widest vector instructions usable here: on x86-64 builds the processor is asked on
 * first use and the answer kept, elsewhere the AVX functions are constantly false.
 */
#include "gfx/processor_features.h"

namespace tq {

#if defined(__x86_64__) && defined(__GNUC__)
bool ProcessorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

bool ProcessorHasAvx512Bw() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}
#else
bool ProcessorHasAvx2() { return false; }
bool ProcessorHasAvx512Bw() { return false; }
#endif

int WidestLanesUpToEight() {
    if (ProcessorHasAvx2()) return 8;
#if defined(__SSE2__)
    return 4;
#else
    return 1;
#endif
}

} // namespace tq
