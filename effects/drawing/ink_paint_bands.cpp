/*
 * Leases reusable scratch memory, sorts items into bands of rows, and paints those bands in
 * parallel. BucketByBand runs first and gives the lists and reaches that PaintInBands needs, both
 * with the same bandRows. Each painted band then leases a picture tall enough for everything its
 * items reach, copies its own rows in, paints, and copies only those rows back. The block list is
 * shared between threads under the pool's mutex, while a leased block belongs to one lease until
 * that ends.
 */
#include "effects/drawing/ink_paint_bands.h"

#include "gfx/image.h"
#include "gfx/parallel.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <numeric>
#include <semaphore>

namespace tq {

BandScratch::Lease::Lease(BandScratch& pool, int width, int rows, QImage::Format format)
    : pool_(pool), block_(0), bits_(nullptr), stride_(static_cast<size_t>(std::max(width, 1)) * 4) {
    // Width and rows count as at least 1, so the request is never zero bytes.
    const size_t need = stride_ * static_cast<size_t>(std::max(rows, 1));
    bool grow = false;
    size_t size = need;
    {
        std::lock_guard<std::mutex> lock(pool_.mutex_);
        // The smallest free block that fits; else the largest free one, grown.
        size_t best = SIZE_MAX;
        for (size_t i = 0; i < pool_.blocks_.size(); ++i) {
            const Block& b = pool_.blocks_[i];
            if (b.busy) continue;
            if (best == SIZE_MAX) {
                best = i;
                continue;
            }
            const Block& c = pool_.blocks_[best];
            const bool fits = b.size >= need, bestFits = c.size >= need;
            // For a need of 100 with free blocks of 80, 300 and 150, the choice moves from 80 to
            // 300, which fits, then to 150, the tighter fit.
            if (fits ? (!bestFits || b.size < c.size) : (!bestFits && b.size > c.size)) best = i;
        }
        if (best == SIZE_MAX) {
            pool_.blocks_.emplace_back();
            best = pool_.blocks_.size() - 1;
        }
        Block& b = pool_.blocks_[best];
        // Claimed under the lock, since the allocation below runs without it and another lease
        // must not pick the same block meanwhile.
        b.busy = true;
        block_ = best;
        grow = b.size < need;
        if (!grow) bits_ = b.bytes.get();
        // A little room over the request, so slightly taller bands later fit too.
        size = std::max(need + need / 4, pool_.reserve_);
    }
    if (grow) {
        LargeArray<uchar> bytes = MakeLargeArray<uchar>(size);
        std::lock_guard<std::mutex> lock(pool_.mutex_);
        // Looked up again by index: another lease may have added a block while the lock was free,
        // which can move the vector's elements.
        Block& b = pool_.blocks_[block_];
        if (!bytes) {
            b.busy = false;
            throw std::bad_alloc();
        }
        b.bytes = std::move(bytes);
        b.size = size;
        bits_ = b.bytes.get();
    }
    image_ = QImage(bits_, width, rows, static_cast<qsizetype>(stride_), format);
    if (image_.isNull()) {
        std::lock_guard<std::mutex> lock(pool_.mutex_);
        // A constructor that throws gets no destructor call, so the block is handed back here.
        pool_.blocks_[block_].busy = false;
        throw std::bad_alloc();
    }
}

void BandScratch::Reserve(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    reserve_ = std::max(reserve_, bytes);
}

BandScratch::Lease::~Lease() {
    // The picture only borrows the block's memory, so it goes before the block is marked free for
    // another thread.
    image_ = QImage();
    std::lock_guard<std::mutex> lock(pool_.mutex_);
    pool_.blocks_[block_].busy = false;
}

BandBuckets BucketByBand(size_t count, int height, int bandRows,
                         const std::function<void(size_t, float&, float&)>& extent) {
    bandRows = std::max(1, bandRows);
    // Rounded up, so a shorter last band counts: 100 rows in bands of 64 give 2.
    const int bands = height > 0 ? (height + bandRows - 1) / bandRows : 0;
    BandBuckets out;
    out.lists.resize(bands);
    out.reachTop.assign(bands, INT_MAX);
    out.reachBottom.assign(bands, INT_MIN);
    // Items are taken in index order, so each list stays ascending and overlapping shapes keep
    // their painting order.
    for (size_t i = 0; i < count; ++i) {
        float top = 0, bottom = 0;
        extent(i, top, bottom);
        // One pixel of slack for anti-aliased edges.
        top -= 1.0f;
        bottom += 1.0f;
        // Written as negated comparisons so that a NaN extent is skipped as well.
        if (!(bottom >= 0.0f) || !(top < static_cast<float>(height))) continue;
        const int rowTop = static_cast<int>(std::floor(std::max(top, 0.0f)));
        const int rowBottom = std::min(height - 1, static_cast<int>(std::ceil(std::min(bottom, static_cast<float>(height)))));
        const int b0 = std::max(0, rowTop / bandRows);
        // With height 100 and bands of 64, an extent of 60 to 70 widens to 59 to 71 and lands in
        // bands 0 and 1.
        const int b1 = std::min(bands - 1, static_cast<int>(std::floor(bottom)) / bandRows);
        for (int b = b0; b <= b1; ++b) {
            out.lists[b].push_back(static_cast<uint32_t>(i));
            // The item's full reach is recorded, not just its part inside this band, because the
            // band paints it whole.
            out.reachTop[b] = std::min(out.reachTop[b], rowTop);
            out.reachBottom[b] = std::max(out.reachBottom[b], rowBottom);
        }
    }
    return out;
}

void PaintInBands(QImage& surface, const BandBuckets& buckets, int bandRows,
                  const std::function<void(QPainter&, int band)>& paint, BandScratch* scratchPool) {
    if (surface.isNull()) return;
    bandRows = std::max(1, bandRows);
    const int w = surface.width(), h = surface.height();
    const int bands = std::min(static_cast<int>(buckets.size()), (h + bandRows - 1) / bandRows);
    const RowWriter surfaceRow(surface);  // detach once, before the threads start
    const QImage::Format format = surface.format();
    BandScratch ownPool;
    BandScratch& pool = scratchPool ? *scratchPool : ownPool;
    // Items gather in some bands (along a picture's edges, say): the fullest start
    // first, so that no thread is left with a full one at the end while the others
    // wait. Bands write only their own rows, so the order does not show.
    std::vector<int> order(static_cast<size_t>(std::max(bands, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return buckets[a].size() > buckets[b].size(); });
    auto run = [&] {
        ParallelFor(0, bands, [&](int i) {
            const int b = order[static_cast<size_t>(i)];
            if (buckets[b].empty()) return;
            const int y0 = b * bandRows, rows = std::min(bandRows, h - y0);
            // The reach is widened to include the band's own rows. In the example of 100 rows,
            // band 1 owns rows 64 to 99 and its item reaches 59 to 71, so the scratch picture
            // covers 59 to 99.
            const int lo = std::min(buckets.reachTop[b], y0);
            const int hi = std::max(buckets.reachBottom[b], y0 + rows - 1);
            // Only the band's own rows are read and kept: the others just give the
            // shapes room, and what they hold never reaches the band's rows.
            BandScratch::Lease scratch(pool, w, hi - lo + 1, format);
            for (int y = y0; y < y0 + rows; ++y)
                std::memcpy(scratch.row(y - lo), surfaceRow(y), static_cast<size_t>(w) * 4);
            {
                // The inner scope ends the painter before the rows are copied back.
                QPainter p(&scratch.image());
                p.setRenderHint(QPainter::Antialiasing, true);
                p.translate(0, -lo);
                paint(p, b);
            }
            for (int y = y0; y < y0 + rows; ++y)
                std::memcpy(surfaceRow(y), scratch.row(y - lo), static_cast<size_t>(w) * 4);
        });
    };
    RunOnPoolThread(run);
}

} // namespace tq
