#pragma once
// Which of the wider vector instructions this processor runs, asked once. Routines in
// those instructions are built for x86-64 with GCC or Clang only; elsewhere every
// answer is the plain one.

namespace tq {

// AVX2 (256-bit integer vectors).
bool ProcessorHasAvx2();
// AVX-512 with its byte and word instructions (512-bit vectors).
bool ProcessorHasAvx512Bw();
// The widest step of a routine built with 8-lane (AVX2), 4-lane (SSE2) and plain
// forms: 8, 4 or 1.
int WidestLanesUpToEight();

} // namespace tq
