// The denoise plane filters.
#include "effects/photolab/denoise_filters.h"

#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace tq {

// Starts a progress range and reports its first value. Steps stop at hi - 1, so Span(5, 20)
// reports 5 and can rise to 19, leaving 20 for the next range.
void DenoiseSpan::Span(int lo, int hi) {
    current_ = lo;
    limit_ = hi - 1;
    if (report_) report_(lo);
}

// Steps beyond the range are dropped, so a filter need not know how many steps its range has room
// for.
void DenoiseSpan::Step() {
    if (current_ >= limit_) return;
    ++current_;
    if (report_) report_(current_);
}

// Splits the rows into eight nearly equal chunks and steps after each, outside the parallel loop,
// so the row workers do not touch the counter. Five rows leave some chunks empty, yet those still
// step. The 64-bit product keeps n * c from overflowing.
void DenoiseSpan::RunRowsInChunks(int n, const std::function<void(int)>& body) {
    for (int c = 0; c < 8; ++c) {
        const int lo = static_cast<int>(static_cast<int64_t>(n) * c / 8);
        const int hi = static_cast<int>(static_cast<int64_t>(n) * (c + 1) / 8);
        if (hi > lo) ParallelFor(lo, hi, body);
        Step();
    }
}

// As RunRowsInChunks, but the body gets a range of rows, and a chunk can count for several steps
// when one sweep does the work of several.
void DenoiseSpan::RunBandsInChunks(int n, int steps, const std::function<void(int, int)>& body) {
    for (int c = 0; c < 8; ++c) {
        const int lo = static_cast<int>(static_cast<int64_t>(n) * c / 8);
        const int hi = static_cast<int>(static_cast<int64_t>(n) * (c + 1) / 8);
        if (hi > lo) ParallelForBands(lo, hi, 32, body);
        for (int s = 0; s < steps; ++s) Step();
    }
}

// Returns a buffer of at least n elements that is kept between calls and grows when needed. Its
// contents are leftovers or uninitialised, so a filter must write before it reads. The pointer
// holds until a larger request for the same slot or until ReleaseScratch.
template <typename T>
T* DenoiseSpan::Scratch<T>::Get(size_t n) {
    if (size < n) {
        data.reset();  // the old plane goes before the larger one is taken
        data.reset(new T[n]);
        size = n;
    }
    return data.get();
}

// Float and byte slots are numbered separately: slot 0 here and slot 0 of ByteScratch are
// different buffers.
float* DenoiseSpan::FloatScratch(int slot, size_t n) { return floats_[static_cast<size_t>(slot)].Get(n); }
uint8_t* DenoiseSpan::ByteScratch(int slot, size_t n) { return bytes_[static_cast<size_t>(slot)].Get(n); }

// Frees the buffers and resets their sizes, so a later request allocates afresh. Pointers handed
// out earlier are dead after this.
void DenoiseSpan::ReleaseScratch() {
    for (auto& f : floats_) f = {};
    for (auto& b : bytes_) b = {};
}

namespace {

// Scratch slots: float plane 0 the float box blur of a whole plane (the structure
// tensor and the flat mask's edge measure are blurred band by band, without one).
// Byte planes 0 the byte box blur, 1 the first pass of the two-pass filters and the
// flat mask's erosion.
constexpr int kFloatBlur = 0;
// The first pass and the erosion can share slot 1 because neither runs while the other's data is
// still needed. The blur has a slot of its own, so a filter could hold slot 1 across a
// BoxBlurPlane call.
constexpr int kByteBlur = 0, kFirstPass = 1, kErosion = 1;

// The cast comes before the multiplication, so the index of a large picture does not overflow int.
inline size_t At(int x, int y, int w) { return static_cast<size_t>(y) * w + x; }
inline int Cl(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// A row with `r` copies of its edge samples on either side, so that the window
// loops below run without clamping (and vectorise).
template <typename T>
void PadRow(const T* row, int w, int r, std::vector<T>& pad) {
    // Sample x - r + k of the row sits at pad[k + x]. With r = 2 the row 5 7 9 becomes 5 5 5 7 9 9
    // 9. The row must have at least one sample.
    pad.resize(static_cast<size_t>(w) + 2 * r);
    std::fill(pad.begin(), pad.begin() + r, row[0]);
    std::copy(row, row + w, pad.begin() + r);
    std::fill(pad.begin() + r + w, pad.end(), row[w - 1]);
}

// Central differences of a byte plane at (x, y).
inline void Gradient(const BytePlane& s, int w, int h, int x, int y, float& gx, float& gy) {
    // The difference is not halved, so it spans -255 to 255. At a border the missing neighbour is
    // replaced by the pixel itself, which leaves a one-sided difference.
    gx = static_cast<float>(s[At(std::min(x + 1, w - 1), y, w)]) - static_cast<float>(s[At(std::max(x - 1, 0), y, w)]);
    gy = static_cast<float>(s[At(x, std::min(y + 1, h - 1), w)]) - static_cast<float>(s[At(x, std::max(y - 1, 0), w)]);
}

} // namespace

// Blurs rows into scratch, then columns into dst, with running sums that make the cost independent
// of the radius. The row pass has finished before dst is written, so src and dst may be the same
// plane, and several callers rely on that. A radius of 0 or less leaves dst untouched. Both
// divisions round down.
void BoxBlurPlane(DenoiseSpan& span, const BytePlane& src, BytePlane& dst, int w, int h, int radius) {
    if (radius <= 0 || w <= 0 || h <= 0) return;
    const int R = radius, div = 2 * R + 1;
    uint8_t* const tmp = span.ByteScratch(kByteBlur, static_cast<size_t>(w) * h);
    span.RunRowsInChunks(h, [&](int y) {
        const uint8_t* s = src.data() + At(0, y, w);
        uint8_t* t = tmp + At(0, y, w);
        int sum = 0;
        // The window of the first pixel, with the edge sample repeated. For R = 1 and the row 10
        // 20 60 the sum is 10 + 10 + 20 = 40, giving 13; the next step adds 60 and drops 10,
        // giving 90 / 3 = 30.
        for (int k = -R; k <= R; ++k) sum += s[Cl(k, w - 1)];
        t[0] = static_cast<uint8_t>(sum / div);
        for (int x = 1; x < w; ++x) {
            sum += s[std::min(x + R, w - 1)] - s[std::max(x - R - 1, 0)];
            t[x] = static_cast<uint8_t>(sum / div);
        }
    });
    dst.resize(static_cast<size_t>(w) * h);
    // Columns in strips, each strip walking down the rows with one running sum per
    // column: every step reads and writes whole cache lines.
    constexpr int kStrip = 256;
    ParallelForBands(0, w, kStrip, [&](int x0, int x1) {
        // One sum per column of the strip, so a strip must not be wider than kStrip, the band size
        // passed above.
        int sums[kStrip];
        const int n = x1 - x0;
        for (int i = 0; i < n; ++i) sums[i] = 0;
        for (int k = -R; k <= R; ++k) {
            const uint8_t* t = tmp + At(x0, Cl(k, h - 1), w);
            for (int i = 0; i < n; ++i) sums[i] += t[i];
        }
        uint8_t* d = dst.data() + At(x0, 0, w);
        for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(sums[i] / div);
        for (int y = 1; y < h; ++y) {
            const uint8_t* add = tmp + At(x0, std::min(y + R, h - 1), w);
            const uint8_t* sub = tmp + At(x0, std::max(y - R - 1, 0), w);
            d = dst.data() + At(x0, y, w);
            for (int i = 0; i < n; ++i) {
                // Row y + R enters the window and row y - R - 1 leaves it. Both are clamped as in
                // the first window, so the sum always covers div samples.
                sums[i] += add[i] - sub[i];
                d[i] = static_cast<uint8_t>(sums[i] / div);
            }
        }
    });
}

// Pulls a luma outlier back to the third highest or third lowest value of its 3 x 3 window and
// gives it the mean chroma of its neighbours. Reading from copies keeps a repaired pixel from
// influencing the next decision and lets rows run in parallel.
void DespecklePlanes(DenoiseSpan& span, BytePlane& yp, BytePlane& cb, BytePlane& cr, int w, int h, int thresh) {
    const BytePlane ly = yp, lcb = cb, lcr = cr;
    span.RunRowsInChunks(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            int s[9], n = 0, sumCb = 0, sumCr = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const size_t i = At(Cl(x + dx, w - 1), Cl(y + dy, h - 1), w);
                    s[n++] = ly[i];
                    if (dx || dy) sumCb += lcb[i], sumCr += lcr[i];
                }
            std::sort(s, s + 9);
            const int c = ly[At(x, y, w)];
            int v = c;
            // s[6] is the third highest of nine, so a speck of up to two bright pixels in the
            // window does not raise it. With a threshold of 35, a 180 among 100s exceeds 135 and
            // becomes 100; a 130 stays.
            if (c > s[6] + thresh) v = s[6];
            else if (c < s[2] - thresh) v = s[2];
            if (v != c) {
                const size_t i = At(x, y, w);
                yp[i] = static_cast<uint8_t>(v);
                cb[i] = static_cast<uint8_t>(sumCb / 8);
                cr[i] = static_cast<uint8_t>(sumCr / 8);
            }
        }
    });
}

// Approximates the two-dimensional bilateral filter by a row pass into scratch and a column pass
// from it. The spatial table is indexed by distance and needs radius + 1 entries; the range table
// is indexed by the byte difference and needs 256.
void BilateralPlane(DenoiseSpan& span, const BytePlane& src, BytePlane& dst, int w, int h, int radius,
                    const std::vector<float>& spatial, const std::vector<float>& range) {
    const int R = radius;
    uint8_t* const tmp = span.ByteScratch(kFirstPass, static_cast<size_t>(w) * h);
    span.RunRowsInChunks(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const int c = src[At(x, y, w)];
            float sum = 0, weights = 0;
            for (int k = -R; k <= R; ++k) {
                const int v = src[At(Cl(x + k, w - 1), y, w)];
                // The centre sample has weight 1 with Denoise's tables, so the weight sum cannot
                // be zero. For a range sigma of 18, a difference of 18 weighs about 0.61 and one
                // of 90 almost nothing, which preserves edges.
                const float wt = spatial[std::abs(k)] * range[std::abs(v - c)];
                sum += static_cast<float>(v) * wt;
                weights += wt;
            }
            tmp[At(x, y, w)] = ClampByte(RoundI(sum / weights));
        }
    });
    dst.resize(static_cast<size_t>(w) * h);
    span.RunRowsInChunks(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            // The second pass compares against the row-filtered centre, not the source value,
            // since its neighbours are row-filtered too.
            const int c = tmp[At(x, y, w)];
            float sum = 0, weights = 0;
            for (int k = -R; k <= R; ++k) {
                const int v = tmp[At(x, Cl(y + k, h - 1), w)];
                const float wt = spatial[std::abs(k)] * range[std::abs(v - c)];
                sum += static_cast<float>(v) * wt;
                weights += wt;
            }
            dst[At(x, y, w)] = ClampByte(RoundI(sum / weights));
        }
    });
}

// Averages chroma with weights taken from luma differences in the guide, so colour is not mixed
// across a luma edge even where the chroma itself is noisy. Distance plays no part within the
// window. Both passes read the same guide, which must not change meanwhile.
void GuidedChromaPlane(DenoiseSpan& span, const BytePlane& src, BytePlane& dst, const BytePlane& guide, int w,
                       int h, int radius, const std::vector<float>& range) {
    if (radius <= 0) return;
    const int R = radius;
    uint8_t* const tmp = span.ByteScratch(kFirstPass, static_cast<size_t>(w) * h);
    span.RunRowsInChunks(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const int g0 = guide[At(x, y, w)];
            float sum = 0, weights = 0;
            for (int k = -R; k <= R; ++k) {
                const size_t i = At(Cl(x + k, w - 1), y, w);
                // With the table Denoise passes, a luma difference of 14 weighs about 0.61 and one
                // of 56 about 0.0003. The centre weighs 1, so the division below is sound.
                const float wt = range[std::abs(guide[i] - g0)];
                sum += static_cast<float>(src[i]) * wt;
                weights += wt;
            }
            tmp[At(x, y, w)] = ClampByte(RoundI(sum / weights));
        }
    });
    dst.resize(static_cast<size_t>(w) * h);
    span.RunRowsInChunks(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const int g0 = guide[At(x, y, w)];
            float sum = 0, weights = 0;
            for (int k = -R; k <= R; ++k) {
                const size_t i = At(x, Cl(y + k, h - 1), w);
                const float wt = range[std::abs(guide[i] - g0)];
                sum += static_cast<float>(tmp[i]) * wt;
                weights += wt;
            }
            dst[At(x, y, w)] = ClampByte(RoundI(sum / weights));
        }
    });
}

namespace {

// The box blur of a float plane in place. Each output is the sum of its window taken
// in window order from 0, then divided: the same sums whatever the loop shape.
void BoxBlurFloats(DenoiseSpan& span, float* p, int w, int h, int radius) {
    if (radius <= 0) return;
    const int R = radius;
    const float div = static_cast<float>(2 * R + 1);
    float* const tmp = span.FloatScratch(kFloatBlur, static_cast<size_t>(w) * h);
    span.RunRowsInChunks(h, [&](int y) {
        // Kept per thread, so that the padding buffer is not allocated again for each row and
        // workers do not share it.
        thread_local std::vector<float> pad;
        PadRow(p + At(0, y, w), w, R, pad);
        float* t = tmp + At(0, y, w);
        for (int x = 0; x < w; ++x) t[x] = 0;
        // Adds the whole row once per window offset instead of sliding a running sum, which would
        // carry float rounding errors along the row.
        for (int k = 0; k <= 2 * R; ++k) {
            const float* s = pad.data() + k;
            for (int x = 0; x < w; ++x) t[x] += s[x];
        }
        for (int x = 0; x < w; ++x) t[x] = t[x] / div;
    });
    span.RunRowsInChunks(h, [&](int y) {
        float* o = p + At(0, y, w);
        for (int x = 0; x < w; ++x) o[x] = 0;
        for (int k = -R; k <= R; ++k) {
            const float* s = tmp + At(0, Cl(y + k, h - 1), w);
            for (int x = 0; x < w; ++x) o[x] += s[x];
        }
        for (int x = 0; x < w; ++x) o[x] = o[x] / div;
    });
}

// A band of rows of float planes blurred as BoxBlurFloats blurs whole planes (the
// same sums in the same order), made from unblurred rows that a fill function writes
// for any row y. The band keeps its window's halo of rows, so no float plane of the
// picture's size is needed.
class BlurredBand {
public:
    BlurredBand(int planes, int w, int h, int radius) : planes_(planes), w_(w), h_(h), R_(radius) {}

    // Works out rows [y0, y1); fill(y, rows) writes row y of each plane into rows[c].
    template <typename Fill>
    void Make(int y0, int y1, Fill fill) {
        const size_t w = static_cast<size_t>(w_);
        y0_ = y0;
        // Planes lie one after another, each with y1 - y0 rows.
        out_.resize(static_cast<size_t>(planes_) * (y1 - y0) * w);
        std::vector<float*> rows(static_cast<size_t>(planes_));
        // Without a blur there is no halo, and the fill function writes straight into the output.
        if (R_ <= 0) {
            for (int y = y0; y < y1; ++y) {
                for (int c = 0; c < planes_; ++c) rows[c] = Out(c, y);
                fill(y, rows.data());
            }
            return;
        }
        const float div = static_cast<float>(2 * R_ + 1);
        // The halo is cut at the picture's borders. Rows 32 to 64 with radius 3 in a picture of
        // 100 rows need rows 29 to 67, so 38 are held.
        const int t0 = std::max(y0 - R_, 0), t1 = std::min(y1 + R_, h_);
        const size_t rowsHeld = static_cast<size_t>(t1 - t0);
        // Holds one unblurred row per plane, overwritten for each y; what is kept is its
        // horizontal blur.
        raw_.resize(static_cast<size_t>(planes_) * w);
        horiz_.resize(static_cast<size_t>(planes_) * rowsHeld * w);
        auto horiz = [&](int c, int y) { return horiz_.data() + (static_cast<size_t>(c) * rowsHeld + (y - t0)) * w; };
        for (int y = t0; y < t1; ++y) {
            for (int c = 0; c < planes_; ++c) rows[c] = raw_.data() + static_cast<size_t>(c) * w;
            fill(y, rows.data());
            for (int c = 0; c < planes_; ++c) {
                PadRow(rows[c], w_, R_, pad_);
                float* t = horiz(c, y);
                for (int x = 0; x < w_; ++x) t[x] = 0;
                for (int k = 0; k <= 2 * R_; ++k) {
                    const float* s = pad_.data() + k;
                    for (int x = 0; x < w_; ++x) t[x] += s[x];
                }
                for (int x = 0; x < w_; ++x) t[x] = t[x] / div;
            }
        }
        for (int y = y0; y < y1; ++y)
            for (int c = 0; c < planes_; ++c) {
                float* o = Out(c, y);
                for (int x = 0; x < w_; ++x) o[x] = 0;
                for (int k = -R_; k <= R_; ++k) {
                    // The clamp is to the picture, not to the band, so rows next to a band's
                    // border get the same result as in a whole-plane blur. The clamped row still
                    // lies within [t0, t1), because the halo was cut at the same borders.
                    const float* s = horiz(c, Cl(y + k, h_ - 1));
                    for (int x = 0; x < w_; ++x) o[x] += s[x];
                }
                for (int x = 0; x < w_; ++x) o[x] = o[x] / div;
            }
    }

    // Plane c's blurred row y (within the last Make's rows).
    const float* Row(int c, int y) const {
        // The number of rows per plane is recovered from the size of out_, and y0_ turns the
        // picture's row into the band's. The pointer is valid until the next Make.
        return out_.data() + (static_cast<size_t>(c) * (out_.size() / planes_ / w_) + (y - y0_)) * w_;
    }

private:
    float* Out(int c, int y) {
        return out_.data() + (static_cast<size_t>(c) * (out_.size() / planes_ / w_) + (y - y0_)) * w_;
    }

    int planes_, w_, h_, R_;
    int y0_ = 0;
    std::vector<float> raw_, pad_, horiz_, out_;
};

} // namespace

// Blurs in place; a radius of 0 or less changes nothing.
void BoxBlurF(DenoiseSpan& span, FloatPlane& p, int w, int h, int radius) {
    BoxBlurFloats(span, p.data(), w, h, radius);
}

// Finds the local edge direction of each pixel from the structure tensor, averages samples along
// it and blends the result in by a weight from the edge strength. src and dst must be different
// planes, because neighbours are read from src while other bands write dst. The range table needs
// 256 entries.
void FlowSmoothPlane(DenoiseSpan& span, float edgeRef, const BytePlane& src, BytePlane& dst, int w, int h,
                     int radius, const std::vector<float>& range, bool onEdges, const BytePlane& flat) {
    if (radius <= 0) return;
    const int R = radius;
    const size_t n = static_cast<size_t>(w) * h;
    dst.resize(n);
    // The structure tensor (gradient products box-blurred with radius 3) is made band
    // by band beside the smoothing: one pass that stands for the tensor pass, three
    // two-pass blurs and the smoothing pass.
    span.RunBandsInChunks(h, 8, [&](int yb0, int yb1) {
        BlurredBand tensor(3, w, h, 3);
        tensor.Make(yb0, yb1, [&](int y, float* const* rows) {
            for (int x = 0; x < w; ++x) {
                float gx, gy;
                Gradient(src, w, h, x, y, gx, gy);
                rows[0][x] = gx * gx, rows[1][x] = gx * gy, rows[2][x] = gy * gy;
            }
        });
        for (int y = yb0; y < yb1; ++y) {
            const float* const jxx = tensor.Row(0, y);
            const float* const jxy = tensor.Row(1, y);
            const float* const jyy = tensor.Row(2, y);
            for (int x = 0; x < w; ++x) {
                const size_t i = At(x, y, w);
                const int c = src[i];
                // The trace of the tensor, the blurred squared gradient length, serves as edge
                // strength.
                const float T = jxx[x] + jyy[x];
                float wt;
                if (onEdges) {
                    // Rises with edge strength: for an edgeRef of 392, a T of 392 gives 0.5 and a
                    // T of 0 gives 0. The other branch falls instead, and a mask value of 255
                    // there cancels the smoothing, leaving such areas to LowFreqPlane.
                    wt = T / (T + edgeRef);
                } else {
                    wt = edgeRef / (edgeRef + T);
                    if (!flat.empty()) wt *= 1.0f - static_cast<float>(flat[i]) / 255.0f;
                }
                // Skips the costly sampling where the blend would hardly show. The negated test
                // also catches a NaN weight, which would pass a plain less-than test.
                if (!(wt >= 0.02f)) {
                    dst[i] = static_cast<uint8_t>(c);
                    continue;
                }
                // Half the arctangent is the main gradient direction, and the quarter turn added
                // makes it run along the edge. For a vertical edge jxx alone is above 0, the
                // arctangent is 0 and the samples go up and down the column.
                const float theta = 0.5f * std::atan2(2.0f * jxy[x], jxx[x] - jyy[x]) + 1.5707963f;
                const float dx = std::cos(theta), dy = std::sin(theta);
                // The centre counts with weight 1, so weights cannot be zero.
                float sum = static_cast<float>(c), weights = 1.0f;
                for (int k = 1; k <= R; ++k)
                    for (int s = -1; s <= 1; s += 2) {
                        // Positions are clamped before the conversion to int, so truncation acts
                        // as floor and the four bilinear samples lie within the plane.
                        const float px = std::clamp(static_cast<float>(x) + k * dx * s, 0.0f, static_cast<float>(w - 1));
                        const float py = std::clamp(static_cast<float>(y) + k * dy * s, 0.0f, static_cast<float>(h - 1));
                        const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
                        const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                        const float fx = px - static_cast<float>(x0), fy = py - static_cast<float>(y0);
                        const float top = src[At(x0, y0, w)] * (1 - fx) + src[At(x1, y0, w)] * fx;
                        const float bottom = src[At(x0, y1, w)] * (1 - fx) + src[At(x1, y1, w)] * fx;
                        const float v = top * (1 - fy) + bottom * fy;
                        // The distance weight falls in a straight line: 0.8, 0.6, 0.4 and 0.2 for
                        // R = 4.
                        const float weight = (1.0f - static_cast<float>(k) / static_cast<float>(R + 1)) *
                                             range[std::min(std::abs(RoundI(v) - c), 255)];
                        sum += weight * v;
                        weights += weight;
                    }
                dst[i] = ClampByte(RoundI(static_cast<float>(c) + (sum / weights - static_cast<float>(c)) * wt));
            }
        }
    });
}

// Builds a mask that is high where luma is flat and low near edges and in areas whose two chroma
// values both lie below neutral. It is then eroded so that a high value vouches for the whole
// window around a pixel, and blurred so that it fades out gradually.
void FlatMaskPlane(DenoiseSpan& span, float edgeRef, const BytePlane& luma, const BytePlane& cb,
                   const BytePlane& cr, BytePlane& dst, int w, int h, int radius) {
    if (radius <= 0 || w <= 0 || h <= 0) return;
    const int R = radius;
    const size_t n = static_cast<size_t>(w) * h;
    // The chroma is blurred first, so that the colour test below does not follow single noisy
    // pixels.
    BytePlane cbs = cb, crs = cr;
    BoxBlurPlane(span, cbs, cbs, w, h, 6);
    BoxBlurPlane(span, crs, crs, w, h, 6);
    dst.resize(n);
    // The edge measure (squared gradient, box-blurred with radius 2) is made band by
    // band beside the mask: one pass that stands for the measure's pass, its two-pass
    // blur and the mask pass.
    span.RunBandsInChunks(h, 4, [&](int y0, int y1) {
        BlurredBand measure(1, w, h, 2);
        measure.Make(y0, y1, [&](int y, float* const* rows) {
            for (int x = 0; x < w; ++x) {
                float gx, gy;
                Gradient(luma, w, h, x, y, gx, gy);
                rows[0][x] = gx * gx + gy * gy;
            }
        });
        for (int y = y0; y < y1; ++y) {
            const float* const trace = measure.Row(0, y);
            for (int x = 0; x < w; ++x) {
                const size_t i = At(x, y, w);
                const int m = std::min(128 - cbs[i], 128 - crs[i]);
                // m is above 0 only if both chroma values are below 128. Values of 122 and 110
                // give distances 6 and 18, so m = 6 and the mask is halved; from 12 on it is 0.
                const float f = m <= 0 ? 1.0f : (m >= 12 ? 0.0f : 1.0f - static_cast<float>(m) / 12.0f);
                // With f = 1 and an edgeRef of 392, a trace of 1568 gives 255 * 392 / 1960 = 51.
                dst[i] = ClampByte(RoundI(255.0f * f * edgeRef / (edgeRef + trace[x])));
            }
        }
    });
    // Erosion: the minimum over the window, along rows and then along columns.
    uint8_t* const tmp = span.ByteScratch(kErosion, n);
    span.RunRowsInChunks(h, [&](int y) {
        thread_local std::vector<uint8_t> pad;
        PadRow(dst.data() + At(0, y, w), w, R, pad);
        uint8_t* t = tmp + At(0, y, w);
        // 255 is the neutral start for a minimum of bytes.
        for (int x = 0; x < w; ++x) t[x] = 255;
        for (int k = 0; k <= 2 * R; ++k) {
            const uint8_t* s = pad.data() + k;
            for (int x = 0; x < w; ++x) t[x] = std::min(t[x], s[x]);
        }
    });
    span.RunRowsInChunks(h, [&](int y) {
        uint8_t* o = dst.data() + At(0, y, w);
        for (int x = 0; x < w; ++x) o[x] = 255;
        for (int k = -R; k <= R; ++k) {
            const uint8_t* s = tmp + At(0, Cl(y + k, h - 1), w);
            for (int x = 0; x < w; ++x) o[x] = std::min(o[x], s[x]);
        }
    });
    // Half the erosion radius, and at least 1 so that the blur does take place. Since it does not
    // exceed the erosion radius, a pixel that was 0 before the erosion is still 0 afterwards.
    BoxBlurPlane(span, dst, dst, w, h, std::max(R / 2, 1));
}

// Pulls the plane towards its own wide box blur in proportion to the mask, which removes broad
// blotches that the small filters leave. An empty mask or a strength that is not above 0 leaves
// the plane as it is.
void LowFreqPlane(DenoiseSpan& span, float strength, BytePlane& plane, const BytePlane& mask, int w, int h,
                  int radius) {
    if (radius < 1 || !(strength > 0) || mask.empty()) return;
    BytePlane blur = plane;
    BoxBlurPlane(span, blur, blur, w, h, radius);
    span.RunRowsInChunks(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = At(x, y, w);
            const float a = static_cast<float>(mask[i]) * strength / 255.0f;
            // At mask 255 and strength 0.5, a pixel of 100 with a blur of 110 becomes 105. The
            // blur is complete by now and a pixel reads no neighbour, so writing in place is
            // sound.
            plane[i] = ClampByte(RoundI(a * static_cast<float>(blur[i] - plane[i]) + static_cast<float>(plane[i])));
        }
    });
}

// Sharpens by repeated correction: the estimate is blurred, compared with the observed plane, and
// moved by a share of the difference. The observed plane and its limits stay fixed throughout.
void UnblurPlane(DenoiseSpan& span, float amount, BytePlane& plane, int w, int h, int iterations) {
    const BytePlane obs = plane;
    BytePlane est = plane;
    const size_t n = static_cast<size_t>(w) * h;
    BytePlane lo(n), hi(n);
    span.RunRowsInChunks(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            uint8_t mn = 255, mx = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // The limits come from the observed plane, not the estimate, so further
                    // iterations cannot widen them.
                    const uint8_t v = obs[At(Cl(x + dx, w - 1), Cl(y + dy, h - 1), w)];
                    mn = std::min(mn, v), mx = std::max(mx, v);
                }
            lo[At(x, y, w)] = mn, hi[At(x, y, w)] = mx;
        }
    });
    for (int it = 0; it < iterations; ++it) {
        BytePlane blur = est;
        BoxBlurPlane(span, blur, blur, w, h, 1);
        span.RunRowsInChunks(h, [&](int y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = At(x, y, w);
                // With amount 0.8, an observed 120 against a blurred 100 adds 16. The clamp to the
                // 3 x 3 range then prevents halos and also keeps the value within a byte.
                const int v = est[i] + RoundI(amount * static_cast<float>(obs[i] - blur[i]));
                est[i] = static_cast<uint8_t>(std::clamp(v, int(lo[i]), int(hi[i])));
            }
        });
    }
    plane = est;
}

} // namespace tq
