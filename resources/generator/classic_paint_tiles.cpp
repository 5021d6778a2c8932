// The paint tiles of the classic painters: 16 tiles of 512 x 128 signed bytes behind
// a 16-byte header. Each tile is a patch of bristle streaks: the texture changes
// quickly across v (rows, the brush's width) and slowly along u (columns, the
// stroke's length), has zero mean and uses the whole byte range. Drawn from a fixed
// seed with plain loops, so every build writes the same bytes.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gen {

namespace {

constexpr int kTiles = 16, kWidth = 512, kHeight = 128;

void PutInt32(QByteArray& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) out.append(static_cast<char>((u >> (8 * k)) & 0xFF));
}

// One streak profile across the brush: random bristles, lightly smoothed so that a
// streak is one to a few rows wide.
std::vector<float> Profile(Rng& rng, int passes) {
    std::vector<float> p(kHeight);
    for (float& v : p) v = rng.Gauss();
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<float> q(p);
        for (int y = 0; y < kHeight; ++y)
            q[y] = (p[std::max(0, y - 1)] + 2 * p[y] + p[std::min(kHeight - 1, y + 1)]) * 0.25f;
        p.swap(q);
    }
    return p;
}

// A profile read at a fractional row, mirrored at the ends.
float At(const std::vector<float>& p, float y) {
    while (y < 0 || y > kHeight - 1) y = y < 0 ? -y : 2 * (kHeight - 1) - y;
    const int y0 = std::min(kHeight - 2, static_cast<int>(y));
    const float f = y - y0;
    return p[y0] * (1 - f) + p[y0 + 1] * f;
}

void Tile(Rng& rng, int8_t* out) {
    const std::vector<float> a = Profile(rng, 1), b = Profile(rng, 2), fine = Profile(rng, 0);
    const float mixPeriod = rng.Range(280.0f, 620.0f), mixPhase = rng.Range(0.0f, 2 * kPi);
    const float ampPeriod = rng.Range(200.0f, 500.0f), ampPhase = rng.Range(0.0f, 2 * kPi);
    const float driftPeriod = rng.Range(300.0f, 700.0f), driftPhase = rng.Range(0.0f, 2 * kPi);
    const float drift = rng.Range(1.5f, 4.0f);
    std::vector<float> v(size_t(kWidth) * kHeight);
    for (int x = 0; x < kWidth; ++x) {
        const float m = 0.5f + 0.5f * std::sin(2 * kPi * x / mixPeriod + mixPhase);
        const float amp = 0.75f + 0.25f * std::sin(2 * kPi * x / ampPeriod + ampPhase);
        const float d = drift * std::sin(2 * kPi * x / driftPeriod + driftPhase);
        for (int y = 0; y < kHeight; ++y) {
            const float streak = (1 - m) * At(a, y + d) + m * At(b, y + d) + 0.35f * At(fine, y + 0.5f * d);
            v[size_t(y) * kWidth + x] = amp * streak + 0.08f * rng.Gauss();
        }
    }
    double mean = 0;
    for (float t : v) mean += t;
    mean /= double(v.size());
    float peak = 0;
    for (float& t : v) {
        t = static_cast<float>(t - mean);
        peak = std::max(peak, std::fabs(t));
    }
    const float scale = peak > 0 ? 127.5f / peak : 0;
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<int8_t>(std::clamp(std::nearbyint(v[i] * scale), -128.0f, 127.0f));
}

} // namespace

QByteArray ClassicPaintTilesBank() {
    QByteArray bank("CPPT", 4);
    PutInt32(bank, kTiles);
    PutInt32(bank, kWidth);
    PutInt32(bank, kHeight);
    std::vector<int8_t> texels(size_t(kTiles) * kWidth * kHeight);
    Rng rng(SeedOf("CPPAINT"));
    for (int t = 0; t < kTiles; ++t) Tile(rng, texels.data() + size_t(t) * kWidth * kHeight);
    bank.append(reinterpret_cast<const char*>(texels.data()), static_cast<qsizetype>(texels.size()));
    return bank;
}

} // namespace gen
