#pragma once
// Stamps laid over a painting in row bands: each band of rows takes every stamp that
// reaches it, in the order the stamps were added, so the bands can be painted at the
// same time and every pixel still sees the stamps one after another. A pixel comes
// out as PaintStampOver makes it.
#include "effects/painting/brush_stamps.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <QRect>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

// One stamp ready to be laid: the raster's constants worked out once for all its rows.
struct PreparedStamp {
    const uint8_t* texels = nullptr;  // the brush copy used, with its border of one
    int pitch = 0, texelSide = 0;     // its row length and side (without the border)
    double k = 0, half = 0, cs = 0, sn = 0, du = 0, dv = 0, cx = 0, cy = 0;
    int32_t duF = 0, dvF = 0;
    uint32_t alphaScale = 0, colour = 0;
    QRect box;  // the pixels it may change; empty when it changes none
    // With `clipped`, the texels of the copy that are not 0 lie in `covered`
    // (without the border): a row's run is cut to where it meets them.
    bool clipped = false;
    QRect covered;
    // The rows of the box a run can have pixels on (all of them unless `clipped`).
    int firstRow = 0, lastRow = -1;
};

// For each of the brush's copies (full size and halves), the rectangle of its
// texels that are not 0, without the border (empty for a clear copy).
std::vector<QRect> CoveredTexels(const BrushStamp& stamp);

// The stamp PaintStampOver(rows, width, height, stamp, cx, cy, angle, size, opacity,
// colour) lays. `stamp` (and `covered`) must outlive the result. `covered`, when
// given, is CoveredTexels(stamp): the runs then skip the pixels it leaves clear.
PreparedStamp PrepareStamp(int width, int height, const BrushStamp& stamp, double cx, double cy, double angle,
                           double size, double opacity, uint32_t colour,
                           const std::vector<QRect>* covered = nullptr);

// Lays the stamp over the rows rowLo..rowHi (inclusive) only, 16 pixels at a time
// where the processor has AVX-512, else 8 where it has AVX2.
void PaintPreparedStampRows(const RowWriter& rows, const PreparedStamp& stamp, int rowLo, int rowHi);
// The same at most `lanes` pixels at a time (16, 8 or 1), as many as the processor allows.
void PaintPreparedStampRowsInLanes(const RowWriter& rows, const PreparedStamp& stamp, int rowLo, int rowHi, int lanes);
// Lays it as PaintStampOverLattice does: at the pixels whose x and y are multiples of
// `lattice` only, the point (x, y) being points[(y / lattice) * pointsPerRow + x / lattice].
void PaintPreparedStampLattice(uint32_t* points, int pointsPerRow, int lattice, const PreparedStamp& stamp);

// Stamps added one by one and laid on the pool in row bands while the adding thread
// goes on; the adding thread must not read the painting until Finish() returns.
class StampRowBands {
public:
    StampRowBands(const RowWriter& rows, int height);
    // Waits for the stamps being laid; stamps not yet handed out are dropped.
    ~StampRowBands();
    StampRowBands(const StampRowBands&) = delete;
    StampRowBands& operator=(const StampRowBands&) = delete;

    void Add(const PreparedStamp& stamp);
    // Returns once every stamp added so far is laid.
    void Finish();

private:
    void Launch();
    void Join();
    static void Lay(const RowWriter& rows, int height, const std::vector<PreparedStamp>& stamps);

    RowWriter rows_;
    int height_;
    std::vector<PreparedStamp> pending_, laying_;
    std::unique_ptr<PoolHelpers> helper_;
    std::atomic<bool> layingDone_{true};
};

} // namespace tq
