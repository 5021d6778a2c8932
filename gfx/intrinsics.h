#pragma once
// The x86 vector intrinsics, for the files with hand-vectorised rows. GCC 12 takes the
// 512-bit intrinsics' deliberately undefined start values for uninitialised variables
// (its bug 105593); those warnings are silenced for these declarations only.
#if defined(__SSE2__)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
