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
// The sum is looked at after every this many chunks (and after the last).
constexpr uint32_t kChunksPerLook = 3;

const bool kWide = ProcessorHasAvx2();

#if defined(TM_TEMPLATE_COST_WIDE)
__attribute__((target("avx2"))) TemplateCost::Result WideCost(const uint32_t* centre, const int32_t* offset,
                                                              const uint32_t* alphaPair, const uint32_t* checkAt,
                                                              size_t checks, uint32_t meanPixel, int64_t best) {
    const __m256i mean = _mm256_set1_epi32(static_cast<int>(meanPixel));
    // Blue, green and red count once, alpha not at all.
    const __m256i channels = _mm256_set1_epi32(0x00010101);
    __m256i acc = _mm256_setzero_si256();
    uint32_t k = 0;
    int64_t sum = 0;
    for (size_t c = 0; c < checks; ++c) {
        for (const uint32_t e = checkAt[c]; k < e; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + offset[k]));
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
    struct Chunk {
        int32_t offset;
        uint32_t weight;
        uint32_t alpha[kLanes];
    };
    std::vector<Chunk> chunks;
    const size_t m = t.alpha.size();
    size_t k = 0;
    while (k < m) {
        // A run: list entries side by side on one row.
        size_t e = k + 1;
        while (e < m && t.dy[e] == t.dy[k] && t.dx[e] == t.dx[k] + static_cast<int>(e - k)) ++e;
        const int dy = t.dy[k], dx0 = t.dx[k], end = dx0 + static_cast<int>(e - k);
        for (int p = dx0; p < end;) {
            // Eight columns from s, inside the square; the lanes before p or from the
            // run's end on weigh nothing.
            const int s = std::min(p, squareEnd - kLanes);
            const int covered = std::min(s + kLanes, end);
            Chunk c{dy * stride + s, 0, {}};
            uint32_t distances = 0;  // of its pixels from the centre, |dx| + |dy| each
            for (int j = 0; j < kLanes; ++j) {
                const int col = s + j;
                const uint32_t a = col >= p && col < covered ? t.alpha[k + (col - dx0)] : 0u;
                c.alpha[j] = a;
                c.weight += a;
                if (a) distances += static_cast<uint32_t>(std::abs(col) + std::abs(dy));
            }
            // How much the chunk may add: its opacity, more the farther out it lies.
            c.weight *= distances + 4;
            chunks.push_back(c);
            p = covered;
        }
        k = e;
    }
    // The heaviest chunks first (of equal weight, in the template's order).
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.weight > b.weight; });
    for (size_t c = 0; c < chunks.size(); ++c) {
        offset_.push_back(chunks[c].offset);
        for (int j = 0; j < kLanes; ++j) alphaPair_.push_back(chunks[c].alpha[j] | (chunks[c].alpha[j] << 16));
        if ((c + 1) % kChunksPerLook == 0 || c + 1 == chunks.size()) checkAt_.push_back(static_cast<uint32_t>(c + 1));
    }
}

TemplateCost::Result TemplateCost::Cost(const uint32_t* centre, int mR, int mG, int mB, int64_t best,
                                        bool wide) const {
#if defined(TM_TEMPLATE_COST_WIDE)
    if (wide && kWide)
        return WideCost(centre, offset_.data(), alphaPair_.data(), checkAt_.data(), checkAt_.size(),
                        MakePix(0, mR, mG, mB), best);
#endif
    (void)wide;
    int64_t sum = 0;
    size_t k = 0;
    for (size_t c = 0; c < checkAt_.size(); ++c) {
        for (; k < checkAt_[c]; ++k) {
            const uint32_t* q = centre + offset_[k];
            for (int j = 0; j < kLanes; ++j) {
                const int a = static_cast<int>(alphaPair_[k * kLanes + j] & 0xFFFF);
                if (a == 0) continue;
                const uint32_t v = q[j];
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
