// Effect 101, Pencil6: a grey pencil sketch built stroke by stroke. Short straight
// strokes are tried at random places along the local edge direction; the stroke of
// each search that brings the drawing closest to the picture's grey values is drawn.
// Strong edges are darkened at the end and the picture's colours can be laid over
// the drawing.
//
// The search takes its random draws in one fixed order, so it is sequential by
// nature. What costs is scoring the candidates (walking their lines over a large
// picture), and a candidate's score depends only on the drawing under its line. So
// candidates are drawn ahead in batches against the current drawing, scored in
// parallel, then taken in order; a candidate that a stroke drawn meanwhile touched is
// checked again, and the batch is cut where such a stroke would have changed which
// candidates were drawn at all. The result is the same as one-by-one.
#include "effects/drawing/pencil_strokes_effect.h"

#include "effects/drawing/drawing_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/blend.h"
#include "gfx/large_buffer.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QElapsedTimer>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <chrono>
#include <exception>
#include <utility>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace tq {

namespace {

// The whole-picture passes work in bands of this many rows.
constexpr int kBandRows = 8;
// Rows worked on between two looks at cancellation in those passes: enough bands that
// the threads share them evenly (a chunk waits for its last band).
constexpr int kCancelRows = 512;
constexpr int kMaxSpan = 2000;           // longer strokes are not walked
constexpr int kEdgeMagnitude = 3000;     // above: the stroke follows the edge
constexpr float kHatchA = 2.7415926f;    // pi - 0.4
constexpr float kHatchB = 2.6415927f;    // pi - 0.5, also where there is no gradient
constexpr double kTwoPi = 6.283185307179586;
constexpr qint64 kDisplayIntervalMs = 201;
constexpr uint32_t kLcgMul = 134775813u;

// The value of a draw below n taken from the generator state after its step, as
// Random(n) gives it (n <= 0 gives 0).
inline int DrawValue(uint32_t seed, int n) {
    return n <= 0 ? 0 : static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
}
inline int Draw(LcgRandom& rng, int n) { return DrawValue(rng.Step(), n); }

// Fetches the cache line at p for writing: owned by this core once it comes, so the
// write that follows needs no second trip to the other cores that read it meanwhile.
inline void PrefetchForWrite(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// Stroke direction of a pixel: the angle and the gradient magnitude. Half the cosine
// and sine of the angle are worked out where a stroke needs them (see HalfCosSin);
// keeping them per pixel would triple the size of this plane.
struct StrokeDir {
    float ang;
    int32_t mag;
};

StrokeDir DirOf(float ang, int32_t mag) { return {ang, mag}; }

// Half the cosine and sine of a stroke angle. Most pixels hold one of the two hatching
// angles, whose values are worked out once.
struct HalfCosSin {
    double cosH;
    double sinH;
};

HalfCosSin HalfCosSinOf(float ang) {
    return {std::cos(static_cast<double>(ang)) / 2, std::sin(static_cast<double>(ang)) / 2};
}

HalfCosSin HalfCosSinFor(float ang) {
    static const HalfCosSin hatchA = HalfCosSinOf(kHatchA), hatchB = HalfCosSinOf(kHatchB);
    if (ang == kHatchB) return hatchB;
    if (ang == kHatchA) return hatchA;
    return HalfCosSinOf(ang);
}

// Runs body(y0, y1) over the rows in parallel, a chunk of rows at a time, checking
// for cancellation on the calling thread before each chunk.
void ParallelRowsCancellable(int rows, const std::function<void(int, int)>& body) {
    for (int c0 = 0; c0 < rows; c0 += kCancelRows) {
        CheckCancellation();
        ParallelForBands(c0, std::min(rows, c0 + kCancelRows), kBandRows, body);
    }
}

// Shade weights along a stroke of n pixels: |t - n/2| * 384 / (n - 1) (0 for n = 1),
// for every length a stroke can have.
class ShadeTables {
public:
    explicit ShadeTables(int maxPixels) : offset_(maxPixels + 2, 0) {
        size_t total = 0;
        for (int n = 1; n <= maxPixels; ++n) {
            offset_[n] = total;
            total += n;
        }
        weights_.resize(total);
        for (int n = 1; n <= maxPixels; ++n) {
            uint16_t* t = weights_.data() + offset_[n];
            for (int i = 0; i < n; ++i) t[i] = n == 1 ? 0 : static_cast<uint16_t>(std::abs(i - n / 2) * 384 / (n - 1));
        }
    }
    const uint16_t* For(int n) const { return weights_.data() + offset_[n]; }

private:
    std::vector<size_t> offset_;
    std::vector<uint16_t> weights_;
};

struct Stroke {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int n = 0;  // pixels, both ends included
};

// Walks the classic integer line of a stroke, calling visit(x, y, t) for pixel t.
template <typename Visit>
inline void WalkLine(const Stroke& s, Visit&& visit) {
    const int adx = std::abs(s.x1 - s.x0), ady = std::abs(s.y1 - s.y0);
    const int sx = s.x0 < s.x1 ? 1 : -1, sy = s.y0 < s.y1 ? 1 : -1;
    int x = s.x0, y = s.y0, err = adx - ady;
    for (int t = 0; t < s.n; ++t) {
        visit(x, y, t);
        const int e2 = 2 * err;
        const bool stepX = e2 > -ady, stepY = e2 < adx;
        err += (stepX ? -ady : 0) + (stepY ? adx : 0);
        x += stepX ? sx : 0;
        y += stepY ? sy : 0;
    }
}

// The generator two and three steps on: seed * mul + add.
constexpr uint32_t kLcgMul2 = kLcgMul * kLcgMul, kLcgAdd2 = kLcgMul + 1u;
constexpr uint32_t kLcgMul3 = kLcgMul2 * kLcgMul, kLcgAdd3 = kLcgAdd2 * kLcgMul + 1u;

// One random try for a stroke centre: three draws from the generator state before it.
struct TryEntry {
    int32_t x, y;
    int32_t r;  // the acceptance draw
};

// Scoring state of a candidate: 0 = free, 1 = being scored, 2 = scored.
enum : uint8_t { kFree = 0, kScoring = 1, kScored = 2 };

// An accepted try and its stroke: a cache line of its own, so that the threads
// scoring neighbouring candidates do not take the line from each other, and the
// thread taking candidates in order finds the state and the score in one line.
struct alignas(64) Candidate {
    uint32_t seedFirst = 0;  // generator state before its first try
    int tries = 0;           // its tries; the last one was accepted
    int32_t x = 0, y = 0;    // the stroke centre
    uint32_t seedLength = 0; // generator state before the two length draws
    uint32_t seedAfter = 0;  // and after them
    // The score, against the drawing at the time it was computed.
    int z = 0;
    int tone = 0;
    bool hasPixels = false;
    bool clean = false;  // scored without a walk: its stroke box holds only matching pixels
    uint8_t state = kFree;  // in a batch: see Batch::State
    Stroke stroke;
};

// Candidates drawn ahead, with what was needed to draw and score them.
struct Batch {
    std::vector<Candidate> cands;
    std::vector<uint32_t> pixels;  // each candidate's line while it is scored: a slot of `slot` pixel indices
    int slot = 0;
    int pct = 0;
    uint32_t parseSerial = 0;      // strokes drawn from this serial on came after the batch was drawn
    uint32_t seed = 0;             // the generator state it is drawn from (set before it is drawn)
    // Scoring: helpers claim candidates in order from `cursor`, each by its state.
    std::atomic_ref<uint8_t> State(int k) const {
        return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(cands[static_cast<size_t>(k)].state));
    }
    // The counts are written while the helpers claim candidates and read what is above:
    // on lines of their own.
    alignas(64) std::atomic<int> cursor{0};
    alignas(64) std::atomic<int> count{0};  // candidates drawn so far
    std::atomic<int> toScore{0};  // of those, the ones left to score (set with the count)
    alignas(64) std::atomic<int> pins{0};  // helpers working on it: it is not drawn again meanwhile
};

constexpr int kWakeForCandidates = 16;
constexpr std::chrono::microseconds kSpinForBatch{50};

// A stroke drawn into the drawing, kept while a batch drawn before it may be taken.
struct DrawnStroke {
    uint32_t serial;
    int bx0, by0, bx1, by1;  // bounding box
    size_t first, count;     // its pixels in the pixel pool
};

class StrokeSearch;

// Pool threads that score the published batches' candidates ahead of the thread that
// takes them in order, and draw the next batch meanwhile. A helper pins a batch while
// it works on it, so a batch is only drawn again once it is unpublished and unpinned.
// A helper that finds nothing to do sleeps until the next batch is published.
class ScoreHelpers {
public:
    ScoreHelpers(StrokeSearch* search, int members, std::atomic<int64_t>* idlePasses,
                 std::atomic<int64_t>* busyPasses);
    ~ScoreHelpers();
    ScoreHelpers(const ScoreHelpers&) = delete;
    ScoreHelpers& operator=(const ScoreHelpers&) = delete;
    // Slot 0 is worked on first.
    void Publish(int slot, Batch* batch);
    // Has a helper draw the batch that follows `inUse` from `seed` (see
    // StrokeSearch::Parse) and publish it in slot 1.
    void AskParse(const Batch* inUse, uint32_t seed, int pct, int limit);
    // The batch asked for when `wanted` (else nullptr): drawn here when no helper has
    // started on it, else the helper's, possibly still being drawn (its count grows;
    // see StrokeSearch::Commit). Call FinishTaken() once done with a helper's batch.
    Batch* TakeParse(bool wanted);
    // Ends the helper's job of the batch TakeParse last answered, if any: the helper
    // may still be drawing it, and then frees it itself.
    void FinishTaken();

private:
    void Loop();
    // What a helper was asked to draw. kDropped: the thread taking candidates went on
    // without it, and its helper frees it when done.
    enum : int { kIdle, kAsked, kTaken, kDone, kDropped };
    struct ParseJob {
        std::atomic<int> state{kIdle};
        Batch* batch = nullptr;  // pinned while the job is not idle
        uint32_t seed = 0;
        int pct = 0, limit = 0;
        std::exception_ptr error;
    };
    void RunParse(ParseJob& job);
    Batch* ParseHere();
    void Release(ParseJob& job);

    // The request, for drawing it on the thread taking candidates.
    const Batch* inUse_ = nullptr;
    uint32_t parseSeed_ = 0;
    int parsePct_ = 0, parseLimit_ = 0;
    std::array<ParseJob, 4> jobs_;
    std::atomic<ParseJob*> asked_{nullptr};
    ParseJob* taken_ = nullptr;  // the job of the batch in use, drawn by a helper

    StrokeSearch* search_;
    std::atomic<int64_t>* idlePasses_;
    std::atomic<int64_t>* busyPasses_;
    std::atomic<Batch*> slots_[2] = {nullptr, nullptr};
    WakeSignal published_;  // counts the batches published
    std::unique_ptr<PoolHelpers> members_;
};

// The members are laid out in two parts. What is set before the search and only read
// while it runs comes first: every thread reads it all the time. What the thread
// taking candidates writes while the search runs starts on a cache line of its own:
// sharing a line with the first part would send that line back and forth between the
// processors with every stroke or candidate.
class StrokeSearch {
public:
    int W = 0, H = 0;
    int minLen = 0, maxLen = 0, quality = 0;
    bool masked = false;             // some pixels take no ink
    LargeArray<uint16_t> cells;      // per pixel: picture grey (low byte), drawing grey (high byte)
    LargeArray<uint8_t> inked;       // 1 where the source alpha is above 9
    LargeArray<StrokeDir> dir;
    // Per block of 32 x 32 pixels: 1 where some pixel differs between drawing and
    // picture grey (see blockMismatched). Where a block has none, a try needs no look
    // at the drawing (its difference is 0) and a stroke within such blocks cannot score
    // below 0, so it cannot be the best of its search and is not walked (a white page
    // is almost all such blocks). Written by the thread that draws strokes, read by
    // the scoring helpers: a stroke drawn after a batch was drawn is checked against
    // its candidates anyway. It changes only when a block's count comes to 0 or leaves
    // it, so the helpers keep it in their caches.
    static constexpr int kBlockShift = 5;
    int blocksW = 0;
    std::vector<uint8_t> blockHasMismatch;

private:
    // Set up by Run.
    std::unique_ptr<ShadeTables> shades_;
    int slot_ = 1;  // most pixels of one stroke
    // Half the widest a stroke can be on either axis, when its line is never too long
    // to walk; else -1.
    int reach_ = -1;
    static constexpr int kDirtyShift = 5;  // coarse cells of 32 x 32 pixels
    int dirtyW_ = 0;

public:
    // Written while the search runs (see above).
    // Pixels by their difference between drawing and picture grey (0 where no ink
    // goes). While every pixel has difference 0, no stroke can bring the drawing
    // closer to the picture (a stroke's score is then a sum of distances from the
    // grey, never below 0), so the search stops: on a white page it would otherwise
    // spend hours on tries that are almost all rejected.
    alignas(64) std::array<size_t, 256> diffCount{};
    size_t Mismatched() const { return static_cast<size_t>(W) * H - diffCount[0]; }
    // The sum over pixels of their difference + 1 (see TriesTooCostly).
    uint64_t diffWeight = 0;
    // Per block: how many pixels differ.
    std::vector<uint16_t> blockMismatched;
    // Counts diffCount, blockMismatched and blockHasMismatch from the cells.
    void CountMismatches();
    size_t BlockOf(int x, int y) const { return static_cast<size_t>(y >> kBlockShift) * blocksW + (x >> kBlockShift); }
    bool BlockClean(int x, int y) const {
        const uint8_t& f = blockHasMismatch[BlockOf(x, y)];
        return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(f)).load(std::memory_order_relaxed) == 0;
    }
    // True when every pixel in the box's blocks matches (false for a box over many blocks).
    bool BoxClean(int x0, int y0, int x1, int y1) const;
    // True when a try for a stroke centre is accepted with a chance below
    // 1 / kMaxTriesPerCandidate at the current percentage. A try at a pixel of
    // difference d is accepted with chance min(1, (d + 1) / (5 pct)), so the drawing
    // is then within a few grey levels of the picture nearly everywhere; finding what
    // is left would take hundreds of rejected tries per candidate on every one of the
    // iterations, whose number grows with the picture's area. Photographs stay well
    // above it all the way; near-white pages fall below it. The search stops there.
    bool TriesTooCostly() const;

    // The drawing is written by the thread that takes candidates in order while
    // helpers may be scoring later ones; those scores are checked again before use.
    uint16_t Cell(size_t q) const {
        return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(cells[q])).load(std::memory_order_relaxed);
    }
    void SetDrawn(size_t q, int v) {
        std::atomic_ref<uint16_t>(cells[q]).store(static_cast<uint16_t>((cells[q] & 0xFF) | (v << 8)),
                                                  std::memory_order_relaxed);
    }
    bool Inked(size_t q) const { return !masked || inked[q]; }

    // Runs the search for iterations 0 .. maxi, or until nothing can be drawn any more
    // or tries have become too costly (see TriesTooCostly).
    // `onIteration(i)` is called before each.
    void Run(int maxi, const Pencil6Tuning& tuning, const std::function<void(int)>& onIteration);
    // Tries for stroke centres taken so far, and the candidates among them.
    int64_t triesTaken = 0;
    int64_t candidatesTaken = 0;

    // Scores candidates idx[0 .. count) of a batch (at most kGroup) into out[k], their
    // line pixels into lines[k]. Stage by stage, so that the memory each candidate
    // needs next is fetched while the others are worked on. With `markScored` (out[k]
    // is then the batch's own candidate idx[k]), each is marked scored in the batch as
    // soon as its score is known: the thread taking them in order may be waiting for
    // the first.
    static constexpr int kGroup = 24;
    // The thread taking candidates scores fewer at a time when it finds them unclaimed:
    // it holds everything up meanwhile.
    static constexpr int kOwnGroup = 8;
    // A batch being drawn shows its candidates to the helpers this many at a time.
    static constexpr int kShowEvery = 8;
    void ScoreGroup(const Batch& b, const int* idx, int count, Candidate* const* out, uint32_t* const* lines,
                    bool markScored = false) const;

private:
    // How taking a batch in order ended.
    struct Outcome {
        enum Kind { Whole, Cut, Finished } kind = Whole;
        uint32_t seed = 0;  // Cut: where to draw again; Finished: the generator's final state
    };

    std::vector<DrawnStroke> strokes_;
    size_t strokesHead_ = 0;
    std::vector<uint32_t> strokePixels_;
    // Of the next stroke drawn; read by a helper drawing a batch (a stroke's pixels are
    // in the drawing before its serial is passed).
    uint32_t serial_ = 1;
    uint32_t Serial(std::memory_order order) const {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(serial_)).load(order);
    }
    std::vector<uint32_t> dirty_;          // per coarse cell: serial of the last stroke over it

    // The search state, carried across batches.
    int maxi_ = 0, i_ = 0, pct_ = 0, N_ = 0, strokeCount_ = 0, search_ = 0, j_ = 0;
    int best_ = 0, fails_ = 0, bestTone_ = 0;
    Stroke bestStroke_;
    // Whether the best stroke's pixels were fetched for writing: done once the search
    // may end within a few candidates, as it is then likely to be drawn. Its pixels
    // are walked again from its ends rather than read from where a helper wrote them.
    bool bestFetched_ = false;
    static constexpr int kFetchBestAhead = 4;
    // Candidates in a row that bring no better stroke and end a search that has one.
    int FailLimit() const { return N_ / 20 + 5; }
    const std::function<void(int)>* onIteration_ = nullptr;
    // A candidate scored here because its helper was slow.
    Candidate own_;
    std::vector<uint32_t> ownPixels_;
    std::vector<std::unique_ptr<Batch>> pool_;

    static constexpr uint64_t kMaxTriesPerCandidate = 128;
    int Diff(size_t p) const {
        if (!Inked(p)) return 0;
        const uint16_t c = Cell(p);
        return std::abs((c & 0xFF) - (c >> 8));
    }
    // A difference is at most 255: a higher acceptance draw needs no look at the drawing.
    static bool NeedsLook(int r, int pct) { return pct > 4 && r != 0 && r <= 255; }
    bool Accepts(const TryEntry& t, int pct) const {
        if (!NeedsLook(t.r, pct)) return pct <= 4 || t.r == 0;
        return !BlockClean(t.x, t.y) && Diff(static_cast<size_t>(t.y) * W + t.x) >= t.r;
    }
    TryEntry TryFrom(uint32_t seed, int pct) const {
        return {DrawValue(seed * kLcgMul + 1u, W - 2) + 1, DrawValue(seed * kLcgMul2 + kLcgAdd2, H - 2) + 1,
                DrawValue(seed * kLcgMul3 + kLcgAdd3, 5 * pct)};
    }
    void BeginIteration();
    void BeginSearch();

public:
    // A batch that is neither `inUse` nor published nor pinned by a helper.
    Batch* FreeBatch(const Batch* inUse);

private:

public:
    // Draws a batch of `limit` candidates from `seed` for percentage `pct`, against
    // the drawing as it is. May run on a helper while strokes are drawn.
    void Parse(Batch& b, uint32_t seed, int limit, int pct) {
        b.seed = seed;
        ParseShowing(b, seed, limit, pct, [](int) {});
    }
    // The same, calling ready(k) once the batch is set up (k = 0) and each time its
    // candidates below k are drawn: from the set-up on, helpers may score the ones
    // below its count while the rest are drawn.
    template <typename Ready>
    void ParseShowing(Batch& b, uint32_t seed, int limit, int pct, Ready&& ready);

private:
    // Takes the batch's candidates in order, waiting for each to be drawn (a helper
    // may still be drawing them) and calling whole() once all are drawn.
    template <typename Whole>
    Outcome Commit(Batch& b, int size, Whole&& whole);
    // Draws a stroke; `fetched`: its pixels were already asked for (FetchForDrawing).
    void DrawStroke(const Stroke& s, int tone, bool fetched);
    void FetchForDrawing(const Stroke& s) {
        WalkLine(s, [&](int x, int y, int) { PrefetchForWrite(cells.get() + static_cast<size_t>(y) * W + x); });
    }
    bool TouchesDrawnPixel(int x, int y, uint32_t since) const;
    bool BoxMeetsDrawn(int bx0, int by0, int bx1, int by1, uint32_t since) const;
    void ForgetStrokesBefore(uint32_t serial);
};

ScoreHelpers::ScoreHelpers(StrokeSearch* search, int members, std::atomic<int64_t>* idlePasses,
                           std::atomic<int64_t>* busyPasses)
    : search_(search), idlePasses_(idlePasses), busyPasses_(busyPasses),
      members_(std::make_unique<PoolHelpers>(members, [this] { Loop(); })) {}

ScoreHelpers::~ScoreHelpers() {
    published_.Stop();
    members_.reset();  // waits for the members; a destructor must not rethrow
}

void ScoreHelpers::Publish(int slot, Batch* batch) {
    slots_[slot].store(batch, std::memory_order_seq_cst);
    // With only a few candidates to score, the thread taking them scores them sooner
    // than sleeping helpers would wake up.
    if (!batch || batch->toScore.load(std::memory_order_relaxed) < kWakeForCandidates) return;
    published_.Notify();
}

void ScoreHelpers::AskParse(const Batch* inUse, uint32_t seed, int pct, int limit) {
    inUse_ = inUse;
    parseSeed_ = seed;
    parsePct_ = pct;
    parseLimit_ = limit;
    for (ParseJob& job : jobs_) {
        if (job.state.load(std::memory_order_acquire) != kIdle) continue;
        job.batch = search_->FreeBatch(inUse);
        job.batch->pins.fetch_add(1, std::memory_order_seq_cst);
        // What the thread taking candidates reads of a batch a helper is drawing before
        // its first candidates are shown.
        job.batch->seed = seed;
        job.batch->count.store(0, std::memory_order_relaxed);
        job.seed = seed;
        job.pct = pct;
        job.limit = limit;
        job.error = nullptr;
        job.state.store(kAsked, std::memory_order_release);
        asked_.store(&job, std::memory_order_seq_cst);
        published_.Notify();
        return;
    }
    asked_.store(nullptr, std::memory_order_seq_cst);  // every job is held by a late helper
}

void ScoreHelpers::RunParse(ParseJob& job) {
    // The batch is shown to the other helpers while it is drawn, so that they score
    // its first candidates meanwhile.
    bool shown = false;
    try {
        search_->ParseShowing(*job.batch, job.seed, job.limit, job.pct, [&](int ready) {
            if (ready == 0) {
                Batch* none = nullptr;
                shown = slots_[1].compare_exchange_strong(none, job.batch, std::memory_order_seq_cst);
            } else if (shown && ready % (2 * kWakeForCandidates) == 0) {
                published_.Notify();
            }
        });
    } catch (...) {
        job.error = std::current_exception();
    }
    if (shown && job.error) {
        Batch* mine = job.batch;
        slots_[1].compare_exchange_strong(mine, nullptr, std::memory_order_seq_cst);
        shown = false;
    }
    int expected = kTaken;
    if (job.state.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel)) return;
    // Dropped.
    if (shown) {
        Batch* mine = job.batch;
        slots_[1].compare_exchange_strong(mine, nullptr, std::memory_order_seq_cst);
    }
    Release(job);
}

void ScoreHelpers::Release(ParseJob& job) {
    job.batch->pins.fetch_sub(1, std::memory_order_release);
    job.state.store(kIdle, std::memory_order_release);
}

Batch* ScoreHelpers::ParseHere() {
    Batch* b = search_->FreeBatch(inUse_);
    search_->Parse(*b, parseSeed_, parseLimit_, parsePct_);
    return b;
}

Batch* ScoreHelpers::TakeParse(bool wanted) {
    ParseJob* job = asked_.exchange(nullptr, std::memory_order_seq_cst);
    if (!job) return wanted ? ParseHere() : nullptr;
    int expected = kAsked;
    if (job->state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
        // No helper started on it.
        Batch* b = job->batch;
        try {
            if (wanted) search_->Parse(*b, parseSeed_, parseLimit_, parsePct_);
        } catch (...) {
            Release(*job);
            throw;
        }
        Release(*job);
        return wanted ? b : nullptr;
    }
    // A helper is at it or done.
    taken_ = job;
    if (wanted) return job->batch;
    FinishTaken();
    return nullptr;
}

void ScoreHelpers::FinishTaken() {
    ParseJob* job = std::exchange(taken_, nullptr);
    if (!job) return;
    int expected = kTaken;
    if (job->state.compare_exchange_strong(expected, kDropped, std::memory_order_acq_rel)) return;
    // Drawn. What drawing it threw shows as a batch that stopped growing: the thread
    // taking candidates then draws the rest itself, and meets the error there.
    job->error = nullptr;
    Release(*job);
}

void ScoreHelpers::Loop() {
    while (!published_.Stopped()) {
        // Publications counted before the look: one made during it ends the wait below.
        const uint64_t seen = published_.Count();
        bool worked = false;
        // Drawing the next batch comes first: the thread taking candidates waits for it.
        if (ParseJob* job = asked_.load(std::memory_order_acquire)) {
            int expected = kAsked;
            if (job->state.load(std::memory_order_relaxed) == kAsked &&
                job->state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
                RunParse(*job);
                worked = true;
            }
        }
        for (int s = 0; s < 2 && !worked; ++s) {
            Batch* b = slots_[s].load(std::memory_order_acquire);
            if (!b || b->cursor.load(std::memory_order_relaxed) >= b->count.load(std::memory_order_acquire)) continue;
            b->pins.fetch_add(1, std::memory_order_seq_cst);
            if (slots_[s].load(std::memory_order_seq_cst) != b) {
                b->pins.fetch_sub(1, std::memory_order_release);
                continue;
            }
            for (;;) {
                // The candidates drawn so far (a batch being drawn grows meanwhile).
                const int count = b->count.load(std::memory_order_acquire);
                int first = b->cursor.load(std::memory_order_relaxed);
                if (first >= count) break;
                const int end = std::min(count, first + StrokeSearch::kGroup);
                if (!b->cursor.compare_exchange_weak(first, end, std::memory_order_relaxed)) continue;
                int idx[StrokeSearch::kGroup];
                Candidate* out[StrokeSearch::kGroup];
                uint32_t* lines[StrokeSearch::kGroup];
                int n = 0;
                for (int k = first; k < end; ++k) {
                    uint8_t expected = kFree;
                    if (!b->State(k).compare_exchange_strong(expected, kScoring, std::memory_order_acq_rel)) continue;
                    idx[n] = k;
                    out[n] = &b->cands[k];
                    lines[n] = b->pixels.data() + static_cast<size_t>(k) * b->slot;
                    ++n;
                }
                if (n == 0) continue;
                search_->ScoreGroup(*b, idx, n, out, lines, true);
                worked = true;
                if (published_.Stopped()) break;
            }
            b->pins.fetch_sub(1, std::memory_order_release);
        }
        if (std::atomic<int64_t>* counter = worked ? busyPasses_ : idlePasses_)
            counter->fetch_add(1, std::memory_order_relaxed);
        if (worked) continue;
        // The next batch usually comes within a few tens of microseconds: waiting
        // awake for it spares both sides a trip through the kernel.
        published_.Wait(seen, kSpinForBatch);
    }
}

bool StrokeSearch::TriesTooCostly() const {
    if (pct_ <= 4) return false;  // every try is accepted
    const uint64_t range = 5 * static_cast<uint64_t>(pct_);
    // Every pixel weighs at least 1: never too costly while the range is that small.
    if (range <= kMaxTriesPerCandidate) return false;
    // The sum over pixels of min(d + 1, range): d + 1 less what is above the range.
    uint64_t weight = diffWeight;
    for (uint64_t d = range; d < 256; ++d) weight -= diffCount[d] * (d + 1 - range);
    return weight * kMaxTriesPerCandidate < range * static_cast<uint64_t>(W) * H;
}

void StrokeSearch::CountMismatches() {
    blocksW = ((W - 1) >> kBlockShift) + 1;
    const int blocksH = ((H - 1) >> kBlockShift) + 1;
    blockMismatched.assign(static_cast<size_t>(blocksW) * blocksH, 0);
    diffCount.fill(0);
    diffWeight = 0;
    std::mutex merge;
    CheckCancellation();
    ParallelFor(0, blocksH, [&](int by) {
        std::array<size_t, 256> counts{};
        uint16_t* row = blockMismatched.data() + static_cast<size_t>(by) * blocksW;
        for (int y = by << kBlockShift; y < std::min(H, (by + 1) << kBlockShift); ++y) {
            const size_t o = static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x) {
                const int d = Diff(o + x);
                ++counts[d];
                row[x >> kBlockShift] += d != 0;
            }
        }
        const std::lock_guard lock(merge);
        for (int d = 0; d < 256; ++d) {
            diffCount[d] += counts[d];
            diffWeight += counts[d] * static_cast<uint64_t>(d + 1);
        }
    });
    blockHasMismatch.resize(blockMismatched.size());
    for (size_t k = 0; k < blockMismatched.size(); ++k) blockHasMismatch[k] = blockMismatched[k] != 0;
}

bool StrokeSearch::BoxClean(int x0, int y0, int x1, int y1) const {
    const int bx0 = x0 >> kBlockShift, bx1 = x1 >> kBlockShift, by0 = y0 >> kBlockShift, by1 = y1 >> kBlockShift;
    if ((bx1 - bx0 + 1) * (by1 - by0 + 1) > 16) return false;
    for (int by = by0; by <= by1; ++by)
        for (int bx = bx0; bx <= bx1; ++bx)
            if (!BlockClean(bx << kBlockShift, by << kBlockShift)) return false;
    return true;
}

void StrokeSearch::BeginIteration() {
    (*onIteration_)(i_);
    pct_ = i_ * 100 / maxi_;
    strokeCount_ = pct_ <= 5 ? 25 : i_ * 4 / maxi_;
    N_ = quality >= 128 ? ((quality - 127) / 15 + 1) * (110 - pct_) : (110 - pct_) / ((128 - quality) / 25 + 1);
    if (pct_ <= 4) N_ /= 4;
    search_ = 0;
}

void StrokeSearch::BeginSearch() {
    best_ = 0;
    fails_ = 0;
    j_ = 0;
}

// A batch that is neither `inUse` nor published nor pinned by a helper.
Batch* StrokeSearch::FreeBatch(const Batch* inUse) {
    for (const auto& b : pool_)
        if (b.get() != inUse && b->pins.load(std::memory_order_seq_cst) == 0) return b.get();
    pool_.push_back(std::make_unique<Batch>());
    return pool_.back().get();
}

// Draws tries from `seed` until `limit` candidates are accepted, against the current
// drawing. The picture cell of a try some tries ahead is fetched early. A candidate
// whose stroke can only lie within matching blocks is scored here (see BoxClean).
template <typename Ready>
void StrokeSearch::ParseShowing(Batch& b, uint32_t seed, int limit, int pct, Ready&& ready) {
    // Set up whole before the batch is shown: helpers read the sizes and the state of
    // the candidates below the count.
    b.count.store(0, std::memory_order_relaxed);
    b.cursor.store(0, std::memory_order_relaxed);
    b.cands.resize(limit);
    // The candidates' memory was last read on other cores: fetched for writing ahead.
    for (int k = 0; k < std::min(limit, 4); ++k) PrefetchForWrite(b.cands.data() + k);
    b.slot = slot_;
    b.pixels.resize(static_cast<size_t>(limit) * static_cast<size_t>(slot_));
    b.toScore.store(0, std::memory_order_relaxed);
    b.pct = pct;
    b.parseSerial = Serial(std::memory_order_acquire);
    ready(0);
    // Some draws ahead, the cell a try starting there would look at is fetched, for
    // every draw: a try may start at any of them.
    constexpr int kAhead = 40;
    uint32_t far = JumpRandomSeed(seed, kAhead);
    auto fetchAhead = [&](int draws) {
        for (int k = 0; k < draws; ++k) {
            far = far * kLcgMul + 1u;
            if (!NeedsLook(DrawValue(far * kLcgMul3 + kLcgAdd3, 5 * pct), pct)) continue;
            const int fx = DrawValue(far * kLcgMul + 1u, W - 2) + 1, fy = DrawValue(far * kLcgMul2 + kLcgAdd2, H - 2) + 1;
            if (!BlockClean(fx, fy)) __builtin_prefetch(cells.get() + static_cast<size_t>(fy) * W + fx);
        }
    };
    uint32_t r = seed, first = seed;
    int tries = 0, toScore = 0;
    for (int n = 0; n < limit;) {
        fetchAhead(3);
        const TryEntry t = TryFrom(r, pct);
        r = r * kLcgMul3 + kLcgAdd3;
        ++tries;
        if (!Accepts(t, pct)) continue;
        fetchAhead(2);
        Candidate& c = b.cands[n];
        c = Candidate{};
        c.seedFirst = first;
        c.tries = tries;
        c.x = t.x;
        c.y = t.y;
        c.seedLength = r;
        r = r * kLcgMul2 + kLcgAdd2;
        c.seedAfter = r;
        if (reach_ >= 0 && BoxClean(std::max(t.x - reach_, 0), std::max(t.y - reach_, 0),
                                    std::min(t.x + reach_, W - 1), std::min(t.y + reach_, H - 1))) {
            // Scored: 0 or more. The box stands for the stroke when strokes drawn later are checked.
            c.clean = true;
            c.hasPixels = true;
            c.stroke = {std::max(t.x - reach_, 0), std::max(t.y - reach_, 0), std::min(t.x + reach_, W - 1),
                        std::min(t.y + reach_, H - 1), 0};
        }
        if (n + 4 < limit) PrefetchForWrite(b.cands.data() + n + 4);
        b.State(n).store(c.clean ? kScored : kFree, std::memory_order_relaxed);
        toScore += !c.clean;
        ++n;
        // Shown a few at a time: the helpers claim what is shown, up to a group.
        if (n % kShowEvery == 0 || n == limit) {
            b.toScore.store(toScore, std::memory_order_relaxed);
            b.count.store(n, std::memory_order_release);
            ready(n);
        }
        first = r;
        tries = 0;
    }
}

void StrokeSearch::ScoreGroup(const Batch& b, const int* idx, int count, Candidate* const* out,
                              uint32_t* const* lines, bool markScored) const {
    const uint16_t* cellData = cells.get();
    size_t centre[kGroup], turnEnd[kGroup];
    int length[kGroup];
    HalfCosSin half[kGroup];
    bool walk[kGroup];
    // Each candidate's score is worked out here and written into it at once: the
    // thread taking candidates in order may be reading its line meanwhile, and every
    // write to it would have to take the line back.
    int tone[kGroup];
    Stroke stroke[kGroup];
    bool hasPixels[kGroup];
    for (int k = 0; k < count; ++k) {
        const Candidate& t = b.cands[idx[k]];
        centre[k] = static_cast<size_t>(t.y) * W + t.x;
        __builtin_prefetch(cellData + centre[k]);
        __builtin_prefetch(&dir[centre[k]]);
    }
    for (int k = 0; k < count; ++k) {
        const Candidate& in = b.cands[idx[k]];
        const int tx = in.x, ty = in.y;
        const size_t p = centre[k];
        const uint16_t cell = Cell(p);
        tone[k] = ((cell & 0xFF) + 2 * (cell >> 8)) / 3;
        const StrokeDir& sd = dir[p];
        half[k] = HalfCosSinFor(sd.ang);
        LcgRandom lr{in.seedLength};
        int L = Draw(lr, maxLen / 2 + 100 - b.pct) / 3;
        L += Draw(lr, std::min(sd.mag / 2500, 40)) + minLen + 3;
        length[k] = std::min(L, maxLen);
        const int ex = std::clamp(tx + RoundI(half[k].cosH * length[k]), 0, W - 1);
        const int ey = std::clamp(ty + RoundI(half[k].sinH * length[k]), 0, H - 1);
        turnEnd[k] = static_cast<size_t>(ey) * W + ex;
        __builtin_prefetch(&dir[turnEnd[k]].ang);
    }
    for (int k = 0; k < count; ++k) {
        const Candidate& t = b.cands[idx[k]];
        const StrokeDir& sd = dir[centre[k]];
        int L = length[k];
        // A stroke that would run across a turn of the edge is shortened.
        double turn = std::fabs(static_cast<double>(sd.ang) - dir[turnEnd[k]].ang);
        if (turn > M_PI) turn = kTwoPi - turn;
        if (turn > 1.05) L = std::max(L / 3, 1);
        const int dx = RoundI(half[k].cosH * L), dy = RoundI(half[k].sinH * L);
        Stroke& s = stroke[k];
        s.x0 = std::clamp(t.x - dx, 0, W - 1);
        s.y0 = std::clamp(t.y - dy, 0, H - 1);
        s.x1 = std::clamp(t.x + dx, 0, W - 1);
        s.y1 = std::clamp(t.y + dy, 0, H - 1);
        const int spanX = std::abs(s.x1 - s.x0), spanY = std::abs(s.y1 - s.y0);
        hasPixels[k] = spanX <= kMaxSpan && spanY <= kMaxSpan;
        s.n = hasPixels[k] ? std::max(spanX, spanY) + 1 : 0;
        // Over matching pixels only, the stroke scores 0 or more: no need to walk it.
        walk[k] = hasPixels[k] && !BoxClean(std::min(s.x0, s.x1), std::min(s.y0, s.y1), std::max(s.x0, s.x1),
                                           std::max(s.y0, s.y1));
        uint32_t* q = lines[k];
        if (walk[k])
            WalkLine(s, [&](int px, int py, int i) {
                q[i] = static_cast<uint32_t>(py) * static_cast<uint32_t>(W) + static_cast<uint32_t>(px);
                __builtin_prefetch(cellData + q[i]);
            });
    }
    // How much closer to the picture's grey each stroke would bring the drawing.
    for (int k = 0; k < count; ++k) {
        int z = 0;
        if (walk[k]) {
            const uint32_t* q = lines[k];
            const int n = stroke[k].n;
            const uint16_t* shade = shades_->For(n);
            const int t = tone[k];
            for (int i = 0; i < n; ++i) {
                if (!Inked(q[i])) continue;
                const int w = std::min<int>(shade[i], 255);
                const uint16_t cell = Cell(q[i]);
                const int e = cell >> 8, g = cell & 0xFF;
                const int nv = (w * e + (255 - w) * t) / 255;
                z += std::abs(nv - g) - std::abs(e - g);
            }
        }
        Candidate& c = *out[k];
        c.z = z;
        c.tone = tone[k];
        c.stroke = stroke[k];
        c.hasPixels = hasPixels[k];
        c.clean = false;
        if (markScored) b.State(idx[k]).store(kScored, std::memory_order_release);
    }
}

void StrokeSearch::DrawStroke(const Stroke& s, int tone, bool fetched) {
    const uint16_t* shade = shades_->For(s.n);
    // Lines still on their way are asked for all at once rather than one by one
    // (usually done already, see Commit).
    if (!fetched) FetchForDrawing(s);
    // Kept for checking candidates drawn before it.
    DrawnStroke d{serial_, std::min(s.x0, s.x1), std::min(s.y0, s.y1), std::max(s.x0, s.x1), std::max(s.y0, s.y1),
                  strokePixels_.size(), static_cast<size_t>(s.n)};
    strokePixels_.resize(strokePixels_.size() + static_cast<size_t>(s.n));
    uint32_t* kept = strokePixels_.data() + d.first;
    int64_t weightChange = 0;
    WalkLine(s, [&](int x, int y, int k) {
        const uint32_t q = static_cast<uint32_t>(y) * static_cast<uint32_t>(W) + static_cast<uint32_t>(x);
        kept[k] = q;
        if (!Inked(q)) return;
        const int a = std::min(shade[k] + 64, 255);
        const uint16_t cell = Cell(q);
        const int e = cell >> 8, g = cell & 0xFF;
        const int v = (a * e + (255 - a) * tone) / 255;
        const int before = std::abs(e - g), after = std::abs(v - g);
        --diffCount[before];
        ++diffCount[after];
        weightChange += after - before;
        if ((e == g) != (v == g)) {
            const size_t block = BlockOf(x, y);
            uint16_t& n = blockMismatched[block];
            if (v == g ? --n == 0 : n++ == 0)
                std::atomic_ref<uint8_t>(blockHasMismatch[block]).store(n != 0, std::memory_order_relaxed);
        }
        SetDrawn(q, v);
    });
    diffWeight += static_cast<uint64_t>(weightChange);
    strokes_.push_back(d);
    for (int cy = d.by0 >> kDirtyShift; cy <= d.by1 >> kDirtyShift; ++cy)
        for (int cx = d.bx0 >> kDirtyShift; cx <= d.bx1 >> kDirtyShift; ++cx)
            dirty_[static_cast<size_t>(cy) * dirtyW_ + cx] = d.serial;
    std::atomic_ref<uint32_t>(serial_).store(d.serial + 1, std::memory_order_release);
}

void StrokeSearch::ForgetStrokesBefore(uint32_t serial) {
    while (strokesHead_ < strokes_.size() && strokes_[strokesHead_].serial < serial) ++strokesHead_;
    if (strokesHead_ > 4096 && strokesHead_ * 2 > strokes_.size()) {
        const size_t base = strokesHead_ < strokes_.size() ? strokes_[strokesHead_].first : strokePixels_.size();
        strokePixels_.erase(strokePixels_.begin(), strokePixels_.begin() + static_cast<std::ptrdiff_t>(base));
        strokes_.erase(strokes_.begin(), strokes_.begin() + static_cast<std::ptrdiff_t>(strokesHead_));
        strokesHead_ = 0;
        for (DrawnStroke& d : strokes_) d.first -= base;
    }
}

bool StrokeSearch::TouchesDrawnPixel(int x, int y, uint32_t since) const {
    if (dirty_[static_cast<size_t>(y >> kDirtyShift) * dirtyW_ + (x >> kDirtyShift)] < since) return false;
    const uint32_t q = static_cast<uint32_t>(y) * static_cast<uint32_t>(W) + static_cast<uint32_t>(x);
    for (size_t k = strokes_.size(); k-- > strokesHead_;) {
        const DrawnStroke& d = strokes_[k];
        if (d.serial < since) break;
        if (x < d.bx0 || x > d.bx1 || y < d.by0 || y > d.by1) continue;
        for (size_t i = 0; i < d.count; ++i)
            if (strokePixels_[d.first + i] == q) return true;
    }
    return false;
}

bool StrokeSearch::BoxMeetsDrawn(int bx0, int by0, int bx1, int by1, uint32_t since) const {
    bool dirty = false;
    for (int cy = by0 >> kDirtyShift; cy <= by1 >> kDirtyShift && !dirty; ++cy)
        for (int cx = bx0 >> kDirtyShift; cx <= bx1 >> kDirtyShift && !dirty; ++cx)
            dirty = dirty_[static_cast<size_t>(cy) * dirtyW_ + cx] >= since;
    if (!dirty) return false;
    for (size_t k = strokes_.size(); k-- > strokesHead_;) {
        const DrawnStroke& d = strokes_[k];
        if (d.serial < since) break;
        if (bx0 <= d.bx1 && d.bx0 <= bx1 && by0 <= d.by1 && d.by0 <= by1) return true;
    }
    return false;
}

// Takes a batch's candidates in order, under the search's rules.
template <typename Whole>
StrokeSearch::Outcome StrokeSearch::Commit(Batch& b, int size, Whole&& whole) {
    Outcome out;
    const int count = size;  // candidates in the batch once drawn
    int drawn = b.count.load(std::memory_order_acquire);
    if (drawn == count) whole();
    constexpr int kAhead = 6;
    for (int k = 0; k < count; ++k) {
        if (k + kAhead < drawn) {
            __builtin_prefetch(&b.cands[k + kAhead]);
        }
        if (k >= drawn) {
            // The helper drawing it is usually just ahead. One that lost its processor
            // on a busy machine holds nobody up: the batch is cut here and the rest
            // drawn on this thread.
            SpinUntil(kSpinForBatch, [&] { return b.count.load(std::memory_order_acquire) > k; });
            drawn = b.count.load(std::memory_order_acquire);
            if (k >= drawn) {
                out.kind = Outcome::Cut;
                out.seed = k == 0 ? b.seed : b.cands[k - 1].seedAfter;
                return out;
            }
            if (drawn == count) whole();
        }
        // The candidate's score: a helper's, this thread's own, or (when a helper is
        // still at it) a copy scored here.
        Candidate* c = &b.cands[k];
        uint32_t* q = b.pixels.data() + static_cast<size_t>(k) * slot_;
        uint8_t st = b.State(k).load(std::memory_order_acquire);
        if (st == kScoring)
            for (int spin = 0; spin < 256 && st == kScoring; ++spin) {
                CpuPause();
                st = b.State(k).load(std::memory_order_acquire);
            }
        if (st == kFree) {
            // Claim it and the free ones just after it.
            int idx[kGroup];
            Candidate* outs[kGroup];
            uint32_t* lines[kGroup];
            int n = 0;
            for (int m = k; m < drawn && n < kOwnGroup; ++m) {
                uint8_t expected = kFree;
                if (!b.State(m).compare_exchange_strong(expected, kScoring, std::memory_order_acq_rel)) {
                    if (m == k) break;
                    continue;
                }
                idx[n] = m;
                outs[n] = &b.cands[m];
                lines[n] = b.pixels.data() + static_cast<size_t>(m) * slot_;
                ++n;
            }
            if (n > 0 && idx[0] == k) {
                ScoreGroup(b, idx, n, outs, lines, true);
                st = kScored;
            } else {
                for (int m = 0; m < n; ++m) b.State(idx[m]).store(kFree, std::memory_order_release);
                st = b.State(k).load(std::memory_order_acquire);
            }
        }
        if (st != kScored) {
            const Candidate& in = b.cands[k];  // only what the helper does not write
            own_ = Candidate{};
            own_.seedFirst = in.seedFirst;
            own_.tries = in.tries;
            own_.x = in.x;
            own_.y = in.y;
            own_.seedLength = in.seedLength;
            own_.seedAfter = in.seedAfter;
            c = &own_;
            q = ownPixels_.data();
            ScoreGroup(b, &k, 1, &c, &q);
        }

        if (serial_ > b.parseSerial) {
            // Strokes drawn since the batch was drawn: did they change this candidate?
            bool rescore = false;
            uint32_t seed = c->seedFirst;
            for (int t = 0; t < c->tries; ++t, seed = seed * kLcgMul3 + kLcgAdd3) {
                const TryEntry tr = TryFrom(seed, b.pct);
                if (!TouchesDrawnPixel(tr.x, tr.y, b.parseSerial)) continue;
                const bool last = t == c->tries - 1;  // only the last was accepted
                if (Accepts(tr, b.pct) != last) {
                    // The draws from here on fall differently: draw them again.
                    out.kind = Outcome::Cut;
                    out.seed = seed;
                    return out;
                }
                if (last) rescore = true;  // its tone changed
            }
            // The stroke's place does not depend on the drawing, only its score and tone.
            const Stroke& s = c->stroke;
            if (c->hasPixels && (rescore || BoxMeetsDrawn(std::min(s.x0, s.x1), std::min(s.y0, s.y1),
                                                          std::max(s.x0, s.x1), std::max(s.y0, s.y1), b.parseSerial)))
                ScoreGroup(b, &k, 1, &c, &q);
        }

        triesTaken += c->tries;
        ++candidatesTaken;
        bool endSearch = false;
        if (c->hasPixels) {
            if (c->z < best_) {
                best_ = c->z;
                bestTone_ = c->tone;
                bestStroke_ = c->stroke;
                bestFetched_ = false;
                fails_ = 0;
            }
            if (++fails_ >= FailLimit()) {
                if (best_ < 0) endSearch = true;
                else fails_ = 0;
            }
        }
        if (j_ >= N_) endSearch = true;
        else ++j_;
        if (!endSearch) {
            // The search may end within a few candidates and then draws its best
            // stroke: its pixels, read meanwhile by helpers scoring other candidates,
            // are fetched for writing.
            if (best_ < 0 && !bestFetched_ &&
                (fails_ + kFetchBestAhead >= FailLimit() || j_ + kFetchBestAhead >= N_)) {
                FetchForDrawing(bestStroke_);
                bestFetched_ = true;
            }
            continue;
        }
        if (best_ < 0) DrawStroke(bestStroke_, bestTone_, bestFetched_);
        BeginSearch();
        if (++search_ <= strokeCount_) continue;
        if (++i_ > maxi_ || Mismatched() == 0) {
            out.kind = Outcome::Finished;
            out.seed = c->seedAfter;
            return out;
        }
        const int oldPct = pct_;
        BeginIteration();
        if (TriesTooCostly()) {
            out.kind = Outcome::Finished;
            out.seed = c->seedAfter;
            return out;
        }
        if (pct_ != oldPct) {
            // Later candidates were drawn for another percentage.
            out.kind = Outcome::Cut;
            out.seed = c->seedAfter;
            return out;
        }
    }
    out.seed = b.cands.back().seedAfter;
    return out;
}

void StrokeSearch::Run(int maxi, const Pencil6Tuning& tuning, const std::function<void(int)>& onIteration) {
    int lookAhead = tuning.lookAhead;
    // |L| is at most max(|minLen + 3|, |maxLen|) and a stroke has at most |L| + 2 pixels.
    slot_ = std::clamp(std::max(std::abs(minLen + 3), std::abs(maxLen)) + 2, 1, kMaxSpan + 1);
    // A stroke reaches round(|L| / 2) (its length at least 1) from its centre on either axis.
    const int reach = std::max({std::abs(minLen + 3), std::abs(maxLen), 1}) / 2 + 1;
    reach_ = 2 * reach <= kMaxSpan ? reach : -1;
    shades_ = std::make_unique<ShadeTables>(slot_);
    ownPixels_.resize(slot_);
    lookAhead = std::max(1, lookAhead);
    dirtyW_ = ((W - 1) >> kDirtyShift) + 1;
    dirty_.assign(static_cast<size_t>(dirtyW_) * (((H - 1) >> kDirtyShift) + 1), 0);
    maxi_ = maxi;
    onIteration_ = &onIteration;

    const int wanted = tuning.helpers >= 0 ? tuning.helpers : EffectThreadCount() - 1;
    const int members = lookAhead > 1 ? std::clamp(wanted, 0, QThreadPool::globalInstance()->maxThreadCount()) : 0;
    std::unique_ptr<ScoreHelpers> helpers;
    if (members > 0) helpers = std::make_unique<ScoreHelpers>(this, members, tuning.idlePasses, tuning.busyPasses);

    LcgRandom& rng = CurrentRandom();
    i_ = 0;
    BeginIteration();
    if (Mismatched() == 0) return;
    BeginSearch();
    Batch* current = FreeBatch(nullptr);
    Parse(*current, rng.seed, lookAhead, pct_);
    uint32_t currentSince = current->parseSerial;
    for (;;) {
        // While the current batch is taken in order, a helper draws the next one on the
        // guess that the current batch is taken whole, and the helpers score both.
        // The current batch may still be being drawn by a helper: the next one is asked
        // for once it is whole.
        Batch* next = nullptr;
        bool asked = false;
        uint32_t askedSerial = 0;
        if (helpers) helpers->Publish(0, current);
        // Strokes from the serial the current batch is drawn against on are kept (a
        // helper's batch was asked for at currentSince, and drawn against that or later).
        ForgetStrokesBefore(currentSince);
        const Outcome out = Commit(*current, lookAhead, [&] {
            if (!helpers) return;
            helpers->AskParse(current, current->cands.back().seedAfter, current->pct, lookAhead);
            asked = true;
            askedSerial = serial_;
        });
        if (helpers) {
            helpers->FinishTaken();
            if (asked) next = helpers->TakeParse(out.kind == Outcome::Whole);
            helpers->Publish(0, nullptr);
            helpers->Publish(1, nullptr);
        }
        if (out.kind == Outcome::Finished) {
            rng.seed = out.seed;
            return;
        }
        if (out.kind == Outcome::Cut || !next) {
            next = FreeBatch(nullptr);
            Parse(*next, out.seed, lookAhead, pct_);
            currentSince = next->parseSerial;
        } else {
            currentSince = askedSerial;
        }
        current = next;
    }
}

} // namespace

int Pencil6Iterations(int width, int height, int p3, bool preview) {
    const int base = 20 * std::max(p3, 0) + 100;
    if (preview) return base;
    return RoundI(static_cast<double>(width) * height / 40000.0 * base) + 1;
}

void Pencil6Tuned(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview,
                  const Pencil6Tuning& tuning) {
    if (tuning.tries) *tuning.tries = 0;
    if (tuning.candidates) *tuning.candidates = 0;
    CheckCancellation();
    if (!source || source->isNull() || dest.isNull()) return;
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int W = src.width(), H = src.height();
    if (W <= 0 || H <= 0) return;
    const size_t count = static_cast<size_t>(W) * H;

    StrokeSearch run;
    run.W = W;
    run.H = H;
    run.maxLen = p2 + 5;
    run.minLen = std::min(p1, run.maxLen);
    run.quality = RoundI(2.5 * p5);
    const int colourAmount = std::clamp(p4, 0, 100);

    // The picture counts as transparent when one of its first pixels is not opaque.
    bool transparent = false;
    {
        const size_t probe = std::min<size_t>(count, 2001);
        for (size_t k = 0; k < probe && !transparent; ++k)
            transparent = PixA(ConstRow(src, static_cast<int>(k / W))[k % W]) < 250;
    }

    // Picture grey (255 where nearly transparent) under a white drawing.
    run.cells = MakeLargeArray<uint16_t>(count);
    run.inked = MakeLargeArray<uint8_t>(count);
    run.dir = MakeLargeArray<StrokeDir>(count);
    if (!run.cells || !run.inked || !run.dir) throw std::bad_alloc();
    std::vector<uint8_t> uninkedRow(H, 0);
    ParallelRowsCancellable(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            const size_t o = static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x) {
                const uint32_t px = row[x];
                const int a = PixA(px);
                const int grey = a < 11 ? 255 : (6 * PixG(px) + 3 * PixR(px) + PixB(px)) / 10;
                run.cells[o + x] = static_cast<uint16_t>(grey | (255 << 8));
                run.inked[o + x] = a > 9;
                if (a <= 9) uninkedRow[y] = 1;
            }
        }
    });
    run.masked = std::find(uninkedRow.begin(), uninkedRow.end(), 1) != uninkedRow.end();
    run.CountMismatches();

    // Stroke directions: along the edge where the grey changes strongly, else one of
    // two hatching angles chosen at random, one draw per such pixel in row order.
    // Rows are worked on in parallel, each from the generator advanced past the draws
    // of the rows above it.
    const StrokeDir flatDir = DirOf(kHatchB, 0);
    const StrokeDir hatchA = DirOf(kHatchA, 0);
    std::vector<uint32_t> rowDraws(H, 0);
    const uint16_t* g = run.cells.get();
    ParallelRowsCancellable(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            StrokeDir* out = run.dir.get() + static_cast<size_t>(y) * W;
            if (y == 0 || y == H - 1 || W < 3) {
                std::fill(out, out + W, flatDir);
                continue;
            }
            out[0] = out[W - 1] = flatDir;
            const uint16_t* up = g + static_cast<size_t>(y - 1) * W;
            const uint16_t* mid = up + W;
            const uint16_t* dn = mid + W;
            auto v = [](uint16_t c) { return static_cast<int>(c & 0xFF); };
            uint32_t draws = 0;
            for (int x = 1; x <= W - 2; ++x) {
                const int gy = 47 * v(up[x - 1]) + 162 * v(up[x]) + 47 * v(up[x + 1]) - 47 * v(dn[x - 1]) -
                               162 * v(dn[x]) - 47 * v(dn[x + 1]);
                const int gx = 47 * v(up[x - 1]) + 162 * v(mid[x - 1]) + 47 * v(dn[x - 1]) - 47 * v(up[x + 1]) -
                               162 * v(mid[x + 1]) - 47 * v(dn[x + 1]);
                const int mag = std::abs(gx) + std::abs(gy);
                if (mag > kEdgeMagnitude) {
                    double ang = std::atan2(static_cast<double>(gy), static_cast<double>(gx)) + 1.5707;
                    if (ang < 0) ang += kTwoPi;
                    if (ang > M_PI) ang -= M_PI;
                    out[x] = DirOf(static_cast<float>(ang), mag);
                } else {
                    out[x].mag = mag;  // the hatching angle is drawn in the next pass
                    ++draws;
                }
            }
            rowDraws[y] = draws;
        }
    });
    {
        const uint32_t base = CurrentRandom().seed;
        std::vector<uint64_t> rowFirst(H + 1, 0);
        for (int y = 0; y < H; ++y) rowFirst[y + 1] = rowFirst[y] + rowDraws[y];
        ParallelRowsCancellable(H, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                if (rowDraws[y] == 0) continue;
                LcgRandom rng{JumpRandomSeed(base, rowFirst[y])};
                StrokeDir* out = run.dir.get() + static_cast<size_t>(y) * W;
                for (int x = 1; x <= W - 2; ++x) {
                    const int32_t mag = out[x].mag;
                    if (mag > kEdgeMagnitude) continue;
                    const bool a = Draw(rng, 100) < 51;
                    out[x] = (mag != 0 && a) ? hatchA : flatDir;
                    out[x].mag = mag;
                }
            }
        });
        CurrentRandom().seed = JumpRandomSeed(base, rowFirst[H]);
    }

    // The stroke search. A picture one pixel wide or high has no room for a stroke
    // centre and stays white.
    if (W >= 2 && H >= 2) {
        const int maxi = Pencil6Iterations(W, H, p3, preview);
        const bool showProgress = !preview && HasEffectHost();
        QElapsedTimer clock;
        clock.start();
        qint64 lastShown = 0;
        run.Run(maxi, tuning, [&](int i) {
            CheckCancellation();
            if (tuning.onIteration) tuning.onIteration(i);
            if (!showProgress || clock.elapsed() - lastShown < kDisplayIntervalMs) return;
            lastShown = clock.elapsed();
            QImage snap = MakeLargeImage(W, H, kPixelFormat);
            if (snap.isNull()) return;  // no memory for a progress picture: skip this one
            const RowWriter snapRow(snap);
            for (int y = 0; y < H; ++y) {
                uint32_t* row = snapRow(y);
                const size_t o = static_cast<size_t>(y) * W;
                for (int x = 0; x < W; ++x) {
                    const uint32_t v = run.cells[o + x] >> 8;
                    row[x] = (transparent && !run.inked[o + x]) ? 0u : MakePix(255, v, v, v);
                }
            }
            const int percent = i * 100 / maxi + 1;
            Queue([img = MakeImage(std::move(snap)), percent] { ShowEffectImage(img, percent); });
        });
    }

    if (tuning.tries) *tuning.tries = run.triesTaken;
    if (tuning.candidates) *tuning.candidates = run.candidatesTaken;

    // The drawing, with strong edges darkened. It goes straight into Dest when Dest
    // has the picture's size and no window shows the drawing on its own before the
    // colour pass; otherwise into a picture of its own, copied into Dest.
    const bool host = HasEffectHost();
    const bool direct =
        (preview || !host) && dest.width() == W && dest.height() == H && dest.format() == kPixelFormat;
    QImage drawing;
    if (!direct) {
        drawing = MakeLargeImage(W, H, kPixelFormat);
        RequireAllocated(drawing);
    }
    const RowWriter drawingRow(direct ? dest : drawing);
    // The picture's hue and saturation over the pencil's lightness: laid over each row
    // as soon as it is drawn when the drawing goes straight into Dest.
    const float colourOpacity = RoundI(colourAmount / 100.0 * 255) / 255.0f;
    const bool colourInRows = direct && colourAmount > 0;
    const auto drawRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = drawingRow(y);
            const size_t o = static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x) {
                const bool ok = run.inked[o + x];
                if (transparent && !ok) {
                    row[x] = 0;
                    continue;
                }
                int v = run.cells[o + x] >> 8;
                if (ok && 3 * v <= 539) v = std::max(0, v - run.dir[o + x].mag / 1800);
                row[x] = MakePix(255, v, v, v);
            }
            if (colourInRows) BlendRow(row, ConstRow(src, y), W, BlendMode::Color, colourOpacity);
        }
    };
    if (direct) {
        // Dest is left as it was when the run is cancelled: the last check comes
        // before its first row is written.
        CheckCancellation();
        ParallelForBands(0, H, kBandRows, drawRows);
    } else {
        ParallelRowsCancellable(H, drawRows);
    }
    run = StrokeSearch{};

    if (!preview && host) {
        const SharedPicture shown = MakeImage(drawing);
        Synchronize([&] {
            ShowEffectImage(shown, -1);
            HostDo([](IEffectHost& h) { h.UpdateProgressBar(101); });
        });
    }
    if (!direct) {
        dest.fill(0);
        const RowWriter destRow(dest);
        for (int y = 0; y < std::min(H, dest.height()); ++y)
            std::copy_n(ConstRow(drawing, y), std::min(W, dest.width()), destRow(y));
        drawing = QImage();
    }
    if (colourAmount > 0 && !colourInRows) {
        BlendImage(dest, src, QPoint(0, 0), BlendMode::Color, colourOpacity);
        if (!preview && host) {
            const SharedPicture shown = MakeImage(dest);
            Synchronize([&] { ShowEffectImage(shown, -1); });
        }
    }
    if (!preview && host) Synchronize([] { HostDo([](IEffectHost& h) { h.RedrawCanvas(); }); });
}

void Pencil6WithLookAhead(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                          bool preview, int lookAhead) {
    Pencil6Tuning tuning;
    tuning.lookAhead = lookAhead;
    Pencil6Tuned(source, dest, p1, p2, p3, p4, p5, preview, tuning);
}

void Pencil6(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    Pencil6Tuned(source, dest, p1, p2, p3, p4, p5, preview, Pencil6Tuning{});
}

} // namespace tq
