/*
 * Finds earlier erased pixels close to a new stroke and either paints them into a copy of the
 * stroke or only measures how wide both are together. Alpha crops inside the stroke's rectangle
 * decide which of the two applies and how far to look. The crops are then read again over a
 * rectangle grown by that reach, a distance map is built from the stroke, and the band is picked
 * from it.
 */
#include "brushes/stroke_extension.h"

#include "brushes/chamfer_distance.h"
#include "brushes/fill_records.h"
#include "brushes/pixel_blocks.h"

#include <algorithm>

namespace tq {

void ExtendStrokeOverErased(SharedPicture& merged, const SharedPicture& stroke, const SharedPicture& excluded,
                            const QRect& content, QRect& bounds, int& extraWidth) {
    // Set first, so that each early return below hands back the plain stroke and no extra width;
    // bounds is written only by the last statement.
    merged = stroke;
    extraWidth = 0;
    const QRect r = bounds & content;
    BytePlane strokeAlpha, excludedAlpha;
    if (r.isEmpty() || !ReadAlphaCrop(strokeAlpha, stroke.get(), r) || !ReadAlphaCrop(excludedAlpha, excluded.get(), r))
        return;
    int strokePixels = 0, onClean = 0;
    BytePlane strokeMask(strokeAlpha.size());
    for (size_t i = 0; i < strokeAlpha.size(); ++i) {
        strokeMask[i] = strokeAlpha[i] > 31;
        if (!strokeMask[i]) continue;
        ++strokePixels;
        if (excludedAlpha[i] == 0) ++onClean;
    }
    // Of 100 stroke pixels, 19 on clean ground still count as mostly over (95 < 100), 20 do not.
    const bool mostlyOver = onClean * 5 < strokePixels;

    const int f = std::clamp(HoleWidth(strokeMask.data(), r.width(), r.height()) * 3 / 2 + 8, 16, 96);
    const QRect g = r.adjusted(-f, -f, f, f) & content;
    if (!ReadAlphaCrop(strokeAlpha, stroke.get(), g) || !ReadAlphaCrop(excludedAlpha, excluded.get(), g)) return;
    const int gw = g.width(), gh = g.height();

    // 2-3 chamfer distance to the stroke.
    constexpr int kFar = 1073741823;
    // A straight step costs 2 and a diagonal one 3, so the limit 2 * f further down reaches f
    // pixels straight out. kFar + 3 still fits an int.
    std::vector<int> dist(size_t(gw) * gh);
    for (size_t i = 0; i < dist.size(); ++i) dist[i] = strokeAlpha[i] >= 32 ? 0 : kFar;
    auto relax = [&](int& d, int x, int y, int step) {
        if (x < 0 || y < 0 || x >= gw || y >= gh) return;
        d = std::min(d, dist[size_t(y) * gw + x] + step);
    };
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            int& d = dist[size_t(y) * gw + x];
            relax(d, x - 1, y, 2);
            relax(d, x, y - 1, 2);
            relax(d, x - 1, y - 1, 3);
            relax(d, x + 1, y - 1, 3);
        }
    for (int y = gh - 1; y >= 0; --y)
        for (int x = gw - 1; x >= 0; --x) {
            int& d = dist[size_t(y) * gw + x];
            relax(d, x + 1, y, 2);
            relax(d, x, y + 1, 2);
            relax(d, x + 1, y + 1, 3);
            relax(d, x - 1, y + 1, 3);
        }

    BytePlane band(dist.size(), 0);
    int minX = gw, minY = gh, maxX = -1, maxY = -1;
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            const size_t i = size_t(y) * gw + x;
            if (dist[i] > 0 && dist[i] <= 2 * f && excludedAlpha[i] != 0) {
                band[i] = 1;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    if (maxX < 0) return;

    if (mostlyOver) {
        BytePlane both(band.size());
        for (size_t i = 0; i < both.size(); ++i) both[i] = band[i] || strokeAlpha[i] > 31;
        extraWidth = HoleWidth(both.data(), gw, gh);
        return;
    }
    QImage combined = stroke->convertToFormat(kPixelFormat);
    if (combined.isNull()) return;
    // The conversion may share its data with the stroke, so a private copy is taken before the
    // band is painted in.
    combined.detach();
    for (int y = 0; y < gh; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(combined.scanLine(g.top() + y)) + g.left();
        for (int x = 0; x < gw; ++x)
            if (band[size_t(y) * gw + x]) row[x] = 0xFFFFFFFFu;
    }
    SharedPicture result = MakeImage(combined);
    if (!result) return;
    merged = result;
    bounds |= QRect(g.left() + minX, g.top() + minY, maxX - minX + 1, maxY - minY + 1);
}

} // namespace tq
