/*
 * Redraws a picture as a grid of tiles whose figure, ink and quarter turn follow the pixels
 * beneath. Each cell is sampled for its mean colour and a 6 x 6 darkness map; the mean sets the
 * tone and ink, while the map is compared with four turned templates of the tile. Finished cells
 * collect in a separate layer, which is blended over the source for each progress report and again
 * at the end. The templates must therefore exist before the cell loop, and the source is never
 * drawn into.
 */
#include "effects/stylize/truchet_tiles_effect.h"

#include "effects/stylize/truchet_cells.h"
#include "effects/stylize/truchet_drawing.h"
#include "effects/stylize/truchet_kinds.h"
#include "effects/stylize/truchet_tone.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

constexpr int kGrid = 6;  // sub-cells per cell side for the orientation match

float Clamp01(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// Rebuilds the result from the source each time, so it can be repeated with a half-finished layer
// without blending earlier passes twice.
void Composite(QImage& dest, const QImage& source, const QImage& layer, bool hasAlpha, float strength) {
    dest.fill(hasAlpha ? 0u : 0xFFFFFFFFu);
    QPainter p(&dest);
    p.drawImage(0, 0, source);
    p.setOpacity(strength);
    p.drawImage(0, 0, layer);
}

void Report(QImage& dest, bool preview, int percent) {
    if (preview) SafeUpdatePreview(&dest, percent);
    else SafeUpdateProgress(percent);
}

// The opaque ink that, spread over the share `coverage` of white paper, gives the
// cell its target colour (the cell's colour with its saturation raised and mixed
// into its grey by `amount`); never darker than `darkLimit` allows and never lighter
// than `maxLightness`.
uint32_t CellInk(float mR, float mG, float mB, float coverage, float amount, float darkLimit, float maxLightness) {
    const float L = (0.587f * mG + 0.299f * mR + 0.114f * mB) / 255.0f;
    const float base = 255.0f * L;
    float T[3];
    const float m[3] = {mR, mG, mB};
    for (int i = 0; i < 3; ++i) T[i] = std::clamp(base + 1.4f * amount * (m[i] - base), 0.0f, 255.0f);
    float d = std::max(coverage, 0.02f);
    // One divisor for all three channels, raised until no channel falls below (1 - darkLimit)
    // times its target. With target 204, coverage 0.25 and darkLimit 0.4, it becomes 51 / 132.6,
    // about 0.385, and the ink 122.4.
    for (float t : T) d = std::max(d, (255.0f - t) / std::max(255.0f - (1.0f - darkLimit) * t, 1.0f));
    float ink[3];
    // Solves coverage * ink + (1 - coverage) * 255 = target: target 204 at coverage 0.5 needs ink
    // 153.
    for (int i = 0; i < 3; ++i) ink[i] = 255.0f - (255.0f - T[i]) / d;
    const float light = 0.587f * ink[1] + 0.299f * ink[0] + 0.114f * ink[2];
    // The luma weights add up to 1, so taking the excess from every channel lowers the luma by
    // exactly that excess, before the final clamp.
    if (light > maxLightness)
        for (float& c : ink) c -= light - maxLightness;
    const auto ch = [](float v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255)); };
    return MakePix(255, ch(ink[0]), ch(ink[1]), ch(ink[2]));
}

} // namespace

// Renders the tile black on white at 8 x 8 pixels per sub-cell and stores the darkness of each
// sub-cell, shifted to mean 0 and scaled to length 1. If the surface cannot be made or the figure
// is uniform, all four templates stay empty and ChooseOrientation answers -1.
void BuildOrientationTemplates(TruchetTemplates& templates, const TruchetTileSet& tile, int n) {
    for (auto& t : templates) t.clear();
    n = std::max(n, 2);
    const int side = 8 * n;
    QImage surface = MakeSurface(side, side);
    if (surface.isNull()) return;
    surface.fill(0xFFFFFFFFu);
    {
        QPainter p(&surface);
        DrawTruchetCell(p, QRectF(0, 0, side, side), tile, 0, 0xFF000000u, 0xFFFFFFFFu);
    }
    std::vector<float> v(static_cast<size_t>(n) * n, 0.0f);
    for (int by = 0; by < n; ++by)
        for (int bx = 0; bx < n; ++bx) {
            double s = 0;
            for (int y = by * 8; y < by * 8 + 8; ++y) {
                const uint32_t* row = ConstRow(surface, y);
                for (int x = bx * 8; x < bx * 8 + 8; ++x)
                    s += (255.0 - (0.587 * PixG(row[x]) + 0.299 * PixR(row[x]) + 0.114 * PixB(row[x]))) / 255.0;
            }
            v[static_cast<size_t>(by) * n + bx] = static_cast<float>(s / 64.0);
        }
    double mean = 0;
    for (float x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double sq = 0;
    for (float& x : v) {
        x = static_cast<float>(x - mean);
        sq += static_cast<double>(x) * x;
    }
    const double norm = std::sqrt(sq);
    if (norm == 0) return;
    for (float& x : v) x = static_cast<float>(x / norm);
    templates[0] = v;
    for (int k = 1; k < 4; ++k) {
        const std::vector<float>& prev = templates[k - 1];
        std::vector<float>& cur = templates[k];
        cur.resize(prev.size());
        // A clockwise quarter turn, the direction DrawTruchetCell uses: the top-left value moves
        // to the top right. Template k must match orientation k.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) cur[static_cast<size_t>(r) * n + c] = prev[static_cast<size_t>(n - 1 - c) * n + r];
    }
}

int ChooseOrientation(const TruchetTemplates& templates, const std::vector<float>& values, float minDeviation,
                      float minMargin) {
    const size_t n = values.size();
    if (n == 0 || templates[0].size() != n) return -1;
    for (int k = 1; k < 4; ++k)
        if (templates[k].size() != n) return -1;
    double mean = 0;
    for (float v : values) mean += v;
    mean /= static_cast<double>(n);
    double sq = 0;
    for (float v : values) sq += (v - mean) * (v - mean);
    const double c = std::sqrt(sq);
    if (c == 0) return -1;
    // Nearly flat cells have no direction worth following. With 0.03, the root mean square
    // deviation must reach about 7.65 of 255 levels.
    if (minDeviation > c / std::sqrt(static_cast<double>(n))) return -1;
    double s[4];
    int best = 0;
    for (int k = 0; k < 4; ++k) {
        s[k] = 0;
        // The mean need not be subtracted from the values, because each template sums to zero;
        // dividing by c below turns the score into a correlation.
        for (size_t i = 0; i < n; ++i) s[k] += static_cast<double>(values[i]) * templates[k][i];
        if (s[k] > s[best]) best = k;
    }
    const double avg = (s[0] + s[1] + s[2] + s[3]) / 4;
    // The winner must stand out from the average of all four turns, otherwise a symmetric figure
    // would be turned by noise.
    if (minMargin > (s[best] - avg) / c) return -1;
    return best;
}

void TruchetTiles(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || dest.isNull() || source->width() < 2 || source->height() < 2) return;
    CheckCancellation();
    TruchetTileSet base = DefaultTruchetTiles().front();
    int anchorX = 0, anchorY = 0;
    Synchronize([&] {
        HostDo([&](IEffectHost& h) {
            TruchetTileSet chosen;
            if (h.StoredTruchet(chosen)) base = chosen;
            if (preview) {
                const QPoint s = h.PreviewStart();
                anchorX = s.x();
                anchorY = s.y();
            }
        });
    });

    // Cell sides run from 6 to 150 pixels; p1 = 50 gives 78.
    const int cell = static_cast<int>(std::nearbyint(Clamp01(p1 / 100.0f) * 144.0f + 6.0f));
    const float k = p2 / 50.0f;
    const float amount = Clamp01(p3 / 100.0f);
    const float q = Clamp01(p4 / 100.0f);
    const float darkLimit = 0.65f * q + 0.1f, gain = 1.5f * q + 0.5f, maxLight = (0.8f - 0.5f * q) * 255.0f;
    const float strength = Clamp01(p5 / 100.0f);

    const int W = source->width(), H = source->height();
    // The grid is fixed to the whole picture, not to the preview window. Cell 78 and anchor 100
    // give index 1 and offset -22, so the first cell starts left of the window; a width of 200
    // then needs 3 columns.
    const int gx0 = anchorX / cell, gy0 = anchorY / cell;
    const int offX = gx0 * cell - anchorX, offY = gy0 * cell - anchorY;
    const int cols = (W - offX + cell - 1) / cell, rows = (H - offY + cell - 1) / cell;
    const int step = std::max(cell / 6, 1);

    TruchetTemplates templates;
    BuildOrientationTemplates(templates, AdaptTileToTone(base, 0.5f, k), kGrid);

    const QImage& src = *source;
    bool hasAlpha = false;
    for (int y = 0; y < H && !hasAlpha; ++y) {
        const uint32_t* row = ConstRow(src, y);
        for (int x = 0; x < W; ++x)
            if (PixA(row[x]) != 255) {
                hasAlpha = true;
                break;
            }
    }
    CheckCancellation();
    QImage layer = MakeSurface(W, H);
    if (layer.isNull()) return;

    float coverageCache[33];
    std::fill(std::begin(coverageCache), std::end(coverageCache), -1.0f);
    // Measuring a tile is repeated work, so coverage is kept for 33 tone steps, with -1 for not
    // yet measured. Tone 0.51 uses entry 16, measured at 0.5.
    const auto coverageFor = [&](float t) {
        const int i = std::clamp(static_cast<int>(std::nearbyint(t * 32.0f)), 0, 32);
        if (coverageCache[i] < 0) coverageCache[i] = MeasureTileCoverage(AdaptTileToTone(base, i / 32.0f, k), cell);
        return coverageCache[i];
    };
    const int32_t hashSeed = base.Seed ^ EffectSeed(0);
    const int64_t total = static_cast<int64_t>(cols) * rows;
    int64_t done = 0;
    uint32_t tick = TickCount32();

    Composite(dest, src, layer, hasAlpha, strength);
    Report(dest, preview, 0);

    std::vector<float> values(kGrid * kGrid);
    QPainter painter(&layer);
    for (int row = 0; row < rows; ++row) {
        CheckCancellation();
        const int y0 = offY + row * cell;
        for (int col = 0; col < cols; ++col) {
            const int x0 = offX + col * cell;
            const int wx0 = std::max(x0, 0), wy0 = std::max(y0, 0);
            const int wx1 = std::min(W - 1, x0 + cell - 1), wy1 = std::min(H - 1, y0 + cell - 1);
            if (wx1 < wx0 || wy1 < wy0) continue;
            int64_t sR = 0, sG = 0, sB = 0, sA = 0, count = 0;
            float subSum[kGrid * kGrid] = {};
            int subCount[kGrid * kGrid] = {};
            for (int y = wy0; y <= wy1; y += step) {
                const uint32_t* line = ConstRow(src, y);
                const int gy = std::clamp((y - y0) * kGrid / cell, 0, kGrid - 1);
                for (int x = wx0; x <= wx1; x += step) {
                    const uint32_t px = line[x];
                    sR += PixR(px);
                    sG += PixG(px);
                    sB += PixB(px);
                    sA += PixA(px);
                    ++count;
                    const int gx = std::clamp((x - x0) * kGrid / cell, 0, kGrid - 1);
                    subSum[gy * kGrid + gx] += 0.587f * PixG(px) + 0.299f * PixR(px) + 0.114f * PixB(px);
                    ++subCount[gy * kGrid + gx];
                }
            }
            // Cells with mean alpha below 128 leave the layer untouched.
            if (count == 0 || sA / count < 128) continue;
            const float mR = static_cast<float>(sR) / count, mG = static_cast<float>(sG) / count,
                        mB = static_cast<float>(sB) / count;
            const float L = (0.587f * mG + 0.299f * mR + 0.114f * mB) / 255.0f;
            // Dark cells get high tones: with gain 1.25, L = 0.2 gives 0.875.
            const float t = Clamp01(gain * (0.5f - L) + 0.5f);
            // Darkness, as in the templates. Sub-cells without samples, as in cells cut by the
            // border, take the cell's mean.
            for (int i = 0; i < kGrid * kGrid; ++i)
                values[static_cast<size_t>(i)] =
                    subCount[i] > 0 ? 1.0f - subSum[i] / (subCount[i] * 255.0f) : 1.0f - L;
            const uint32_t ink = CellInk(mR, mG, mB, coverageFor(t), amount, darkLimit, maxLight);
            const TruchetTileSet tile = AdaptTileToTone(base, t, k);
            // Hashing picture-wide indices keeps a cell's random choice the same when the preview
            // window moves.
            const uint32_t h = CellHash(hashSeed, gx0 + col, gy0 + row);
            int o = 0;
            // Jitter decides which cells may turn at all; the rest keep orientation 0. Without a
            // clear match the hash picks the turn.
            if (CellChance(h, base.Jitter)) {
                o = ChooseOrientation(templates, values, 0.03f, 0.12f);
                if (o == -1) o = CellQuarter(h);
            }
            DrawTruchetCell(painter, QRectF(x0, y0, cell, cell), tile, o, ink, 0xFFFFFFFFu);
        }
        done += cols;
        // The unsigned difference stays right when the tick counter wraps around.
        if (TickCount32() - tick >= 151u) {
            tick = TickCount32();
            const int percent = static_cast<int>(std::nearbyint(done * 100.0 / static_cast<double>(total)));
            Composite(dest, src, layer, hasAlpha, strength);
            Report(dest, preview, percent);
        }
    }
    painter.end();
    Composite(dest, src, layer, hasAlpha, strength);
    FinalEffectPush(dest, preview);
}

} // namespace tq
