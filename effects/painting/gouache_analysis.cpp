/*
 * Measures a picture's brightness, edge strength and local stroke direction, and keeps the last
 * result for reuse. MakeGouacheAnalysis only computes, with rows in parallel; the Find and Keep
 * functions share one process-wide record that is touched only under EffectRunLock. A null from
 * Find means the result has to be made and handed to Keep. Results are shared and const, so one
 * already handed out lives on when the record is replaced or cleared.
 */
#include "effects/painting/gouache_analysis.h"

#include "engine/effect_run.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tq {

namespace {

// At most 765, so the two steps added up per pixel reach 1530 and fit raw's 16 bits.
inline int Diff3(uint32_t a, uint32_t b) {
    return std::abs(static_cast<int>(PixB(a)) - PixB(b)) + std::abs(static_cast<int>(PixG(a)) - PixG(b)) +
           std::abs(static_cast<int>(PixR(a)) - PixR(b));
}

// The contour carries its own picture and strength because it is stored separately from the
// analysis; contourStrength means nothing while contour is null.
struct KeptAnalysis {
    SharedPicture source;
    std::shared_ptr<const GouacheAnalysis> analysis;
    SharedPicture contourSource;
    int contourStrength = 0;
    std::shared_ptr<const std::vector<uint8_t>> contour;
};

// Takes no lock itself: call it, and use the reference, only while holding EffectRunLock.
KeptAnalysis& Kept() {
    static KeptAnalysis kept;
    return kept;
}

} // namespace

std::shared_ptr<const GouacheAnalysis> MakeGouacheAnalysis(const QImage& src, bool withField) {
    auto made = std::make_shared<GouacheAnalysis>();
    const int w = src.width(), h = src.height();
    if (w < 1 || h < 1) return made;
    const size_t area = static_cast<size_t>(w) * h;
    made->width = w;
    made->height = h;
    std::vector<uint8_t>& luma = made->luma;
    std::vector<uint16_t>& edge = made->edge;
    luma.resize(area);
    edge.resize(area);
    {
        std::vector<uint16_t> raw(area);
        ParallelFor(0, h, [&](int y) {
            const uint32_t* row = ConstRow(src, y);
            const uint32_t* below = y < h - 1 ? ConstRow(src, y + 1) : nullptr;
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                // The weights add up to 256, so white gives exactly 255.
                luma[i] = static_cast<uint8_t>((28 * PixB(row[x]) + 77 * PixR(row[x]) + 151 * PixG(row[x])) >> 8);
                int e = 0;
                if (x < w - 1) e += Diff3(row[x], row[x + 1]);
                if (below) e += Diff3(row[x], below[x]);
                raw[i] = static_cast<uint16_t>(e);
            }
        });
        // A second pass, because each mean reads raw one row above and below, and those rows must
        // be finished.
        ParallelFor(0, h, [&](int y) {
            for (int x = 0; x < w; ++x) {
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    const size_t ry = static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w;
                    // Clamping repeats border pixels, so there are nine terms everywhere to divide
                    // by; in a corner the corner pixel counts four times.
                    for (int dx = -1; dx <= 1; ++dx) s += raw[ry + std::clamp(x + dx, 0, w - 1)];
                }
                edge[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(s / 9);
            }
        });
    }
    if (!withField) return made;
    // Rounded up so that a partial block at the right or bottom gets a cell: w 17 gives 3.
    const int FGW = (w + 7) / 8, FGH = (h + 7) / 8;
    made->fieldW = FGW;
    made->fieldH = FGH;
    std::vector<float>& fldX = made->fieldX;
    std::vector<float>& fldY = made->fieldY;
    fldX.assign(static_cast<size_t>(FGW) * FGH, 0.0f);
    fldY.assign(static_cast<size_t>(FGW) * FGH, 0.0f);
    ParallelFor(0, FGH, [&](int by) {
        // Each call adds only to its own block row, so the sums need no lock. The picture's
        // outermost pixels are left out, as they lack a neighbour for the differences.
        for (int y = std::max(1, 8 * by); y <= std::min(h - 2, 8 * by + 7); ++y)
            for (int x = 1; x <= w - 2; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const int gx = luma[i + 1] - luma[i - 1];
                const int gy = luma[i + w] - luma[i - w];
                const size_t b = static_cast<size_t>(by) * FGW + x / 8;
                // This is the squared gradient with its angle doubled, so opposite gradients add
                // up instead of cancelling: gx 10 and gx -10 both give (100, 0), while gy 10 gives
                // (-100, 0).
                fldX[b] += static_cast<float>(gx * gx - gy * gy);
                fldY[b] += static_cast<float>(2 * gx * gy);
            }
    });
    std::vector<float> nx(fldX.size()), ny(fldY.size());
    // Each round reads only the last one's fields: block rows in parallel.
    for (int round = 0; round < 20; ++round) {
        ParallelFor(0, FGH, [&](int by) {
            for (int bx = 0; bx < FGW; ++bx) {
                float sx = 0, sy = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const size_t b =
                            static_cast<size_t>(std::clamp(by + dy, 0, FGH - 1)) * FGW + std::clamp(bx + dx, 0, FGW - 1);
                        sx += fldX[b];
                        sy += fldY[b];
                    }
                nx[static_cast<size_t>(by) * FGW + bx] = sx / 9.0f;
                ny[static_cast<size_t>(by) * FGW + bx] = sy / 9.0f;
            }
        });
        // Swapping the contents puts each round's result back into made's own vectors, whatever
        // the number of rounds.
        fldX.swap(nx);
        fldY.swap(ny);
    }
    return made;
}

std::shared_ptr<const GouacheAnalysis> FindGouacheAnalysis(const SharedPicture& source, bool withField) {
    if (!source) return nullptr;
    SharedPicture keptSource;
    std::shared_ptr<const GouacheAnalysis> analysis;
    {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        keptSource = Kept().source;
        analysis = Kept().analysis;
    }
    // An analysis with the field also answers a request without it, but not the other way round.
    if (!keptSource || !analysis || (withField && analysis->fieldX.empty())) return nullptr;
    // Compared outside the lock; both pictures are never written.
    if (keptSource != source && !SamePixels(*keptSource, *source)) return nullptr;
    return analysis;
}

void KeepGouacheAnalysis(const SharedPicture& source, std::shared_ptr<const GouacheAnalysis> analysis) {
    std::shared_ptr<const std::vector<uint8_t>> gone;  // let go of outside the lock
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    KeptAnalysis& kept = Kept();
    // Compared by pointer, not by pixels: lines kept under an equal picture in another object are
    // dropped as well.
    if (kept.contourSource != source) {
        gone = std::move(kept.contour);
        kept.contour.reset();
        kept.contourSource.reset();
    }
    kept.source = source;
    kept.analysis = std::move(analysis);
}

std::shared_ptr<const std::vector<uint8_t>> FindGouacheContour(const SharedPicture& source, int strength) {
    if (!source) return nullptr;
    SharedPicture keptSource;
    std::shared_ptr<const std::vector<uint8_t>> contour;
    {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        if (Kept().contourStrength != strength) return nullptr;
        keptSource = Kept().contourSource;
        contour = Kept().contour;
    }
    if (!keptSource || !contour) return nullptr;
    if (keptSource != source && !SamePixels(*keptSource, *source)) return nullptr;
    return contour;
}

void KeepGouacheContour(const SharedPicture& source, int strength, std::shared_ptr<const std::vector<uint8_t>> contour) {
    std::shared_ptr<const std::vector<uint8_t>> gone;  // let go of outside the lock
    SharedPicture analysed;
    {
        // The lock is released for the pixel comparison and taken again to store. If the analysis
        // is replaced in between, held still has the contour's pixels, so the lines stay matched
        // to the right picture.
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        analysed = Kept().source;
    }
    // The analysed picture's own copy when the pixels are the same: one picture held.
    const SharedPicture held = analysed && analysed != source && source && SamePixels(*analysed, *source) ? analysed : source;
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    KeptAnalysis& kept = Kept();
    gone = std::move(kept.contour);
    kept.contourSource = held;
    kept.contourStrength = strength;
    kept.contour = std::move(contour);
}

void ClearGouacheAnalysis() {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    Kept() = {};
}

} // namespace tq
