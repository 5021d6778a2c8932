/*
 * Decides whether pixels lie inside a closed ring of spokes whose radius is interpolated between
 * neighbours. The constructor turns the ring into per-spoke tables that no test changes, so one
 * outline can serve several threads. HoldsExactly is the reference; Holds and the row forms
 * estimate the angle, compare against a radius widened and narrowed by an error band, and hand
 * over to the reference whatever falls within it. The bands must therefore cover any change to the
 * reference's arithmetic, or the forms would disagree.
 */
#include "effects/painting/gouache_outline.h"

#include "gfx/processor_features.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#define TM_GOUACHE_WIDE_OUTLINE 1
#include "gfx/intrinsics.h"
#endif

namespace tq {

namespace {

// The arc tangent's approximation below errs by at most 1.2e-5 radians; the exact
// test's own single-precision angle by far less. Pixels closer than this to a
// spoke's angle take the exact test.
constexpr double kAngleSlack = 1e-4;

// atan2(dy, dx) in [0, 2 pi) within 1.2e-5 radians, for (dx, dy) != (0, 0).
inline double ApproxAngle(int dx, int dy) {
    // The polynomial works on the smaller side over the larger, so q stays in 0..1; the three
    // lines after it undo the folding, and the swap must be undone before the signs. For (-3, 4):
    // q = 0.75 gives about 0.6435, the swap 0.9273, the negative dx 2.2143.
    const double ax = std::abs(dx), ay = std::abs(dy);
    const double lo = std::min(ax, ay), hi = std::max(ax, ay);
    const double q = lo / hi, s = q * q;
    double a = q * (0.9998660 + s * (-0.3302995 + s * (0.1801410 + s * (-0.0851330 + s * 0.0208351))));
    if (ay > ax) a = M_PI / 2 - a;
    if (dx < 0) a = M_PI - a;
    if (dy < 0) a = 2 * M_PI - a;
    return a;
}

} // namespace

// sectorsPerRadian_ converts radians to spokes: with 64 spokes it is about 10.19, which makes
// margin_ about 0.001 of a spoke.
GouacheOutline::GouacheOutline(const std::vector<int>& lengths, int spokes, float step)
    : spokes_(spokes), step_(step), sectorsPerRadian_(spokes / (2 * M_PI)), margin_(kAngleSlack * spokes / (2 * M_PI)) {
    lengthF_.resize(spokes);
    stepF_.resize(spokes);
    length_.resize(spokes);
    diff_.resize(spokes);
    radiusSlack_.resize(spokes);
    for (int k = 0; k < spokes; ++k) {
        // The last spoke interpolates towards the first, closing the ring; entries of `lengths`
        // past `spokes` are not read.
        const int next = lengths[k + 1 == spokes ? 0 : k + 1];
        lengthF_[k] = static_cast<float>(lengths[k]);
        stepF_[k] = static_cast<float>(next - lengths[k]);
        length_[k] = lengths[k];
        diff_[k] = next - lengths[k];
        // The radius moves by at most |diff| per spoke of angle; the exact test's
        // single-precision sum adds at most a few units in the last place.
        radiusSlack_[k] = std::abs(diff_[k]) * margin_ + 1e-6 * (1 + std::max(std::abs(lengths[k]), std::abs(next)));
    }
}

bool GouacheOutline::HoldsExactly(int dx, int dy) const {
    // D is an int, so dx^2 + dy^2 must stay below 2^31.
    const int D = dx * dx + dy * dy;
    float a = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
    if (a < 0) a += static_cast<float>(2 * M_PI);
    const float fk = a / step_;
    int k = static_cast<int>(fk);
    // Rounding near a full turn can bring fk up to spokes_, one past the tables' end.
    if (k >= spokes_) k = 0;
    const double r = lengthF_[k] + (fk - static_cast<float>(k)) * stepF_[k] + 0.5;
    return !(D > r * r);
}

bool GouacheOutline::Holds(int dx, int dy) const {
    if (dx == 0 && dy == 0) return HoldsExactly(dx, dy);
    const double u = ApproxAngle(dx, dy) * sectorsPerRadian_;
    const int k = static_cast<int>(u);
    const double t = u - k;
    // This close to a spoke the estimate may fall on its wrong side and pick the neighbour's table
    // entry. With 64 spokes, u = 10.0005 could really belong to spoke 9.
    if (k >= spokes_ || t < margin_ || t > 1 - margin_) return HoldsExactly(dx, dy);
    const double r = length_[k] + t * diff_[k] + 0.5, slack = radiusSlack_[k];
    const double D = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    // With length 10 and diff 0, r is 10.5 and slack about 0.00001: D = 111 exceeds 110.25 and is
    // outside, D = 110 is inside. Only a D within the thin band around r^2 goes on to the exact
    // test.
    if (D > (r + slack) * (r + slack)) return false;
    // Without r > slack, a negative r - slack would square to a positive bound and could accept
    // pixels wrongly.
    if (r > slack && D < (r - slack) * (r - slack)) return true;
    return HoldsExactly(dx, dy);
}

void GouacheOutline::HoldsRowPlain(int dy, int dx0, int dx1, uint8_t* held) const {
    // dx1 is included; a range with dx1 < dx0 writes nothing.
    for (int dx = dx0; dx <= dx1; ++dx) held[dx - dx0] = Holds(dx, dy) ? 1 : 0;
}

#if defined(TM_GOUACHE_WIDE_OUTLINE)
namespace {

// Holds over eight pixels a step: the angle approximation, the spoke, the radius and
// both sure answers in double lanes as Holds works them out; a lane neither answer
// settles (or a pixel at the seed) takes the exact test. `length`, `diff` and `slack`
// are the outline's per-spoke tables.
__attribute__((target("avx2,avx512f,avx512dq"))) void HoldsRowEight(int dy, int dx0, int dx1, uint8_t* held,
                                                                   int spokes, double sectorsPerRadian, double margin,
                                                                   const double* length, const double* diff,
                                                                   const double* slack, const GouacheOutline& outline) {
    const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0), half = _mm512_set1_pd(0.5);
    const __m512d halfPi = _mm512_set1_pd(M_PI / 2), pi = _mm512_set1_pd(M_PI), twoPi = _mm512_set1_pd(2 * M_PI);
    const __m512d c0 = _mm512_set1_pd(0.9998660), c1 = _mm512_set1_pd(-0.3302995), c2 = _mm512_set1_pd(0.1801410),
                  c3 = _mm512_set1_pd(-0.0851330), c4 = _mm512_set1_pd(0.0208351);
    const __m512d vdy = _mm512_set1_pd(dy), ay = _mm512_abs_pd(vdy), spr = _mm512_set1_pd(sectorsPerRadian);
    const __m512d lowT = _mm512_set1_pd(margin), highT = _mm512_set1_pd(1 - margin);
    const __m512d dy2 = _mm512_mul_pd(vdy, vdy);
    const __m256i lastSpoke = _mm256_set1_epi32(spokes - 1);
    const __m512d spokeCount = _mm512_set1_pd(spokes);
    const __m512d lanes = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    for (int dx = dx0; dx <= dx1; dx += 8) {
        const int count = std::min(8, dx1 - dx + 1);
        // A last step of 3 pixels gives the mask 0b111; the lanes beyond are computed but never
        // written to `held`.
        const __mmask8 live = static_cast<__mmask8>((1u << count) - 1);
        const __m512d vdx = _mm512_add_pd(_mm512_set1_pd(dx), lanes);
        const __m512d ax = _mm512_abs_pd(vdx);
        const __m512d lo = _mm512_min_pd(ax, ay), hi = _mm512_max_pd(ax, ay);
        // hi is 0 only at the seed, which takes the exact test: divide by 1 there.
        const __mmask8 atSeed = _mm512_cmp_pd_mask(hi, zero, _CMP_EQ_OQ);
        const __m512d q = _mm512_div_pd(lo, _mm512_mask_blend_pd(atSeed, hi, one)), s = _mm512_mul_pd(q, q);
        __m512d a = _mm512_add_pd(c3, _mm512_mul_pd(s, c4));
        a = _mm512_add_pd(c2, _mm512_mul_pd(s, a));
        a = _mm512_add_pd(c1, _mm512_mul_pd(s, a));
        a = _mm512_add_pd(c0, _mm512_mul_pd(s, a));
        a = _mm512_mul_pd(q, a);
        // Lanes outside the mask keep their angle, which stands in for the branches of
        // ApproxAngle, in the same order.
        a = _mm512_mask_sub_pd(a, _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ), halfPi, a);
        a = _mm512_mask_sub_pd(a, _mm512_cmp_pd_mask(vdx, zero, _CMP_LT_OQ), pi, a);
        if (dy < 0) a = _mm512_sub_pd(twoPi, a);
        const __m512d u = _mm512_mul_pd(a, spr);
        const __m256i k = _mm512_cvttpd_epi32(u);
        const __m512d t = _mm512_sub_pd(u, _mm512_cvtepi32_pd(k));
        __mmask8 unsure = atSeed | _mm512_cmp_pd_mask(t, lowT, _CMP_LT_OQ) | _mm512_cmp_pd_mask(t, highT, _CMP_GT_OQ) |
                          _mm512_cmp_pd_mask(u, spokeCount, _CMP_GE_OQ);  // k >= spokes
        // The gathers read memory for every lane, so k is clamped into the tables even where the
        // lane is already unsure and its result is discarded.
        const __m256i kk = _mm256_min_epi32(_mm256_max_epi32(k, _mm256_setzero_si256()), lastSpoke);
        const __m512d len = _mm512_i32gather_pd(kk, length, 8), dif = _mm512_i32gather_pd(kk, diff, 8),
                      sl = _mm512_i32gather_pd(kk, slack, 8);
        const __m512d r = _mm512_add_pd(_mm512_add_pd(len, _mm512_mul_pd(t, dif)), half);
        const __m512d D = _mm512_add_pd(_mm512_mul_pd(vdx, vdx), dy2);
        const __m512d rOut = _mm512_add_pd(r, sl), rIn = _mm512_sub_pd(r, sl);
        const __mmask8 outside = _mm512_cmp_pd_mask(D, _mm512_mul_pd(rOut, rOut), _CMP_GT_OQ);
        // The complement widens to int, hence the cast back to eight bits.
        const __mmask8 inside = static_cast<__mmask8>(~outside) & _mm512_cmp_pd_mask(r, sl, _CMP_GT_OQ) &
                                _mm512_cmp_pd_mask(D, _mm512_mul_pd(rIn, rIn), _CMP_LT_OQ);
        unsure = static_cast<__mmask8>((unsure | static_cast<__mmask8>(~(inside | outside))) & live);
        const __mmask8 yes = static_cast<__mmask8>(inside & ~unsure & live);
        for (int i = 0; i < count; ++i) held[dx - dx0 + i] = (yes >> i) & 1;
        // Each round takes the lowest set bit and clears it: 0b10100 visits lanes 2 and 4,
        // replacing the 0 just stored there.
        for (unsigned m = unsure; m != 0; m &= m - 1) {
            const int i = __builtin_ctz(m);
            held[dx - dx0 + i] = outline.HoldsExactly(dx + i, dy) ? 1 : 0;
        }
    }
}

// HoldsRowEight is compiled for these instructions whatever the build targets, so it must not run
// where they are lacking. Until this is initialised it reads false, which merely selects the plain
// loop.
const bool kWideOutline = ProcessorHasAvx512Bw() && __builtin_cpu_supports("avx512dq");

} // namespace
#endif

void GouacheOutline::HoldsRow(int dy, int dx0, int dx1, uint8_t* held) const {
#if defined(TM_GOUACHE_WIDE_OUTLINE)
    if (kWideOutline) {
        // The free function cannot reach private members, so it receives the tables as pointers
        // and the outline itself for HoldsExactly.
        HoldsRowEight(dy, dx0, dx1, held, spokes_, sectorsPerRadian_, margin_, length_.data(), diff_.data(),
                      radiusSlack_.data(), *this);
        return;
    }
#endif
    HoldsRowPlain(dy, dx0, dx1, held);
}

} // namespace tq
