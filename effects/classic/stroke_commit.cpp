/*
 * Blends a kept stroke into the canvas planes and adds its impasto relief to the shared relief
 * plane. KeepStroke does the pixels first, on the calling thread or the team, then turns the
 * stroke's arrays into a numbered relief job. Relief threads shape such jobs side by side in
 * ReliefLoop but add them one at a time in number order, with RDone as the turn counter. Without
 * threads both steps run inline on borrowed arrays. WaitRelief drains the pending jobs and is
 * where a stored failure is rethrown.
 */
#include "effects/classic/stroke_commit.h"

#include "effects/classic/canvas_cell.h"
#include "effects/classic/painter.h"
#include "effects/classic/span_blur.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tq::classic {

StrokeCommit::~StrokeCommit() { Stop(); }

void StrokeCommit::Start(int32_t count) {
    if (count > 0) {
        RQueue = std::make_unique<BoundedQueue<std::unique_ptr<ReliefJob>>>(size_t(count) + 2);
        RPool = std::make_unique<BoundedQueue<std::unique_ptr<ReliefJob>>>(size_t(count) + 3);
        for (int32_t i = 0; i < count; ++i) RThreads.emplace_back([this] { ReliefLoop(); });
    }
}

void StrokeCommit::Stop() {
    if (RThreads.empty()) return;
    // One empty job per thread behind the queued ones: those are still applied.
    for (size_t i = 0; i < RThreads.size(); ++i) RQueue->Push(nullptr);
    for (std::thread& t : RThreads) t.join();
    RThreads.clear();
    std::unique_ptr<ReliefJob> job;
    while (RPool->TryPop(job)) job.reset();
    RQueue.reset();
    RPool.reset();
    reliefError_ = nullptr;
}

void StrokeCommit::ReliefLoop() {
    auto keep = [&](std::exception_ptr e) {
        const std::lock_guard<std::mutex> lock(reliefMutex_);
        if (!reliefError_) reliefError_ = e;
    };
    for (;;) {
        std::unique_ptr<ReliefJob> job = RQueue->Pop();
        if (!job) return;
        bool shaped = true;
        try {
            ShapeRelief(*job);
            if (OnReliefShapedForTesting) OnReliefShapedForTesting(*job);
        } catch (...) {
            keep(std::current_exception());
            shaped = false;
        }
        // A failed job still waits for its turn before it counts as done: counted at
        // once, it would let a later job add its relief before an earlier one and
        // leave that one waiting for a turn already past.
        {
            std::unique_lock<std::mutex> lock(reliefMutex_);
            // Jobs finish shaping in any order but take turns here: job 5, ready while RDone is 3,
            // sleeps until jobs 3 and 4 have counted as done.
            reliefDone_.wait(lock, [&] { return RDone.load() == job->Seq; });
        }
        if (shaped) {
            try {
                AddRelief(*job);
            } catch (...) {
                keep(std::current_exception());
            }
        }
        {
            const std::lock_guard<std::mutex> lock(reliefMutex_);
            // The counter moves under the mutex so that a thread that has just tested its turn and
            // is about to sleep cannot miss the change.
            RDone.fetch_add(1);
        }
        reliefDone_.notify_all();
        if (!RPool->TryPush(job)) job.reset();
        // fetch_sub returns the old value, so 1 marks the last pending job, and its thread wakes
        // WaitRelief.
        if (RPending.fetch_sub(1) == 1) {
            const std::lock_guard<std::mutex> lock(reliefMutex_);
            reliefDone_.notify_all();
        }
    }
}

void StrokeCommit::WaitRelief() {
    if (!RThreads.empty()) {
        std::unique_lock<std::mutex> lock(reliefMutex_);
        reliefDone_.wait(lock, [&] { return RPending.load() == 0; });
    }
    std::exception_ptr e;
    {
        const std::lock_guard<std::mutex> lock(reliefMutex_);
        std::swap(e, reliefError_);
    }
    if (e) std::rethrow_exception(e);
}

// Rows count from the top of the stroke box, while RowL and RowR hold canvas columns. With x0 =
// 100, y0 = 50 and BW = 40, row 2 at column 105 reads scratch index 2 * 40 + 5 = 85 and writes
// canvas row 52.
void StrokeCommit::CommitRows(Painter& s, int32_t x0, int32_t y0, int32_t row0, int32_t row1) {
    float* c0 = s.Cv[0]->data();
    float* c1 = s.Cv[1]->data();
    float* c2 = s.Cv[2]->data();
    float* cov = s.Cov->data();
    float* hgt = s.Hgt->data();
    for (int32_t y = row0; y <= row1; ++y) {
        const int32_t l = s.RowL[size_t(y)], r = s.RowR[size_t(y)];
        for (int32_t x = l; x <= r; ++x) {
            const size_t i = size_t(y) * s.BW + size_t(x - x0);
            const size_t p = size_t(y + y0) * s.W + size_t(x);
            const float a = s.SA[i];
            if (!(a > 0)) continue;
            CanvasStore(c0, p, c0[p] + (s.SR[i] - c0[p]) * a);
            CanvasStore(c1, p, c1[p] + (s.SG[i] - c1[p]) * a);
            CanvasStore(c2, p, c2[p] + (s.SB[i] - c2[p]) * a);
            CanvasStore(cov, p, cov[p] + (1 - cov[p]) * a);
            // The height target uses STmp and SHt as the evaluation left them. ShapeRelief
            // overwrites both, so the pixels have to be committed before the relief job takes the
            // arrays.
            hgt[p] = hgt[p] + (s.STmp[i] * 0.3f + s.SHt[i] - hgt[p]) * a;
        }
    }
}

void StrokeCommit::TeamCommit(Painter& s) {
    painter_.ParFor(s.BH, [&](int32_t lo, int32_t hi) { CommitRows(s, s.BX0, s.BY0, lo, hi); });
}

void StrokeCommit::ShapeRelief(ReliefJob& job) {
    const int32_t bw = job.BW, bh = job.BH;
    // 1. Coverage outside the footprint spans is cleared.
    for (int32_t y = 0; y < bh; ++y) {
        float* row = job.SCv.data() + size_t(y) * bw;
        const int32_t a = job.RowL[size_t(y)] - job.X0, b = job.RowR[size_t(y)] - job.X0;
        if (b < a) {
            std::fill(row, row + bw, 0.0f);
            continue;
        }
        std::fill(row, row + a, 0.0f);
        std::fill(row + b + 1, row + bw, 0.0f);
    }
    if (job.PA.size() < size_t(bh)) {
        job.PA.resize(size_t(2) * bh);
        job.PB.resize(size_t(2) * bh);
        job.FA.resize(size_t(2) * bh);
        job.FB.resize(size_t(2) * bh);
    }
    // 3. Alpha extents, scanned inside each row's footprint span only (the rest of
    // the box row holds values of another stroke).
    for (int32_t y = 0; y < bh; ++y) {
        int32_t pa = INT_MAX, pb = -1;
        const float* sa = job.SA.data() + size_t(y) * bw;
        for (int32_t x = job.RowL[size_t(y)] - job.X0; x <= job.RowR[size_t(y)] - job.X0; ++x)
            if (sa[x] > 0) {
                if (pa == INT_MAX) pa = x;
                pb = x;
            }
        job.PA[size_t(y)] = pa, job.PB[size_t(y)] = pb;
    }
    // 4. Blur spans: the alpha extents of the rows around, widened by 2K.
    const int32_t r = 2 * job.K;
    // The reach 2K matches the two passes below with K each. With K = 2, alpha on columns 10 to 20
    // gives the span 6 to 24, clipped to the box; a row with no alpha nearby keeps an empty span.
    for (int32_t y = 0; y < bh; ++y) {
        int32_t fa = INT_MAX, fb = -1;
        for (int32_t q = std::max(0, y - r); q <= std::min(bh - 1, y + r); ++q) {
            if (job.PB[size_t(q)] < job.PA[size_t(q)]) continue;
            fa = std::min(fa, job.PA[size_t(q)]);
            fb = std::max(fb, job.PB[size_t(q)]);
        }
        if (fb >= 0) {
            fa = std::max(0, fa - r);
            fb = std::min(bw - 1, fb + r);
        }
        job.FA[size_t(y)] = fa, job.FB[size_t(y)] = fb;
    }
    // 5. Two span box blurs of the coverage.
    if (job.STmp.size() < job.SCv.size()) job.STmp.resize(job.SCv.size());
    for (int pass = 0; pass < 2; ++pass) {
        BlurRowsSpans(job.SCv.data(), job.STmp.data(), bw, bh, job.K, job.FA.data(), job.FB.data());
        BlurColsSpans(job.STmp.data(), job.SCv.data(), bw, bh, job.K, job.FA.data(), job.FB.data(), job.Sums);
    }
    // 6. The soft mask, the relief height and the replace weight.
    if (job.SAh.size() < job.SA.size()) job.SAh.resize(job.SA.size());
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = job.RowL[size_t(y)] - job.X0; x <= job.RowR[size_t(y)] - job.X0; ++x) {
            const size_t i = size_t(y) * bw + size_t(x);
            if (!(job.SA[i] > 0)) continue;
            // Coverage up to 0.3 gives no relief. A blurred coverage of 0.8 gives d = 0.6 and m =
            // 0.36 * 1.8 = 0.648.
            const float d = (job.SCv[i] - 0.3f) * 1.2f;
            const float m = d <= 0 ? 0.0f : d >= 1 ? 1.0f : d * d * (3 - 2 * d);
            // SHt changes here from brush height to relief height. Subtracting the mean GvM makes
            // the grain signed, so a stroke raises some pixels and lowers others. A height of 0.25
            // gives the factor 0.5 * 0.75 + 0.25 = 0.625.
            job.SHt[i] = (std::sqrt(std::max(0.0f, job.SHt[i])) * 0.75f + 0.25f) * (job.SGr[i] - job.GvM) * m * job.Keep;
            job.SAh[i] = m * job.Keep;
        }
}

// Each pixel first fades the relief beneath it by the replace weight and then adds its own, so the
// result depends on the order of the strokes. This is why ReliefLoop calls it by turn.
void StrokeCommit::AddRelief(const ReliefJob& job) {
    float* hgv = painter_.HGv->data();
    for (int32_t y = 0; y < job.BH; ++y)
        for (int32_t x = job.RowL[size_t(y)]; x <= job.RowR[size_t(y)]; ++x) {
            const size_t i = size_t(y) * job.BW + size_t(x - job.X0);
            if (!(job.SA[i] > 0)) continue;
            float& h = hgv[size_t(job.Y0 + y) * painter_.W + size_t(x)];
            h = (1 - job.SAh[i]) * h + job.SHt[i];
        }
}

void StrokeCommit::KeepStroke(Painter& s) {
    // 1. The pixels.
    if (painter_.CommitOnTeam(s)) TeamCommit(s);
    else CommitRows(s, s.BX0, s.BY0, 0, s.BH - 1);
    // 2. The relief job.
    std::unique_ptr<ReliefJob> job;
    if (RThreads.empty() || !RPool->TryPop(job)) job = std::make_unique<ReliefJob>();
    job->X0 = s.BX0, job->Y0 = s.BY0, job->BW = s.BW, job->BH = s.BH;
    job->K = s.SJobK, job->GvM = s.SGvM, job->Keep = s.SKeep;
    if (!RThreads.empty()) {
        // The spans are copied, not swapped, because StrokeSpeculation::CommitItem still reads
        // them from the shadow after this call to mark the written tiles.
        job->RowL.assign(s.RowL.begin(), s.RowL.begin() + s.BH);
        job->RowR.assign(s.RowR.begin(), s.RowR.begin() + s.BH);
        // The swaps hand the pixels over without copying. The painter receives whatever the job
        // held, perhaps smaller arrays, and EvalStroke grows them before the next stroke.
        job->SA.swap(s.SA);
        job->SCv.swap(s.SCv);
        job->STmp.swap(s.STmp);
        job->SGr.swap(s.SGr);
        job->SHt.swap(s.SHt);
        job->SAh.swap(s.SAh);
        job->Seq = RSeq++;
        // Counted before the push, since a relief thread could otherwise finish the job and lower
        // the count before it was raised.
        RPending.fetch_add(1);
        RQueue->Push(std::move(job));
        return;
    }
    // Without relief threads the job borrows the stroke's arrays and this painter's
    // relief scratch, and runs here; a second swap gives them back.
    auto swapArrays = [&] {
        job->RowL.swap(s.RowL);
        job->RowR.swap(s.RowR);
        job->SA.swap(s.SA);
        job->SCv.swap(s.SCv);
        job->STmp.swap(s.STmp);
        job->SGr.swap(s.SGr);
        job->SHt.swap(s.SHt);
        job->SAh.swap(s.SAh);
        job->PA.swap(RelPA);
        job->PB.swap(RelPB);
        job->FA.swap(RelFA);
        job->FB.swap(RelFB);
        job->Sums.swap(RelSums);
    };
    swapArrays();
    try {
        ShapeRelief(*job);
        if (OnReliefShapedForTesting) OnReliefShapedForTesting(*job);
        AddRelief(*job);
    } catch (...) {
        swapArrays();
        throw;
    }
    swapArrays();
}

} // namespace tq::classic
