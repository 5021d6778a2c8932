#pragma once
// Painting many small shapes onto one surface from several threads: the surface is
// cut into horizontal bands, each band painted by one thread through its own
// QPainter. A band draws, in their original order, the shapes whose vertical extent
// reaches it, so where shapes overlap the band sees them in the same order as a
// single painter would. A band paints its shapes whole, on a scratch picture of all
// the rows they reach, and keeps only its own rows: anti-aliased shapes cut by the
// edge of the picture they are painted on come out a little different, which would
// show as seams against one painter over the whole surface. Qt's rasteriser is not
// quite the same at every offset either (hairlines above all): where a band's
// scratch picture starts shows in its pixels, so the band layout is part of the
// picture and stays as it is.
#include "gfx/large_buffer.h"
#include "gfx/pool_thread.h"  // the bands are painted from a pool thread

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tq {

// Scratch pictures for the bands of a drawing. Memory handed back is kept and
// handed out again, so bands painted one after another (and drawings that share the
// object) reuse warm pages instead of faulting in fresh ones; blocks come from the
// large-buffer allocator. Thread-safe.
class BandScratch {
public:
    // A picture of width x rows in `format` (32 bits per pixel) over pooled memory,
    // rows width * 4 bytes apart. Its pixels are unspecified (fresh memory, or what
    // the last user left): a band fills the rows it keeps before painting.
    // Throws std::bad_alloc when memory runs out.
    class Lease {
    public:
        Lease(BandScratch& pool, int width, int rows, QImage::Format format);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        QImage& image() { return image_; }
        uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(bits_ + static_cast<size_t>(y) * stride_); }

    private:
        BandScratch& pool_;
        size_t block_;
        uchar* bits_;
        size_t stride_;
        QImage image_;
    };

    // Blocks made from now on hold at least `bytes` (the largest picture a drawing
    // will ask for), so a block is not made again for every taller band.
    void Reserve(size_t bytes);

private:
    struct Block {
        LargeArray<uchar> bytes;
        size_t size = 0;
        bool busy = false;
    };
    std::mutex mutex_;
    std::vector<Block> blocks_;
    size_t reserve_ = 0;
};

// True when an anti-aliased pen of `width` pixels (under no scaling) is painted as
// a filled outline: an outline cut off at the bottom of the picture it is painted
// on, or by a clip rectangle, leaves the remaining rows exactly as they would be
// uncut, as long as the picture starts at the same row (the rasteriser rounds
// negative coordinates differently). Pens of a pixel or less are drawn as
// hairlines, which are clipped as lines and come out a little different when cut;
// the test keeps a margin over that limit.
inline bool WidePen(float width) { return width > 1.01f; }

// Items sorted into bands of rows.
struct BandBuckets {
    std::vector<std::vector<uint32_t>> lists;  // per band: the items reaching it, in order
    std::vector<int> reachTop, reachBottom;    // per band: the rows those items reach (clipped)
    const std::vector<uint32_t>& operator[](size_t band) const { return lists[band]; }
    size_t size() const { return lists.size(); }
};

// Item i (0 <= i < count) goes to every band of `bandRows` rows that its vertical
// extent [top, bottom] (in pixels, from `extent`, widened by a pixel for
// anti-aliasing) touches.
BandBuckets BucketByBand(size_t count, int height, int bandRows,
                         const std::function<void(size_t, float&, float&)>& extent);

// Calls paint(painter, band) for every band of `bandRows` rows that holds items, in
// parallel, the bands with the most items first. The painter draws, anti-aliased, in the surface's coordinates on a
// scratch picture that holds the band's rows of the surface and room for every row
// the band's items reach; the band's rows then go back to the surface. The surface
// is detached from any picture that shares it, on the calling thread, first.
// `scratch`, when given, supplies the scratch pictures (else one made for the call).
void PaintInBands(QImage& surface, const BandBuckets& buckets, int bandRows,
                  const std::function<void(QPainter&, int band)>& paint, BandScratch* scratch = nullptr);

} // namespace tq
