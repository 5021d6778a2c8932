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
#include "engine/pencil_strokes_effect.h"

#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/effects.h"
#include "gfx/blend.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QElapsedTimer>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tq {

namespace {

constexpr int kRowChunk = 64;
constexpr int kMaxSpan = 2000;           // longer strokes are not walked
constexpr int kEdgeMagnitude = 3000;     // above: the stroke follows the edge
constexpr float kHatchA = 2.7415926f;    // pi - 0.4
constexpr float kHatchB = 2.6415927f;    // pi - 0.5, also where there is no gradient
constexpr double kTwoPi = 6.283185307179586;
constexpr qint64 kDisplayIntervalMs = 201;
constexpr int kDefaultLookAhead = 256;
constexpr uint32_t kLcgMul = 134775813u;

// The value of a draw below n taken from the generator state after its step, as
// Random(n) gives it (n <= 0 gives 0).
inline int DrawValue(uint32_t seed, int n) {
    return n <= 0 ? 0 : static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
}
inline int Draw(LcgRandom& rng, int n) { return DrawValue(rng.Step(), n); }

// Stroke direction of a pixel: half the cosine and sine of the angle, the angle, and
// the gradient magnitude.
struct StrokeDir {
    double cosH;
    double sinH;
    float ang;
    int32_t mag;
};

StrokeDir DirOf(float ang, int32_t mag) {
    return {std::cos(static_cast<double>(ang)) / 2, std::sin(static_cast<double>(ang)) / 2, ang, mag};
}

// Runs body(y0, y1) over the rows in parallel, a chunk of rows at a time, checking
// for cancellation on the calling thread before each chunk.
void ParallelRowsCancellable(int rows, const std::function<void(int, int)>& body) {
    for (int c0 = 0; c0 < rows; c0 += kRowChunk) {
        CheckCancellation();
        ParallelForBands(c0, std::min(rows, c0 + kRowChunk), 8, body);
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

// A team of pool threads that stays awake for one run and shares out short jobs
// with the calling thread; each job is too short for a round trip through the pool.
// The calling thread always works too, so a job ends even when no member started.
class SpinTeam {
public:
    SpinTeam(int members, std::function<void(int, int)> body) : body_(std::move(body)) {
        QThreadPool* pool = QThreadPool::globalInstance();
        for (int k = 0; k < members; ++k) {
            members_.push_back(std::make_unique<Member>(this));
            pool->start(members_.back().get());
        }
    }
    ~SpinTeam() {
        quit_ = true;
        QThreadPool* pool = QThreadPool::globalInstance();
        for (auto& m : members_)
            if (!pool->tryTake(m.get())) m->WaitDone();
    }
    SpinTeam(const SpinTeam&) = delete;
    SpinTeam& operator=(const SpinTeam&) = delete;

    // body(begin, end) over [0, count), in chunks, by the members and the caller.
    void Run(int count) {
        if (count <= 0) return;
        done_.store(0, std::memory_order_relaxed);
        claim_.store(static_cast<uint64_t>(count) << 32, std::memory_order_release);
        Work();
        while (done_.load(std::memory_order_acquire) < count) Pause();
    }

private:
    static constexpr int kChunk = 4;

    class Member : public QRunnable {
    public:
        explicit Member(SpinTeam* team) : team_(team) { setAutoDelete(false); }
        void run() override {
            team_->MemberLoop();
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
            cv_.notify_all();
        }
        void WaitDone() {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [this] { return done_; });
        }

    private:
        SpinTeam* team_;
        std::mutex m_;
        std::condition_variable cv_;
        bool done_ = false;
    };

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // Claims chunks of the current job (count in the high half of the claim word, next
    // index in the low half); false when there was nothing left to claim.
    bool Work() {
        bool any = false;
        for (;;) {
            uint64_t c = claim_.load(std::memory_order_acquire);
            const uint32_t count = static_cast<uint32_t>(c >> 32), index = static_cast<uint32_t>(c);
            if (index >= count) return any;
            const uint32_t end = std::min(count, index + kChunk);
            if (!claim_.compare_exchange_weak(c, (c & 0xFFFFFFFF00000000ull) | end, std::memory_order_acq_rel))
                continue;
            body_(static_cast<int>(index), static_cast<int>(end));
            done_.fetch_add(static_cast<int>(end - index), std::memory_order_release);
            any = true;
        }
    }

    void MemberLoop() {
        int idle = 0;
        while (!quit_.load(std::memory_order_relaxed)) {
            if (Work()) {
                idle = 0;
            } else if (++idle < 4096) {
                Pause();
            } else {
                std::this_thread::yield();
            }
        }
    }

    std::function<void(int, int)> body_;
    std::vector<std::unique_ptr<Member>> members_;
    std::atomic<uint64_t> claim_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> quit_{false};
};

// One random try for a stroke centre.
struct TryEntry {
    uint32_t seedBefore;  // generator state before the try's draws
    int32_t x, y;
    int32_t r;            // the acceptance draw
    bool accepted;
};

// An accepted try and its stroke.
struct Candidate {
    int firstTry = 0, lastTry = 0;  // its tries; the last one was accepted
    uint32_t seedLength = 0;        // generator state before the two length draws
    uint32_t seedAfter = 0;         // and after them
    // The score, against the drawing at the time it was computed.
    int z = 0;
    int tone = 0;
    bool hasPixels = false;
    Stroke stroke;
};

// A stroke drawn while a batch is taken in order, kept to check the rest of the batch.
struct DrawnStroke {
    int bx0, by0, bx1, by1;  // bounding box
    size_t first, count;     // its pixels in the batch's pixel list
};

class StrokeSearch {
public:
    int W = 0, H = 0;
    int minLen = 0, maxLen = 0, quality = 0;
    bool masked = false;             // some pixels take no ink
    std::vector<uint16_t> cells;     // per pixel: picture grey (low byte), drawing grey (high byte)
    std::vector<uint8_t> inked;      // 1 where the source alpha is above 9
    std::vector<StrokeDir> dir;

    uint8_t Grey(size_t q) const { return static_cast<uint8_t>(cells[q]); }
    uint8_t Drawn(size_t q) const { return static_cast<uint8_t>(cells[q] >> 8); }
    bool Inked(size_t q) const { return !masked || inked[q]; }

    // Runs the search for iterations 0 .. maxi. `onIteration(i)` is called before each.
    void Run(int maxi, int lookAhead, const std::function<void(int)>& onIteration);

private:
    std::unique_ptr<ShadeTables> shades_;
    std::vector<TryEntry> tries_;
    std::vector<Candidate> cands_;
    std::vector<DrawnStroke> drawn_;
    std::vector<uint32_t> drawnPixels_;
    int pct_ = 0;  // of the batch being scored

    int Diff(size_t p) const { return Inked(p) ? std::abs(Grey(p) - Drawn(p)) : 0; }
    bool Accepts(const TryEntry& t, int pct) const {
        return !(Diff(static_cast<size_t>(t.y) * W + t.x) < t.r && pct > 4);
    }
    void Parse(uint32_t seed, int pct, int limit);
    void Score(Candidate& c) const;
    void DrawStroke(const Stroke& s, int tone);
    bool TouchesDrawnPixel(int x, int y) const;
    bool BoxMeetsDrawn(int bx0, int by0, int bx1, int by1) const;
};

// Draws tries from `seed` until `limit` candidates are accepted, against the current
// drawing. The picture cell of a try a few draws ahead is fetched early.
void StrokeSearch::Parse(uint32_t seed, int pct, int limit) {
    tries_.clear();
    cands_.clear();
    constexpr int kAhead = 40;
    LcgRandom r{seed};
    uint32_t far = seed;
    for (int k = 0; k < kAhead; ++k) far = far * kLcgMul + 1u;
    auto step = [&]() -> uint32_t {
        far = far * kLcgMul + 1u;
        const uint32_t f1 = far * kLcgMul + 1u, f2 = f1 * kLcgMul + 1u;
        __builtin_prefetch(cells.data() + static_cast<size_t>(DrawValue(f2, H - 2) + 1) * W + DrawValue(f1, W - 2) + 1);
        return r.Step();
    };
    int firstTry = 0;
    while (static_cast<int>(cands_.size()) < limit) {
        TryEntry t;
        t.seedBefore = r.seed;
        t.x = DrawValue(step(), W - 2) + 1;
        t.y = DrawValue(step(), H - 2) + 1;
        t.r = DrawValue(step(), 5 * pct);
        t.accepted = Accepts(t, pct);
        tries_.push_back(t);
        if (!t.accepted) continue;
        Candidate c;
        c.firstTry = firstTry;
        c.lastTry = static_cast<int>(tries_.size()) - 1;
        c.seedLength = r.seed;
        step();
        step();
        c.seedAfter = r.seed;
        cands_.push_back(c);
        firstTry = static_cast<int>(tries_.size());
    }
}

// Length, direction and score of a candidate's stroke against the current drawing.
void StrokeSearch::Score(Candidate& c) const {
    const TryEntry& t = tries_[c.lastTry];
    const int x = t.x, y = t.y;
    const size_t p = static_cast<size_t>(y) * W + x;
    const int gd = Drawn(p);
    c.tone = (Grey(p) + 2 * gd) / 3;
    const StrokeDir& sd = dir[p];
    LcgRandom lr{c.seedLength};
    int L = Draw(lr, maxLen / 2 + 100 - pct_) / 3;
    L += Draw(lr, std::min(sd.mag / 2500, 40)) + minLen + 3;
    L = std::min(L, maxLen);
    // A stroke that would run across a turn of the edge is shortened.
    {
        const int ex = std::clamp(x + RoundI(sd.cosH * L), 0, W - 1);
        const int ey = std::clamp(y + RoundI(sd.sinH * L), 0, H - 1);
        double turn = std::fabs(static_cast<double>(sd.ang) - dir[static_cast<size_t>(ey) * W + ex].ang);
        if (turn > M_PI) turn = kTwoPi - turn;
        if (turn > 1.05) L = std::max(L / 3, 1);
    }
    const int dx = RoundI(sd.cosH * L), dy = RoundI(sd.sinH * L);
    Stroke& s = c.stroke;
    s.x0 = std::clamp(x - dx, 0, W - 1);
    s.y0 = std::clamp(y - dy, 0, H - 1);
    s.x1 = std::clamp(x + dx, 0, W - 1);
    s.y1 = std::clamp(y + dy, 0, H - 1);
    const int spanX = std::abs(s.x1 - s.x0), spanY = std::abs(s.y1 - s.y0);
    c.hasPixels = spanX <= kMaxSpan && spanY <= kMaxSpan;
    c.z = 0;
    if (!c.hasPixels) return;
    s.n = std::max(spanX, spanY) + 1;

    // How much closer to the picture's grey the stroke would bring the drawing. The
    // line's cells are fetched first, then scored.
    thread_local std::vector<uint32_t> line;
    if (line.size() < static_cast<size_t>(s.n)) line.resize(s.n);
    uint32_t* q = line.data();
    const uint16_t* cellData = cells.data();
    WalkLine(s, [&](int px, int py, int k) {
        q[k] = static_cast<uint32_t>(py) * static_cast<uint32_t>(W) + static_cast<uint32_t>(px);
        __builtin_prefetch(cellData + q[k]);
    });
    const uint16_t* shade = shades_->For(s.n);
    const int tone = c.tone;
    int z = 0;
    for (int k = 0; k < s.n; ++k) {
        if (!Inked(q[k])) continue;
        const int a = std::min<int>(shade[k], 255);
        const uint16_t cell = cellData[q[k]];
        const int e = cell >> 8, g = cell & 0xFF;
        const int nv = (a * e + (255 - a) * tone) / 255;
        z += std::abs(nv - g) - std::abs(e - g);
    }
    c.z = z;
}

void StrokeSearch::DrawStroke(const Stroke& s, int tone) {
    const uint16_t* shade = shades_->For(s.n);
    DrawnStroke d{std::min(s.x0, s.x1), std::min(s.y0, s.y1), std::max(s.x0, s.x1), std::max(s.y0, s.y1),
                  drawnPixels_.size(), static_cast<size_t>(s.n)};
    WalkLine(s, [&](int px, int py, int k) {
        const size_t q = static_cast<size_t>(py) * W + px;
        drawnPixels_.push_back(static_cast<uint32_t>(q));
        if (!Inked(q)) return;
        const int a = std::min(shade[k] + 64, 255);
        const int v = (a * Drawn(q) + (255 - a) * tone) / 255;
        cells[q] = static_cast<uint16_t>((cells[q] & 0xFF) | (v << 8));
    });
    drawn_.push_back(d);
}

bool StrokeSearch::TouchesDrawnPixel(int x, int y) const {
    const uint32_t q = static_cast<uint32_t>(y) * static_cast<uint32_t>(W) + static_cast<uint32_t>(x);
    for (const DrawnStroke& d : drawn_) {
        if (x < d.bx0 || x > d.bx1 || y < d.by0 || y > d.by1) continue;
        for (size_t k = 0; k < d.count; ++k)
            if (drawnPixels_[d.first + k] == q) return true;
    }
    return false;
}

bool StrokeSearch::BoxMeetsDrawn(int bx0, int by0, int bx1, int by1) const {
    for (const DrawnStroke& d : drawn_)
        if (bx0 <= d.bx1 && d.bx0 <= bx1 && by0 <= d.by1 && d.by0 <= by1) return true;
    return false;
}

void StrokeSearch::Run(int maxi, int lookAhead, const std::function<void(int)>& onIteration) {
    // The longest stroke: |L| is at most max(|minLen + 3|, |maxLen|) and a stroke has
    // at most |L| + 2 pixels.
    const int longest = std::max(std::abs(minLen + 3), std::abs(maxLen)) + 2;
    shades_ = std::make_unique<ShadeTables>(std::clamp(longest, 1, kMaxSpan + 1));
    lookAhead = std::max(1, lookAhead);
    const int members = lookAhead > 1 ? std::max(0, QThreadPool::globalInstance()->maxThreadCount()) : 0;
    std::unique_ptr<SpinTeam> team;
    if (members > 0)
        team = std::make_unique<SpinTeam>(members, [this](int a, int b) {
            for (int k = a; k < b; ++k) Score(cands_[k]);
        });

    LcgRandom& rng = CurrentRandom();
    uint32_t seed = rng.seed;
    // The search state, carried across batches.
    int i = 0, pct = 0, N = 0, strokes = 0, search = 0, j = 0;
    int best = 0, fails = 0, bestTone = 0;
    Stroke bestStroke;
    auto beginIteration = [&] {
        onIteration(i);
        pct = i * 100 / maxi;
        strokes = pct <= 5 ? 25 : i * 4 / maxi;
        N = quality >= 128 ? ((quality - 127) / 15 + 1) * (110 - pct) : (110 - pct) / ((128 - quality) / 25 + 1);
        if (pct <= 4) N /= 4;
        search = 0;
    };
    auto beginSearch = [&] {
        best = 0;
        fails = 0;
        j = 0;
    };
    beginIteration();
    beginSearch();

    bool finished = false;
    while (!finished) {
        // Draw a batch ahead and score it.
        pct_ = pct;
        Parse(seed, pct, lookAhead);
        if (team) team->Run(static_cast<int>(cands_.size()));
        else
            for (Candidate& c : cands_) Score(c);
        drawn_.clear();
        drawnPixels_.clear();

        // Take the candidates in order.
        uint32_t resume = 0;
        bool cut = false;
        for (size_t k = 0; k < cands_.size() && !cut && !finished; ++k) {
            Candidate& c = cands_[k];
            if (!drawn_.empty()) {
                // Strokes drawn since the batch was scored: did they change this candidate?
                bool rescore = false;
                for (int t = c.firstTry; t <= c.lastTry; ++t) {
                    const TryEntry& tr = tries_[t];
                    if (!TouchesDrawnPixel(tr.x, tr.y)) continue;
                    if (Accepts(tr, pct) != tr.accepted) {
                        // The draws from here on fall differently: draw them again.
                        resume = tr.seedBefore;
                        cut = true;
                        break;
                    }
                    if (t == c.lastTry) rescore = true;  // its tone changed
                }
                if (cut) break;
                // The stroke's place does not depend on the drawing, only its score and tone.
                const Stroke& s = c.stroke;
                if (c.hasPixels && (rescore || BoxMeetsDrawn(std::min(s.x0, s.x1), std::min(s.y0, s.y1),
                                                             std::max(s.x0, s.x1), std::max(s.y0, s.y1))))
                    Score(c);
            }

            // The search's rules.
            bool endSearch = false;
            if (c.hasPixels) {
                if (c.z < best) {
                    best = c.z;
                    bestTone = c.tone;
                    bestStroke = c.stroke;
                    fails = 0;
                }
                if (++fails >= N / 20 + 5) {
                    if (best < 0) endSearch = true;
                    else fails = 0;
                }
            }
            if (j >= N) endSearch = true;
            else ++j;
            if (!endSearch) continue;
            if (best < 0) DrawStroke(bestStroke, bestTone);
            beginSearch();
            if (++search <= strokes) continue;
            if (++i > maxi) {
                finished = true;
                seed = c.seedAfter;
                break;
            }
            const int oldPct = pct;
            beginIteration();
            if (pct != oldPct && k + 1 < cands_.size()) {
                // The rest of the batch was drawn for another percentage.
                resume = c.seedAfter;
                cut = true;
            }
        }
        if (finished) break;
        seed = cut ? resume : cands_.back().seedAfter;
    }
    rng.seed = seed;
}

} // namespace

int Pencil6Iterations(int width, int height, int p3, bool preview) {
    const int base = 20 * std::max(p3, 0) + 100;
    if (preview) return base;
    return RoundI(static_cast<double>(width) * height / 40000.0 * base) + 1;
}

void Pencil6WithLookAhead(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                          bool preview, int lookAhead) {
    CheckCancellation();
    if (!source || source->isNull() || dest.isNull()) return;
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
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
    run.cells.resize(count);
    run.inked.resize(count);
    run.dir.resize(count);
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

    // Stroke directions: along the edge where the grey changes strongly, else one of
    // two hatching angles chosen at random.
    const StrokeDir flatDir = DirOf(kHatchB, 0);
    const StrokeDir hatchA = DirOf(kHatchA, 0);
    std::fill(run.dir.begin(), run.dir.end(), flatDir);
    if (W >= 3 && H >= 3) {
        const uint16_t* g = run.cells.data();
        ParallelRowsCancellable(H - 2, [&](int r0, int r1) {
            for (int y = r0 + 1; y < r1 + 1; ++y) {
                const uint16_t* up = g + static_cast<size_t>(y - 1) * W;
                const uint16_t* mid = up + W;
                const uint16_t* dn = mid + W;
                auto v = [](uint16_t c) { return static_cast<int>(c & 0xFF); };
                StrokeDir* out = run.dir.data() + static_cast<size_t>(y) * W;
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
                        out[x].mag = mag;  // the hatching angle is drawn below, in order
                    }
                }
            }
        });
        // The random hatching angles, drawn in row order.
        LcgRandom& rng = CurrentRandom();
        for (int y = 1; y <= H - 2; ++y) {
            CheckCancellation();
            StrokeDir* out = run.dir.data() + static_cast<size_t>(y) * W;
            for (int x = 1; x <= W - 2; ++x) {
                const int32_t mag = out[x].mag;
                if (mag > kEdgeMagnitude) continue;
                const bool a = Draw(rng, 100) < 51;
                out[x] = (mag != 0 && a) ? hatchA : flatDir;
                out[x].mag = mag;
            }
        }
    }

    // The stroke search. A picture one pixel wide or high has no room for a stroke
    // centre and stays white.
    if (W >= 2 && H >= 2) {
        const int maxi = Pencil6Iterations(W, H, p3, preview);
        const bool showProgress = !preview && HasEffectHost();
        QElapsedTimer clock;
        clock.start();
        qint64 lastShown = 0;
        run.Run(maxi, lookAhead, [&](int i) {
            CheckCancellation();
            if (!showProgress || clock.elapsed() - lastShown < kDisplayIntervalMs) return;
            lastShown = clock.elapsed();
            QImage snap(W, H, kPixelFormat);
            for (int y = 0; y < H; ++y) {
                uint32_t* row = Row(snap, y);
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

    // The drawing, with strong edges darkened.
    QImage drawing(W, H, kPixelFormat);
    ParallelRowsCancellable(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = Row(drawing, y);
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
        }
    });
    run = StrokeSearch{};

    const bool host = HasEffectHost();
    if (!preview && host) {
        const ISkImage shown = MakeImage(drawing);
        Synchronize([&] {
            ShowEffectImage(shown, -1);
            HostDo([](IEffectHost& h) { h.UpdateProgressBar(101); });
        });
    }
    dest.fill(0);
    for (int y = 0; y < std::min(H, dest.height()); ++y)
        std::copy_n(ConstRow(drawing, y), std::min(W, dest.width()), Row(dest, y));
    drawing = QImage();
    if (colourAmount > 0) {
        // The picture's hue and saturation over the pencil's lightness.
        const int alpha = RoundI(colourAmount / 100.0 * 255);
        BlendImage(dest, src, QPoint(0, 0), BlendMode::Color, alpha / 255.0f);
        if (!preview && host) {
            const ISkImage shown = MakeImage(dest);
            Synchronize([&] { ShowEffectImage(shown, -1); });
        }
    }
    if (!preview && host) Synchronize([] { HostDo([](IEffectHost& h) { h.RedrawCanvas(); }); });
}

void Pencil6(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    Pencil6WithLookAhead(source, dest, p1, p2, p3, p4, p5, preview, kDefaultLookAhead);
}

} // namespace tq
