/*
 * Straightens brush masks into cropped stamps and, through caller-supplied hooks, animates the
 * work. Each mask gets an outline hull, the hull gives the angle of its smallest rectangle, and
 * the rotation uses both to make the stamp. The run does this for a list, drawing intermediate
 * rotations from the same hull while the display isn't skipped. Preview, fill percentage and info
 * text describe a finished stamp.
 */
#include "brushes/brush_optimizer.h"

#include "brushes/brush_picker_model.h"
#include "core/debug_log.h"
#include "core/translation.h"
#include "effects/oldpaint/brush_shapes.h"

#include <chrono>
#include <numbers>
#include <thread>

namespace tq {

namespace {

constexpr size_t kMaskBytes = size_t(kOptimizerMaskSide) * kOptimizerMaskSide;

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::optional<OPBrush> OptimizedStamp(const BrushMask& mask) {
    // The size is checked first because the hull and rotation calls get a bare pointer with fixed
    // sides of 256.
    if (mask.size() != kMaskBytes) return std::nullopt;
    const std::vector<QPointF> hull = OldBrushHull(mask.data(), kOptimizerMaskSide, kOptimizerMaskSide);
    if (hull.empty()) return std::nullopt;
    return RotateBrushMask(mask.data(), kOptimizerMaskSide, kOptimizerMaskSide, hull, MinAreaRectAngle(hull));
}

// 100 ms gives 90 degrees, 199 ms gives 179 and 200 ms gives 180.
int TurnDegrees(int64_t elapsedMs) { return int((elapsedMs * 180) / 200); }

QImage StampPreview(const OPBrush& stamp) {
    QImage out(kOptimizerPreviewWidth, kOptimizerPreviewHeight, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (!stamp.HasPixels() || out.isNull()) return out;
    for (int y = 0; y < kOptimizerPreviewHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
        // Rounds down, so the row stays inside the stamp: with H = 100, the last row 239 maps to
        // 23900 / 240 = 99.
        const size_t sy = size_t(int64_t(y) * stamp.H / kOptimizerPreviewHeight);
        for (int x = 0; x < kOptimizerPreviewWidth; ++x) {
            const size_t sx = size_t(int64_t(x) * stamp.W / kOptimizerPreviewWidth);
            const uint32_t c = stamp.Px[(sy * size_t(stamp.W) + sx) * 4 + 3];
            // The multiplication repeats the coverage byte in all four channels: 0x80 becomes
            // 0x80808080, half-transparent white in premultiplied form.
            row[x] = c * 0x01010101u;
        }
    }
    return out;
}

int StampFillPercent(const OPBrush& stamp) {
    if (!stamp.HasPixels()) return 0;
    int64_t fill = 0;
    const size_t n = size_t(stamp.W) * size_t(stamp.H);
    for (size_t i = 0; i < n; ++i) fill += stamp.Px[i * 4 + 3];
    const int64_t num = fill * 100, den = int64_t(stamp.W) * 255 * stamp.H;
    int64_t q = num / den;
    // Compares twice the remainder with the divisor to round without floating point. Eight pixels
    // summing to 51 give 5100 / 2040 = 2.5, which stays 2; a sum of 153 gives 7.5, which becomes
    // 8.
    const int64_t twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1))) ++q;
    return int(q);
}

QString OptimizerInfoText(int index, int count, int fillPercent) {
    return FormatCounts(Translate(QStringLiteral("Brush %d of %d: %d%% filled (Esc to skip)")),
                        {index + 1, count, fillPercent});
}

OPBrushList RunBrushOptimizer(const std::vector<BrushMask>& masks, const BrushOptimizerHooks& hooks) {
    const auto now = [&] { return hooks.clockMs ? hooks.clockMs() : SteadyMs(); };
    const auto skipped = [&] { return hooks.skip && hooks.skip(); };
    const auto serve = [&] {
        if (hooks.serveEvents) hooks.serveEvents();
    };
    const auto show = [&](const OPBrush& stamp, int i, int n) {
        if (hooks.show) hooks.show(stamp, i, n);
    };
    const int64_t start = now();
    const int count = int(masks.size());
    OPBrushList stamps;
    for (int i = 0; i < count; ++i) {
        const BrushMask& mask = masks[size_t(i)];
        if (mask.size() != kMaskBytes) continue;
        const std::vector<QPointF> hull = OldBrushHull(mask.data(), kOptimizerMaskSide, kOptimizerMaskSide);
        if (hull.empty()) continue;
        const double angle = MinAreaRectAngle(hull);
        if (!skipped()) {
            const int64_t t0 = now();
            for (;;) {
                // The angle follows the clock rather than a frame count, so a slow display shows
                // fewer steps instead of turning for longer.
                const int d = TurnDegrees(now() - t0);
                if (d >= 180 || skipped()) break;
                show(RotateBrushMask(mask.data(), kOptimizerMaskSide, kOptimizerMaskSide, hull,
                                     d * std::numbers::pi / 180.0),
                     i, count);
                serve();
            }
        }
        // Made outside the display branches, so skipping changes what is shown but not the stamps
        // returned.
        OPBrush stamp = RotateBrushMask(mask.data(), kOptimizerMaskSide, kOptimizerMaskSide, hull, angle);
        if (!skipped()) {
            show(stamp, i, count);
            const int64_t pauseStart = now();
            while (now() - pauseStart < kOptimizerPauseMs && !skipped()) {
                // Events are served during the pause too, so a skip request can arrive and end it
                // early.
                serve();
                if (hooks.sleepMs) hooks.sleepMs(1);
                else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        stamps.push_back(std::move(stamp));
    }
    DebugLog(FormatCounts(QStringLiteral("Brush optimiser: %d brushes in %d ms"), {int64_t(stamps.size()), now() - start}));
    return stamps;
}

} // namespace tq
