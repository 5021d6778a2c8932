// The tone chain.
#include "effects/photolab/tone_filter.h"

#include "gfx/blend.h"
#include "gfx/image.h"

#include <cmath>

namespace tq {

// Folds contrast, luminosity and saturation into one 4 x 5 colour matrix, then applies it to a
// picture, followed by a blur or a sharpen. Settings within 0.001 of neutral leave their entries
// untouched, so the exact identity test can skip the matrix pass.
std::array<float, 20> ToneMatrix(const ToneSettings& s) {
    std::array<float, 20> m{};
    for (int i = 0; i < 4; ++i) m[i * 5 + i] = 1.0f;
    const float c = s.contrast;
    if (std::fabs(c - 1.0f) > 0.001f) {
        for (int i = 0; i < 3; ++i) {
            m[i * 5 + i] = c;
            // The offset keeps mid grey fixed: contrast 1.5 gives -0.25, and 0.5 * 1.5 - 0.25 is
            // 0.5.
            m[i * 5 + 4] = (1.0f - c) * 0.5f;
        }
    }
    if (std::fabs(s.luminosity) > 0.001f)
        for (int i = 0; i < 3; ++i) m[i * 5 + 4] += s.luminosity;
    const float sat = s.saturation;
    if (std::fabs(sat - 1.0f) > 0.001f) {
        // S applied after M: S has luma weights 0.213, 0.715, 0.072 and no offsets.
        const float w[3] = {0.213f * (1 - sat), 0.715f * (1 - sat), 0.072f * (1 - sat)};
        float S[4][4] = {};
        // Each colour row sums to 1, so greys keep their value at any saturation.
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) S[i][k] = w[k];
            S[i][i] += sat;
        }
        S[3][3] = 1.0f;
        std::array<float, 20> r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 5; ++j) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += S[i][k] * m[k * 5 + j];
                r[i * 5 + j] = sum;
            }
        m = r;
    }
    return m;
}

bool IsIdentityToneMatrix(const std::array<float, 20>& m) {
    bool identity = true;
    // In a 4 x 5 matrix the diagonal sits at 0, 6, 12 and 18.
    for (int i = 0; i < 20; ++i) identity &= m[i] == ((i % 6 == 0) ? 1.0f : 0.0f);
    return identity;
}

QImage ApplyToneFilter(QImage src, const ToneSettings& s, BlurEdge blurEdge) {
    QImage work = src.format() == kPixelFormat ? std::move(src) : src.convertToFormat(kPixelFormat);
    RequireAllocated(work);
    const std::array<float, 20> m = ToneMatrix(s);
    if (!IsIdentityToneMatrix(m)) ApplyColorMatrix(work, m);
    // Blur returns at once, so sharpening runs only without it.
    if (s.blurSigma > 0) return GaussianBlur(work, s.blurSigma, s.blurSigma, blurEdge);
    if (s.sharpen > 0) {
        const float a = s.sharpen;
        // The kernel sums to 1, so flat areas keep their brightness.
        return Convolve3x3(work, {0, -a, 0, -a, 1 + 4 * a, -a, 0, -a, 0}, 1.0f, 0.0f, true);
    }
    return work;
}

} // namespace tq
