#pragma once
// Painting many small shapes onto one surface from several threads: the surface is
// cut into horizontal bands, each band painted by one thread through its own
// QPainter. A band draws, in their original order, the shapes whose vertical extent
// reaches it, so where shapes overlap the band sees them in the same order as a
// single painter would. A band paints its shapes whole, on a scratch picture of all
// the rows they reach, and keeps only its own rows: anti-aliased shapes cut by the
// edge of the picture they are painted on come out a little different, which would
// show as seams against one painter over the whole surface.
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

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
// parallel. The painter draws, anti-aliased, in the surface's coordinates on a
// scratch picture that holds the band's rows of the surface and room for every row
// the band's items reach; the band's rows then go back to the surface. The surface
// is detached from any picture that shares it, on the calling thread, first.
void PaintInBands(QImage& surface, const BandBuckets& buckets, int bandRows,
                  const std::function<void(QPainter&, int band)>& paint);

// Runs fn on a thread of the global pool and waits for it; runs it directly when
// already on a pool thread or when no pool thread is free. Exceptions of fn pass to
// the caller.
void RunOnPoolThread(const std::function<void()>& fn);

} // namespace tq
