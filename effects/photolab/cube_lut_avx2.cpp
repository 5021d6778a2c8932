// The tetrahedral lookup eight pixels at a time with AVX2. Every step repeats the
// plain loop's float operations in the same order (no fused multiply-add), so the
// bytes it writes are the plain loop's to the bit.
#include "effects/photolab/cube_lut.h"

#include "gfx/processor_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TQ_CUBE_LUT_AVX2 1
#include <immintrin.h>
#endif

namespace tq {

#ifdef TQ_CUBE_LUT_AVX2

namespace {

#define TQ_AVX2 __attribute__((target("avx2")))

// Cell position along one axis for eight channel bytes: the lower corner's entry
// offset, the step to the upper corner and the fraction, as the sampler's axis table
// holds them.
struct AxisLanes {
    __m256i offset, step;
    __m256 frac;
};

TQ_AVX2 inline AxisLanes AxisOf(__m256i c, float lo, float inv, int n, int stride) {
    const __m256 last = _mm256_set1_ps(static_cast<float>(n - 1));
    __m256 f = _mm256_div_ps(_mm256_cvtepi32_ps(c), _mm256_set1_ps(255.0f));
    f = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(f, _mm256_set1_ps(lo)), _mm256_set1_ps(inv)), last);
    f = _mm256_and_ps(f, _mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_GE_OQ));  // below 0 or NaN: 0
    f = _mm256_blendv_ps(f, last, _mm256_cmp_ps(f, last, _CMP_GT_OQ));
    const __m256i i0 = _mm256_cvttps_epi32(f);
    AxisLanes a;
    a.frac = _mm256_sub_ps(f, _mm256_cvtepi32_ps(i0));
    const __m256i vStride = _mm256_set1_epi32(stride);
    a.offset = _mm256_mullo_epi32(i0, vStride);
    // One step up unless already on the last index.
    a.step = _mm256_and_si256(vStride, _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 1), i0));
    return a;
}

TQ_AVX2 inline __m256i Select(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }
TQ_AVX2 inline __m256 Select(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }

// c000 + (a - c000) w1 + (m - a) w2 + (c111 - m) w3 for one channel.
TQ_AVX2 inline __m256 Channel(const float* lut, __m256i i000, __m256i ia, __m256i im, __m256i i111, __m256 w1,
                              __m256 w2, __m256 w3) {
    const __m256 c000 = _mm256_i32gather_ps(lut, i000, 4);
    const __m256 a = _mm256_i32gather_ps(lut, ia, 4);
    const __m256 m = _mm256_i32gather_ps(lut, im, 4);
    const __m256 c111 = _mm256_i32gather_ps(lut, i111, 4);
    __m256 v = _mm256_add_ps(c000, _mm256_mul_ps(_mm256_sub_ps(a, c000), w1));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(m, a), w2));
    return _mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(c111, m), w3));
}

// Entries idx[j] and idx[j + 4] of the padded table in the low and high halves.
TQ_AVX2 inline __m256 PaddedPair(const float* table, const int32_t* idx, int j) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + 4 * static_cast<size_t>(idx[j]))),
                                _mm_loadu_ps(table + 4 * static_cast<size_t>(idx[j + 4])), 1);
}

// The same interpolation from the padded table: two pixels share a register (pixel j
// in the low half, j + 4 in the high one), each corner one 16-byte load per pixel, and
// the (R, G, B, 0) results are turned into one register per channel.
TQ_AVX2 inline void PaddedCorners(const float* table, __m256i e000, __m256i ea, __m256i em, __m256i e111, __m256 w1,
                                  __m256 w2, __m256 w3, __m256& outR, __m256& outG, __m256& outB) {
    alignas(32) int32_t i000[8], ia[8], im[8], i111[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i000), e000);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ia), ea);
    _mm256_store_si256(reinterpret_cast<__m256i*>(im), em);
    _mm256_store_si256(reinterpret_cast<__m256i*>(i111), e111);
    __m256 v[4];
    for (int j = 0; j < 4; ++j) {
        const __m256i lanes = _mm256_setr_epi32(j, j, j, j, j + 4, j + 4, j + 4, j + 4);
        const __m256 c000 = PaddedPair(table, i000, j), a = PaddedPair(table, ia, j), m = PaddedPair(table, im, j),
                     c111 = PaddedPair(table, i111, j);
        __m256 x = _mm256_add_ps(c000, _mm256_mul_ps(_mm256_sub_ps(a, c000), _mm256_permutevar8x32_ps(w1, lanes)));
        x = _mm256_add_ps(x, _mm256_mul_ps(_mm256_sub_ps(m, a), _mm256_permutevar8x32_ps(w2, lanes)));
        v[j] = _mm256_add_ps(x, _mm256_mul_ps(_mm256_sub_ps(c111, m), _mm256_permutevar8x32_ps(w3, lanes)));
    }
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    outR = _mm256_shuffle_ps(t0, t2, 0x44);
    outG = _mm256_shuffle_ps(t0, t2, 0xEE);
    outB = _mm256_shuffle_ps(t1, t3, 0x44);
}

TQ_AVX2 inline __m256i ClampByteLanes(__m256i v) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Clamp to -1..2, scale to 0..255 and round half to even (the default mode).
TQ_AVX2 inline __m256i ToByteLanes(__m256 v) {
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1.0f)), _mm256_set1_ps(2.0f));
    return ClampByteLanes(_mm256_cvtps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(255.0f))));
}

TQ_AVX2 inline __m256i BlendLanes(__m256i out, __m256i in, __m256 intensity) {
    const __m256 d = _mm256_cvtepi32_ps(_mm256_sub_epi32(out, in));
    return ClampByteLanes(_mm256_cvtps_epi32(_mm256_add_ps(_mm256_mul_ps(intensity, d), _mm256_cvtepi32_ps(in))));
}

// v * 255 / a truncated, at most 255 (lanes with a = 0 are not used). Both
// quotients of bytes are at least 1/255 away from the next integer unless exact,
// far more than a float's rounding, so the float quotient truncates to the integer one.
TQ_AVX2 inline __m256i Unpremultiply(__m256i v, __m256 a) {
    const __m256 q = _mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(255.0f)), a);
    return _mm256_min_epi32(_mm256_cvttps_epi32(q), _mm256_set1_epi32(255));
}

TQ_AVX2 inline __m256i Premultiply(__m256i v, __m256 a) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(v), a), _mm256_set1_ps(255.0f)));
}

TQ_AVX2 void CubeLutRowAvx2(const CubeLutSampler& s, const uint32_t* src, uint32_t* dst, int count) {
    const float* lut = &s.lut->R;
    const float* padded = s.padded ? s.padded->data() : nullptr;
    const int n = s.n;
    const bool blend = s.intensity < 1.0f;
    const __m256 intensity = _mm256_set1_ps(s.intensity);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i three = _mm256_set1_epi32(3);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i alpha = _mm256_srli_epi32(p, 24);
        const __m256i opaque = _mm256_cmpeq_epi32(alpha, byteMask);
        const bool allOpaque = _mm256_movemask_epi8(opaque) == -1;
        __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), byteMask);
        __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byteMask);
        __m256i b = _mm256_and_si256(p, byteMask);
        __m256 af = _mm256_setzero_ps();
        __m256i clear = _mm256_setzero_si256();
        if (!allOpaque) {
            clear = _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256());
            if (_mm256_movemask_epi8(clear) == -1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), p);
                continue;
            }
            // Transparent lanes divide by 255 here; their result is replaced by the input.
            af = _mm256_cvtepi32_ps(_mm256_or_si256(alpha, _mm256_and_si256(clear, byteMask)));
            r = Unpremultiply(r, af);
            g = Unpremultiply(g, af);
            b = Unpremultiply(b, af);
        }
        const AxisLanes ar = AxisOf(r, s.domainMinR, s.invDomainR, n, 1);
        const AxisLanes ag = AxisOf(g, s.domainMinG, s.invDomainG, n, n);
        const AxisLanes ab = AxisOf(b, s.domainMinB, s.invDomainB, n, n * n);
        const __m256 dr = ar.frac, dg = ag.frac, db = ab.frac;
        const __m256i sr = ar.step, sg = ag.step, sb = ab.step;

        // The tetrahedron, chosen by the same comparisons as the plain loop.
        const __m256 rGeG = _mm256_cmp_ps(dr, dg, _CMP_GE_OQ);
        const __m256 gGeB = _mm256_cmp_ps(dg, db, _CMP_GE_OQ);
        const __m256 rGeB = _mm256_cmp_ps(dr, db, _CMP_GE_OQ);
        const __m256 bGeG = _mm256_cmp_ps(db, dg, _CMP_GE_OQ);
        const __m256 bGeR = _mm256_cmp_ps(db, dr, _CMP_GE_OQ);
        const __m256i srg = _mm256_add_epi32(sr, sg), srb = _mm256_add_epi32(sr, sb), sgb = _mm256_add_epi32(sg, sb);
        // dr >= dg: (r g b) when dg >= db, (r b g) when dr >= db, else (b r g).
        const __m256i i_rGeG = _mm256_castps_si256(rGeG), i_gGeB = _mm256_castps_si256(gGeB);
        const __m256i i_rGeB = _mm256_castps_si256(rGeB), i_bGeG = _mm256_castps_si256(bGeG);
        const __m256i i_bGeR = _mm256_castps_si256(bGeR);
        const __m256i aR = Select(i_gGeB, sr, Select(i_rGeB, sr, sb));
        const __m256i mR = Select(i_gGeB, srg, srb);
        const __m256 w1R = Select(gGeB, dr, Select(rGeB, dr, db));
        const __m256 w2R = Select(gGeB, dg, Select(rGeB, db, dr));
        const __m256 w3R = Select(gGeB, db, dg);
        // dr < dg: (b g r) when db >= dg, (g b r) when db >= dr, else (g r b).
        const __m256i aG = Select(i_bGeG, sb, sg);
        const __m256i mG = Select(i_bGeG, sgb, Select(i_bGeR, sgb, srg));
        const __m256 w1G = Select(bGeG, db, dg);
        const __m256 w2G = Select(bGeG, dg, Select(bGeR, db, dr));
        const __m256 w3G = Select(bGeG, dr, Select(bGeR, dr, db));
        const __m256i stepA = Select(i_rGeG, aR, aG);
        const __m256i stepM = Select(i_rGeG, mR, mG);
        const __m256 w1 = Select(rGeG, w1R, w1G), w2 = Select(rGeG, w2R, w2G), w3 = Select(rGeG, w3R, w3G);

        const __m256i base = _mm256_add_epi32(_mm256_add_epi32(ar.offset, ag.offset), ab.offset);
        __m256 cr, cg, cb;
        if (padded != nullptr) {
            PaddedCorners(padded, base, _mm256_add_epi32(base, stepA), _mm256_add_epi32(base, stepM),
                          _mm256_add_epi32(base, _mm256_add_epi32(srg, sb)), w1, w2, w3, cr, cg, cb);
        } else {
            const __m256i i000 = _mm256_mullo_epi32(base, three);
            const __m256i ia = _mm256_mullo_epi32(_mm256_add_epi32(base, stepA), three);
            const __m256i im = _mm256_mullo_epi32(_mm256_add_epi32(base, stepM), three);
            const __m256i i111 = _mm256_mullo_epi32(_mm256_add_epi32(base, _mm256_add_epi32(srg, sb)), three);
            cr = Channel(lut, i000, ia, im, i111, w1, w2, w3);
            cg = Channel(lut + 1, i000, ia, im, i111, w1, w2, w3);
            cb = Channel(lut + 2, i000, ia, im, i111, w1, w2, w3);
        }
        __m256i ro = ToByteLanes(cr);
        __m256i go = ToByteLanes(cg);
        __m256i bo = ToByteLanes(cb);
        if (blend) {
            ro = BlendLanes(ro, r, intensity);
            go = BlendLanes(go, g, intensity);
            bo = BlendLanes(bo, b, intensity);
        }
        __m256i out;
        if (allOpaque) {
            out = _mm256_or_si256(_mm256_slli_epi32(byteMask, 24), _mm256_slli_epi32(ro, 16));
        } else {
            ro = Premultiply(ro, af);
            go = Premultiply(go, af);
            bo = Premultiply(bo, af);
            out = _mm256_or_si256(_mm256_slli_epi32(alpha, 24), _mm256_slli_epi32(ro, 16));
        }
        out = _mm256_or_si256(out, _mm256_or_si256(_mm256_slli_epi32(go, 8), bo));
        if (!allOpaque) out = _mm256_blendv_epi8(out, p, clear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
    }
    if (x < count) CubeLutRowPlain(s, src + x, dst + x, count - x);
}

#undef TQ_AVX2

} // namespace

bool CubeLutRowIsVectorised() { return ProcessorHasAvx2(); }

void CubeLutRow(const CubeLutSampler& s, const uint32_t* src, uint32_t* dst, int count) {
    // Indices into the table must stay within 32 bits: 3 n^3 does for every legal size.
    if (ProcessorHasAvx2() && s.lut != nullptr && s.n >= 2) {
        CubeLutRowAvx2(s, src, dst, count);
        return;
    }
    CubeLutRowPlain(s, src, dst, count);
}

#else

bool CubeLutRowIsVectorised() { return false; }

void CubeLutRow(const CubeLutSampler& s, const uint32_t* src, uint32_t* dst, int count) {
    CubeLutRowPlain(s, src, dst, count);
}

#endif

} // namespace tq
