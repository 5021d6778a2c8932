/*
 * Varies a tile description with tone and works out how strongly its ink should show.
 * AdaptTileToTone scales the stroke and shape values, MeasureTileCoverage draws a tile and
 * averages its darkness, and MixTileColour takes such a coverage to decide how far to lighten the
 * ink. They share no state.
 */
#include "effects/stylize/truchet_tone.h"

#include "effects/stylize/truchet_drawing.h"
#include "gfx/image.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// NaN fails the comparison and gives 0.
float Clamp01(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

} // namespace

TruchetTileSet AdaptTileToTone(const TruchetTileSet& tile, float tone, float weightScale) {
    const float t = Clamp01(tone), k = weightScale;
    TruchetTileSet out = tile;
    // With k at 1 the factor runs from 0.3 at tone 0 to 1.75 at tone 1, so a tone near 0.48 leaves
    // the weight as it was.
    out.Weight = Clamp01((1.45f * t + 0.3f) * tile.Weight * k);
    out.EdgeWeight = Clamp01(0.3f * tile.Weight * k);
    switch (tile.Kind) {
        case tkTriangle: out.Curvature = Clamp01(tile.Curvature + t - 0.5f); break;
        case tkPetal: out.Curvature = Clamp01(tile.Curvature * (1.5f * t + 0.25f)); break;
        case tkBeads: break;
        default:
            if (tile.Fill > 0) out.Fill = Clamp01(tile.Fill * (1.6f * t + 0.12f));
            break;
    }
    return out;
}

float MeasureTileCoverage(const TruchetTileSet& tile, int size) {
    const int n = std::clamp(size, 8, 96);
    QImage surface = MakeSurface(n, n);
    if (surface.isNull()) return 1.0f;
    surface.fill(0xFFFFFFFFu);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&surface);
        DrawTruchetCell(p, QRectF(0, 0, n, n), tile, 0, 0xFF000000u, 0xFFFFFFFFu);
    }
    double sum = 0;
    for (int y = 0; y < n; ++y) {
        const uint32_t* row = ConstRow(surface, y);
        for (int x = 0; x < n; ++x) {
            const uint32_t px = row[x];
            sum += (255.0 - (0.587 * PixG(px) + 0.299 * PixR(px) + 0.114 * PixB(px))) / 255.0;
        }
    }
    return Clamp01(static_cast<float>(sum / (static_cast<double>(n) * n)));
}

uint32_t MixTileColour(uint32_t ink, uint32_t back, float tone, float coverage) {
    const uint32_t paper = (back >> 24) == 0 ? 0xFFFFFFFFu : back;
    // Tone 0.2 and coverage 0.1 give 0.8 * 0.5 * 0.5 = 0.2, so a black channel on white paper
    // becomes 51.
    const float amount = (1 - Clamp01(tone)) * 0.5f * Clamp01(coverage / 0.2f);
    const auto mix = [amount](int i, int p) {
        return static_cast<uint32_t>(std::clamp(static_cast<int>(std::nearbyint(i + amount * (p - i))), 0, 255));
    };
    return MakePix(PixA(ink), mix(PixR(ink), PixR(paper)), mix(PixG(ink), PixG(paper)), mix(PixB(ink), PixB(paper)));
}

} // namespace tq
