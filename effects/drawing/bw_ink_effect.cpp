// Effect 200, black and white ink: an adaptive threshold against the local mean
// draws the detail, an edge test adds dark contours, an optional iterative
// smoothing simplifies the shapes and a majority filter removes specks. Every
// output pixel is pure black or pure white (or transparent where the source is).
#include "effects/drawing/bw_ink_effect.h"

#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/ink_planes.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/large_buffer.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace tq {

namespace {

constexpr int kGrain = 32;

// One row padded by `pad` repeated edge values on both sides.
template <typename T>
void PadRow(const T* row, int w, int pad, std::vector<T>& out) {
    out.resize(static_cast<size_t>(w) + 2 * pad);
    for (int i = 0; i < pad; ++i) {
        out[i] = row[0];
        out[static_cast<size_t>(w) + pad + i] = row[w - 1];
    }
    std::copy(row, row + w, out.begin() + pad);
}

// An uninitialised plane of `count` values (every one is written before it is read).
template <typename T>
LargeArray<T> NewPlane(size_t count) {
    LargeArray<T> plane = MakeLargeArray<T>(count);
    if (!plane) throw std::bad_alloc();
    return plane;
}

// Horizontal window sums of radius r with repeated edges, for every row.
LargeArray<uint16_t> RowSums(const uint8_t* plane, int w, int h, int r) {
    LargeArray<uint16_t> sums = NewPlane<uint16_t>(static_cast<size_t>(w) * h);
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        std::vector<uint8_t> padded;
        for (int y = y0; y < y1; ++y) {
            PadRow(plane + static_cast<size_t>(y) * w, w, r, padded);
            uint16_t* out = sums.get() + static_cast<size_t>(y) * w;
            int s = 0;
            for (int i = 0; i < 2 * r + 1; ++i) s += padded[i];
            for (int x = 0; x < w; ++x) {
                out[x] = static_cast<uint16_t>(s);
                if (x + 1 < w) s += padded[x + 2 * r + 1] - padded[x];
            }
        }
    });
    return sums;
}

// Vertical sums of radius r over the row sums for row y (rows clamped), into `out`.
void ColumnSums(const uint16_t* sums, int w, int h, int y, int r, std::vector<int>& out) {
    out.assign(w, 0);
    for (int dy = -r; dy <= r; ++dy) {
        const uint16_t* row = sums + static_cast<size_t>(Clamp(y + dy, 0, h - 1)) * w;
        for (int x = 0; x < w; ++x) out[x] += row[x];
    }
}

// One row of the smoothing step: the weighted white count from the 7 box rows and
// the 7 triangle rows around it, the turn of each pixel; returns the turns. Plain
// restrict-qualified parameters so the loop vectorises.
int SmoothRow(const uint8_t* __restrict b0, const uint8_t* __restrict b1, const uint8_t* __restrict b2,
              const uint8_t* __restrict b3, const uint8_t* __restrict b4, const uint8_t* __restrict b5,
              const uint8_t* __restrict b6, const uint8_t* __restrict t0, const uint8_t* __restrict t1,
              const uint8_t* __restrict t2, const uint8_t* __restrict t3, const uint8_t* __restrict t4,
              const uint8_t* __restrict t5, const uint8_t* __restrict t6, const uint8_t* __restrict src,
              uint8_t* __restrict dst, int w, int lowCount, int highCount) {
    int turns = 0;
    for (int x = 0; x < w; ++x) {
        const int n = t0[x] + t1[x] + t2[x] + t3[x] + t4[x] + t5[x] + t6[x] + b0[x] + 3 * b1[x] + 5 * b2[x] +
                      7 * b3[x] + 5 * b4[x] + 3 * b5[x] + b6[x];
        const uint8_t v = src[x];
        const int white = v >= 129;
        const int toBlack = white & (n <= lowCount), toWhite = (white ^ 1) & (n >= highCount);
        const int turn = toBlack | toWhite;
        dst[x] = static_cast<uint8_t>((v & (turn - 1)) | -toWhite);
        turns += turn;
    }
    return turns;
}

// The majority filter's count for one row between two others, all but the left
// neighbour: the three above, the pixel and its right neighbour, the three below
// (edges repeat).
void MajorityRest(const uint8_t* __restrict up, const uint8_t* __restrict row, const uint8_t* __restrict down,
                  uint8_t* __restrict rest, int w) {
    auto count = [&](int x, int xl, int xr) {
        return static_cast<uint8_t>((up[xl] <= 127) + (up[x] <= 127) + (up[xr] <= 127) + (row[x] <= 127) +
                                    (row[xr] <= 127) + (down[xl] <= 127) + (down[x] <= 127) + (down[xr] <= 127));
    };
    rest[0] = count(0, 0, std::min(1, w - 1));
    for (int x = 1; x < w - 1; ++x)
        rest[x] = static_cast<uint8_t>((up[x - 1] <= 127) + (up[x] <= 127) + (up[x + 1] <= 127) + (row[x] <= 127) +
                                       (row[x + 1] <= 127) + (down[x - 1] <= 127) + (down[x] <= 127) +
                                       (down[x + 1] <= 127));
    if (w > 1) rest[w - 1] = count(w - 1, w - 2, w - 1);
}

} // namespace

BwInkSettings BwInkSettingsFor(int p1, int p2, int p3) {
    BwInkSettings s;
    s.D = Round255Percent(p1);
    s.L = Round255Percent(p2);
    s.S = Round255Percent(p3);
    s.DetailTerm = 192 - s.D;
    s.EdgeLimit = 5 * s.L - 75;
    if (s.S > 0) {
        s.LowSum = 160 * s.S;
        s.HighSum = 160 * (255 - s.S);
    }
    return s;
}

int BwInkSmoothStep(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int w, int h, int lowSum,
                    int highSum) {
    if (w < 1 || h < 1) return 0;
    out.resize(in.size());
    // The diamond weights 7 - |dx| - |dy| split into (3.5 - |dx|) + (3.5 - |dy|), so
    // twice the weighted count of white pixels is a triangle-by-box sum plus a
    // box-by-triangle sum, both separable.
    // 255 x twice is compared with twice the limits; on whole counts that is one
    // comparison with the limit divided by 255 (rounded inwards).
    const int64_t low2 = 2 * static_cast<int64_t>(lowSum), high2 = 2 * static_cast<int64_t>(highSum);
    const int lowLimit = low2 < 0 ? -1 : static_cast<int>(std::min<int64_t>(low2 / 255, 1 << 20));
    const int highLimit = high2 <= 0 ? 0 : static_cast<int>(std::min<int64_t>((high2 + 254) / 255, 1 << 20));
    const int width = w;
    std::atomic<int> changes{0};
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        // Scratch kept by each thread between bands and calls.
        thread_local std::vector<uint8_t> box, tri, padded;
        const int w = width, lowCount = lowLimit, highCount = highLimit;  // locals: no aliasing with the planes
        const int r0 = y0 - 3, nr = (y1 + 3) - r0;
        box.resize(static_cast<size_t>(nr) * w);
        tri.resize(static_cast<size_t>(nr) * w);
        for (int i = 0; i < nr; ++i) {
            PadRow(in.data() + static_cast<size_t>(Clamp(r0 + i, 0, h - 1)) * w, w, 3, padded);
            for (uint8_t& v : padded) v = v >= 129 ? 1 : 0;
            // Restrict-qualified so the loops vectorise (byte pointers may alias anything).
            uint8_t* __restrict bo = box.data() + static_cast<size_t>(i) * w;
            uint8_t* __restrict to = tri.data() + static_cast<size_t>(i) * w;
            const uint8_t* __restrict p = padded.data();  // p[x + 3] is the centre
            for (int x = 0; x < w; ++x) {
                bo[x] = static_cast<uint8_t>(p[x] + p[x + 1] + p[x + 2] + p[x + 3] + p[x + 4] + p[x + 5] + p[x + 6]);
                to[x] = static_cast<uint8_t>(p[x] + 3 * p[x + 1] + 5 * p[x + 2] + 7 * p[x + 3] + 5 * p[x + 4] +
                                             3 * p[x + 5] + p[x + 6]);
            }
        }
        int local = 0;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* b = box.data() + static_cast<size_t>(y - r0 - 3) * w;  // first of the 7 band rows
            const uint8_t* t = tri.data() + static_cast<size_t>(y - r0 - 3) * w;
            local += SmoothRow(b, b + w, b + 2 * w, b + 3 * w, b + 4 * w, b + 5 * w, b + 6 * w, t, t + w, t + 2 * w,
                               t + 3 * w, t + 4 * w, t + 5 * w, t + 6 * w, in.data() + static_cast<size_t>(y) * w,
                               out.data() + static_cast<size_t>(y) * w, w, lowCount, highCount);
        }
        changes += local;
    });
    return changes.load();
}

void BwInkMajority(std::vector<uint8_t>& ink, int w, int h) {
    if (w < 1 || h < 1) return;
    // The rule as stated, for the first and last rows (the row above or below is the
    // row itself, changing as it goes).
    auto plainRow = [&](int y) {
        uint8_t* up = ink.data() + static_cast<size_t>(std::max(y - 1, 0)) * w;
        uint8_t* row = ink.data() + static_cast<size_t>(y) * w;
        uint8_t* down = ink.data() + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
        for (int x = 0; x < w; ++x) {
            const int xl = std::max(x - 1, 0), xr = std::min(x + 1, w - 1);
            const int dark = (up[xl] <= 127) + (up[x] <= 127) + (up[xr] <= 127) + (row[xl] <= 127) +
                             (row[x] <= 127) + (row[xr] <= 127) + (down[xl] <= 127) + (down[x] <= 127) +
                             (down[xr] <= 127);
            row[x] = dark >= 5 ? 0 : 255;
        }
    };
    // Other rows: everything but the left neighbour (the one value that changed just
    // before) is counted for the whole row first; the left neighbour's darkness then
    // runs along the row.
    std::vector<uint8_t> rest(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        if (y == 0 || y == h - 1) {
            plainRow(y);
            continue;
        }
        MajorityRest(ink.data() + static_cast<size_t>(y - 1) * w, ink.data() + static_cast<size_t>(y) * w,
                     ink.data() + static_cast<size_t>(y + 1) * w, rest.data(), w);
        uint8_t* row = ink.data() + static_cast<size_t>(y) * w;
        int leftDark = row[0] <= 127;  // at x = 0 the left neighbour is the pixel itself, unchanged yet
        for (int x = 0; x < w; ++x) {
            leftDark = rest[x] + leftDark >= 5;
            row[x] = leftDark ? 0 : 255;
        }
    }
}

void blackandwhiteInk(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int /*p5*/,
                      bool preview) {
    if (!source) return;
    CheckCancellation();
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (src.isNull() || dest.isNull()) return;
    const int w = src.width(), h = src.height();
    if (w < 1 || h < 1) return;
    const size_t count = static_cast<size_t>(w) * h;
    const BwInkSettings st = BwInkSettingsFor(p1, p2, p3);

    auto progress = [&](int percent) {
        if (preview) SafeUpdatePreview(&dest, percent);
        else SafeUpdateProgress(percent);
    };

    // Luminance (transparent counts as white), then its 3 x 3 mean.
    const LargeArray<uint8_t> blur = NewPlane<uint8_t>(count);
    {
        const LargeArray<uint8_t> lum = NewPlane<uint8_t>(count);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* row = ConstRow(src, y);
                uint8_t* out = lum.get() + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = row[x];
                    out[x] = PixA(p) <= 9 ? 255
                                          : static_cast<uint8_t>((587 * PixG(p) + 299 * PixR(p) + 114 * PixB(p)) / 1000);
                }
            }
        });
        const LargeArray<uint16_t> rows3 = RowSums(lum.get(), w, h, 1);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            std::vector<int> col;
            for (int y = y0; y < y1; ++y) {
                ColumnSums(rows3.get(), w, h, y, 1, col);
                uint8_t* out = blur.get() + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(col[x] / 9);
            }
        });
    }

    // Global term from up to 50 evenly spaced rows.
    int bias = 0;
    {
        const int stride = std::max(1, h / 50);
        int64_t sum = 0, n = 0;
        for (int r = 0; r <= std::min(h - 1, 49); ++r) {
            const uint8_t* row = blur.get() + static_cast<size_t>(std::min(r * stride, h - 1)) * w;
            for (int x = 0; x < w; ++x) sum += row[x];
            n += w;
        }
        bias = static_cast<int>(sum / n) + 2 * p4 - 100;
    }

    // The two threshold passes run in blocks of RowStep rows, with a cancel check and
    // a progress push at the start of each block.
    const int rowStep = std::max(1, h / 20);
    std::vector<uint8_t> ink(count);
    {
        const LargeArray<uint16_t> rows9 = RowSums(blur.get(), w, h, 4);
        for (int yb = 0; yb < h; yb += rowStep) {
            CheckCancellation();
            progress(RoundI(static_cast<double>(yb) / h * 30));
            ParallelForBands(yb, std::min(h, yb + rowStep), kGrain, [&](int y0, int y1) {
                std::vector<int> col;
                for (int y = y0; y < y1; ++y) {
                    ColumnSums(rows9.get(), w, h, y, 4, col);
                    const uint8_t* b = blur.get() + static_cast<size_t>(y) * w;
                    uint8_t* out = ink.data() + static_cast<size_t>(y) * w;
                    for (int x = 0; x < w; ++x) {
                        const int c = b[x];
                        const int n = (col[x] - c) / 20;
                        const int t = (n + bias + st.DetailTerm) / 6;
                        out[x] = c > t ? 255 : 0;
                    }
                }
            });
        }
    }
    {
        const LargeArray<uint16_t> rows5 = RowSums(blur.get(), w, h, 2);
        for (int yb = 0; yb < h; yb += rowStep) {
            CheckCancellation();
            progress(RoundI(static_cast<double>(yb) / h * 30) + 30);
            ParallelForBands(yb, std::min(h, yb + rowStep), kGrain, [&](int y0, int y1) {
                std::vector<int> col;
                for (int y = y0; y < y1; ++y) {
                    ColumnSums(rows5.get(), w, h, y, 2, col);
                    const uint8_t* b = blur.get() + static_cast<size_t>(y) * w;
                    const uint8_t* b2 = blur.get() + static_cast<size_t>(std::min(y + 2, h - 1)) * w;
                    uint8_t* out = ink.data() + static_cast<size_t>(y) * w;
                    for (int x = 0; x < w; ++x) {
                        const int e = 3 * (31 * b[x] - col[x] - 4 * b2[x]);
                        if (e < st.EdgeLimit) out[x] = 0;
                    }
                }
            });
        }
    }

    // Simplification: iterate the weighted smoothing until it settles.
    if (p3 > 0 && !IsEffectCancelled()) {
        const int iterations = preview ? 3 : 15;
        std::vector<uint8_t> next;
        for (int k = 1; k <= iterations; ++k) {
            CheckCancellation();
            const int changes = BwInkSmoothStep(ink, next, w, h, st.LowSum, st.HighSum);
            ink.swap(next);
            if (changes < 11) break;
            progress(RoundI(static_cast<double>(k) / iterations * 40) + 60);
        }
        if (!preview) BwInkMajority(ink, w, h);
    }

    // Only black or white, opaque where the source is; transparent elsewhere.
    const int dw = std::min(w, dest.width()), dh = std::min(h, dest.height());
    // Every pixel inside the picture is written below; only a larger surface needs clearing.
    if (dw < dest.width() || dh < dest.height()) dest.fill(0u);
    const RowWriter destRow(dest);
    ParallelForBands(0, dh, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* s = ConstRow(src, y);
            const uint8_t* in = ink.data() + static_cast<size_t>(y) * w;
            uint32_t* out = destRow(y);
            for (int x = 0; x < dw; ++x)
                out[x] = PixA(s[x]) >= 10 ? (in[x] >= 128 ? 0xFFFFFFFFu : 0xFF000000u) : 0u;
        }
    });

    FinalEffectPush(dest, preview);
}

} // namespace tq
