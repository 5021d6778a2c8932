#pragma once
// Smooth painting (306): the parts of the effect that stand on their own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tq {

struct SmoothPaintingSettings {
    int rounds;    // repaint rounds, 1..5
    int size;      // side of the brush templates, 8..50 pixels
    int halfSize;  // size / 2
    int gridStep;  // 1: a stroke at every pixel; above: one per grid cell of this many pixels
};
SmoothPaintingSettings SmoothPaintingSettingsFor(int p1, int p2);

// How many of n sorted strokes are painted (the worst 5 % are dropped).
size_t SmoothPaintingKeepCount(size_t n);

// A stroke: the matched pixel (y * w + x, the centre of the template) and its cost.
struct SmoothStroke {
    uint32_t pixel;
    uint32_t score;
};
// Orders by score, highest first; strokes of equal score keep their order.
void SortSmoothStrokes(std::vector<SmoothStroke>& strokes);

// Grid collection: for each grid cell of `step` pixels (rows i and columns j from
// -(half / step) to (h + half) / step and (w + half) / step), the first entry of the
// smallest score below 999999999 in the window of rows and columns within `half` of
// the cell's centre, scanned row by row; when its colour's alpha is above 4 it gives
// a stroke and its score becomes 999999999 so that no later window takes it.
// Without `colours` every entry below 999999999 counts as one with a colour.
// `cancelled` is asked before every grid row; collecting stops when it answers true.
// Columns of each grid row keep their own least entry, so a window looks at one
// entry per column rather than at every entry.
// `waitForRows`, when given, is called before every grid row with the last row its
// windows read (so that the collection may follow a matching still under way).
std::vector<SmoothStroke> CollectGridStrokes(int32_t* score, const uint32_t* colours, int w, int h, int half, int step,
                                            const std::function<bool()>& cancelled,
                                            const std::function<void(int)>& waitForRows = nullptr);

// The speck rule over a w x h premultiplied picture (row-major, no padding), in place
// row by row, left to right: an inner pixel with alpha 10 or more whose gray value is
// more than 30 above that of at least 6 of its neighbours with alpha 10 or more
// becomes opaque in their mean colour. Later pixels see earlier replacements.
void RemoveLightSpecks(uint32_t* pixels, int w, int h);

// The matching cost of `len` template pixels of opacities `alpha` over the source
// pixels from `pixels` on, against the mean colour (mR, mG, mB): the sum over the
// pixels of ((|dR| + |dG| + |dB|) x alpha) >> 5. `wide` takes eight pixels a step
// where the processor has the vectors for it (SmoothRunCostHasWideForm), otherwise
// four; both give the same sum.
int64_t SmoothRunCost(const uint32_t* pixels, const uint8_t* alpha, int len, int mR, int mG, int mB, bool wide);
bool SmoothRunCostHasWideForm();

// For every column x in [x0, x1): out[x - x0] = the sum over the runs r of
// base[x + offsets[r] + lens[r]] - base[x + offsets[r]] (64-bit, wrapping), the
// packed colour sums of a template from running row sums; `wide` as above.
void SmoothRunSumsAlongRow(const uint64_t* base, const int32_t* offsets, const int32_t* lens, size_t runs, int x0,
                           int x1, uint64_t* out, bool wide);

// Passes 2 to 4 of a round match in one sweep (each candidate's cost summed once
// for the three); off, every pass matches on its own, one after the other. Both give
// the same picture. For tests.
void SetSmoothPaintingSharedMatching(bool on);

// A rotated brush: its visible pixels relative to the centre, with their opacity.
struct BrushTemplate {
    std::vector<int16_t> dx, dy;
    std::vector<uint8_t> alpha;
};

// Blends strokes in order into a canvas (w x h premultiplied words, row-major), each
// with the template angles[pixel] in colours[pixel] (opaque), splitting the rows into
// `bands` bands painted in parallel; the result does not depend on `bands`. The
// strokes' looks and each band's list of them are made once, when the painter is
// made; each Paint then lays the strokes [from, to) (slices laid in stroke order give
// what one call for all gives).
class SmoothStrokePainter {
public:
    SmoothStrokePainter(int w, int h, const SmoothStroke* strokes, size_t n, const uint8_t* angles,
                        const uint32_t* colours, const std::vector<BrushTemplate>& templates, int size, int bands);
    ~SmoothStrokePainter();
    SmoothStrokePainter(const SmoothStrokePainter&) = delete;
    SmoothStrokePainter& operator=(const SmoothStrokePainter&) = delete;
    void Paint(uint32_t* canvas, size_t from, size_t to) const;

private:
    struct Layout;
    std::unique_ptr<Layout> layout_;
};

// All n strokes with one painter.
void PaintSmoothStrokes(uint32_t* canvas, int w, int h, const SmoothStroke* strokes, size_t n,
                        const uint8_t* angles, const uint32_t* colours, const std::vector<BrushTemplate>& templates,
                        int size, int bands);

} // namespace tq
