// Effect 102, DynamicPencil: quick pencil work. Thousands of strokes start at random
// dark places, head along the local edge (or along one of two hatching angles where
// the picture is flat), steer towards darker pixels and fade out like a pencil
// lifting off the paper; each step darkens the drawing towards the picture's tone.
// An optional local-contrast step prepares the picture and an optional colour pass
// tints the grey drawing.
#include "effects/drawing/dynamic_pencil_effect.h"

#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/plane_memory.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/large_buffer.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace tq {

namespace {

constexpr int kRowChunk = 64;
constexpr int kMaxSteps = 5000;
constexpr int kProbes = 16;
constexpr double kProbeFirst = -1.2;
constexpr double kProbeStep = 0.17142857142857143;
constexpr int kContrastRadius = 4;  // 9 x 9 window
constexpr int kContrastBand = 32;   // rows of the local-contrast pass a task takes

inline int Draw(LcgRandom& rng, int n) {
    if (n <= 0) {
        rng.Step();
        return 0;
    }
    return rng.Next(n);
}

// Round half to even for the small coordinates of the walks (|v| < 2^51), without a
// library call: adding and removing 1.5 * 2^52 rounds in the current (nearest-even)
// mode.
inline int RoundCoord(double v) {
    constexpr double kMagic = 6755399441055744.0;
    return static_cast<int>((v + kMagic) - kMagic);
}

// body(y0, y1) over bands of `grain` rows on pool threads, in one parallel loop; the
// calling thread asks about cancellation before each band it takes (only it can).
void ParallelRowsCancellable(int rows, const std::function<void(int, int)>& body, int grain = 8) {
    CheckCancellation();
    const std::thread::id caller = std::this_thread::get_id();
    ParallelForBands(0, rows, grain, [&](int y0, int y1) {
        if (std::this_thread::get_id() == caller) CheckCancellation();
        body(y0, y1);
    });
}

inline int SumRgb(uint32_t p) { return PixR(p) + PixG(p) + PixB(p); }

// A working plane of `count` values (contents undefined).
template <typename T>
LargeArray<T> MakePlane(size_t count) {
    return NewPlaneArray<T>(count);
}

// A picture word flattened over white (alpha kept; nearly transparent pixels white).
inline uint32_t FlattenedOverWhite(uint32_t p) {
    const int a = PixA(p);
    if (a == 255) return p;  // opaque: nothing to add
    if (a <= 9) return MakePix(a, 255, 255, 255);
    const int white = 255 - a;
    return MakePix(a, std::min(255, PixR(p) + white), std::min(255, PixG(p) + white), std::min(255, PixB(p) + white));
}

// The working planes a row of the flattened picture starts: the picture itself,
// each pixel's R + G + B and the drawing (white at the start).
struct StartPlanes {
    uint32_t* pix;
    uint16_t* sums;
    uint8_t* drawing;
    // The sums and the drawing of row y, whose pixels are in `pix`.
    void FinishRow(size_t o, int w) const {
        for (int x = 0; x < w; ++x) sums[o + x] = static_cast<uint16_t>(SumRgb(pix[o + x]));
        std::fill(drawing + o, drawing + o + w, 255);
    }
};

// The picture flattened over white, into the planes.
void Flatten(const QImage& src, const StartPlanes& planes) {
    const int w = src.width();
    ParallelRowsCancellable(src.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            const size_t o = static_cast<size_t>(y) * w;
            uint32_t* out = planes.pix + o;
            for (int x = 0; x < w; ++x) out[x] = FlattenedOverWhite(row[x]);
            planes.FinishRow(o, w);
        }
    });
}

// The picture flattened over white with local contrast, into the planes: every channel
// moves away from a blend of its 9 x 9 neighbourhood's mean (2/3) and the picture's
// mean (1/3), all of the flattened picture.
void FlattenWithLocalContrast(const QImage& src, const StartPlanes& planes, int contrast) {
    CheckCancellation();
    const int w = src.width(), h = src.height();
    const size_t count = static_cast<size_t>(w) * h;
    // The channel sums by bands of rows, added up in band order.
    const int bands = (h + kRowChunk - 1) / kRowChunk;
    std::vector<std::array<int64_t, 3>> bandSums(bands);
    ParallelFor(0, bands, [&](int band) {
        int64_t s[3] = {0, 0, 0};
        for (int y = band * kRowChunk; y < std::min(h, (band + 1) * kRowChunk); ++y) {
            const uint32_t* row = ConstRow(src, y);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = FlattenedOverWhite(row[x]);
                s[0] += PixR(p);
                s[1] += PixG(p);
                s[2] += PixB(p);
            }
        }
        bandSums[band] = {s[0], s[1], s[2]};
    });
    int64_t sum[3] = {0, 0, 0};
    for (const auto& s : bandSums)
        for (int c = 0; c < 3; ++c) sum[c] += s[c];
    const int mean[3] = {static_cast<int>(sum[0] / static_cast<int64_t>(count)),
                         static_cast<int>(sum[1] / static_cast<int64_t>(count)),
                         static_cast<int>(sum[2] / static_cast<int64_t>(count))};
    // The push away from the blended mean for each difference -255..255.
    std::array<int, 511> push{};
    for (int d = -255; d <= 255; ++d) push[d + 255] = RoundI(d * contrast / 100.0);
    // Rows in bands of kContrastBand: each band first sums the window's rows above
    // its first row.
    ParallelRowsCancellable(
        h,
        [&](int y0, int y1) {
            // Per channel, column sums over the window's rows (rows beyond the edges
            // repeat the edge rows), moved down a row at a time.
            std::vector<int> cols(static_cast<size_t>(w) * 3);
            int* const col[3] = {cols.data(), cols.data() + w, cols.data() + 2 * static_cast<size_t>(w)};
            auto addRow = [&](int y, int sign) {
                const uint32_t* row = ConstRow(src, std::clamp(y, 0, h - 1));
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = FlattenedOverWhite(row[x]);
                    col[0][x] += sign * PixR(p);
                    col[1][x] += sign * PixG(p);
                    col[2][x] += sign * PixB(p);
                }
            };
            for (int dy = -kContrastRadius; dy <= kContrastRadius; ++dy) addRow(y0 + dy, 1);
            for (int y = y0; y < y1; ++y) {
                if (y > y0) {
                    addRow(y + kContrastRadius, 1);
                    addRow(y - kContrastRadius - 1, -1);
                }
                // The window's sum along the row, columns beyond the edges repeating
                // the edge columns.
                int win[3];
                for (int c = 0; c < 3; ++c) {
                    win[c] = 0;
                    for (int i = -kContrastRadius; i <= kContrastRadius; ++i) win[c] += col[c][std::clamp(i, 0, w - 1)];
                }
                const uint32_t* row = ConstRow(src, y);
                const size_t o = static_cast<size_t>(y) * w;
                uint32_t* dst = planes.pix + o;
                for (int x = 0; x < w; ++x) {
                    if (x > 0) {
                        const int in = std::min(x + kContrastRadius, w - 1), out = std::max(x - kContrastRadius - 1, 0);
                        for (int c = 0; c < 3; ++c) win[c] += col[c][in] - col[c][out];
                    }
                    const uint32_t p = FlattenedOverWhite(row[x]);
                    const int ch[3] = {PixR(p), PixG(p), PixB(p)};
                    int v[3];
                    for (int c = 0; c < 3; ++c) {
                        // The window less its middle pixel, never negative.
                        const int local = static_cast<int>(static_cast<unsigned>(win[c] - ch[c]) / 80u);
                        const int m = static_cast<int>(static_cast<unsigned>(2 * local + mean[c]) / 3u);
                        v[c] = ClampByte(ch[c] + push[ch[c] - m + 255]);
                    }
                    dst[x] = MakePix(PixA(p), v[0], v[1], v[2]);
                }
                planes.FinishRow(o, w);
            }
        },
        kContrastBand);
}

// Tints a grey drawing value v with the picture's colour (r, g, b) at strength k.
uint32_t TintPixel(int v, int r, int g, int b, double k) {
    if (v >= 201) return MakePix(255, v, v, v);
    const int lum = (30 * r + 59 * g + 11 * b) / 100;
    const int chroma = std::max({r, g, b}) - std::min({r, g, b});
    int t[3] = {v, v, v};
    if (chroma >= 10 && lum > 4) {
        double ratio = static_cast<double>(v) / lum;
        if (ratio < 0.7) ratio = 0.7 * ratio + 0.21;
        const double s = std::min(1.0, chroma / 50.0);
        const int c[3] = {r, g, b};
        for (int i = 0; i < 3; ++i) {
            const int tc = ClampByte(RoundI(ratio * c[i]));
            t[i] = RoundI((1 - s) * v + s * tc);
        }
    }
    int o[3];
    for (int i = 0; i < 3; ++i) o[i] = RoundI((1 - k) * v + k * t[i]);
    return MakePix(255, o[0], o[1], o[2]);
}

constexpr int kMaxDarkenParts = 64;
// Pixels of a darkening part, where the picture allows: its drawing and sums (3 bytes
// a pixel) then stay in a core's second-level cache while the part's positions, read
// in order, hit them at random. (Smaller parts cost more in sorting than they save.)
constexpr int kDarkenPartPixels = 65536;

// The drawing's pixels are shared out by index ranges for darkening, one range per
// part: part(q) = (q * mul) >> 32, at most parts - 1 for every pixel.
struct DarkenParts {
    int parts = 1;
    uint64_t mul = 0;
    DarkenParts(uint32_t count, int n) : parts(std::clamp(n, 1, kMaxDarkenParts)) {
        mul = (static_cast<uint64_t>(parts) << 32) / std::max<uint32_t>(count, 1);
    }
    int Of(uint32_t q) const { return static_cast<int>((q * mul) >> 32); }
};

// Walks traced in bands of plans; each band's positions are then sorted by part,
// keeping their order within a part. starts[band * (parts + 1) + part] is where the
// band's positions of that part begin in `sorted`.
struct TracedBatch {
    WorkPlane<uint32_t> sorted;
    std::vector<size_t> starts;
};

// Everything the walks read: the picture, fixed for the whole run.
struct WalkSetup {
    int w = 0, h = 0, blend = 0;
    const uint32_t* pix = nullptr;   // flattened picture
    // Per pixel: bits 0-9 R + G + B, bit 10 "random direction", bit 11 "wavering
    // steps" (both for a walk starting there).
    uint16_t* cells = nullptr;
    int stepsFor[13] = {};  // steps of a walk by its starting pressure
    double pressureKeep = 0;
    int darkenDivisor = 8;
    int blendThird = 0;
    double waverSlack = 0;  // see WaveringSlack
    std::vector<uint32_t> jumpMul, jumpAdd;  // the generator advanced by n draws: seed * mul + add
    // Darkening: the step for 3 x drawing - picture sum + 765, and 1.1 x red limited to 255.
    std::array<int16_t, 1531> darkenStep{};
    std::array<uint8_t, 256> brightened{};
};

constexpr uint16_t kSumMask = 0x3FF;
constexpr uint16_t kInfoRandomDir = 1u << 10;
constexpr uint16_t kInfoWavering = 1u << 11;

// Strongest channel gradient (Scharr weights 3, 10, 3) at an interior pixel.
inline void GradientAt(const WalkSetup& ws, int x, int y, int& gyMax, int& gxMax) {
    const uint32_t* up = ws.pix + static_cast<size_t>(y - 1) * ws.w;
    const uint32_t* mid = up + ws.w;
    const uint32_t* dn = mid + ws.w;
    gyMax = INT32_MIN;
    gxMax = INT32_MIN;
    for (int shift = 0; shift <= 16; shift += 8) {
        auto c = [shift](uint32_t p) { return static_cast<int>((p >> shift) & 0xFF); };
        const int gy = 3 * c(up[x - 1]) + 10 * c(up[x]) + 3 * c(up[x + 1]) - 3 * c(dn[x - 1]) - 10 * c(dn[x]) -
                       3 * c(dn[x + 1]);
        const int gx = 3 * c(up[x - 1]) + 10 * c(mid[x - 1]) + 3 * c(dn[x - 1]) - 3 * c(up[x + 1]) -
                       10 * c(mid[x + 1]) - 3 * c(dn[x + 1]);
        gyMax = std::max(gyMax, gy);
        gxMax = std::max(gxMax, gx);
    }
}

void BuildWalkTables(WalkSetup& ws, int length) {
    ws.pressureKeep = length / 1500.0 + 0.7;
    ws.darkenDivisor = (255 - length) / 8 + 8;
    ws.blendThird = ws.blend / 3;
    for (int i = 0; i < 1531; ++i) ws.darkenStep[i] = static_cast<int16_t>((i - 765) / ws.darkenDivisor);
    for (int r = 0; r < 256; ++r) ws.brightened[r] = static_cast<uint8_t>(std::min(255, RoundI(1.1 * r)));
    // Steps of a walk for each starting pressure 0..12.
    int* stepsFor = ws.stepsFor;
    int longest = 1;
    for (int p0 = 0; p0 <= 12; ++p0) {
        double pressure = p0;
        int k = 0;
        while (k < kMaxSteps) {
            ++k;
            pressure *= ws.pressureKeep;
            if (pressure < 0.01) break;
        }
        stepsFor[p0] = k;
        longest = std::max(longest, k);
    }
    const int jumps = std::max(2 * longest + 1, 7);  // also the start tries' look-ahead
    ws.jumpMul.resize(jumps);
    ws.jumpAdd.resize(jumps);
    ws.jumpMul[0] = 1;
    ws.jumpAdd[0] = 0;
    for (int n = 1; n < jumps; ++n) {
        ws.jumpMul[n] = ws.jumpMul[n - 1] * 134775813u;
        ws.jumpAdd[n] = ws.jumpAdd[n - 1] * 134775813u + 1u;
    }
    const int w = ws.w, h = ws.h;
    ParallelRowsCancellable(h - 2, [&](int r0, int r1) {
        for (int y = r0 + 1; y < r1 + 1; ++y) {
            for (int x = 1; x <= w - 2; ++x) {
                const size_t q = static_cast<size_t>(y) * w + x;
                int gy, gx;
                GradientAt(ws, x, y, gy, gx);
                const int mag = std::abs(gy) + std::abs(gx);
                uint16_t v = ws.cells[q];
                if (mag <= ws.blend + 1) v |= kInfoRandomDir;
                if (mag < ws.blend + 1) v |= kInfoWavering;
                ws.cells[q] = v;
            }
        }
    });
}

// One planned walk: where it starts, its direction choice and the generator's state
// for its steps.
struct WalkPlan {
    int x, y;      // start, inside the border
    int cx, cy;    // the drawn start, before it was limited
    int dirCode;   // 0: along the gradient; 1..4: the hatching angles
    uint16_t info;
    int steps;
    uint32_t seed;
    size_t offset;  // first of its positions
};

constexpr double kHatchAngles[5] = {0.0, 3.81229, 0.6707, 2.74159, -0.4};

// The unit steps towards the 16 probes ahead of a walk heading at some angle, and
// straight ahead.
struct ProbeSteps {
    double cos[kProbes], sin[kProbes];
    double straightCos = 0, straightSin = 0;
};

void FillProbeSteps(double theta, ProbeSteps& p) {
    for (int n = 0; n < kProbes; ++n) {
        const double a = theta + (kProbeFirst + n * kProbeStep);
        p.cos[n] = std::cos(a);
        p.sin[n] = std::sin(a);
    }
    p.straightCos = std::cos(theta);
    p.straightSin = std::sin(theta);
}

// The probe steps of the hatching angles (direction codes 1..4), worked out once.
const ProbeSteps* HatchProbeSteps() {
    static const std::array<ProbeSteps, 5> table = [] {
        std::array<ProbeSteps, 5> t;
        for (int d = 0; d < 5; ++d) FillProbeSteps(kHatchAngles[d], t[d]);
        return t;
    }();
    return table.data();
}

// A walk being traced.
struct WalkTrace {
    const WalkPlan* plan = nullptr;
    uint32_t* out = nullptr;
    int k = 0, steps = 0;
    int x = 0, y = 0;
    double cx = 0, cy = 0, theta = 0;
    // A wavering walk steers at random: it never looks at its probes.
    bool wavering = false;
    // A wavering walk turns its heading by the offsets with the sum formulas (see
    // WaveringTurn) unless `exact`; `slack` bounds how far its position may then be
    // from the one std::cos and std::sin of the turned angle give, and `redo` says
    // that a rounding came too close to call: the walk is traced again exactly.
    bool exact = false, redo = false;
    double headingCos = 0, headingSin = 0, slack = 0;
    LcgRandom rng;
    const ProbeSteps* probes = nullptr;
    ProbeSteps own;  // for a walk along the gradient
};

inline void PrefetchAround(const WalkSetup& ws, int x, int y) {
    const uint16_t* row = ws.cells + static_cast<size_t>(y - 1) * ws.w + x;
    for (int r = 0; r < 3; ++r, row += ws.w) {
        __builtin_prefetch(row - 1);
        __builtin_prefetch(row + 1);
    }
}

// cos and sin of a small angle (|a| <= 0.15) by their series: the first term left
// out is below 1e-17.
inline void SmallAngleCosSin(double a, double& c, double& s) {
    const double a2 = a * a;
    c = 1 + a2 * (-1.0 / 2 + a2 * (1.0 / 24 + a2 * (-1.0 / 720 + a2 * (1.0 / 40320 + a2 * (-1.0 / 3628800)))));
    s = a * (1 + a2 * (-1.0 / 6 + a2 * (1.0 / 120 + a2 * (-1.0 / 5040 + a2 * (1.0 / 362880)))));
}

// The unit step of a wavering walk heading at theta (cos and sin given) turned by
// `off`: cos(theta + off) and sin(theta + off) from the sum formulas. Against
// std::cos and std::sin of theta + off (each within an ulp, of an angle rounded
// within half an ulp) it is off by less than 2e-15: both are within an ulp or two
// of the true value.
constexpr double kTurnError = 1e-13;  // that bound with a wide margin

// What a step of a wavering walk can add to the distance between its position from
// WaveringTurn and the one from std::cos and std::sin: the turn's error and the
// rounding of the two sums (an ulp of coordinates below max(w, h) each at most).
double WaveringSlack(int w, int h) { return kTurnError + std::ldexp(static_cast<double>(std::max(w, h)), -51); }

// True when v and any value within `slack` of it may round to different integers.
inline bool NearHalf(double v, double slack) {
    constexpr double kMagic = 6755399441055744.0;
    const double nearest = (v + kMagic) - kMagic;
    return 0.5 - std::fabs(v - nearest) <= slack;
}

// Readies the wavering steps of a walk whose heading is set.
void SetWavering(WalkTrace& t, bool exact) {
    t.exact = exact;
    t.redo = false;
    t.slack = 0;
    if (t.wavering && !exact) {
        t.headingCos = std::cos(t.theta);
        t.headingSin = std::sin(t.theta);
    }
}

void StartTrace(const WalkSetup& ws, const WalkPlan& plan, uint32_t* out, WalkTrace& t, bool exact = false) {
    t.plan = &plan;
    t.out = out;
    t.k = 0;
    t.steps = plan.steps;
    t.x = plan.x;
    t.y = plan.y;
    t.cx = plan.cx;
    t.cy = plan.cy;
    t.wavering = plan.info & kInfoWavering;
    if (plan.dirCode == 0) {
        int gy, gx;
        GradientAt(ws, plan.x, plan.y, gy, gx);
        t.theta = std::atan2(static_cast<double>(gy), static_cast<double>(gx)) + 1.5707;
        if (!t.wavering) {
            FillProbeSteps(t.theta, t.own);
            t.probes = &t.own;
        }
    } else {
        t.theta = kHatchAngles[plan.dirCode];
        t.probes = HatchProbeSteps() + plan.dirCode;
    }
    t.rng.seed = plan.seed;
    SetWavering(t, exact);
    if (!t.wavering) PrefetchAround(ws, t.x, t.y);
}

// One step of a walk: records the pixel it darkens, steers and moves. False when the
// walk has ended.
inline bool StepTrace(const WalkSetup& ws, WalkTrace& t) {
    const int w = ws.w, h = ws.h;
    t.out[t.k] = static_cast<uint32_t>(t.y) * static_cast<uint32_t>(w) + static_cast<uint32_t>(t.x);
    double mc, ms;
    if (t.wavering) {
        t.rng.Step();  // the draw that decides whether to probe: the random offset wins anyway
        const double off = t.rng.NextReal() * 0.3 - 0.15;
        if (t.exact) {
            mc = std::cos(t.theta + off);
            ms = std::sin(t.theta + off);
        } else {
            double co, so;
            SmallAngleCosSin(off, co, so);
            mc = t.headingCos * co - t.headingSin * so;
            ms = t.headingSin * co + t.headingCos * so;
            t.slack += ws.waverSlack;
        }
    } else {
        // Steer towards the darkest nearby pixel ahead.
        const ProbeSteps& p = *t.probes;
        int bestProbe = -1;
        if (Draw(t.rng, 100) >= 25) {
            int px[kProbes], py[kProbes];
            for (int n = 0; n < kProbes; ++n) {
                px[n] = RoundCoord(t.cx + p.cos[n]);
                py[n] = RoundCoord(t.cy + p.sin[n]);
            }
            int best = 768;
            for (int n = 0; n < kProbes; ++n) {
                if (px[n] < 1 || px[n] > w - 2 || py[n] < 1 || py[n] > h - 2) continue;
                const int s = ws.cells[static_cast<size_t>(py[n]) * w + px[n]] & kSumMask;
                if (s - best < ws.blendThird) {
                    best = s;
                    bestProbe = n;
                }
            }
        }
        if (bestProbe >= 0) {
            mc = p.cos[bestProbe];
            ms = p.sin[bestProbe];
        } else {
            mc = p.straightCos;
            ms = p.straightSin;
        }
    }
    t.cx += mc;
    t.cy += ms;
    if (t.wavering && !t.exact && (NearHalf(t.cx, t.slack) || NearHalf(t.cy, t.slack))) {
        t.redo = true;
        return false;
    }
    t.x = std::clamp(RoundCoord(t.cx), 1, w - 2);
    t.y = std::clamp(RoundCoord(t.cy), 1, h - 2);
    t.cx = std::clamp(t.cx, 1.0, w - 2.0);
    t.cy = std::clamp(t.cy, 1.0, h - 2.0);
    if (++t.k >= t.steps) return false;
    if (!t.wavering) PrefetchAround(ws, t.x, t.y);  // for the probes
    return true;
}

// Traces a walk again with std::cos and std::sin for every wavering step.
void RetraceExactly(const WalkSetup& ws, const WalkPlan& plan, uint32_t* out) {
    WalkTrace t;
    StartTrace(ws, plan, out, t, true);
    while (StepTrace(ws, t)) {
    }
}

// Traces plans [a, b) into positions (the plan whose positions start at `base` first):
// several walks advance in turn, so that the memory each one needs next is fetched
// while the others step.
void TraceWalks(const WalkSetup& ws, const WorkPlane<WalkPlan>& plans, int a, int b, uint32_t* positions,
                size_t base) {
    constexpr int kLanes = 8;
    WalkTrace lanes[kLanes];
    bool busy[kLanes] = {};
    int next = a, active = 0;
    auto fill = [&](int lane) {
        if (next >= b) return false;
        if (next + kLanes < b) {
            const WalkPlan& ahead = plans[next + kLanes];
            const uint32_t* row = ws.pix + static_cast<size_t>(ahead.y - 1) * ws.w + ahead.x;
            for (int r = 0; r < 3; ++r, row += ws.w) __builtin_prefetch(row);
        }
        StartTrace(ws, plans[next], positions + (plans[next].offset - base), lanes[lane]);
        ++next;
        return true;
    };
    for (int l = 0; l < kLanes; ++l) {
        busy[l] = fill(l);
        active += busy[l];
    }
    while (active > 0) {
        for (int l = 0; l < kLanes; ++l) {
            if (!busy[l]) continue;
            if (!StepTrace(ws, lanes[l])) {
                if (lanes[l].redo) RetraceExactly(ws, *lanes[l].plan, lanes[l].out);
                busy[l] = fill(l);
                if (!busy[l]) --active;
            }
        }
    }
}

// Sorts a band's n positions pos[0 .. n) by part into sorted[first .. first + n).
void SortBandByPart(const uint32_t* pos, size_t n, size_t first, const DarkenParts& dp, uint32_t* sorted,
                    size_t* starts) {
    size_t count[kMaxDarkenParts + 1] = {};
    for (size_t k = 0; k < n; ++k) ++count[dp.Of(pos[k]) + 1];
    starts[0] = first;
    for (int p = 0; p < dp.parts; ++p) starts[p + 1] = starts[p] + count[p + 1];
    size_t at[kMaxDarkenParts];
    std::copy_n(starts, dp.parts, at);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t q = pos[k];
        sorted[at[dp.Of(q)]++] = q;
    }
}

// Darkens the drawing along the traced walks. Every pixel sees its darkenings in walk
// order: each part takes the bands in order, and within a band its positions in order.
constexpr size_t kDarkenAhead = 12;  // positions whose memory is fetched ahead

void DarkenPart(const WalkSetup& ws, const TracedBatch& tb, int bands, const DarkenParts& dp, int part,
                uint8_t* drawing) {
    for (int band = 0; band < bands; ++band) {
        const size_t* st = tb.starts.data() + static_cast<size_t>(band) * (dp.parts + 1);
        const size_t end = st[part + 1];
        for (size_t k = st[part]; k < end; ++k) {
            if (k + kDarkenAhead < end) {
                const uint32_t ahead = tb.sorted[k + kDarkenAhead];
                __builtin_prefetch(ws.cells + ahead);
                __builtin_prefetch(drawing + ahead, 1);
            }
            const uint32_t q = tb.sorted[k];
            const int v = drawing[q];
            const int d = ws.darkenStep[3 * v - (ws.cells[q] & kSumMask) + 765];
            drawing[q] = d < -4 ? ws.brightened[PixR(ws.pix[q])] : static_cast<uint8_t>((255 - std::max(d, 0)) * v / 256);
        }
    }
}

// Walk steps traced between two cancellation checks (a few tens of milliseconds at
// most). Every batch ends in a wait for the slowest of the tracers; on a busy
// machine that is a thread that lost its core for a while, so fewer, larger batches
// wait less in all.
constexpr size_t kPositionsPerBatch = size_t(1) << 21;

// The generator state `n` draws after `seed`, n below the jump tables' length.
inline uint32_t Advance(const WalkSetup& ws, uint32_t seed, int n) { return seed * ws.jumpMul[n] + ws.jumpAdd[n]; }

// The cell a start try beginning at generator state `seed` looks at.
inline size_t StartTryCell(uint32_t seed, int w, int h) {
    LcgRandom g{seed};
    const int x = std::clamp(g.Next(w), 1, w - 2);
    const int y = std::clamp(g.Next(h), 1, h - 2);
    return static_cast<size_t>(y) * w + x;
}

// Start tries a walk planned ahead of the known generator state may make before it
// gives up (the walk is then planned again from the known state, with the full number).
constexpr int kAheadStartTries = std::min(kDynamicPencilStartTries, 1 << 13);
constexpr int kMostChains = 16;
// Walks a chain of walks planned ahead of the known state should have, at least.
constexpr int kChainWalks = 512;

// Plans the walks, each from the generator state its predecessor leaves, in rounds.
// A walk's plan depends only on the generator state it starts from, and the walks
// of a round are planned as several chains on this one thread, turn about, so that
// the picture cells their start tries look at are fetched side by side: the first
// chain from the known state, every other one from a state a guessed number of draws
// further on. Two chains whose walks ever start from the same state go on alike from
// there, and with some tens of draws a walk, a chain soon starts a walk from one of
// the states the next chain started from: it stops there and the next one carries
// on. A chain that runs past all the walks of a finished next chain ends the round;
// what is ahead of it is planned again.
class StartPlanner {
public:
    // One planned walk, with where its planning began: `at` draws after the round's
    // start, at generator state `seed`. With `ranOut` no start was found (within
    // kDynamicPencilStartTries): the walks end there, and plan.seed is the generator
    // state after the failed tries.
    struct Entry {
        WalkPlan plan;
        uint64_t at;
        uint32_t seed;
        bool ranOut;
    };

    explicit StartPlanner(const WalkSetup& ws) : ws_(ws), shares_(static_cast<size_t>(kMostChains) * kChainShare) {
        for (int c = 0; c < kMostChains; ++c) chains_[c].walks.Attach(shares_.data() + static_cast<size_t>(c) * kChainShare);
    }

    // Plans some walks from generator state `seed`, about `want` of them, at least
    // one; they are then Taken in order.
    void Round(uint32_t seed, int want);
    // The next planned walk, if any is left from the last round.
    const Entry* Peek() const { return part_ < parts_.size() ? &chains_[parts_[part_].chain].walks[at_] : nullptr; }
    void Take() {
        if (++at_ == parts_[part_].end && ++part_ < parts_.size()) at_ = parts_[part_].begin;
    }
    // The generator state after the walks of the last round.
    uint32_t EndSeed() const { return end_; }

private:
    // Walks a chain keeps in its share of one plane for all chains: the first round
    // of full size would otherwise grow sixteen vectors through fresh heap pages
    // (some milliseconds of page faults), and the plane is reused by the next run.
    static constexpr size_t kChainShare = 8192;
    // A chain's walks, in its share until they outgrow it, then in a plane of their own.
    class ChainWalks {
    public:
        void Attach(Entry* share) {
            data_ = share;
            cap_ = kChainShare;
        }
        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        void clear() { size_ = 0; }
        const Entry& operator[](size_t k) const { return data_[k]; }
        const Entry& back() const { return data_[size_ - 1]; }
        void push_back(const Entry& e) {
            if (size_ == cap_) Grow();
            data_[size_++] = e;
        }

    private:
        void Grow() {
            WorkPlane<Entry> bigger(2 * cap_);
            std::copy_n(data_, size_, bigger.data());
            own_ = std::move(bigger);
            data_ = own_.data();
            cap_ = own_.size();
        }
        Entry* data_ = nullptr;
        size_t size_ = 0, cap_ = 0;
        WorkPlane<Entry> own_;
    };

    struct Chain {
        uint32_t seed = 0;  // the generator now
        uint64_t at = 0;    // draws since the round's start
        uint32_t walkSeed = 0;  // where the walk being planned started
        uint64_t walkAt = 0;
        int tries = 0, limit = 0;
        int cx = 0, cy = 0;
        size_t cell = 0;  // the pending try's cell (fetched)
        size_t quota = 0;  // walks, at most
        size_t next = 0;   // the next chain's first walk starting at or after walkAt
        bool done = false, joined = false, waiting = false;
        ChainWalks walks;
    };
    struct Part {
        int chain;
        size_t begin, end;
    };

    void StartChain(int c, uint32_t seed, uint64_t at, size_t quota, int limit);
    void NextTry(Chain& ch);
    // Called when chain c stands at the start of a walk: false when it must not try
    // a start now (it joined the next chain, ended the round or waits for it).
    bool MayGoOn(int c);
    void Turn(int c);

    const WalkSetup& ws_;
    WorkPlane<Entry> shares_;
    Chain chains_[kMostChains];
    int last_ = 0;  // the last chain whose walks count
    std::vector<Part> parts_;
    size_t part_ = 0, at_ = 0;
    uint32_t end_ = 0;
    double drawsPerWalk_ = 0;  // seen so far (0: none yet)
};

void StartPlanner::StartChain(int c, uint32_t seed, uint64_t at, size_t quota, int limit) {
    Chain& ch = chains_[c];
    ch.seed = ch.walkSeed = seed;
    ch.at = ch.walkAt = at;
    ch.tries = 0;
    ch.limit = limit;
    ch.quota = quota;
    ch.next = 0;
    ch.done = ch.joined = ch.waiting = false;
    ch.walks.clear();
}

void StartPlanner::NextTry(Chain& ch) {
    ++ch.tries;
    LcgRandom rng{ch.seed};
    ch.cx = rng.Next(ws_.w);
    ch.cy = rng.Next(ws_.h);
    ch.seed = rng.seed;
    ch.at += 2;
    ch.cell = static_cast<size_t>(std::clamp(ch.cy, 1, ws_.h - 2)) * ws_.w + std::clamp(ch.cx, 1, ws_.w - 2);
    __builtin_prefetch(ws_.cells + ch.cell);
    // Where the next try would look, should this one be rejected.
    __builtin_prefetch(ws_.cells + StartTryCell(Advance(ws_, ch.seed, 1), ws_.w, ws_.h));
}

bool StartPlanner::MayGoOn(int c) {
    Chain& ch = chains_[c];
    ch.waiting = false;
    if (c == last_) return true;
    const Chain& peer = chains_[c + 1];
    while (ch.next < peer.walks.size() && peer.walks[ch.next].at < ch.walkAt) ++ch.next;
    if (ch.next < peer.walks.size()) {
        if (peer.walks[ch.next].at != ch.walkAt) return true;
        ch.joined = ch.done = true;
        return false;
    }
    if (!peer.done) {
        // The next chain's walks to come start where its current one did, or later.
        if (ch.walkAt < peer.walkAt) return true;
        ch.waiting = true;
        return false;
    }
    // All of the next chain's walks start before this point: the round ends with
    // this chain (which plans a walk first if it has none).
    last_ = c;
    ch.quota = 1;
    if (!ch.walks.empty()) {
        ch.done = true;
        return false;
    }
    return true;
}

void StartPlanner::Turn(int c) {
    Chain& ch = chains_[c];
    if (ch.waiting) {
        if (MayGoOn(c)) NextTry(ch);
        return;
    }
    const int w = ws_.w, h = ws_.h;
    const uint16_t info = ws_.cells[ch.cell];
    LcgRandom rng{ch.seed};
    ++ch.at;
    if (!(Draw(rng, 255) > (info & kSumMask) / 3)) {
        ch.seed = rng.seed;
        if (ch.tries < ch.limit) {
            NextTry(ch);
            return;
        }
        ch.done = true;
        if (ch.limit == kDynamicPencilStartTries) {
            Entry e{};
            e.plan.seed = rng.seed;
            e.at = ch.walkAt;
            e.seed = ch.walkSeed;
            e.ranOut = true;
            ch.walks.push_back(e);
        }
        return;
    }
    Entry e{};
    WalkPlan& plan = e.plan;
    plan.cx = ch.cx;
    plan.cy = ch.cy;
    plan.x = std::clamp(ch.cx, 1, w - 2);
    plan.y = std::clamp(ch.cy, 1, h - 2);
    plan.info = info;
    plan.dirCode = 0;
    if (info & kInfoRandomDir) {
        if (Draw(rng, 100) < 27) plan.dirCode = Draw(rng, 100) < 51 ? 1 : 2;
        else plan.dirCode = Draw(rng, 100) < 51 ? 3 : 4;
        ch.at += 2;
    }
    rng.NextReal();
    plan.seed = rng.seed;
    plan.steps = ws_.stepsFor[(768 - (info & kSumMask)) / 64];
    const int draws = plan.steps * ((info & kInfoWavering) ? 2 : 1);
    ch.seed = Advance(ws_, rng.seed, draws);
    ch.at += 1 + draws;
    e.at = ch.walkAt;
    e.seed = ch.walkSeed;
    ch.walks.push_back(e);
    ch.walkSeed = ch.seed;
    ch.walkAt = ch.at;
    ch.tries = 0;
    if (ch.walks.size() >= ch.quota) {
        ch.done = true;
        return;
    }
    if (MayGoOn(c)) NextTry(ch);
}

void StartPlanner::Round(uint32_t seed, int want) {
    want = std::max(want, 1);
    // The first round plans a few walks alone, to learn how many draws a walk takes.
    const int chains = drawsPerWalk_ > 0 ? std::clamp(want / kChainWalks, 1, kMostChains) : 1;
    if (drawsPerWalk_ <= 0) want = std::min(want, kChainWalks / 2);
    const size_t each = (static_cast<size_t>(want) + chains - 1) / chains;
    last_ = chains - 1;
    for (int c = 0; c < chains; ++c) {
        const uint64_t at = static_cast<uint64_t>(std::llround(c * static_cast<double>(each) * drawsPerWalk_));
        StartChain(c, c == 0 ? seed : JumpRandomSeed(seed, at), at, c == last_ ? each : SIZE_MAX,
                   c == 0 ? kDynamicPencilStartTries : kAheadStartTries);
    }
    for (int c = 0; c < chains; ++c)
        if (MayGoOn(c)) NextTry(chains_[c]);
    for (unsigned turn = 1;; ++turn) {
        // Asking a window whether the run is cancelled takes its lock: not every turn.
        if ((turn & 1023) == 0) CheckCancellation();
        bool busy = false;
        for (int c = 0; c <= last_; ++c) {
            if (chains_[c].done) continue;
            busy = true;
            Turn(c);
        }
        if (!busy) break;
    }
    // The round's walks: each chain's up to where the next one took over.
    parts_.clear();
    part_ = at_ = 0;
    size_t begin = 0, count = 0;
    int c = 0;
    for (;; ++c) {
        const Chain& ch = chains_[c];
        const size_t end = ch.walks.size();
        if (end > begin) parts_.push_back({c, begin, end});
        count += end - begin;
        if (!ch.joined || c == last_) break;
        begin = ch.next;
    }
    if (!parts_.empty()) at_ = parts_[0].begin;
    const Chain& tail = chains_[c];
    end_ = tail.walkSeed;
    if (count > 0 && !(tail.walks.size() > 0 && tail.walks.back().ranOut))
        drawsPerWalk_ = static_cast<double>(tail.walkAt) / count;
}

// The walks' paths depend only on the picture and the generator, never on the
// drawing, so they are planned in order (the generator's draws), traced in parallel
// and then darkened in order. A batch of walks is traced on pool threads while the
// calling thread plans the next one, and the batch before it is darkened meanwhile.
class Walker {
public:
    // Walks 0 .. maxi; the drawing may be shown before every walk a multiple of
    // `step` and before walk maxi, so no batch runs across those.
    Walker(WalkSetup& ws, uint8_t* drawing, int maxi, int step)
        : ws_(ws), drawing_(drawing), maxi_(maxi), step_(step),
          parts_(static_cast<uint32_t>(ws.w) * static_cast<uint32_t>(ws.h),
                 std::max(QThreadPool::globalInstance()->maxThreadCount() + 1,
                          static_cast<int>(static_cast<int64_t>(ws.w) * ws.h / kDarkenPartPixels))),
          planner_(ws) {}

    // Draws the walks before walk i1, which is where a span of progress ends, but for
    // the darkening of the last batch traced, which Finish() does. False when no start
    // could be found for a walk: the walks end there.
    bool DrawUpTo(int i1);
    // Completes the drawing of the walks so far.
    void Finish();

private:
    struct Batch {
        WorkPlane<WalkPlan> plans;  // grows in huge pages: no fault a 4 KiB page
        size_t total = 0;  // positions
        int first = 0, end = 0;  // walk numbers
        bool startsRanOut = false;  // no start was found for walk `end`
    };
    static constexpr int kBand = 256;  // plans traced by one task

    int SpanEnd(int i) const { return i < maxi_ ? std::min((i / step_ + 1) * step_, maxi_) : maxi_ + 1; }
    void Plan(Batch& b, int first);
    void Trace(const Batch& b, int band);
    void TraceWhilePlanning(const Batch& cur, Batch* next);

    WalkSetup& ws_;
    uint8_t* drawing_;
    int maxi_, step_;
    DarkenParts parts_;
    Batch batches_[2];
    TracedBatch traced_[2];  // batch k's walks sorted for darkening: traced_[k % 2]
    int cur_ = 0;
    int pendingBands_ = 0;   // bands of the batch traced last, not darkened yet
    bool curPlanned_ = false;
    int drawn_ = 0;  // walks traced so far (darkened but for the last batch: see Finish)
    // Walks in a batch, at most: the first batch is planned with nothing to trace
    // beside it, so it is small, and each batch may have twice the walks of the one
    // before (planning the next keeps pace with tracing this one).
    int batchWalks_ = 2048;
    bool ended_ = false;
    StartPlanner planner_;
    bool planned_ = false;  // the planner has begun
    int64_t takenWalks_ = 0, takenSteps_ = 0;  // walks taken into batches, and their steps
};

bool Walker::DrawUpTo(int i1) {
    while (drawn_ < i1 && !ended_) {
        Batch& cur = batches_[cur_];
        if (!curPlanned_) Plan(cur, drawn_);
        const bool more = !cur.startsRanOut && cur.end <= maxi_;
        TraceWhilePlanning(cur, more ? &batches_[1 - cur_] : nullptr);
        pendingBands_ = (static_cast<int>(cur.plans.size()) + kBand - 1) / kBand;
        drawn_ = cur.end;
        ended_ = cur.startsRanOut;
        cur_ = 1 - cur_;
        curPlanned_ = more;
    }
    return !ended_;
}

// Plans walks from `first` on, up to the end of its span of progress, a batch's worth
// of positions or batchWalks_ walks.
void Walker::Plan(Batch& b, int first) {
    CheckCancellation();
    LcgRandom& shared = CurrentRandom();
    const int stop = SpanEnd(first);
    b.plans.clear();
    b.total = 0;
    b.first = first;
    b.startsRanOut = false;
    int i = first;
    const int most = batchWalks_;
    for (; i < stop && b.total < kPositionsPerBatch && i - first < most; ++i) {
        const StartPlanner::Entry* e = planner_.Peek();
        if (!e) {
            // About the walks this batch still takes: up to its end, or as many as
            // fill its positions at the steps a walk has had so far.
            int want = std::min(stop - i, most - (i - first));
            if (takenWalks_ > 0) {
                const double steps = static_cast<double>(takenSteps_) / takenWalks_;
                want = static_cast<int>(std::min<double>(want, (kPositionsPerBatch - b.total) / steps + kChainWalks));
            }
            planner_.Round(planned_ ? planner_.EndSeed() : shared.seed, want);
            planned_ = true;
            e = planner_.Peek();
        }
        if (e->ranOut) {
            b.startsRanOut = true;
            break;
        }
        WalkPlan plan = e->plan;
        plan.offset = b.total;
        b.total += plan.steps;
        b.plans.push_back(plan);
        planner_.Take();
        ++takenWalks_;
        takenSteps_ += plan.steps;
    }
    b.end = i;
    // The shared generator stands where the walks planned so far leave it.
    const StartPlanner::Entry* e = planner_.Peek();
    if (planned_) shared.seed = !e ? planner_.EndSeed() : e->ranOut ? e->plan.seed : e->seed;
    batchWalks_ = std::min(batchWalks_, INT_MAX / 2) * 2;
}

void Walker::Trace(const Batch& b, int band) {
    const int count = static_cast<int>(b.plans.size());
    const int lo = band * kBand, hi = std::min(count, lo + kBand);
    // The band's positions stay in this core's cache until they are sorted.
    const size_t first = b.plans[lo].offset, n = b.plans[hi - 1].offset + b.plans[hi - 1].steps - first;
    const std::unique_ptr<uint32_t[]> positions(new uint32_t[n]);
    TraceWalks(ws_, b.plans, lo, hi, positions.get(), first);
    TracedBatch& tb = traced_[cur_];
    SortBandByPart(positions.get(), n, first, parts_, tb.sorted.data(),
                   tb.starts.data() + static_cast<size_t>(band) * (parts_.parts + 1));
}

// Traces batch `cur` (batches_[cur_]) on pool threads while this thread plans `next`
// (if any); the batch traced before `cur`, if not darkened yet, is darkened meanwhile.
void Walker::TraceWhilePlanning(const Batch& cur, Batch* next) {
    TracedBatch& tb = traced_[cur_];
    const TracedBatch& before = traced_[1 - cur_];
    if (tb.sorted.size() < cur.total) {
        // What it holds is spent: a bigger plane without copying it over, with room
        // for any batch of this size or the largest batch.
        tb.sorted = WorkPlane<uint32_t>();
        tb.sorted.resize(std::max(cur.total, std::min(2 * cur.total, kPositionsPerBatch + kMaxSteps)));
    }
    const int bands = (static_cast<int>(cur.plans.size()) + kBand - 1) / kBand;
    tb.starts.resize(static_cast<size_t>(bands) * (parts_.parts + 1));
    const int darkenBands = pendingBands_;
    const int darkenParts = darkenBands > 0 ? parts_.parts : 0;
    pendingBands_ = 0;
    std::atomic<int> nextPart{0}, nextBand{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        // The darkening first: its parts are the longer tasks.
        while (!stop.load(std::memory_order_relaxed)) {
            const int part = nextPart.fetch_add(1, std::memory_order_relaxed);
            if (part >= darkenParts) break;
            DarkenPart(ws_, before, darkenBands, parts_, part, drawing_);
        }
        while (!stop.load(std::memory_order_relaxed)) {
            const int band = nextBand.fetch_add(1, std::memory_order_relaxed);
            if (band >= bands) return;
            Trace(cur, band);
        }
    };
    const int helpers = std::min(bands + darkenParts, std::max(0, QThreadPool::globalInstance()->maxThreadCount()));
    PoolHelpers tracers(helpers, work);
    try {
        if (next) Plan(*next, cur.end);
        work();
    } catch (...) {
        stop = true;  // the tracers stop at their next band; their destructor waits for them
        throw;
    }
    tracers.Join();
}

void Walker::Finish() {
    if (pendingBands_ == 0) return;
    CheckCancellation();
    const TracedBatch& tb = traced_[1 - cur_];  // the batch traced last
    const int bands = pendingBands_;
    ParallelFor(0, parts_.parts, [&](int part) { DarkenPart(ws_, tb, bands, parts_, part, drawing_); });
    pendingBands_ = 0;
}

} // namespace

void DynamicPencilWaveringWalk(double theta, double cx, double cy, uint32_t seed, int steps, int width, int height,
                                uint32_t* out) {
    if (steps < 1 || width < 3 || height < 3) return;
    WalkSetup ws;
    ws.w = width;
    ws.h = height;
    ws.waverSlack = WaveringSlack(width, height);
    auto trace = [&](bool exact) {
        WalkTrace t;
        t.out = out;
        t.steps = steps;
        t.x = std::clamp(RoundCoord(cx), 1, width - 2);
        t.y = std::clamp(RoundCoord(cy), 1, height - 2);
        t.cx = cx;
        t.cy = cy;
        t.theta = theta;
        t.wavering = true;
        t.rng.seed = seed;
        SetWavering(t, exact);
        while (StepTrace(ws, t)) {
        }
        return !t.redo;
    };
    if (!trace(false)) trace(true);
}

int DynamicPencilIterations(int width, int height, int p1) {
    const int iter = Round255Percent(std::clamp(p1, 0, 100));
    const int maxi = 100 * iter + 1000;
    return RoundI(std::min(35.0, width / 200.0) * maxi * std::min(35.0, height / 200.0));
}

void DynamicPencil(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    CheckCancellation();
    if (!source || source->isNull() || dest.isNull()) return;
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int w = src.width(), h = src.height();
    if (w < 1 || h < 1) return;
    const size_t count = static_cast<size_t>(w) * h;

    const int length = Round255Percent(std::clamp(p2, 0, 100));
    const int blend = Round255Percent(std::clamp(p3, 0, 100));
    const int contrast = Round255Percent(std::clamp(p4, 0, 100));
    const int colour = Round255Percent(std::clamp(p5, 0, 100));
    const bool host = HasEffectHost();

    // The picture flattened over white (its words keep the picture's alpha).
    // With each pixel's R + G + B, and the drawing: grey levels, white at the start.
    LargeArray<uint32_t> pix = MakePlane<uint32_t>(count);
    LargeArray<uint16_t> sums = MakePlane<uint16_t>(count);
    LargeArray<uint8_t> drawing = MakePlane<uint8_t>(count);
    const StartPlanes planes{pix.get(), sums.get(), drawing.get()};
    if (contrast > 0) FlattenWithLocalContrast(src, planes, contrast);
    else Flatten(src, planes);

    // Writes the drawing into dest, premultiplied; with `withAlpha` false it is opaque.
    auto copyToDest = [&](bool withAlpha, bool tint) {
        const double k = colour / 255.0;
        const int rows = std::min(h, dest.height()), cols = std::min(w, dest.width());
        const RowWriter destRow(dest);
        ParallelForBands(0, rows, 16, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* out = destRow(y);
                const size_t o = static_cast<size_t>(y) * w;
                for (int x = 0; x < cols; ++x) {
                    const int v = drawing[o + x];
                    uint32_t word = MakePix(255, v, v, v);
                    if (tint) {
                        const uint32_t p = pix[o + x];
                        word = TintPixel(v, PixR(p), PixG(p), PixB(p), k);
                    }
                    if (withAlpha) word = Premultiply((word & 0x00FFFFFFu) | (pix[o + x] & 0xFF000000u));
                    out[x] = word;
                }
            }
        });
    };

    const int maxi = DynamicPencilIterations(w, h, p1);
    const int step = std::max(1, maxi / 20);
    if (!preview && host) Synchronize([] { HostDo([](IEffectHost& hst) { hst.UpdateProgressBar(0); }); });

    // The walks need a 3 x 3 neighbourhood around every position.
    if (w >= 3 && h >= 3) {
        WalkSetup ws;
        ws.w = w;
        ws.h = h;
        ws.blend = blend;
        ws.waverSlack = WaveringSlack(w, h);
        ws.pix = pix.get();
        ws.cells = sums.get();
        BuildWalkTables(ws, length);
        // A preview shows the drawing only every fifth span of progress: its batches
        // of walks run across the other span ends.
        Walker walker(ws, drawing.get(), maxi, preview ? 5 * step : step);
        int pushes = 0;
        bool walking = true;
        for (int i0 = 0; i0 <= maxi && walking;) {
            // Progress before walk i0 (every `step` walks and before the last one).
            if (i0 % step == 0 || i0 == maxi) {
                const int percent = maxi > 0 ? RoundI(static_cast<double>(i0) / maxi * 100) : 100;
                if (preview) {
                    if (i0 % (5 * step) == 0) {
                        // The drawing so far is the pushed picture, brought into dest
                        // only for a push that a window takes (most are throttled).
                        SafeUpdatePreviewPrepared(&dest, percent, [&] {
                            walker.Finish();
                            copyToDest(false, false);
                        });
                    }
                } else if (host) {
                    Synchronize([percent] { HostDo([percent](IEffectHost& hst) { hst.UpdateProgressBar(percent); }); });
                    if (++pushes % 4 == 0) {
                        walker.Finish();
                        copyToDest(false, false);
                        QImage snapshot = dest.copy();
                        // No memory for a progress picture: skip this one.
                        if (!snapshot.isNull()) {
                            const SharedPicture shown = MakeImage(std::move(snapshot));
                            Synchronize([&] { ShowEffectImage(shown, -1); });
                        }
                    }
                }
            }
            int i1 = (i0 / step + 1) * step;
            if (i0 < maxi) i1 = std::min(i1, maxi);
            else i1 = maxi + 1;
            walking = walker.DrawUpTo(i1);
            i0 = i1;
        }
        walker.Finish();
    }

    // The colour pass, the picture's alpha, and the result.
    CheckCancellation();
    copyToDest(true, colour > 0);
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else if (host) {
        Synchronize([] { HostDo([](IEffectHost& hst) { hst.UpdateProgressBar(101); }); });
    }
}

} // namespace tq
