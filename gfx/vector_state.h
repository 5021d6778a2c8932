#pragma once
// The vector registers' upper halves. Code elsewhere in the process (the GUI
// library's start-up among it) can leave the upper halves of the 256-bit registers
// in use; a thread started from such a thread inherits that state. Until they are
// cleared, every 128-bit instruction of this program (built for the plain x86-64
// instruction set) pays for merging with them, and the calls into the maths
// library's AVX versions stall: the classic painters' analysis stages ran about twice
// as slow. Every pool task and team job clears them before it starts (ParallelFor,
// PoolHelpers, RunOnPoolThread, the effect worker, the painters' team).
namespace tq {

// Marks the upper halves unused (vzeroupper) on processors with AVX; nothing
// elsewhere. Cheap: call it at the start of every band.
inline void ClearUpperVectorState() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx")) asm volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace tq
