// Effect 308, Gouache painting: flat, opaque blobs of colour laid in passes from
// coarse to fine. A blob grows from a seed along a ring of spokes until colour or an
// edge stops it, takes the mean colour under it with a small shift of saturation,
// value and hue, and stays only when it improves the painting. On a blank canvas the
// last pass closes the remaining gaps. Short impasto strokes over each large blob
// raise a height map that finally lights the painting from one side; contour lines
// and a vibrance lift finish it.
#include "effects/painting/gouache_painting.h"

#include "core/debug_log.h"
#include "effects/drawing/contour_mask.h"
#include "effects/painting/gouache_analysis.h"
#include "effects/painting/gouache_band_cuts.h"
#include "effects/painting/gouache_gate_row.h"
#include "effects/painting/gouache_grain_draws.h"
#include "effects/painting/gouache_outline.h"
#include "effects/painting/gouache_relief.h"
#include "effects/painting/gouache_tip_row.h"
#include "effects/painting/box_ordered_paint_queue.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/painting_support.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/headless_mode.h"
#include "engine/kept_pictures.h"
#include "gfx/large_buffer.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tq {

int GouachePassCount(int p1) { return std::clamp(p1, 0, 100) * 5 / 100 + 3; }

GouacheStrokeValues GouacheStrokeValuesFor(int p2, int p4) {
    const int p4c = std::clamp(p4, 0, 100), p2c = std::clamp(p2, 0, 100);
    GouacheStrokeValues v;
    v.strokeAmp = 12 * p4c / 25;
    v.grainJit = p4c / 6 + 6;
    v.heightStep = std::clamp((36 * p4 + 2160) / 25, 0, 240);
    v.sizeBoost = 1.0f + 0.02f * static_cast<float>(std::max(0, p2c - 50));
    return v;
}

void RemoveAlphaSpecks(std::vector<uint8_t>& alpha, int w, int h, int minSize) {
    if (w < 1 || h < 1 || alpha.size() < static_cast<size_t>(w) * h || minSize < 2) return;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> visited(n, 0);
    std::vector<int> queue(n);
    for (size_t start = 0; start < n; ++start) {
        if (!alpha[start] || visited[start]) continue;
        int head = 0, tail = 0;
        queue[tail++] = static_cast<int>(start);
        visited[start] = 1;
        while (head < tail) {
            const int p = queue[head++];
            const int x = p % w, y = p / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int q = ny * w + nx;
                    if (!alpha[q] || visited[q]) continue;
                    visited[q] = 1;
                    queue[tail++] = q;
                }
        }
        if (tail < minSize)
            for (int k = 0; k < tail; ++k) alpha[queue[k]] = 0;
    }
}

namespace {

constexpr int kMaxStrokes = 300;
constexpr int kMaxStamps = 33000;

// Full-size working planes: a preview's from the large-block allocator, whose freed
// blocks a live preview's next run takes again; a whole run's from the heap (nothing is
// kept for it, and fresh huge pages cost it more than they save).
template <typename T>
struct GouachePlaneAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    bool large = false;
    GouachePlaneAllocator() noexcept = default;
    explicit GouachePlaneAllocator(bool largeBlocks) noexcept : large(largeBlocks) {}
    template <typename U>
    GouachePlaneAllocator(const GouachePlaneAllocator<U>& other) noexcept : large(other.large) {}
    T* allocate(size_t n) {
        if (!large) return std::allocator<T>().allocate(n);
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocateLargeOrThrow(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (large) FreeLarge(p);
        else std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const GouachePlaneAllocator<U>& other) const noexcept {
        return large == other.large;
    }
    template <typename U>
    bool operator!=(const GouachePlaneAllocator<U>& other) const noexcept {
        return large != other.large;
    }
};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// body(i) for i in [begin, end) on the global pool with at most min(threads, 8)
// tasks, the caller taking part.
void GouacheFor(int begin, int end, const std::function<void(int)>& body) {
    const int n = end - begin;
    if (n <= 0) return;
    const int tasks = std::min({EffectThreadCount(), 8, n});
    if (tasks <= 1) {
        for (int i = begin; i < end; ++i) body(i);
        return;
    }
    std::atomic<int> next{begin};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        for (;;) {
            if (failed.load()) return;
            const int i = next.fetch_add(1);
            if (i >= end) return;
            try {
                body(i);
            } catch (...) {
                failed = true;
                throw;
            }
        }
    };
    std::exception_ptr mine;
    {
        PoolHelpers helpers(tasks - 1, worker);
        try {
            worker();
        } catch (...) {
            mine = std::current_exception();
        }
        if (mine) {
            try {
                helpers.Join();
            } catch (...) {
            }
        } else {
            helpers.Join();
        }
    }
    if (mine) std::rethrow_exception(mine);
}

// One blob's strokes as the stamping reads them: per stroke its scaled size and its
// stamps, its tip tables at that size (row spans of nonzero alpha beside), and the
// colour gate of every pixel the stamps may reach. Laid out on the run's thread (the
// strokes, the gate); the tables are made and stamped on the stamping queue while the
// run goes on with the next blobs.
struct GouacheStrokeSet {
    // Per stroke: base colour, height step and the generator state its grain draws start from.
    std::vector<int> stBaseR, stBaseG, stBaseB, stHs;
    std::vector<uint32_t> stGrainSeed;
    std::vector<int> stW2, stH2, stStart, stCount, stampX, stampY;
    std::vector<size_t> cellStart, rowStart;
    std::vector<uint8_t> cellAlpha, cellHeight, gate;
    std::vector<uint32_t> cellGrain;
    std::vector<int> rowLo, rowHi;
    std::vector<int> bandFirst;  // per band its first row, then one past the last band's
    std::vector<int64_t> rowWork;
    QRect box;        // the pixels the set's stamping writes
    int64_t job = 0;  // the queue's job count once the set's stamping was added; 0 when none was
    // The strokes' tables are claimed one at a time by a pool thread started with the
    // set and by the stamping job, whichever comes first.
    std::atomic<int> nextTable{0};
    std::optional<PoolHelpers> tableMaker;
};

// Cuts rows y0..y1 into `bands` bands of about equal stamping work, each stamp row
// counted at its stroke's width (set.bandFirst).
void CutStampingBands(GouacheStrokeSet& set, int n, int y0, int y1, int bands) {
    const int rows = y1 - y0 + 1;
    std::vector<int64_t>& work = set.rowWork;
    work.assign(static_cast<size_t>(rows) + 1, 0);
    for (int s = 0; s < n; ++s) {
        const int W2 = set.stW2[s], H2 = set.stH2[s];
        if (W2 <= 0 || H2 <= 0) continue;
        for (int st = set.stStart[s]; st < set.stStart[s] + set.stCount[s]; ++st) {
            const int top = set.stampY[st] - H2 / 2;
            const int from = std::clamp(top - y0, 0, rows), to = std::clamp(top + H2 - y0, 0, rows);
            work[from] += W2;
            work[to] -= W2;
        }
    }
    for (int r = 1; r < rows; ++r) work[r] += work[r - 1];  // now the work of each row
    CutRowsIntoBandsOfEqualWork(work.data(), rows, y0, bands, set.bandFirst);
}

inline int Diff3(uint32_t a, uint32_t b) {
    return std::abs(static_cast<int>(PixB(a)) - PixB(b)) + std::abs(static_cast<int>(PixG(a)) - PixG(b)) +
           std::abs(static_cast<int>(PixR(a)) - PixR(b));
}
// floor(sqrt(v)) for v >= 0.
inline int FloorSqrt(int v) {
    int r = static_cast<int>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}
inline bool NearWhite(uint32_t p) { return PixR(p) > 240 && PixG(p) > 240 && PixB(p) > 240; }
inline int LumaOf(uint32_t p) { return (28 * PixB(p) + 77 * PixR(p) + 151 * PixG(p)) >> 8; }

void SmoothRing(std::vector<int>& values, int n, double sigma) {
    double wts[7], wsum = 0;
    for (int j = -3; j <= 3; ++j) wsum += wts[j + 3] = std::exp(-0.5 * (j / sigma) * (j / sigma));
    const std::vector<int> v(values.begin(), values.begin() + n);
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = -3; j <= 3; ++j) s += wts[j + 3] * v[((i + j) % n + n) % n];
        values[i] = RoundI(s / wsum);
    }
}

} // namespace

void GouachePainting(const SharedPicture& source, QImage& dest, int P1, int P2, int P3, int P4, int P5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    const QImage src = source->format() == kPixelFormat ? *source : ConvertToPixelFormat(*source);
    if (src.isNull()) return;
    const int w = src.width(), h = src.height();
    if (w < 4 || h < 4 || dest.width() != w || dest.height() != h) return;
    // The painting is kept in the surface's own rows, read as one w x h plane.
    if (dest.bytesPerLine() != static_cast<qsizetype>(w) * 4) return;
    const size_t area = static_cast<size_t>(w) * h;
    auto S = [&src, w](size_t i) { return ConstRow(src, static_cast<int>(i / w))[i % w]; };
    auto SA = [&src](int x, int y) { return ConstRow(src, y)[x]; };
    bool hasAlpha = false;
    for (int y = 0; y < h && !hasAlpha; ++y) {
        const uint32_t* row = ConstRow(src, y);
        for (int x = 0; x < w; ++x)
            if (PixA(row[x]) != 255) {
                hasAlpha = true;
                break;
            }
    }
    LcgRandom& rng = CurrentRandom();
    auto push = [&](int p) {
        if (preview) SafeUpdatePreview(&dest, p);
        else SafeUpdateProgress(p);
    };

    // Luma, edge map and, with strokes, their direction field: a preview of the same
    // picture as the last one reuses them.
    const bool withField = GouacheStrokeValuesFor(P2, P4).strokeAmp > 0;
    std::shared_ptr<const GouacheAnalysis> analysis = preview ? FindGouacheAnalysis(source, withField) : nullptr;
    if (!analysis) {
        analysis = MakeGouacheAnalysis(src, withField);
        if (preview) KeepGouacheAnalysis(source, analysis);
    }
    const std::vector<uint8_t>& luma = analysis->luma;
    const std::vector<uint16_t>& edge = analysis->edge;
    const std::vector<float>&fldX = analysis->fieldX, &fldY = analysis->fieldY;
    const int FGW = analysis->fieldW, FGH = analysis->fieldH;
    CheckCancellation();
    int fullW = w, fullH = h;
    if (HasEffectHost()) {
        Synchronize([&] {
            const SharedPicture full = HostGet(SharedPicture(), [](IEffectHost& host) { return host.SourceImage(); });
            if (full) {
                fullW = full->width();
                fullH = full->height();
            }
        });
    }

    // Sizes.
    const int p2c = std::clamp(P2, 0, 100), p3c = std::clamp(P3, 0, 100), p5c = std::clamp(P5, 0, 100);
    const int passes = GouachePassCount(P1);
    int R0 = RoundI(std::sqrt(static_cast<double>(fullW) * fullW + static_cast<double>(fullH) * fullH) / 8.0 *
                    (0.0264 * p2c + 0.28));
    if (R0 <= 5) R0 = 6;
    const int rL = std::max(6, R0 >> (passes - 1));
    const int rF = std::min(rL, 12);
    const int A2 = 2 * rF * rF, A8 = 8 * rF * rF;
    const int64_t seedTarget = std::clamp<int64_t>(static_cast<int64_t>(area) / 300, 1000, 40000);
    const int edgeLimit = 600 - 5 * p3c;
    const int colourDiv = 4 * (100 - p3c) / 100 + 3;
    const int edgeDiv = (6 * (100 - p3c) / 100 + 4) * edgeLimit;
    const GouacheStrokeValues sv = GouacheStrokeValuesFor(P2, P4);
    const int strokeAmp = sv.strokeAmp;

    const BrushWork work = GetBrushWork();
    const bool hasWork = !work.Dist.empty() && work.Cols > 0 && work.Rows > 0;
    auto workDist = [&](int x, int y) {
        const int bx = std::clamp(x / 16, 0, work.Cols - 1), by = std::clamp(y / 16, 0, work.Rows - 1);
        return work.Dist[static_cast<size_t>(by) * work.Cols + bx];
    };

    // Starting canvas: Work is the destination itself.
    bool doClear = true;
    SharedPicture baseImage;
    const QRect PR = CurrentPreviewRect();
    const SharedPicture brushBase = BrushBasePicture();
    if (HasEffectHost()) {
        Synchronize([&] {
            if (preview && !PreviewKeepsPicture(preview)) return;
            doClear = HostGet(true, [](IEffectHost& host) { return host.EraseBackground(); });
            if (!doClear) baseImage = brushBase ? brushBase : CurrentPictureFor(preview, PR);
        });
    }
    if (!doClear && !baseImage) doClear = true;
    if (!doClear) {
        dest.fill(0u);
        QPainter p(&dest);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, *baseImage);
    } else {
        dest.fill(0xFFFFFFFFu);
    }
    baseImage.reset();
    RowWriter workRows(dest);
    uint32_t* Work = workRows(0);
    // A preview's planes come from the large-block allocator: the next preview takes
    // the same blocks again instead of fresh memory the system must clear.
    std::vector<uint32_t, GouachePlaneAllocator<uint32_t>> Flat(Work, Work + area, GouachePlaneAllocator<uint32_t>(preview));
    std::vector<uint8_t, GouachePlaneAllocator<uint8_t>> cov(area, 0, GouachePlaneAllocator<uint8_t>(preview));
    if (!doClear)
        for (size_t i = 0; i < area; ++i)
            if (PixA(S(i)) != 0) cov[i] = 1;

    // Impasto strokes: tip, tables and the direction field.
    std::vector<uint8_t> brAlpha;
    int brW = 0, brH = 0, brArea = 0;
    std::vector<uint16_t, GouachePlaneAllocator<uint16_t>> hgt{GouachePlaneAllocator<uint16_t>(preview)};  // at most 3000 (stamps cap it, smoothing and gap fill average it)
    // Stroke sets in turn: one is made while the others' stamping may still run.
    GouacheStrokeSet strokeSets[4];
    int nextSet = 0;
    if (strokeAmp > 0) {
        LoadBrushAlpha(nullptr, brAlpha, brW, brH, QStringLiteral("PaintBrushSim2.png"));
        RemoveAlphaSpecks(brAlpha, brW, brH, 10);
        hgt.assign(area, 0);
        brArea = brW * brH;
        for (GouacheStrokeSet& set : strokeSets) {
            for (std::vector<int>* v : {&set.stW2, &set.stH2, &set.stStart, &set.stCount, &set.stBaseR, &set.stBaseG,
                                        &set.stBaseB, &set.stHs})
                v->resize(kMaxStrokes);
            set.stGrainSeed.resize(kMaxStrokes);
            set.stampX.resize(kMaxStamps);
            set.stampY.resize(kMaxStamps);
            set.cellStart.resize(kMaxStrokes);
            set.rowStart.resize(kMaxStrokes);
        }
    }
    auto fieldDir = [&](int px, int py, float X, float Y, float j) -> float {
        const size_t b = static_cast<size_t>(std::min(py / 8, FGH - 1)) * FGW + std::min(px / 8, FGW - 1);
        return 0.5f * std::atan2(fldY[b], fldX[b]) + static_cast<float>(M_PI / 2) +
               0.22f * std::sin(0.012f * X + 0.015f * Y) + j;
    };
    push(5);
    int64_t lastLive = NowMs();
    MarkPhase(QStringLiteral("setup"));

    const QString dumpDir = DebugLogEnabled() ? WcTestDumpDir() : QString();
    std::vector<int32_t, GouachePlaneAllocator<int32_t>> blobPix(area, 0, GouachePlaneAllocator<int32_t>(preview));
    std::vector<int> spokeR(64);
    std::vector<double> cosT, sinT;

    // The painting's blob fills and the strokes' stamping, in the order the blobs were
    // painted wherever their boxes meet, beside the run (two runners, jobs over disjoint
    // boxes at once). During the passes only these jobs write the painting and the
    // heights; the run reads them once all has run (Finish).
    std::optional<BoxOrderedPaintQueue> stamping;
    if (strokeAmp > 0) stamping.emplace(2);
    // The contour lines depend on the source and their strength alone: a preview takes
    // those of the last preview of the same picture at the same strength, or draws them
    // on a pool thread beside the passes (whichever comes first takes the drawing) and
    // keeps them for the next.
    std::shared_ptr<const std::vector<uint8_t>> keptContour =
        preview && p5c > 0 ? FindGouacheContour(source, p5c) : nullptr;
    std::vector<uint8_t> contour;
    std::atomic<bool> contourTaken{keptContour != nullptr};
    auto drawContour = [&] {
        if (p5c > 0 && !contourTaken.exchange(true)) BuildContourMask(MakeImage(src), w, h, p5c, 20, contour);
    };
    const EffectContext runContext = ThreadEffectContext();
    std::optional<PoolHelpers> contourDrawer;
    if (preview && p5c > 0 && !keptContour)
        contourDrawer.emplace(1, [&] {
            // The pool thread answers cancellation questions as the run's thread would.
            const AdoptedEffectContext adopted(runContext);
            drawContour();
        });
    // A preview push copies the painting once what was queued before has run. During
    // the passes, when only the stamping queue writes the painting, the push is itself
    // a job over the whole picture, run by the queue in its turn while the run goes on
    // (a push that finds the preview stale or cancelled is dropped: the run's own
    // checks end it); after the last pass the queue has run and the run pushes itself.
    auto pushPainting = [&](int percent, bool duringPasses) {
        if (!preview) {
            SafeUpdateProgress(percent);
        } else if (stamping && duringPasses) {
            stamping->Add(QRect(0, 0, w, h), [&dest, percent, runContext] {
                const AdoptedEffectContext adopted(runContext);
                try {
                    SafeUpdatePreview(&dest, percent);
                } catch (...) {
                }
            });
        } else {
            SafeUpdatePreview(&dest, percent);
        }
    };
    // Stroke the blob just painted (pixels blob[0..N), colour C): the strokes are laid
    // out and their tables made here, the stamping queued.
    auto blobStrokes = [&](const std::vector<int32_t>& blob, int N, int qMaxR, int CR, int CG, int CB) {
        GouacheStrokeSet& set = strokeSets[nextSet];
        nextSet = (nextSet + 1) % 4;
        // The set's last stamping has run before the set is made anew.
        if (set.job > 0) stamping->SettleFirst(set.job);
        set.job = 0;
        set.tableMaker.reset();
        std::vector<int>&stW2 = set.stW2, &stH2 = set.stH2, &stStart = set.stStart, &stCount = set.stCount,
        &stampX = set.stampX, &stampY = set.stampY;
        std::vector<size_t>&cellStart = set.cellStart, &rowStart = set.rowStart;
        std::vector<uint8_t>&cellAlpha = set.cellAlpha, &cellHeight = set.cellHeight;
        std::vector<uint32_t>& cellGrain = set.cellGrain;
        std::vector<int>&rowLo = set.rowLo, &rowHi = set.rowHi;
        std::vector<int>&stBaseR = set.stBaseR, &stBaseG = set.stBaseG, &stBaseB = set.stBaseB, &stHs = set.stHs;
        const uint32_t C = MakePix(255, CR, CG, CB);
        const int L0 = std::min(qMaxR + 10, 160);
        const int n = std::clamp(4 * N / std::max(1, (L0 * brH) / 2), 3, kMaxStrokes);
        int k = 0;
        const int hstep = sv.heightStep;
        for (int s = 0; s < n; ++s) {
            stStart[s] = k;
            const int p = blob[rng.Next(N)];
            const int x = p % w, y = p / w;
            const float j = static_cast<float>(rng.NextReal() * 0.12 - 0.06);
            const float angle = fieldDir(x, y, static_cast<float>(x), static_cast<float>(y), j);
            const float r1 = static_cast<float>(rng.NextReal());
            const float r2 = static_cast<float>(rng.NextReal());
            const float sf = sv.sizeBoost * (1.0f + r1 * r2);
            stW2[s] = RoundI(sf * brW);
            stH2[s] = RoundI(sf * brH);
            const int t = rng.Next(strokeAmp + 1) - strokeAmp / 2;
            stBaseR[s] = ClampByte(CR + t);
            stBaseG[s] = ClampByte(CG + t);
            stBaseB[s] = ClampByte(CB + t);
            // The grain draws: only where they leave the generator now; the steps
            // themselves are drawn again from the same state with the stroke's tables.
            set.stGrainSeed[s] = rng.seed;
            rng.seed = SkipGouacheGrainDraws(rng.seed, brArea);
            stHs[s] = hstep / 8 + rng.Next(hstep / 2 + 1);
            for (int d = 0; d <= 1; ++d) {
                float X = static_cast<float>(x), Y = static_cast<float>(y);
                float heading = angle + static_cast<float>(M_PI) * d;
                float curvature = static_cast<float>(rng.NextReal() * 0.009 - 0.0045);
                if (d == 1) {
                    X += std::cos(heading);
                    Y += std::sin(heading);
                }
                for (int tt = d; tt <= L0; ++tt) {
                    const int px = RoundI(X), py = RoundI(Y);
                    if (px < 0 || py < 0 || px >= w || py >= h) break;
                    const size_t pi = static_cast<size_t>(py) * w + px;
                    if (cov[pi] == 0 || Diff3(Flat[pi], C) > 104) break;
                    if (tt % 3 == 0 && k < kMaxStamps) {
                        stampX[k] = px;
                        stampY[k] = py;
                        ++k;
                    }
                    if ((tt & 3) == 3) {
                        const float target = fieldDir(px, py, X, Y, j);
                        float turn = target - heading;
                        while (turn > static_cast<float>(M_PI / 2)) turn -= static_cast<float>(M_PI);
                        while (turn < static_cast<float>(-M_PI / 2)) turn += static_cast<float>(M_PI);
                        heading += std::clamp(turn, -0.08f, 0.08f);
                    }
                    if (rng.Next(100) > 80) curvature += static_cast<float>(rng.NextReal() * 0.003 - 0.0015);
                    heading += curvature;
                    X += std::cos(heading);
                    Y += std::sin(heading);
                }
            }
            stCount[s] = k - stStart[s];
        }
        if (k <= 0) return;
        int maxH2 = 0, minY = h, maxY = -1;
        int64_t visits = 0;
        for (int s = 0; s < n; ++s) {
            maxH2 = std::max(maxH2, stH2[s]);
            visits += static_cast<int64_t>(stH2[s]) * stCount[s] * stW2[s];
        }
        for (int i = 0; i < k; ++i) {
            minY = std::min(minY, stampY[i]);
            maxY = std::max(maxY, stampY[i]);
        }
        const int y0 = std::max(0, minY - maxH2), y1 = std::min(h - 1, maxY + maxH2);
        // Bands of about equal work (cut on the queue), at least 16 rows on average, up
        // to twice the widest pool, taken by the pool as they come.
        const int bands = visits < 65536 ? 1 : std::clamp((y1 - y0 + 1) / 16, 1, 16);
        // The colour gate of every pixel the strokes may reach: whether a stamp blends
        // there and how strongly (it depends only on the flat colour and the cover,
        // which the strokes leave alone). 0: no blend; 64: the stamp's own alpha;
        // g in 1..63: the alpha times g / 64.
        int minSX = w, maxSX = -1, maxW2 = 0;
        for (int s = 0; s < n; ++s) maxW2 = std::max(maxW2, stW2[s]);
        for (int i = 0; i < k; ++i) {
            minSX = std::min(minSX, stampX[i]);
            maxSX = std::max(maxSX, stampX[i]);
        }
        const int gx0 = std::max(0, minSX - maxW2), gx1 = std::min(w - 1, maxSX + maxW2);
        const int gateW = gx1 - gx0 + 1;
        // Each stroke's tables scaled to its size (nearest neighbour: row r reads tip
        // row r x BrH / H2, column c tip column c x BrW / W2), made once for all bands,
        // with each row's first and last cell of nonzero alpha (the cells outside
        // change nothing).
        size_t cells = 0, rows = 0;
        for (int s = 0; s < n; ++s) {
            cellStart[s] = cells;
            rowStart[s] = rows;
            if (stW2[s] > 0 && stH2[s] > 0) {
                cells += static_cast<size_t>(stW2[s]) * stH2[s];
                rows += stH2[s];
            }
        }
        if (cellAlpha.size() < cells) {
            cellAlpha.resize(cells);
            cellHeight.resize(cells);
            cellGrain.resize(cells);
        }
        if (rowLo.size() < rows) {
            rowLo.resize(rows);
            rowHi.resize(rows);
        }
        auto scaleTables = [&set, &brAlpha, brW, brH, brArea, grainJit = sv.grainJit](int s) {
            const std::vector<int>&stW2 = set.stW2, &stH2 = set.stH2, &stHs = set.stHs, &stBaseR = set.stBaseR,
                              &stBaseG = set.stBaseG, &stBaseB = set.stBaseB;
            const int W2 = stW2[s], H2 = stH2[s];
            if (W2 <= 0 || H2 <= 0) return;
            // The stroke's tables at the tip's own size: opacity (v + 127) div 255 and
            // height v div 2550 with v = tip alpha x height step, grain = base + step.
            thread_local std::vector<uint8_t> alphaTip, heightTip;
            thread_local std::vector<uint32_t> grainTip;
            thread_local std::vector<int8_t> grainSteps;
            alphaTip.resize(brArea);
            grainSteps.resize(brArea);
            DrawGouacheGrainSteps(set.stGrainSeed[s], grainJit, grainSteps.data(), brArea);
            heightTip.resize(brArea);
            grainTip.resize(brArea);
            MakeGouacheTipTables(brAlpha.data(), grainSteps.data(), brArea, stHs[s], stBaseR[s], stBaseG[s], stBaseB[s],
                                 alphaTip.data(), heightTip.data(), grainTip.data());
            ScaleGouacheTipTables(alphaTip.data(), heightTip.data(), grainTip.data(), brW, brH, W2, H2,
                                  set.cellAlpha.data() + set.cellStart[s], set.cellHeight.data() + set.cellStart[s],
                                  set.cellGrain.data() + set.cellStart[s], set.rowLo.data() + set.rowStart[s],
                                  set.rowHi.data() + set.rowStart[s]);
        };
        // The gate now: later blobs change the flat colours and the cover.
        set.gate.resize(static_cast<size_t>(y1 - y0 + 1) * gateW);
        auto gateRow = [&](int y) {
            uint8_t* g = set.gate.data() + static_cast<size_t>(y - y0) * gateW;
            const size_t rowBase = static_cast<size_t>(y) * w + gx0;
            MakeGouacheGateRow(Flat.data() + rowBase, cov.data() + rowBase, C, g, gateW);
        };
        if (bands == 1)
            for (int y = y0; y <= y1; ++y) gateRow(y);
        else
            GouacheFor(y0, y1 + 1, gateRow);
        auto band = [&set, &hgt, Work, w, n, y0, gx0, gateW](int b) {
            const std::vector<int>&stW2 = set.stW2, &stH2 = set.stH2, &stStart = set.stStart, &stCount = set.stCount,
                              &stampX = set.stampX, &stampY = set.stampY, &rowLo = set.rowLo, &rowHi = set.rowHi;
            const std::vector<size_t>&cellStart = set.cellStart, &rowStart = set.rowStart;
            const int by0 = set.bandFirst[b], by1 = set.bandFirst[b + 1] - 1;
            if (by0 > by1) return;
            uint16_t* const hgtData = hgt.data();
            for (int s = 0; s < n; ++s) {
                const int W2 = stW2[s], H2 = stH2[s];
                if (W2 <= 0 || H2 <= 0) continue;
                const int hw = W2 / 2, hh = H2 / 2;
                const size_t cellBase = cellStart[s];
                const int* const lo = rowLo.data() + rowStart[s];
                const int* const hi = rowHi.data() + rowStart[s];
                for (int st = stStart[s]; st < stStart[s] + stCount[s]; ++st) {
                    const int sx = stampX[st], sy = stampY[st];
                    const int r0 = std::max(0, by0 - (sy - hh)), r1 = std::min(H2 - 1, by1 - (sy - hh));
                    const int c0 = std::max(0, hw - sx), c1 = std::min(W2 - 1, w - 1 - sx + hw);
                    if (r0 > r1) continue;
                    const int ty0 = sy - hh + r0;
                    GouacheTipStamp tip;
                    tip.alpha = set.cellAlpha.data();
                    tip.heightInc = set.cellHeight.data();
                    tip.grain = set.cellGrain.data();
                    tip.tipOffset = static_cast<ptrdiff_t>(cellBase) + static_cast<ptrdiff_t>(r0) * W2;
                    tip.tipStride = W2;
                    tip.gate = set.gate.data();
                    tip.gateOffset = static_cast<ptrdiff_t>(ty0 - y0) * gateW + (sx - hw - gx0);
                    tip.gateStride = gateW;
                    tip.heights = hgtData;
                    tip.paint = Work;
                    tip.pictureOffset = static_cast<ptrdiff_t>(ty0) * w + (sx - hw);
                    tip.pictureStride = w;
                    tip.lo = lo + r0;
                    tip.hi = hi + r0;
                    tip.rows = r1 - r0 + 1;
                    tip.c0 = c0;
                    tip.c1 = c1;
                    StampGouacheTip(tip);
                }
            }
        };
        set.box = QRect(gx0, y0, gateW, y1 - y0 + 1);
        // The tables are made off the run's thread: for a large set a pool thread starts
        // on them now, while the earlier stamping runs, and the set's job makes the rest.
        set.nextTable = 0;
        auto claimTable = [&set, scaleTables, n] {
            const int s = set.nextTable.fetch_add(1);
            if (s >= n) return false;
            scaleTables(s);
            return true;
        };
        if (bands > 1)
            set.tableMaker.emplace(1, [claimTable] {
                while (claimTable()) {
                }
            });
        stamping->Add(set.box, [&set, claimTable, band, bands, n, y0, y1] {
            if (bands == 1) {
                set.bandFirst.assign({y0, y1 + 1});
                while (claimTable()) {
                }
                band(0);
            } else {
                GouacheFor(0, n, [&claimTable](int) { claimTable(); });
                set.tableMaker->Join();  // the table it was making, if it had started
                CutStampingBands(set, n, y0, y1, bands);
                GouacheFor(0, bands, band);
            }
        });
        set.job = stamping->AddedCount();
    };

    // Gap filling helpers.
    auto paintGapPixel = [&](int p, bool allowFilled) {
        const int x = p % w, y = p / w;
        const int nxs[4] = {x - 1, x + 1, x, x}, nys[4] = {y, y, y - 1, y + 1};
        int n = 0, wr = 0, wg = 0, wb = 0, fr = 0, fg = 0, fb = 0;
        int64_t hs = 0;
        for (int k = 0; k < 4; ++k) {
            if (nxs[k] < 0 || nys[k] < 0 || nxs[k] >= w || nys[k] >= h) continue;
            const size_t q = static_cast<size_t>(nys[k]) * w + nxs[k];
            if (!(cov[q] == 1 || (allowFilled && cov[q] == 2))) continue;
            ++n;
            wr += PixR(Work[q]);
            wg += PixG(Work[q]);
            wb += PixB(Work[q]);
            fr += PixR(Flat[q]);
            fg += PixG(Flat[q]);
            fb += PixB(Flat[q]);
            if (!hgt.empty()) hs += hgt[q];
        }
        if (n == 0) return false;
        Work[p] = MakePix(255, wr / n, wg / n, wb / n);
        Flat[p] = MakePix(255, fr / n, fg / n, fb / n);
        if (!hgt.empty()) hgt[p] = static_cast<uint16_t>(hs / n);
        return true;
    };
    std::vector<int> mergeQueue;
    auto mergeSmallRegion = [&](int N) {
        if (N < 1 || N > A8) return false;
        mergeQueue.clear();
        for (int k = 0; k < N; ++k) {
            const int p = blobPix[k];
            if (paintGapPixel(p, false)) {
                cov[p] = 2;
                mergeQueue.push_back(p);
            }
        }
        for (size_t head = 0; head < mergeQueue.size(); ++head) {
            const int p = mergeQueue[head];
            const int x = p % w, y = p / w;
            const int nxs[4] = {x - 1, x + 1, x, x}, nys[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nxs[k] < 0 || nys[k] < 0 || nxs[k] >= w || nys[k] >= h) continue;
                const int q = nys[k] * w + nxs[k];
                if (cov[q] != 3) continue;
                if (paintGapPixel(q, true)) {
                    cov[q] = 2;
                    mergeQueue.push_back(q);
                }
            }
        }
        const bool ok = static_cast<int>(mergeQueue.size()) == N;
        for (int k = 0; k < N; ++k) {
            const int p = blobPix[k];
            cov[p] = ok ? 1 : 3;
            if (!ok && !hgt.empty()) hgt[p] = 0;
        }
        return ok;
    };

    std::vector<int32_t> blob;
    std::vector<std::vector<int32_t>> rowPix;
    for (int p = 0; p < passes; ++p) {
        if (p > 0) MarkPhase(QStringLiteral("pass%1").arg(p - 1));
        CheckCancellation();
        const int R = std::max(3, R0 >> p);
        const int64_t RR = static_cast<int64_t>(R) * R;

        // Area to work on.
        int64_t count = static_cast<int64_t>(area);
        int reach = 0;
        bool anyInReach = true;
        if (hasWork) {
            const int base = static_cast<int>(std::ceil(2.375 * R)) + 2;
            reach = base;
            if (strokeAmp > 0)
                reach += std::min(base + 10, 160) +
                         static_cast<int>(std::ceil(2.0 * sv.sizeBoost * std::max(brW, brH)));
            reach += 32;
            count = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    if (workDist(x, y) > reach) {
                        if (cov[i] == 0) cov[i] = 1;
                    } else {
                        ++count;
                    }
                }
            anyInReach = count > 0;
            count = std::max<int64_t>(count, 1);
        }
        const int qSpokes = std::clamp(R, 16, 64);
        const float qAngleStep = static_cast<float>(2 * M_PI) / qSpokes;
        cosT.resize(qSpokes);
        sinT.resize(qSpokes);
        for (int k = 0; k < qSpokes; ++k) {
            cosT[k] = std::cos(k * qAngleStep);
            sinT[k] = std::sin(k * qAngleStep);
        }

        // Uncovered pixels, row by row.
        std::vector<int> rowCount(h);
        GouacheFor(0, h, [&](int y) {
            int c = 0;
            const uint32_t* row = ConstRow(src, y);
            for (int x = 0; x < w; ++x) c += cov[static_cast<size_t>(y) * w + x] == 0 && PixA(row[x]) != 0;
            rowCount[y] = c;
        });
        std::vector<int64_t> rowStart(h + 1, 0);
        for (int y = 0; y < h; ++y) rowStart[y + 1] = rowStart[y] + rowCount[y];
        const int64_t U = rowStart[h];
        GouacheFor(0, h, [&](int y) {
            int64_t k = rowStart[y];
            const uint32_t* row = ConstRow(src, y);
            for (int x = 0; x < w; ++x)
                if (cov[static_cast<size_t>(y) * w + x] == 0 && PixA(row[x]) != 0)
                    blobPix[k++] = static_cast<int32_t>(static_cast<size_t>(y) * w + x);
        });

        int64_t seeds = std::max<int64_t>(1, RoundHalfEven(2.5 * count / RR));
        seeds += U * seeds / std::max<int64_t>(1, count);
        seeds = std::min(seeds, std::max<int64_t>(1, seedTarget * count / static_cast<int64_t>(area)));
        const int64_t budget = seeds * (RR / 2);
        const int wold = (passes - 1 - p) * 240 / std::max(1, passes - 1);
        const int errPct = 10 * p / std::max(1, passes - 1) + 90;
        const int halfR = R / 2;

        // Candidate seeds, packed x | y << 20 | score << 40.
        std::vector<uint64_t> cands;
        cands.reserve(static_cast<size_t>(8 * seeds));
        auto consider = [&](int x, int y) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const uint32_t s = SA(x, y);
            if (edge[i] > edgeLimit || PixA(s) == 0) return;
            const int d = Diff3(s, Flat[i]);
            const bool painted = cov[i] != 0;
            if (!(wold > 89 || !painted || d > 89)) return;
            int64_t score = d + (painted ? 0 : 8000);
            if (p == 0) score += 3 * LumaOf(s);
            if (wold > 0 && painted) {
                int n = 0;
                n += cov[i] != 0;
                n += cov[static_cast<size_t>(y) * w + std::clamp(x - halfR, 0, w - 1)] != 0;
                n += cov[static_cast<size_t>(y) * w + std::clamp(x + halfR, 0, w - 1)] != 0;
                n += cov[static_cast<size_t>(std::clamp(y - halfR, 0, h - 1)) * w + x] != 0;
                n += cov[static_cast<size_t>(std::clamp(y + halfR, 0, h - 1)) * w + x] != 0;
                score = std::max<int64_t>(0, score - static_cast<int64_t>(wold) * n);
            }
            if (doClear && NearWhite(Flat[i]) && !NearWhite(s)) score += 3000;
            cands.push_back(static_cast<uint64_t>(x) | (static_cast<uint64_t>(y) << 20) |
                            (static_cast<uint64_t>(score) << 40));
        };
        for (int64_t c = 0; c < 6 * seeds && anyInReach; ++c) {
            int x = rng.Next(w), y = rng.Next(h);
            // With brush work, draw again until the pixel lies within reach (bounded).
            int tries = 0;
            while (hasWork && workDist(x, y) > reach && ++tries < 10000) {
                x = rng.Next(w);
                y = rng.Next(h);
            }
            if (hasWork && workDist(x, y) > reach) break;
            consider(x, y);
        }
        if (U > 0)
            for (int64_t c = 0; c < 2 * seeds; ++c) {
                const int i = blobPix[rng.Next(static_cast<int32_t>(std::min<int64_t>(U, INT32_MAX)))];
                consider(i % w, i / w);
            }
        std::sort(cands.begin(), cands.end());
        seeds = std::min<int64_t>(seeds, static_cast<int64_t>(cands.size()));
        if (!dumpDir.isEmpty()) {
            QFile f(dumpDir + QStringLiteral("wcpoc_seeds_p%1.txt").arg(p));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                for (int64_t k = 0; k < seeds; ++k) {
                    const uint64_t c = cands[cands.size() - 1 - k];
                    f.write(QString::asprintf("%d %d %d %d\n", p, static_cast<int>(c & 0xFFFFF),
                                              static_cast<int>((c >> 20) & 0xFFFFF), static_cast<int>(c >> 40))
                                .toLatin1());
                }
            }
        }

        // Blob loop.
        int64_t painted = 0;
        for (int64_t taken = 0; taken < seeds && painted < budget; ++taken) {
            if (taken % 256 == 0) CheckCancellation();
            if (NowMs() - lastLive > 1800) {
                const int64_t pct = std::max(100 * taken / std::max<int64_t>(1, seeds),
                                             100 * painted / std::max<int64_t>(1, budget));
                pushPainting(static_cast<int>((90 * p + 90 * pct / 100) / passes + 5), true);
                if (!preview && HasEffectHost()) {
                    if (stamping) stamping->Finish();
                    const SharedPicture temp = MakeImage(dest.copy());
                    if (temp) Queue([temp] { ShowEffectImage(temp, -1); });
                }
                lastLive = NowMs();
            }
            const uint64_t cand = cands[cands.size() - 1 - taken];
            const int x = static_cast<int>(cand & 0xFFFFF), y = static_cast<int>((cand >> 20) & 0xFFFFF);
            const size_t si = static_cast<size_t>(y) * w + x;
            const uint32_t Sc = SA(x, y);
            if (cov[si] != 0 && !(Diff3(Sc, Flat[si]) > 89 || (NearWhite(Flat[si]) && !NearWhite(Sc)))) continue;

            // Structure around the seed.
            double flatness = 1, aniso = 0, theta = 0;
            {
                const int step = std::max(1, R / 8);
                double sxx = 0, syy = 0, sxy = 0;
                int n = 0;
                for (int yy = std::max(1, y - R); yy <= std::min(h - 2, y + R); yy += step)
                    for (int xx = std::max(1, x - R); xx <= std::min(w - 2, x + R); xx += step) {
                        if (Diff3(SA(xx, yy), Sc) >= 181) continue;
                        const size_t i = static_cast<size_t>(yy) * w + xx;
                        const double gx = luma[i + 1] - luma[i - 1], gy = luma[i + w] - luma[i - w];
                        sxx += gx * gx;
                        syy += gy * gy;
                        sxy += gx * gy;
                        ++n;
                    }
                if (n > 16 && sxx + syy > 1) {
                    const double E = (sxx + syy) / n;
                    flatness = 1 - std::clamp((E - 60) / 340, 0.0, 1.0);
                    const double coherence = std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy) / (sxx + syy);
                    aniso = coherence * std::clamp((E - 200) / 500, 0.0, 1.0);
                    theta = 0.5 * std::atan2(2 * sxy, sxx - syy) + M_PI / 2;
                }
            }
            // Spokes.
            const double elong = 1 + 0.9 * aniso, squash = 1 - 0.45 * aniso;
            const double sinTh = std::sin(theta), cosTh = std::cos(theta);
            for (int k = 0; k < qSpokes; ++k) {
                const double proj = sinT[k] * sinTh + cosT[k] * cosTh, p2 = proj * proj;
                const double stretch = squash + (elong - squash) * p2;
                const int tol = RoundI(180 * (1 - aniso * (0.6 - 0.45 * p2)));
                const double edgeAdj = 1 + aniso * (p2 - 0.5);
                int sbudget = RoundI(stretch * (R + rng.Next(R / 4 + 1)));
                const int bound = sbudget;
                spokeR[k] = 2;
                for (int s = 1; s <= bound; ++s) {
                    const int px = RoundI(x + 0.5 + s * cosT[k]), py = RoundI(y + 0.5 + s * sinT[k]);
                    if (px < 0 || py < 0 || px >= w || py >= h) break;
                    const int dc = Diff3(SA(px, py), Sc);
                    const int e = edge[static_cast<size_t>(py) * w + px];
                    if (dc > tol) {
                        sbudget -= dc / colourDiv;
                    } else if (e > edgeLimit / 4) {
                        sbudget -= static_cast<int>(
                            RoundHalfEven(stretch * (static_cast<double>(e * e / edgeLimit) * R) * edgeAdj) / edgeDiv);
                    }
                    sbudget -= 1;
                    if (sbudget <= 0) break;
                    spokeR[k] = s;
                }
            }
            // Irregular outline.
            {
                double f = 1;
                int run = 0;
                for (int k = 0; k < qSpokes; ++k) {
                    if (run == 0) {
                        run = rng.Next(4) + 2;
                        f = rng.NextReal() * 0.44 + 0.68;
                        if (rng.Next(7) == 0) f += 0.5;
                        f = 1 + (f - 1) * (1 - 0.65 * flatness);
                    }
                    --run;
                    spokeR[k] = std::max(2, RoundI(f * spokeR[k]));
                }
                SmoothRing(spokeR, qSpokes, 0.55 + 0.9 * flatness);
            }
            // Blob pixels.
            int qMaxR = 1, qMinR = spokeR[0];
            for (int k = 0; k < qSpokes; ++k) {
                qMaxR = std::max(qMaxR, spokeR[k]);
                qMinR = std::min(qMinR, spokeR[k]);
            }
            const int bx0 = std::max(0, x - qMaxR), bx1 = std::min(w - 1, x + qMaxR);
            const int by0 = std::max(0, y - qMaxR), by1 = std::min(h - 1, y + qMaxR);
            const int boxRows = by1 - by0 + 1;
            rowPix.resize(boxRows);
            std::vector<int64_t> rowSums(static_cast<size_t>(boxRows) * 5, 0);
            const int maxR2 = qMaxR * qMaxR, minR2 = qMinR * qMinR;
            const GouacheOutline outline(spokeR, qSpokes, qAngleStep);
            auto gatherRow = [&](int r) {
                const int yy = by0 + r, dy = yy - y, dy2 = dy * dy;
                std::vector<int32_t>& out = rowPix[r];
                out.clear();
                if (dy2 > maxR2) return;
                // The row's pixels within the longest spoke, and those within the
                // shortest (inside the blob whatever the angle).
                const int outer = FloorSqrt(maxR2 - dy2), inner = dy2 <= minR2 ? FloorSqrt(minR2 - dy2) : -1;
                int64_t ncov = 0, sr = 0, sg = 0, sb = 0, eOld = 0;
                const uint32_t* srow = ConstRow(src, yy);
                const size_t rowBase = static_cast<size_t>(yy) * w;
                const int xa = std::max(bx0, x - outer), xb = std::min(bx1, x + outer);
                out.resize(static_cast<size_t>(std::max(0, xb - xa + 1)));
                int32_t* const list = out.data();
                int listed = 0;
                // Which pixels lie inside: those within the shortest spoke (xi0 .. xi1,
                // none when inner < 0) whatever the angle, the others by the outline.
                thread_local std::vector<uint8_t> held;
                held.resize(static_cast<size_t>(std::max(0, xb - xa + 1)));
                const int xi0 = inner < 0 ? xb + 1 : std::max(xa, x - inner), xi1 = inner < 0 ? xb : std::min(xb, x + inner);
                if (xi0 > xa) outline.HoldsRow(dy, xa - x, xi0 - 1 - x, held.data());
                if (xi1 >= xi0) std::fill(held.begin() + (xi0 - xa), held.begin() + (xi1 - xa + 1), uint8_t{1});
                if (xi1 < xb) outline.HoldsRow(dy, xi1 + 1 - x, xb - x, held.data() + (xi1 + 1 - xa));
                for (int xx = xa; xx <= xb; ++xx) {
                    if (!held[xx - xa]) continue;
                    const uint32_t s = srow[xx];
                    if (PixA(s) == 0) continue;
                    const size_t i = rowBase + xx;
                    list[listed++] = static_cast<int32_t>(i);
                    ncov += cov[i] != 0;
                    sr += PixR(s);
                    sg += PixG(s);
                    sb += PixB(s);
                    eOld += Diff3(Flat[i], s);
                }
                out.resize(static_cast<size_t>(listed));
                rowSums[5 * r] = ncov;
                rowSums[5 * r + 1] = sr;
                rowSums[5 * r + 2] = sg;
                rowSums[5 * r + 3] = sb;
                rowSums[5 * r + 4] = eOld;
            };
            if (static_cast<int64_t>(boxRows) * (bx1 - bx0 + 1) >= 16384) GouacheFor(0, boxRows, gatherRow);
            else
                for (int r = 0; r < boxRows; ++r) gatherRow(r);
            blob.clear();
            int64_t ncov = 0, sr = 0, sg = 0, sb = 0, eOld = 0;
            for (int r = 0; r < boxRows; ++r) {
                blob.insert(blob.end(), rowPix[r].begin(), rowPix[r].end());
                ncov += rowSums[5 * r];
                sr += rowSums[5 * r + 1];
                sg += rowSums[5 * r + 2];
                sb += rowSums[5 * r + 3];
                eOld += rowSums[5 * r + 4];
            }
            const int64_t N = static_cast<int64_t>(blob.size());
            // Size test.
            const int m = std::min(rL, 24);
            if (N <= 0 || 6 * N < m * m || N < A2 + RoundI(flatness * A2) ||
                !(N >= 4 * m * m || 4 * N >= static_cast<int64_t>(qMaxR) * qMaxR))
                continue;
            // Colour.
            const int mR = static_cast<int>(sr / N), mG = static_cast<int>(sg / N), mB = static_cast<int>(sb / N);
            const int L = (mR + mG + mB) / 3;
            const double J = 1 - 0.75 * flatness;
            const double kS = 1 + (rng.NextReal() * 0.2 - 0.08) * J;
            const double kV = 1 + (rng.NextReal() * 0.08 - 0.03) * J;
            const double kH = (rng.NextReal() * 0.12 - 0.06) * J;
            auto c1 = [&](int c) { return std::clamp(RoundI((kS * (c - L) + L) * kV), 0, 255); };
            const int R1 = c1(mR), G1 = c1(mG), B1 = c1(mB);
            int R2, G2, B2;
            if (kH >= 0) {
                R2 = ClampByteRound(R1 + kH * (G1 - R1));
                G2 = ClampByteRound(G1 + kH * (B1 - G1));
                B2 = ClampByteRound(B1 + kH * (R1 - B1));
            } else {
                R2 = ClampByteRound(R1 - kH * (B1 - R1));
                G2 = ClampByteRound(G1 - kH * (R1 - G1));
                B2 = ClampByteRound(B1 - kH * (G1 - B1));
            }
            const uint32_t colour = MakePix(255, R2, G2, B2);
            // Improvement test.
            if (2 * ncov > N) {
                // Row by row (the old error was summed with the gathering).
                auto newError = [&](int r) {
                    const uint32_t* srow = ConstRow(src, by0 + r);
                    const size_t rowBase = static_cast<size_t>(by0 + r) * w;
                    int64_t e = 0;
                    for (const int32_t i : rowPix[r]) e += Diff3(colour, srow[i - rowBase]);
                    rowSums[5 * r] = e;
                };
                if (N >= 32768) GouacheFor(0, boxRows, newError);
                else
                    for (int r = 0; r < boxRows; ++r) newError(r);
                int64_t eNew = 0;
                for (int r = 0; r < boxRows; ++r) eNew += rowSums[5 * r];
                if (errPct * eOld <= 100 * eNew && (doClear || 18 * N < eNew)) continue;
            }
            // Paint. With strokes, the painting itself is filled on the stamping queue
            // after the stamping queued before (only the queue writes it during the
            // passes); the flat colours and the cover, which the run reads, now.
            const bool queueFill = stamping.has_value();
            auto fill = [&](int64_t from, int64_t to) {
                for (int64_t k = from; k < to; ++k) {
                    const int32_t i = blob[k];
                    if (!queueFill) Work[i] = colour;
                    Flat[i] = colour;
                    cov[i] = 1;
                }
            };
            if (queueFill) {
                // The blob as runs of consecutive pixels: first index, end index.
                std::vector<int32_t> runs;
                for (int64_t k = 0; k < N;) {
                    const int32_t first = blob[k];
                    int32_t end = first + 1;
                    for (++k; k < N && blob[k] == end; ++k) ++end;
                    runs.push_back(first);
                    runs.push_back(end);
                }
                stamping->Add(QRect(bx0, by0, bx1 - bx0 + 1, boxRows), [runs = std::move(runs), colour, Work, N] {
                    const int count = static_cast<int>(runs.size() / 2);
                    auto paintRuns = [&](int from, int to) {
                        for (int r = from; r < to; ++r) std::fill(Work + runs[2 * r], Work + runs[2 * r + 1], colour);
                    };
                    if (N >= 32768 && count > 64)
                        GouacheFor(0, (count + 63) / 64,
                                   [&](int c) { paintRuns(64 * c, std::min(count, 64 * c + 64)); });
                    else
                        paintRuns(0, count);
                });
            }
            if (N >= 32768) {
                const int chunks = static_cast<int>((N + 16383) / 16384);
                GouacheFor(0, chunks, [&](int c) { fill(int64_t(c) * 16384, std::min<int64_t>(N, int64_t(c + 1) * 16384)); });
            } else {
                fill(0, N);
            }
            if (strokeAmp > 0 && qMaxR > 7 && R > 5) blobStrokes(blob, static_cast<int>(N), qMaxR, R2, G2, B2);
            painted += N;
        }

        // The next pass reads only the flat colours and the cover, which the run keeps
        // itself: the queue goes on under it. The gaps and the heights' light read the
        // painting after the last one.
        if (stamping && p == passes - 1) stamping->Finish();
        if (p == passes - 1) {
            if (doClear) {
                CheckCancellation();
                std::deque<int> bfs;
                for (size_t start = 0; start < area; ++start) {
                    if (cov[start] != 0 || PixA(S(start)) == 0) continue;
                    int n = 0;
                    int64_t sr = 0, sg = 0, sb = 0;
                    cov[start] = 3;
                    bfs.push_back(static_cast<int>(start));
                    while (!bfs.empty()) {
                        const int q = bfs.front();
                        bfs.pop_front();
                        blobPix[n++] = q;
                        const uint32_t s = S(q);
                        sr += PixR(s);
                        sg += PixG(s);
                        sb += PixB(s);
                        const int qx = q % w, qy = q / w;
                        const int nxs[4] = {qx - 1, qx + 1, qx, qx}, nys[4] = {qy, qy, qy - 1, qy + 1};
                        for (int k = 0; k < 4; ++k) {
                            if (nxs[k] < 0 || nys[k] < 0 || nxs[k] >= w || nys[k] >= h) continue;
                            const int nq = nys[k] * w + nxs[k];
                            if (cov[nq] != 0 || PixA(S(nq)) == 0) continue;
                            cov[nq] = 3;
                            bfs.push_back(nq);
                        }
                    }
                    if (n > A8 || !mergeSmallRegion(n)) {
                        const uint32_t mean = MakePix(255, sr / n, sg / n, sb / n);
                        for (int k = 0; k < n; ++k) {
                            Work[blobPix[k]] = mean;
                            Flat[blobPix[k]] = mean;
                            cov[blobPix[k]] = 1;
                        }
                    }
                }
            }
            if (strokeAmp > 0) {
                // Smooth the heights, then light the slopes.
                std::vector<uint16_t, GouachePlaneAllocator<uint16_t>> hgtT(area, 0, GouachePlaneAllocator<uint16_t>(preview));
                GouacheFor(0, h, [&](int y) {
                    SmoothGouacheHeightRow(hgt.data(), w, h, y, hgtT.data() + static_cast<size_t>(y) * w);
                });
                hgt.swap(hgtT);
                hgtT = {};
                GouacheFor(1, h - 1, [&](int y) {
                    LightGouacheSlopeRow(hgt.data() + static_cast<size_t>(y - 1) * w, hgt.data() + static_cast<size_t>(y + 1) * w,
                                         w, strokeAmp + 40, Work + static_cast<size_t>(y) * w);
                });
            }
            if (p5c > 0) {
                CheckCancellation();
                drawContour();
                if (contourDrawer) contourDrawer->Join();
                if (preview && !keptContour && contour.size() >= area) {
                    keptContour = std::make_shared<const std::vector<uint8_t>>(std::move(contour));
                    KeepGouacheContour(source, p5c, keptContour);
                }
                const std::vector<uint8_t>& ctemp = keptContour ? *keptContour : contour;
                if (ctemp.size() >= area)
                    GouacheFor(0, h, [&](int y) {
                        for (int x = 0; x < w; ++x) {
                            const size_t i = static_cast<size_t>(y) * w + x;
                            const int a = ctemp[i];
                            if (a == 0) continue;
                            const uint32_t px = Work[i];
                            auto dark = [a](int c) { return (a * 18 + c * (255 - a)) / 255; };
                            Work[i] = MakePix(PixA(px), dark(PixR(px)), dark(PixG(px)), dark(PixB(px)));
                        }
                    });
            }
        }
        if (!dumpDir.isEmpty()) {
            QFile f(dumpDir + QStringLiteral("wcpoc_cov_p%1.pgm").arg(p));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                f.write(QString::asprintf("P5\n%d %d\n255\n", w, h).toLatin1());
                QByteArray bytes(static_cast<qsizetype>(area), '\0');
                for (size_t i = 0; i < area; ++i) bytes[static_cast<qsizetype>(i)] = static_cast<char>((256 - cov[i]) % 256);
                f.write(bytes);
            }
        }
        pushPainting((90 * p + 90) / passes + 5, p < passes - 1);
    }

    MarkPhase(QStringLiteral("lastpass+fill"));
    CheckCancellation();
    Flat = {};
    cov = {};
    blobPix = {};
    hgt = {};
    analysis.reset();
    VibrancePop(Snapshot(dest), dest, 12, 0, 0, 40, 100, preview);
    if (hasAlpha) {
        RowWriter out(dest);
        for (int y = 0; y < h; ++y) {
            const uint32_t* s = ConstRow(src, y);
            uint32_t* d = out(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t a = PixA(s[x]);
                const uint32_t px = d[x];
                d[x] = a == 0 ? 0u : MakePix(a, PixR(px) * a / 255, PixG(px) * a / 255, PixB(px) * a / 255);
            }
        }
    }
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

} // namespace tq
