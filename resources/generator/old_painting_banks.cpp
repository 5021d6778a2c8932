// The raw banks of the old-painting renderers: brush stamps, the watercolour blot
// with its paper, and the stroke maps. Each is drawn from a fixed seed with plain
// sequential loops, so every build writes the same bytes.
#include "resources/generator/pictures.h"
#include "resources/generator/plane.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gen {

namespace {

void PutInt32(QByteArray& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) out.append(static_cast<char>((u >> (8 * k)) & 0xFF));
}

uint8_t Byte(float v) { return static_cast<uint8_t>(ToByte(v)); }

// A smooth 1-D noise in about -1..1: a few sines of random phase.
struct Wave {
    float amp[4], freq[4], phase[4];
    explicit Wave(Rng& rng, float base) {
        for (int k = 0; k < 4; ++k) {
            amp[k] = 1.0f / float(k + 1);
            freq[k] = base * float(k + 1) * rng.Range(0.8f, 1.25f);
            phase[k] = rng.Range(0.0f, 2.0f * kPi);
        }
    }
    float operator()(float t) const {
        float s = 0, n = 0;
        for (int k = 0; k < 4; ++k) {
            s += amp[k] * std::sin(t * freq[k] + phase[k]);
            n += amp[k];
        }
        return s / n;
    }
};

// Brush 0: a soft round dab whose rim frays into specks. Coverage only.
QByteArray SoftDab(int w, int h, Rng& rng) {
    QByteArray px(w * h * 4, '\0');
    const float cx = w * 0.5f, cy = h * 0.5f, radius = std::min(w, h) * 0.44f;
    const Wave rim(rng, 1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float angle = std::atan2(dy, dx);
            const float edge = radius * (1.0f + 0.09f * rim(angle)) + rng.Range(-2.5f, 2.5f);
            const float t = std::sqrt(dx * dx + dy * dy) / edge;
            float cover = t >= 1.0f ? 0.0f : std::pow(1.0f - t * t, 0.6f);
            // Near the rim the paint breaks up.
            if (t > 0.72f && t < 1.0f && rng.Chance((t - 0.72f) * 1.6f)) cover *= rng.Range(0.0f, 0.5f);
            px[(y * w + x) * 4 + 3] = static_cast<char>(Byte(cover * 255.0f));
        }
    return px;
}

// Brushes 1-4: a palette-knife mark, long along x: a flat blade edge on the left, a
// body streaked along the stroke, a ragged end where the paint runs out. `shade`
// puts darker streaks into bytes 0-2 (at most maxShade); 0 keeps the colour flat.
QByteArray KnifeMark(int w, int h, Rng& rng, int maxShade) {
    QByteArray px(w * h * 4, '\0');
    const Wave top(rng, 6.0f / w), bottom(rng, 6.0f / w), slant(rng, 2.0f / h);
    // Streaks: one value per row, smoothed a little across rows.
    std::vector<float> streak(h);
    for (int y = 0; y < h; ++y) streak[y] = rng.Range(0.0f, 1.0f);
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 1; y + 1 < h; ++y) streak[y] = (streak[y - 1] + 2 * streak[y] + streak[y + 1]) * 0.25f;
    std::vector<float> runOut(h);  // where along x each row's paint ends
    for (int y = 0; y < h; ++y) runOut[y] = w * (0.72f + 0.26f * streak[y]) + rng.Range(-6.0f, 6.0f);
    const float margin = h * 0.08f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / w;
            const float y0 = margin + h * 0.05f * top(float(x)) + h * 0.06f * u;
            const float y1 = h - margin + h * 0.05f * bottom(float(x)) - h * 0.04f * u;
            const float left = w * 0.03f + w * 0.03f * slant(float(y));
            float cover = Smooth(y0 - 1.5f, y0 + 1.5f, y + 0.5f) * (1.0f - Smooth(y1 - 1.5f, y1 + 1.5f, y + 0.5f));
            cover *= Smooth(left, left + 3.0f, x + 0.5f);
            cover *= 1.0f - Smooth(runOut[y] - 14.0f, runOut[y], x + 0.5f);
            cover *= 0.55f + 0.45f * streak[y] + rng.Range(-0.06f, 0.06f);
            const size_t i = static_cast<size_t>(y * w + x) * 4;
            const uint8_t c = Byte(Clamp01(cover) * 255.0f);
            px[i + 3] = static_cast<char>(c);
            if (maxShade > 0 && c > 0) {
                const char s = static_cast<char>(ToByte(maxShade * (1.0f - streak[y])));
                px[i] = px[i + 1] = px[i + 2] = s;
            }
        }
    }
    return px;
}

// The blot: 255 outside, inside lower, pigment pooled darker along the rim.
std::vector<uint8_t> Blot(int size, Rng& rng) {
    std::vector<uint8_t> out(size * size);
    const Wave outline(rng, 1.0f), lobes(rng, 3.0f);
    const float c = size * 0.5f, radius = size * 0.38f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const float angle = std::atan2(dy, dx);
            const float edge = radius * (1.0f + 0.12f * outline(angle) + 0.07f * lobes(angle));
            const float inside = edge - std::sqrt(dx * dx + dy * dy);
            float v = 255.0f;
            if (inside > 0) {
                const float body = 150.0f + 12.0f * HashUnit(x / 3, y / 3, 77) - 6.0f;
                const float pool = 75.0f * std::exp(-inside / 5.0f);
                v = body - pool;
                if (inside < 1.0f) v = Lerp(255.0f, v, inside);
            }
            out[y * size + x] = Byte(v);
        }
    return out;
}

// The paper: grey near 193 with cloudy formation and short fibres.
std::vector<uint8_t> Paper(int w, int h, Rng& rng) {
    Plane paper = Fbm(w, h, 96.0f, 5, 0.55f, static_cast<uint32_t>(rng.Next()), true);
    for (float& v : paper.v) v = 193.0f + 7.0f * v;
    for (int f = 0; f < 2600; ++f) {
        const float x = rng.Range(0.0f, float(w)), y = rng.Range(0.0f, float(h));
        const float angle = rng.Range(0.0f, kPi), len = rng.Range(6.0f, 22.0f), bend = rng.Range(-0.3f, 0.3f);
        std::vector<float> xy;
        for (int k = 0; k <= 4; ++k) {
            const float t = len * (k / 4.0f - 0.5f), a = angle + bend * k / 4.0f;
            xy.push_back(x + t * std::cos(a));
            xy.push_back(y + t * std::sin(a));
        }
        const float tone = rng.Chance(0.5f) ? 12.0f : -10.0f;
        // A fibre changes the paper by `tone` under its track.
        DrawPolyline(paper, xy, 1.1f, tone, Mode::Add, true);
    }
    std::vector<uint8_t> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i) out[i] = Byte(paper.v[i]);
    return out;
}

// One stroke map: a brush stroke across the cell, 255 background, lower = paint.
// Map 0 is broad and solid; the others vary in width, bend, direction and texture.
void StrokeMap(int k, int size, Rng& rng, uint8_t* out) {
    Plane paint(size, size, 0.0f);  // 0..1 coverage
    const bool broad = k == 0;
    const float width = broad ? size * 0.7f : rng.Range(size * 0.12f, size * 0.5f);
    const float angle = broad ? 0.0f : rng.Range(-0.6f, 0.6f);
    const float bend = broad ? 0.0f : rng.Range(-0.35f, 0.35f) * size;
    const float len = broad ? size * 0.84f : rng.Range(size * 0.5f, size * 0.9f);
    const float ca = std::cos(angle), sa = std::sin(angle), c = size * 0.5f;
    // The path: a bent line through the centre.
    auto point = [&](float t, float offset, float& px, float& py) {
        const float along = (t - 0.5f) * len, across = offset + bend * (1.0f - 4.0f * (t - 0.5f) * (t - 0.5f)) - bend * 0.5f;
        px = c + along * ca - across * sa;
        py = c + along * sa + across * ca;
    };
    const int bristles = broad ? 90 : static_cast<int>(width / 2.2f) + 6;
    for (int b = 0; b < bristles; ++b) {
        const float offset = (b + 0.5f) / bristles * width - width * 0.5f;
        // Bristles near the edges start later and end sooner: rounded, tapered ends.
        const float edge = std::abs(offset) / (width * 0.5f);
        const float taper = broad ? 0.04f + 0.06f * edge * edge : 0.05f + 0.2f * edge * edge;
        const float t0 = taper + rng.Range(0.0f, broad ? 0.02f : 0.08f);
        const float t1 = 1.0f - taper - rng.Range(0.0f, broad ? 0.03f : 0.15f);
        const float strength = broad ? rng.Range(0.9f, 1.0f) : rng.Range(0.55f, 1.0f);
        std::vector<float> xy;
        for (int s = 0; s <= 24; ++s) {
            float px, py;
            point(t0 + (t1 - t0) * s / 24.0f, offset, px, py);
            xy.push_back(px);
            xy.push_back(py);
        }
        DrawPolyline(paint, xy, width / bristles * (broad ? 1.8f : 1.4f), strength, Mode::Max, false);
    }
    const float darkest = broad ? rng.Range(30.0f, 45.0f) : rng.Range(20.0f, 90.0f);
    for (int i = 0; i < size * size; ++i) out[i] = Byte(255.0f - paint.v[i] * (255.0f - darkest));
}

} // namespace

QByteArray OldBrushesBank() {
    static const int sizes[5][2] = {{94, 95}, {255, 180}, {354, 114}, {300, 126}, {223, 115}};
    Rng rng(SeedOf("TINTORAMIQUE_OLDBRUSHES"));
    QByteArray bank;
    for (int b = 0; b < 5; ++b) {
        const int w = sizes[b][0], h = sizes[b][1];
        PutInt32(bank, w);
        PutInt32(bank, h);
        bank.append(b == 0 ? SoftDab(w, h, rng) : KnifeMark(w, h, rng, b == 1 ? 21 : 0));
    }
    return bank;
}

QByteArray WatercolorBank() {
    Rng rng(SeedOf("TINTORAMIQUE_WATERCOLOR1"));
    const std::vector<uint8_t> blot = Blot(250, rng);
    const std::vector<uint8_t> paper = Paper(1024, 768, rng);
    uint64_t sum = 0;
    for (uint8_t v : paper) sum += v;
    QByteArray bank(reinterpret_cast<const char*>(blot.data()), static_cast<qsizetype>(blot.size()));
    bank.append(reinterpret_cast<const char*>(paper.data()), static_cast<qsizetype>(paper.size()));
    bank.append(static_cast<char>(static_cast<uint8_t>(sum / paper.size())));  // the paper's true mean
    return bank;
}

QByteArray Painting7Bank() {
    constexpr int kMaps = 38, kSize = 250;
    std::vector<uint8_t> maps(size_t(kMaps) * kSize * kSize);
    Rng rng(SeedOf("TINTORAMIQUE_PAINTING7"));
    for (int k = 0; k < kMaps; ++k) StrokeMap(k, kSize, rng, maps.data() + size_t(k) * kSize * kSize);
    uLongf packedSize = compressBound(static_cast<uLong>(maps.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, maps.data(), static_cast<uLong>(maps.size()),
                  9) != Z_OK)
        return {};
    packed.resize(static_cast<qsizetype>(packedSize));
    return packed;
}

} // namespace gen
