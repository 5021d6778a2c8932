#include "effects/painting/template_cost.h"

#include "effects/painting/smooth_painting.h"
#include "gfx/image.h"
#include "gfx/processor_features.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TM_TEMPLATE_COST_WIDE 1
#endif

#include <algorithm>
#include <cstdlib>

namespace tq {

namespace {

constexpr int kLanes = 8;
constexpr int kQuad = kLanes / 2;
// The sum is looked at after every this many chunks (and after the last).
constexpr uint32_t kChunksPerLook = 3;

const bool kWide = ProcessorHasAvx2();

#if defined(TM_TEMPLATE_COST_WIDE)
__attribute__((target("avx2"))) TemplateCost::Result WideCost(const uint32_t* centre, const int32_t* lowOffset,
                                                              const int32_t* highOffset, const uint32_t* alphaPair,
                                                              const uint32_t* checkAt, size_t checks,
                                                              uint32_t meanPixel, int64_t best) {
    const __m256i mean = _mm256_set1_epi32(static_cast<int>(meanPixel));
    // Blue, green and red count once, alpha not at all.
    const __m256i channels = _mm256_set1_epi32(0x00010101);
    __m256i acc = _mm256_setzero_si256();
    uint32_t k = 0;
    int64_t sum = 0;
    for (size_t c = 0; c < checks; ++c) {
        for (const uint32_t e = checkAt[c]; k < e; ++k) {
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + lowOffset[k]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + highOffset[k])), 1);
            const __m256i d8 = _mm256_or_si256(_mm256_subs_epu8(v, mean), _mm256_subs_epu8(mean, v));
            // Per pixel two 16-bit words, |dB| + |dG| and |dR|; one multiply-add with
            // the opacity in both words gives (|dR| + |dG| + |dB|) x alpha.
            const __m256i d16 = _mm256_maddubs_epi16(d8, channels);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alphaPair + size_t(k) * kLanes));
            acc = _mm256_add_epi32(acc, _mm256_srli_epi32(_mm256_madd_epi16(d16, a), 5));
        }
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
        sum = static_cast<uint32_t>(_mm_cvtsi128_si32(s));
        if (sum > best) return {sum, c + 1 == checks};
    }
    return {sum, true};
}
#endif

} // namespace

bool TemplateCostHasWideForm() { return kWide; }

TemplateCost::TemplateCost(const BrushTemplate& t, int size, int stride) {
    const int half = size / 2;
    const int squareEnd = size - half;  // columns from the centre run from -half to squareEnd - 1
    // Quads: four side-by-side columns of one row with their opacities.
    struct Quad {
        int32_t offset;
        uint32_t weight;
        uint32_t alpha[kQuad];
    };
    std::vector<Quad> quads;
    const size_t m = t.alpha.size();
    size_t k = 0;
    while (k < m) {
        // A run: list entries side by side on one row.
        size_t e = k + 1;
        while (e < m && t.dy[e] == t.dy[k] && t.dx[e] == t.dx[k] + static_cast<int>(e - k)) ++e;
        const int dy = t.dy[k], dx0 = t.dx[k], end = dx0 + static_cast<int>(e - k);
        for (int p = dx0; p < end;) {
            // Four columns from s, inside the square; the lanes before p or from the
            // run's end on weigh nothing.
            const int s = std::min(p, squareEnd - kQuad);
            const int covered = std::min(s + kQuad, end);
            Quad q{dy * stride + s, 0, {}};
            uint32_t distances = 0;  // of its pixels from the centre, |dx| + |dy| each
            for (int j = 0; j < kQuad; ++j) {
                const int col = s + j;
                const uint32_t a = col >= p && col < covered ? t.alpha[k + (col - dx0)] : 0u;
                q.alpha[j] = a;
                q.weight += a;
                if (a) distances += static_cast<uint32_t>(std::abs(col) + std::abs(dy));
            }
            // How much the quad may add: its opacity, more the farther out it lies.
            q.weight *= distances + 2;
            quads.push_back(q);
            p = covered;
        }
        k = e;
    }
    // The heaviest quads first (of equal weight, in the template's order), two to a
    // chunk; an odd last quad goes with a copy of itself that weighs nothing.
    std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.weight > b.weight; });
    for (size_t i = 0; i < quads.size(); i += 2) {
        const Quad& low = quads[i];
        const Quad high = i + 1 < quads.size() ? quads[i + 1] : Quad{low.offset, 0, {}};
        lowOffset_.push_back(low.offset);
        highOffset_.push_back(high.offset);
        for (const Quad* q : {&low, &high})
            for (int j = 0; j < kQuad; ++j) alphaPair_.push_back(q->alpha[j] | (q->alpha[j] << 16));
        const size_t chunks = lowOffset_.size();
        if (chunks % kChunksPerLook == 0 || i + 2 >= quads.size()) checkAt_.push_back(static_cast<uint32_t>(chunks));
    }
}

TemplateCost::Result TemplateCost::Cost(const uint32_t* centre, int mR, int mG, int mB, int64_t best,
                                        bool wide) const {
#if defined(TM_TEMPLATE_COST_WIDE)
    if (wide && kWide)
        return WideCost(centre, lowOffset_.data(), highOffset_.data(), alphaPair_.data(), checkAt_.data(),
                        checkAt_.size(), MakePix(0, mR, mG, mB), best);
#endif
    (void)wide;
    int64_t sum = 0;
    size_t k = 0;
    for (size_t c = 0; c < checkAt_.size(); ++c) {
        for (; k < checkAt_[c]; ++k) {
            for (int j = 0; j < kLanes; ++j) {
                const int a = static_cast<int>(alphaPair_[k * kLanes + j] & 0xFFFF);
                if (a == 0) continue;
                const uint32_t v = j < kQuad ? centre[lowOffset_[k] + j] : centre[highOffset_[k] + j - kQuad];
                const int d = std::abs(static_cast<int>(PixR(v)) - mR) + std::abs(static_cast<int>(PixG(v)) - mG) +
                              std::abs(static_cast<int>(PixB(v)) - mB);
                sum += (d * a) >> 5;
            }
        }
        if (sum > best) return {sum, c + 1 == checkAt_.size()};
    }
    return {sum, true};
}

} // namespace tq
