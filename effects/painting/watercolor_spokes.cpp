/*
 * Measures how far straight rays from a seed pixel get across a source picture before their
 * budgets run out. WalkSpokes takes a batch of rays and chooses the route: WalkEight in groups of
 * up to eight lanes, or WalkOne for each ray in turn. Both apply the cost rule of Spend and must
 * return equal reaches, so a change to a cost, a rounding or the order of the checks in one has to
 * be made in the other. The walks only read the source and write their results to the caller's
 * reaches array.
 */
#include "effects/painting/watercolor_spokes.h"

#include "effects/painting/watercolor_effect.h"
#include "gfx/image.h"
#include "gfx/processor_features.h"
#include "gfx/rounding.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The wide form relies on the target attribute and prefetch builtin of GCC-compatible compilers on
// x86-64; elsewhere just the one-by-one walk is built.
#define TM_SPOKES_WIDE 1
#endif

#include <algorithm>

namespace tq {

namespace {

// What a step costs the budget once the source pixel's distance d is known.
inline int Spend(const SpokeSource& source, int budget, int d) {
    // Beyond the limit a share of the budget goes at once: with 100 left and d = 80, 50 - 10 = 40
    // remain at softness above 0.8, otherwise 75 - 10 = 65. Within the limit the cost is d / 16
    // but at least 1, so d = 48 leaves 97. The result may be zero or negative; the caller tests
    // for that.
    if (d > source.colorLimit) return (source.softness > 0.8 ? budget / 2 : 3 * budget / 4) - RoundI(d / 8.0);
    return budget - std::max(1, RoundI(d / 16.0));
}

// Walks one ray until the picture, the budget or the step limit ends. On ground of exactly the
// seed's colour a step costs 2 in all, 1 from Spend and 1 here, so a budget of 100 is used up at
// step 50 and the reach is 49.
int WalkOne(const SpokeSource& source, double cx, double cy, uint32_t seed, double cosine, double sine, int budget0) {
    // Starting at 1 gives a ray that fails on its very first step a reach of 1, not 0.
    int budget = budget0, reach = 1;
    for (int k = 1; k <= budget0; ++k) {
        const int px = RoundI(cx + k * cosine), py = RoundI(cy + k * sine);
        if (px < 0 || py < 0 || px >= source.width || py >= source.height) break;
        const uint32_t s = source.pixels[static_cast<size_t>(py) * source.stride + px];
        // A nearly empty pixel has no useful colour, so it halves the budget instead: 40 becomes
        // 20, then 19. Above softness 0.6 it ends the ray, and this step does not count.
        if (source.transparent && PixA(s) < 10) {
            budget /= 2;
            if (source.softness > 0.6) break;
        } else {
            budget = Spend(source, budget, SpokeColorDistance(s, seed));
        }
        budget -= 1;
        if (budget <= 0) break;
        // Recorded only after the budget test, so the step that exhausts the budget is left out.
        reach = k;
    }
    return reach;
}

#if defined(TM_SPOKES_WIDE)
// Asked once at program start, so WalkSpokes merely reads a flag.
const bool kWide = ProcessorHasAvx2();
constexpr int kFetchSteps = 6;  // how far ahead the wide walk fetches pixels

// Eight spokes a step. Only for an opaque seed on a picture that is not transparent:
// there a source pixel of alpha 255 has the plain red-mean distance (its square root
// in single precision rounds as in double: an integer's root is never within 1.5e-4
// of a half), and the few others take the one-pixel form.
__attribute__((target("avx2"))) void WalkEight(const SpokeSource& source, double cx, double cy, uint32_t seed,
                                               const double* cosines, const double* sines, const int* budgets,
                                               int lanes, int* reaches) {
    // The inputs are copied into full arrays because a last group may have fewer than eight rays
    // and the loads below always read eight. Unused lanes keep budget and direction 0.
    alignas(32) int32_t budget0[8] = {}, reachOut[8];
    alignas(32) double cosLane[8] = {}, sinLane[8] = {};
    for (int l = 0; l < lanes; ++l) {
        budget0[l] = budgets[l];
        cosLane[l] = cosines[l];
        sinLane[l] = sines[l];
    }
    const __m256i limit0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(budget0));
    const __m256d cosLo = _mm256_load_pd(cosLane), cosHi = _mm256_load_pd(cosLane + 4);
    const __m256d sinLo = _mm256_load_pd(sinLane), sinHi = _mm256_load_pd(sinLane + 4);
    const __m256d centreX = _mm256_set1_pd(cx), centreY = _mm256_set1_pd(cy);
    const __m256i width = _mm256_set1_epi32(source.width), height = _mm256_set1_epi32(source.height);
    // Pixel indexes are formed in 32-bit lanes, so stride times height must fit a signed 32-bit
    // integer.
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(source.stride));
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), byte = _mm256_set1_epi32(0xFF);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const int sr = PixR(seed), sg = PixG(seed), sb = PixB(seed);
    const __m256i seedR = _mm256_set1_epi32(sr), seedG = _mm256_set1_epi32(sg), seedB = _mm256_set1_epi32(sb);
    const __m256i colorLimit = _mm256_set1_epi32(source.colorLimit);
    const bool halve = source.softness > 0.8;
    const __m256 eighth = _mm256_set1_ps(0.125f), sixteenth = _mm256_set1_ps(0.0625f);
    const int* pixels = reinterpret_cast<const int*>(source.pixels);

    __m256i budget = limit0, reach = one;
    __m256i active = _mm256_cmpgt_epi32(_mm256_setr_epi32(lanes, lanes - 1, lanes - 2, lanes - 3, lanes - 4,
                                                          lanes - 5, lanes - 6, lanes - 7),
                                        zero);  // lane l < lanes
    // Has no end condition of its own: lanes only ever drop out of active, and the loop breaks
    // when none is left.
    for (int k = 1;; ++k) {
        const __m256i step = _mm256_set1_epi32(k);
        // Same bound as k <= budget0 in WalkOne, applied per lane.
        active = _mm256_andnot_si256(_mm256_cmpgt_epi32(step, limit0), active);
        const __m256d kd = _mm256_set1_pd(k);
        // Four doubles are converted at a time, high half first in the argument list. The product
        // and the sum stay separate operations as in WalkOne; fusing them could move a point near
        // a half to another pixel.
        const __m256i px = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_add_pd(centreX, _mm256_mul_pd(kd, cosHi))),
                                            _mm256_cvtpd_epi32(_mm256_add_pd(centreX, _mm256_mul_pd(kd, cosLo))));
        const __m256i py = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_add_pd(centreY, _mm256_mul_pd(kd, sinHi))),
                                            _mm256_cvtpd_epi32(_mm256_add_pd(centreY, _mm256_mul_pd(kd, sinLo))));
        const __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(px, _mm256_set1_epi32(-1)), _mm256_cmpgt_epi32(py, _mm256_set1_epi32(-1))),
            _mm256_and_si256(_mm256_cmpgt_epi32(width, px), _mm256_cmpgt_epi32(height, py)));
        active = _mm256_and_si256(active, inside);
        if (_mm256_testz_si256(active, active)) break;
        // The pixels a few steps on are fetched now: on a large picture each lane's
        // step is mostly a row the cache does not hold.
        {
            const __m256d ahead = _mm256_set1_pd(k + kFetchSteps);
            const __m256i ax = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_add_pd(centreX, _mm256_mul_pd(ahead, cosHi))),
                                                _mm256_cvtpd_epi32(_mm256_add_pd(centreX, _mm256_mul_pd(ahead, cosLo))));
            const __m256i ay = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_add_pd(centreY, _mm256_mul_pd(ahead, sinHi))),
                                                _mm256_cvtpd_epi32(_mm256_add_pd(centreY, _mm256_mul_pd(ahead, sinLo))));
            const __m256i fine = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi32(ax, _mm256_set1_epi32(-1)), _mm256_cmpgt_epi32(ay, _mm256_set1_epi32(-1))),
                _mm256_and_si256(_mm256_cmpgt_epi32(width, ax), _mm256_cmpgt_epi32(height, ay)));
            alignas(32) int32_t where[8];
            // Indexes outside the picture are masked to 0, so those lanes just fetch the first
            // pixel.
            _mm256_store_si256(reinterpret_cast<__m256i*>(where),
                               _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(ay, stride), ax), fine));
            for (int l = 0; l < lanes; ++l) __builtin_prefetch(pixels + where[l]);
        }
        // Every lane inside the picture loads its pixel, whether its spoke still walks
        // or not: the loads of one step then do not wait for the last step's pixels.
        const __m256i at = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(py, stride), px), inside);
        // Lanes outside the picture read pixel 0 through the masked index; their values are
        // dropped because active is already off for them.
        const __m256i s = _mm256_i32gather_epi32(pixels, at, 4);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(s, 16), byte);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(s, 8), byte);
        const __m256i b = _mm256_and_si256(s, byte);
        const __m256i rmean = _mm256_srli_epi32(_mm256_add_epi32(r, seedR), 1);
        const __m256i dR = _mm256_sub_epi32(r, seedR), dG = _mm256_sub_epi32(g, seedG), dB = _mm256_sub_epi32(b, seedB);
        // The squared distance is (512 + rmean) dR² / 256 + 4 dG² + (767 - rmean) dB² / 256. For a
        // seed red of 200 and a pixel red of 210 with equal green and blue, rmean is 205, the sum
        // is 71700 >> 8 = 280 and d becomes 17. The products fit 32 bits, and the sum stays below
        // 2^24, so it converts to float exactly.
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(
                _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(512), rmean),
                                                     _mm256_mullo_epi32(dR, dR)),
                                  8),
                _mm256_slli_epi32(_mm256_mullo_epi32(dG, dG), 2)),
            _mm256_srai_epi32(
                _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(767), rmean), _mm256_mullo_epi32(dB, dB)), 8));
        __m256i d = _mm256_cvtps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(sum)));
        // Pixels not opaque take the one-pixel distance.
        const __m256i clearer =
            _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(s, opaque), opaque), active);
        // Storing and reloading the lanes is slow, so it is done only when a ray still walking has
        // met such a pixel; the other lanes keep their d.
        if (!_mm256_testz_si256(clearer, clearer)) {
            alignas(32) int32_t dl[8], sl[8], cl[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(dl), d);
            _mm256_store_si256(reinterpret_cast<__m256i*>(sl), s);
            _mm256_store_si256(reinterpret_cast<__m256i*>(cl), clearer);
            for (int l = 0; l < 8; ++l)
                if (cl[l]) dl[l] = SpokeColorDistance(static_cast<uint32_t>(sl[l]), seed);
            d = _mm256_load_si256(reinterpret_cast<const __m256i*>(dl));
        }
        const __m256 df = _mm256_cvtepi32_ps(d);
        const __m256i far = _mm256_cmpgt_epi32(d, colorLimit);
        // Shifts stand in for the divisions of Spend: budget / 2, or 3 * budget / 4 as (2 * budget
        // + budget) >> 2. They agree because a walking lane has a positive budget.
        const __m256i share = halve ? _mm256_srli_epi32(budget, 1)
                                    : _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(budget, 1), budget), 2);
        const __m256i farBudget = _mm256_sub_epi32(share, _mm256_cvtps_epi32(_mm256_mul_ps(df, eighth)));
        const __m256i nearBudget =
            _mm256_sub_epi32(budget, _mm256_max_epi32(one, _mm256_cvtps_epi32(_mm256_mul_ps(df, sixteenth))));
        // Takes the fixed cost of the step as well, as WalkOne does after Spend: 50 left and d =
        // 17 within the limit gives 50 - 1 - 1 = 48.
        const __m256i next = _mm256_sub_epi32(_mm256_blendv_epi8(nearBudget, farBudget, far), one);
        // The order of these three updates matters: the budget changes for lanes that took this
        // step, then exhausted lanes drop out, and only the remaining ones record the step as
        // their reach.
        budget = _mm256_blendv_epi8(budget, next, active);
        active = _mm256_and_si256(active, _mm256_cmpgt_epi32(next, zero));
        reach = _mm256_blendv_epi8(reach, step, active);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(reachOut), reach);
    // Copies just the lanes in use, so a short last group does not write past the caller's array.
    for (int l = 0; l < lanes; ++l) reaches[l] = reachOut[l];
}
#endif

} // namespace

void WalkSpokesOneByOne(const SpokeSource& source, double cx, double cy, uint32_t seed, const double* cosines,
                        const double* sines, const int* budgets, int count, int* reaches) {
    for (int j = 0; j < count; ++j) reaches[j] = WalkOne(source, cx, cy, seed, cosines[j], sines[j], budgets[j]);
}

void WalkSpokes(const SpokeSource& source, double cx, double cy, uint32_t seed, const double* cosines,
                const double* sines, const int* budgets, int count, int* reaches) {
#if defined(TM_SPOKES_WIDE)
    // WalkEight has no branch for nearly empty pixels, and its plain distance is right only
    // against an opaque seed, so any other case takes the one-by-one walk.
    if (kWide && !source.transparent && PixA(seed) == 255) {
        // Groups of eight with a shorter last one: 20 rays are walked as 8, 8 and 4.
        for (int j = 0; j < count; j += 8)
            WalkEight(source, cx, cy, seed, cosines + j, sines + j, budgets + j, std::min(8, count - j), reaches + j);
        return;
    }
#endif
    WalkSpokesOneByOne(source, cx, cy, seed, cosines, sines, budgets, count, reaches);
}

} // namespace tq
