#pragma once
// Number conventions: Round is half-to-even, div truncates toward zero.
#include <cfenv>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tq {

// Round half to even (Delphi Round). Relies on the default rounding mode.
inline int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
// The processor's conversion does it in one instruction (no library call); the
// same result as std::nearbyint for every value in the int range.
inline int RoundI(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return static_cast<int>(std::nearbyint(v));
#endif
}

// Round half away from zero, as std::lround, without the library call, for |v| below
// 2^62: v less its truncation is exact (the two lie within a factor of two of each
// other, or the truncation is zero).
inline int64_t RoundHalfAway(double v) {
    const int64_t t = static_cast<int64_t>(v);
    const double f = v - static_cast<double>(t);
    return t + static_cast<int64_t>(f >= 0.5) - static_cast<int64_t>(f <= -0.5);  // no branch to mispredict
}

// Round(v * 2.55) computed exactly: v * 255 / 100 with halves to even, so that
// 50 gives 128 (the double product 2.55 * 50 lies just below 127.5).
inline int Round255Percent(int v) {
    const int64_t num = static_cast<int64_t>(v) * 255;  // value = num / 100
    int64_t q = num / 100, r = num % 100;
    if (r < 0) { r += 100; --q; }                      // floor division
    if (r > 50 || (r == 50 && (q & 1))) ++q;
    return static_cast<int>(q);
}

// Trunc toward zero (Delphi Trunc).
inline int64_t Trunc(double v) { return static_cast<int64_t>(v); }

// Pascal div/mod: truncate toward zero, sign of the remainder follows the dividend.
// These are C++'s own integer semantics; the names document intent at call sites.
constexpr int Div(int a, int b) { return a / b; }
constexpr int Mod(int a, int b) { return a % b; }

template <typename T> constexpr T Clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t ClampByteRound(double v) { return ClampByte(RoundI(v)); }

// Luminance weights used throughout.
constexpr double kLumR = 0.299, kLumG = 0.587, kLumB = 0.114;

} // namespace tq
