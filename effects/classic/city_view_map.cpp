/*
 * Measures the tonal range and the colours of a picture, so that painting can move both toward the
 * city-view reference. The constructor reduces the picture, derives Lo, Scale and Gam from a luma
 * histogram, sends a still smaller copy through that tone curve and fits the colour lattice to the
 * result. At samples the map's planes and TableAt samples the lattice. The lattice is fitted to
 * levelled colours, so the levels have to be computed before the palette sample is built.
 */
#include "effects/classic/city_view_map.h"

#include "effects/classic/city_view_reference.h"
#include "effects/classic/downscale_image.h"
#include "effects/photolab/palette_transfer_table.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The first bin where the running count reaches total * frac, as a luma; 1 when none.
float HistPercentile(const std::vector<int64_t>& hist, float frac) {
    // The caller keeps the total in bin 256, so the vector needs 257 entries. With 200 pixels and
    // frac 0.01 the answer is the bin where the count reaches 2.
    const double need = double(hist[256]) * double(frac);
    int64_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += hist[size_t(i)];
        if (double(sum) >= need) return float(i) / 255.0f;
    }
    return 1;
}

OPImage Reduced(const OPImage& picture, double limit) {
    int32_t w2, h2;
    CityViewReducedSize(picture.W, picture.H, limit, w2, h2);
    if (w2 == picture.W && h2 == picture.H) return picture;
    return DownscaleImage(picture, w2, h2);
}

} // namespace

void CityViewReducedSize(int32_t w, int32_t h, double limit, int32_t& w2, int32_t& h2) {
    // A 1600 x 1200 picture with limit 800 gets s = 0.5 and becomes 800 x 600. For a very thin
    // picture the short side could round to 0, hence the floor of 2; a picture within the limit is
    // never enlarged.
    const double s = limit / double(std::max(w, h));
    if (s < 1) {
        w2 = std::max(2, static_cast<int32_t>(std::nearbyint(double(w) * s)));
        h2 = std::max(2, static_cast<int32_t>(std::nearbyint(double(h) * s)));
    } else {
        w2 = w, h2 = h;
    }
}

VedutaMap::VedutaMap(const OPImage& picture, bool regions) : Regions(regions) {
    const OPImage map = Reduced(picture, 800);
    W = map.W, H = map.H;
    const size_t n = size_t(W) * size_t(H);
    Far.assign(n, 0.0f);

    std::vector<int64_t> hist(257, 0);
    for (size_t i = 0; i < n; ++i) {
        // Trunc(luma * 255) in whole numbers, so that a grey byte lands in its own bin.
        const uint8_t* p = map.Px.data() + i * 3;
        // The weights add up to 1000, so white gives exactly 255. Px holds blue first, so p[2] is
        // red.
        ++hist[size_t(std::min(255, (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000))];
    }
    hist[256] = int64_t(n);
    const float p01 = HistPercentile(hist, 0.01f), p50 = HistPercentile(hist, 0.5f), p99 = HistPercentile(hist, 0.99f);
    // Lo stays below the darkest percentile, which keeps some tone in the shadows. The 0.95 floor
    // on hi stops a dim picture from being stretched to full brightness, and hi itself lands on
    // 0.97.
    Lo = 0.6f * p01;
    const float hi = std::max(p99, 0.95f);
    Scale = 0.97f / std::max(0.2f, hi - Lo);
    const float mid = std::min(0.95f, std::max(0.05f, (p50 - Lo) * Scale));
    // The exponent that would bring the median to 0.35, held to 0.93..1: a median of 0.5 would
    // need 1.51 and gets 1, one of 0.2 would need 0.65 and gets 0.93. Clamping mid to 0.05..0.95
    // keeps its logarithm finite and away from 0.
    Gam = std::min(1.0f, std::max(0.93f, std::log(0.35f) / std::log(mid)));

    const OPImage pal = Reduced(map, 200);
    PixelSample sample(size_t(pal.W) * size_t(pal.H) * 3);
    uint8_t level[256];
    for (int v = 0; v < 256; ++v) {
        // Clamped before the power, because a level under Lo is negative here and a fractional
        // power of it would be NaN.
        const float c = Clamp01((float(v) / 255 - Lo) * Scale);
        level[v] = static_cast<uint8_t>(std::nearbyint(std::pow(c, Gam) * 255));
    }
    for (size_t i = 0; i < sample.size(); i += 3) {
        // Swaps blue-first pixels to red-first, the order of the reference colours.
        sample[i] = level[pal.Px[i + 2]];
        sample[i + 1] = level[pal.Px[i + 1]];
        sample[i + 2] = level[pal.Px[i]];
    }
    const std::vector<uint8_t>& ref = CityViewReference();
    std::vector<uint32_t> swatches;
    BuildPaletteTransferTable(Table, sample, PixelSample(ref.begin(), ref.end()), 100, 35, 40, 45, swatches);
}

float VedutaMap::At(const FloatPlane& plane, float fx, float fy) const {
    // Pixel centres lie at half positions: with W = 4, fx = 0.5 gives x = 1.5, an even mix of
    // columns 1 and 2.
    const float x = std::min(float(W - 1), std::max(0.0f, fx * float(W) - 0.5f));
    const float y = std::min(float(H - 1), std::max(0.0f, fy * float(H) - 0.5f));
    const int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
    const int32_t x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
    const float ax = x - float(x0), ay = y - float(y0);
    auto p = [&](int32_t px, int32_t py) { return plane[size_t(py) * size_t(W) + size_t(px)]; };
    return (1 - ay) * ((1 - ax) * p(x0, y0) + ax * p(x1, y0)) + ay * ((1 - ax) * p(x0, y1) + ax * p(x1, y1));
}

void TableAt(const std::vector<float>& table, float r, float g, float b, float& r2, float& g2, float& b2) {
    const float v[3] = {32 * Clamp01(r), 32 * Clamp01(g), 32 * Clamp01(b)};
    int32_t i0[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t t = static_cast<int32_t>(v[k]);
        // A channel of 1 gives t = 32; taking cell 31 with fraction 1 puts all weight on lattice
        // point 32 and keeps i0 + 1 inside the table.
        i0[k] = t < 32 ? t : 31;
        f[k] = v[k] - float(i0[k]);
    }
    r2 = g2 = b2 = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const float w = (i ? f[0] : 1 - f[0]) * (j ? f[1] : 1 - f[1]) * (k ? f[2] : 1 - f[2]);
                const size_t e = size_t(((i0[0] + i) * 33 + (i0[1] + j)) * 33 + (i0[2] + k)) * 3;
                r2 += w * table[e], g2 += w * table[e + 1], b2 += w * table[e + 2];
            }
}

} // namespace tq::classic
