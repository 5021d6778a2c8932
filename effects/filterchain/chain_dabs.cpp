/*
 * Drags colour along the flow in short streaks, steered by a repeatable noise field. ChainSeeds
 * hashes whole-picture lattice cells, blurs and normalizes them; ChainDabs then walks each pixel's
 * tangent both ways and takes the colour of the best-scoring point. Because noise is a function of
 * position and seed alone, neither row order nor cropping changes the field.
 */
#include "effects/filterchain/chain_dabs.h"

#include "effects/filterchain/chain_gauss.h"
#include "effects/filterchain/chain_sampling.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Each step can be undone (xor with a shifted self, multiplication by an odd number), so different
// inputs give different outputs.
uint32_t Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// The casts to unsigned make negative coordinates wrap modulo 2^32 instead of overflowing a signed
// integer.
uint32_t Sum(int32_t x, int32_t y, int32_t seed) {
    return uint32_t(x) * 0x165667B1u + uint32_t(y) * 0x27D4EB2Fu + uint32_t(seed) * 0x85EBCA77u;
}

constexpr double kTwoTo32 = 4294967296.0;

} // namespace

uint32_t ChainHash(int32_t x, int32_t y, int32_t seed) { return Mix(Sum(x, y, seed)); }
uint32_t ChainHash2(int32_t x, int32_t y, int32_t seed) { return Mix(Sum(x, y, seed) - 0x572408E7u); }

std::vector<float> ChainSeeds(int32_t w, int32_t h, int32_t offX, int32_t offY, const ChainParams& params, float s,
                              ChainRows& rows) {
    const ChainKernel k = ChainGaussKernel(params.DabWidth);
    double sumSq = 0;
    for (float v : k.K) sumSq += double(v) * v;
    // A uniform sample has deviation sqrt(1/12), and a blur along rows and columns with the same
    // weights multiplies it by the sum of their squares. Three weights of 1/3 would give 0.2887 /
    // 3 = 0.096.
    const float dev = static_cast<float>(sumSq * std::sqrt(1.0 / 12.0));
    // The margin covers the blur's radius and the bilinear neighbour, so the lattice's own border
    // does not show in the field. With offX = 100, s = 4 and R = 3, m is 5 and the lattice starts
    // at cell 25 - 5 = 20; without the margin a crop would differ near its edges.
    const int32_t m = k.R + 2;
    const int32_t l0x = static_cast<int32_t>(std::floor(float(offX) / s)) - m;
    const int32_t l0y = static_cast<int32_t>(std::floor(float(offY) / s)) - m;
    const int32_t lw = static_cast<int32_t>(std::ceil(float(offX + w) / s)) + m - l0x + 1;
    const int32_t lh = static_cast<int32_t>(std::ceil(float(offY + h) / s)) + m - l0y + 1;
    std::vector<float> lattice(size_t(lw) * lh);
    rows.Run(lh, [&](int32_t ly) {
        for (int32_t lx = 0; lx < lw; ++lx)
            lattice[size_t(ly) * lw + lx] =
                static_cast<float>(double(ChainHash(l0x + lx, l0y + ly, params.Seed)) / kTwoTo32);
    });
    ChainGauss(lattice, lw, lh, 1, params.DabWidth, rows);
    std::vector<float> field(size_t(w) * h);
    const float inv = 1.0f / s;
    rows.Run(h, [&](int32_t y) {
        const float fy = float(offY + y) * inv - float(l0y);
        for (int32_t x = 0; x < w; ++x) {
            const float fx = float(offX + x) * inv - float(l0x);
            const float b = SampleBilinear(lattice.data(), lw, lh, 1, 0, fx, fy);
            float v = (b - 0.5f) / dev;
            if (params.DabNoise > 0.0f) {
                // Box-Muller: two uniform numbers make one normal sample. The floor of 1e-9 keeps
                // the logarithm finite when the hash is 0 and limits the sample to about 6.4. Seed
                // + 1 keeps this noise apart from the lattice's.
                const double u1 = std::max(double(ChainHash(offX + x, offY + y, params.Seed + 1)) / kTwoTo32, 1e-9);
                const double u2 = double(ChainHash2(offX + x, offY + y, params.Seed + 1)) / kTwoTo32;
                v += params.DabNoise *
                     static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2));
            }
            field[size_t(y) * w + x] = v;
        }
    });
    return field;
}

void ChainDabs(std::vector<float>& a, int32_t w, int32_t h, int32_t offX, int32_t offY, const std::vector<float>& tx,
               const std::vector<float>& ty, const ChainParams& params, float s, ChainRows& rows) {
    const std::vector<float> field = ChainSeeds(w, h, offX, offY, params, s, rows);
    const float len = params.DabLen * s;
    const int32_t step = std::max<int32_t>(1, static_cast<int32_t>(s));
    // With DabLen 6 and s = 2.5, len is 15, step is 2 and nst is 15, so the walk ends 30 pixels
    // away, where the penalty is 2 * 2 * DabPen. A len of 0 gives nst = 0: no division by len, and
    // the colours stay.
    const int32_t nst = static_cast<int32_t>(std::ceil(2.0f * len / float(step)));
    // A DabEdge of 0 or less switches the colour penalty off; otherwise a colour distance equal to
    // DabEdge costs 1, about one deviation of the blurred noise.
    const float invE = params.DabEdge > 0.0f ? 1.0f / (params.DabEdge * params.DabEdge) : 0.0f;
    std::vector<float> penalty(size_t(nst) + 1);
    for (int32_t k = 1; k <= nst; ++k) {
        const float d = float(k * step) / len;
        penalty[size_t(k)] = d * d * params.DabPen;
    }
    const std::vector<float> copy = a;
    rows.Run(h, [&](int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const float* p = copy.data() + i * 3;
            float best = field[i];
            float colour[3] = {p[0], p[1], p[2]};
            for (int32_t dir = 1; dir >= -1; dir -= 2) {
                // The tangent is read at the starting pixel only, so the path is straight and does
                // not bend with the flow.
                const float dx = float(dir * step) * tx[i], dy = float(dir * step) * ty[i];
                for (int32_t k = 1; k <= nst; ++k) {
                    const float qx = float(x) + float(k) * dx, qy = float(y) + float(k) * dy;
                    float score = SampleBilinear(field.data(), w, h, 1, 0, qx, qy) - penalty[size_t(k)];
                    // The colour penalty can only lower the score, so a point that fails here is
                    // dropped before the costlier colour lookup. The negated test also rejects
                    // NaN.
                    if (!(score > best)) continue;
                    float c[3];
                    SampleBilinear3(copy.data(), w, h, qx, qy, c);
                    if (invE > 0.0f) {
                        const float d0 = c[0] - p[0], d1 = c[1] - p[1], d2 = c[2] - p[2];
                        score -= invE * (d0 * d0 + d1 * d1 + d2 * d2);
                    }
                    // Tested again because the colour penalty may have pulled the score back under
                    // best. Being strict, it lets the earlier point win a tie.
                    if (score > best) {
                        best = score;
                        colour[0] = c[0];
                        colour[1] = c[1];
                        colour[2] = c[2];
                    }
                }
            }
            float* out = a.data() + i * 3;
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
        }
    });
}

} // namespace tq
