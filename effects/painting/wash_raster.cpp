#include "effects/painting/wash_raster.h"

#include "gfx/processor_features.h"

#include <QtNumeric>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TM_WASH_WIDE 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tq {

namespace {

constexpr int kSubBits = 8;  // 1/256 pixel
constexpr int64_t kOne = int64_t(1) << kSubBits;
constexpr int kFetchRows = 4;  // how far ahead the sweep fetches cells' pixels

inline int64_t Whole(int64_t v) { return v >> kSubBits; }
inline int64_t Part(int64_t v) { return v & (kOne - 1); }

// Quotient rounded down and the remainder, 0 <= remainder < d (d > 0).
inline void DivideDown(int64_t n, int64_t d, int64_t& quotient, int64_t& remainder) {
    quotient = n / d;
    remainder = n % d;
    if (remainder < 0) {
        --quotient;
        remainder += d;
    }
}

// x's four channels times a / 255, rounded as the painter rounds (a in 0-255).
inline uint32_t ChannelsTimes(uint32_t x, uint32_t a) {
    uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint32_t(t) | uint32_t(t >> 24);
}

// Coverage 0-255 of a pixel from twice its area in 1/256 pixel units, odd-even rule:
// the area wraps every two layers, a whole layer counts as 255.
inline int CoverageOf(int64_t doubleArea) {
    int64_t c = doubleArea >> (2 * kSubBits + 1 - 8);
    if (c < 0) c = -c;
    c &= 511;
    if (c > 256) c = 512 - c;
    else if (c == 256) c = 255;
    return static_cast<int>(c);
}

// c (premultiplied, with the coverage in it) over one pixel.
inline uint32_t Over(uint32_t c, uint32_t pixel) { return c + ChannelsTimes(pixel, 255 - (c >> 24)); }

#if defined(TM_WASH_WIDE)
const bool kWide = ProcessorHasAvx2();

// Eight pixels a step.
__attribute__((target("avx2"))) int OverWide(uint32_t* p, int n, uint32_t c) {
    const __m256i cv = _mm256_set1_epi32(static_cast<int>(c)), low = _mm256_set1_epi32(0x00ff00ff),
                  half = _mm256_set1_epi16(0x80), kv = _mm256_set1_epi16(static_cast<short>(255 - (c >> 24)));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), kv);
        __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(d, low), kv);
        rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
        ag = _mm256_andnot_si256(low, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_add_epi8(cv, _mm256_or_si256(ag, rb)));
    }
    return i;
}
#endif

// Lays `colour` with `coverage` over n pixels.
void LayOver(uint32_t* p, int n, uint32_t colour, int coverage) {
    const uint32_t c = coverage == 255 ? colour : ChannelsTimes(colour, static_cast<uint32_t>(coverage));
    int i = 0;
#if defined(TM_WASH_WIDE)
    if (n >= 16 && kWide) i = OverWide(p, n, c);
#endif
#if defined(__SSE2__)
    if (n - i >= 8) {
        const __m128i cv = _mm_set1_epi32(static_cast<int>(c)), low = _mm_set1_epi32(0x00ff00ff),
                      half = _mm_set1_epi16(0x80), kv = _mm_set1_epi16(static_cast<short>(255 - (c >> 24)));
        for (; i + 4 <= n; i += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), kv);
            __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, low), kv);
            rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
            ag = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_add_epi8(cv, _mm_or_si128(ag, rb)));
        }
    }
#endif
    for (; i < n; ++i) p[i] = Over(c, p[i]);
}

} // namespace

uint32_t WashRaster::PaintColour(const QColor& colour) { return colour.rgba64().premultiplied().toArgb32(); }

void WashRaster::Keep() {
    if (!outside_ && (area_ | cover_))
        cells_.push_back({static_cast<int32_t>(cellX_), static_cast<int32_t>(cellY_), static_cast<int32_t>(cover_),
                          static_cast<int32_t>(area_)});
}

// Makes cell (ex, ey) of the picture the current one. Cells left of the box share
// column -1 (only their coverage to the right counts); cells right of it or above or
// below it are not kept.
void WashRaster::MoveTo(int64_t ex, int64_t ey) {
    ey -= top_;
    ex = std::min(ex, right_) - left_;
    if (ex < 0) ex = -1;
    if (ex != cellX_ || ey != cellY_) {
        Keep();
        area_ = cover_ = 0;
        cellX_ = ex;
        cellY_ = ey;
    }
    outside_ = ey < 0 || ey >= bottom_ - top_ || ex >= right_ - left_;
}

// The part of an edge within row ey, from (x1, y1) to (x2, y2): x in 1/256 pixel
// from the picture's left, y in 1/256 pixel from the row's top.
void WashRaster::AlongRow(int64_t ey, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    int64_t ex1 = Whole(x1);
    const int64_t ex2 = Whole(x2);
    if (y1 == y2) {
        MoveTo(ex2, ey);
        return;
    }
    int64_t fx1 = Part(x1);
    const int64_t fx2 = Part(x2);
    if (ex1 != ex2) {
        // Cell by cell, the height climbed in each found by exact division with the
        // remainder carried.
        int64_t dx = x2 - x1;
        const int64_t dy = y2 - y1;
        int64_t p, edge, step;
        if (dx > 0) {
            p = (kOne - fx1) * dy;
            edge = kOne;
            step = 1;
        } else {
            p = fx1 * dy;
            edge = 0;
            step = -1;
            dx = -dx;
        }
        int64_t rise, carry;
        DivideDown(p, dx, rise, carry);
        area_ += (fx1 + edge) * rise;
        cover_ += rise;
        y1 += rise;
        ex1 += step;
        MoveTo(ex1, ey);
        if (ex1 != ex2) {
            int64_t perCell, extra;
            DivideDown(kOne * dy, dx, perCell, extra);
            do {
                rise = perCell;
                carry += extra;
                if (carry >= dx) {
                    carry -= dx;
                    ++rise;
                }
                area_ += kOne * rise;
                cover_ += rise;
                y1 += rise;
                ex1 += step;
                MoveTo(ex1, ey);
            } while (ex1 != ex2);
        }
        fx1 = kOne - edge;
    }
    const int64_t dy = y2 - y1;
    area_ += (fx1 + fx2) * dy;
    cover_ += dy;
}

void WashRaster::LineTo(int64_t toX, int64_t toY) {
    int64_t ey1 = Whole(y_);
    const int64_t ey2 = Whole(toY);
    const int64_t fy1 = Part(y_), fy2 = Part(toY);
    const bool skip = (ey1 >= bottom_ && ey2 >= bottom_) || (ey1 < top_ && ey2 < top_);
    if (skip) {
        // The current cell stays where it was: it lies on the same side.
    } else if (ey1 == ey2) {
        AlongRow(ey1, x_, fy1, toX, fy2);
    } else if (toX == x_) {
        // Upright: each row on the way gets the same share in the same column.
        const int64_t ex = Whole(x_), twoFx = Part(x_) * 2;
        const int64_t edge = toY > y_ ? kOne : 0;
        const int64_t step = toY > y_ ? 1 : -1;
        area_ += twoFx * (edge - fy1);
        cover_ += edge - fy1;
        const int64_t whole = 2 * edge - kOne;
        for (int64_t ey = ey1 + step; ey != ey2; ey += step) {
            MoveTo(ex, ey);
            area_ += twoFx * whole;
            cover_ += whole;
        }
        MoveTo(ex, ey2);
        area_ += twoFx * (fy2 - kOne + edge);
        cover_ += fy2 - kOne + edge;
    } else {
        // Row by row, the run in each found by exact division with the remainder
        // carried.
        const int64_t dx = toX - x_;
        int64_t dy = toY - y_;
        int64_t p, edge, step;
        if (dy > 0) {
            p = (kOne - fy1) * dx;
            edge = kOne;
            step = 1;
        } else {
            p = fy1 * dx;
            edge = 0;
            step = -1;
            dy = -dy;
        }
        int64_t run, carry;
        DivideDown(p, dy, run, carry);
        int64_t x = x_ + run;
        AlongRow(ey1, x_, fy1, x, edge);
        ey1 += step;
        MoveTo(Whole(x), ey1);
        if (ey1 != ey2) {
            int64_t perRow, extra;
            DivideDown(kOne * dx, dy, perRow, extra);
            do {
                run = perRow;
                carry += extra;
                if (carry >= dy) {
                    carry -= dy;
                    ++run;
                }
                const int64_t x2 = x + run;
                AlongRow(ey1, x, kOne - edge, x2, edge);
                x = x2;
                ey1 += step;
                MoveTo(Whole(x), ey1);
            } while (ey1 != ey2);
        }
        AlongRow(ey1, x, kOne - edge, toX, fy2);
    }
    x_ = toX;
    y_ = toY;
}

void WashRaster::Fill(uint32_t* bits, int width, int height, int64_t stride, const QPointF* points, int count,
                      uint32_t colour) {
    if (count <= 0 || bits == nullptr || (colour >> 24) == 0) return;
    // The outline in 1/64 pixel, rounded as the painter rounds it, and its box.
    fixed_.resize(static_cast<size_t>(count) * 2);
    int64_t lowX = 0, highX = 0, lowY = 0, highY = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t x = qRound(points[i].x() * 64), y = qRound(points[i].y() * 64);
        fixed_[2 * static_cast<size_t>(i)] = x;
        fixed_[2 * static_cast<size_t>(i) + 1] = y;
        lowX = i == 0 ? x : std::min(lowX, x);
        highX = i == 0 ? x : std::max(highX, x);
        lowY = i == 0 ? y : std::min(lowY, y);
        highY = i == 0 ? y : std::max(highY, y);
    }
    left_ = lowX >> 6;
    right_ = (highX + 63) >> 6;
    top_ = lowY >> 6;
    bottom_ = (highY + 63) >> 6;
    if (right_ <= 0 || left_ >= width || bottom_ <= 0 || top_ >= height) return;
    left_ = std::max<int64_t>(left_, 0);
    top_ = std::max<int64_t>(top_, 0);
    right_ = std::min<int64_t>(right_, width);
    bottom_ = std::min<int64_t>(bottom_, height);

    cells_.clear();
    const int64_t startX = fixed_[0] * 4, startY = fixed_[1] * 4;
    cellX_ = std::clamp(Whole(startX), left_ - 1, right_) - left_;
    cellY_ = Whole(startY) - top_;
    area_ = cover_ = 0;
    outside_ = false;
    MoveTo(std::clamp(Whole(startX), left_ - 1, right_), Whole(startY));
    x_ = startX;
    y_ = startY;
    for (int i = 1; i < count; ++i) LineTo(fixed_[2 * static_cast<size_t>(i)] * 4, fixed_[2 * static_cast<size_t>(i) + 1] * 4);
    LineTo(startX, startY);
    Keep();
    Sweep(bits, stride, colour);
}

// Row by row, left to right: a cell's pixel takes the coverage carried in from the
// left less its own area; the pixels between cells take the coverage carried.
void WashRaster::Sweep(uint32_t* bits, int64_t stride, uint32_t colour) {
    const int rows = static_cast<int>(bottom_ - top_), columns = static_cast<int>(right_ - left_);
    rowStart_.assign(static_cast<size_t>(rows) + 1, 0);
    for (const Cell& c : cells_) ++rowStart_[static_cast<size_t>(c.y) + 1];
    for (int r = 0; r < rows; ++r) rowStart_[static_cast<size_t>(r) + 1] += rowStart_[static_cast<size_t>(r)];
    rowFill_.assign(rowStart_.begin(), rowStart_.end() - 1);
    byRow_.resize(cells_.size());
    for (const Cell& c : cells_) byRow_[static_cast<size_t>(rowFill_[static_cast<size_t>(c.y)]++)] = c;

    for (int r = 0; r < rows; ++r) {
        // The pixels of the cells a few rows down are fetched while this row is laid
        // over: on a large picture they are seldom in the cache.
        if (r + kFetchRows < rows) {
            const Cell* ahead = byRow_.data() + rowStart_[static_cast<size_t>(r + kFetchRows)];
            const Cell* const aheadEnd = byRow_.data() + rowStart_[static_cast<size_t>(r + kFetchRows) + 1];
            const uint32_t* aheadRow = bits + (top_ + r + kFetchRows) * stride + left_;
            for (; ahead < aheadEnd; ++ahead)
                if (ahead->x >= 0) __builtin_prefetch(aheadRow + ahead->x, 1);
        }
        Cell* const begin = byRow_.data() + rowStart_[static_cast<size_t>(r)];
        Cell* const end = byRow_.data() + rowStart_[static_cast<size_t>(r) + 1];
        if (begin == end) continue;
        for (Cell* i = begin + 1; i < end; ++i) {  // few cells a row, mostly in order
            const Cell v = *i;
            Cell* j = i;
            for (; j > begin && (j - 1)->x > v.x; --j) *j = *(j - 1);
            *j = v;
        }
        uint32_t* row = bits + (top_ + r) * stride + left_;
        int64_t cover = 0;
        int x = 0;
        for (const Cell* c = begin; c < end;) {
            const int cx = c->x;
            int64_t cellCover = 0, cellArea = 0;
            for (; c < end && c->x == cx; ++c) {
                cellCover += c->cover;
                cellArea += c->area;
            }
            if (cx > x && cover != 0) {
                const int coverage = CoverageOf(cover * kOne * 2);
                if (coverage) LayOver(row + x, cx - x, colour, coverage);
            }
            cover += cellCover;
            const int64_t area = cover * kOne * 2 - cellArea;
            if (area != 0 && cx >= 0) {
                const int coverage = CoverageOf(area);
                if (coverage)
                    row[cx] = Over(coverage == 255 ? colour : ChannelsTimes(colour, static_cast<uint32_t>(coverage)), row[cx]);
            }
            x = cx + 1;
        }
        if (columns > x && cover != 0) {
            const int coverage = CoverageOf(cover * kOne * 2);
            if (coverage) LayOver(row + x, columns - x, colour, coverage);
        }
    }
}

} // namespace tq
