#pragma once
// Painting many small shapes onto one surface from several threads: the surface is
// cut into horizontal bands, each band painted by one thread through its own
// QPainter on the band's rows. A band draws, in their original order, the shapes
// whose vertical extent reaches it, so where shapes overlap the band sees them in
// the same order as a single painter would.
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// Index lists per band: item i (0 <= i < count) goes to every band of `bandRows`
// rows that its vertical extent [top, bottom] (in pixels, from `extent`) touches.
std::vector<std::vector<uint32_t>> BucketByBand(size_t count, int height, int bandRows,
                                                const std::function<void(size_t, float&, float&)>& extent);

// Calls paint(painter, band) for every band of `bandRows` rows in parallel. The
// painter draws on `surface` (premultiplied ARGB32) in the surface's coordinates,
// clipped to the band, with anti-aliasing on.
void PaintInBands(QImage& surface, int bandRows, const std::function<void(QPainter&, int band)>& paint);

// Runs fn on a thread of the global pool and waits for it; runs it directly when
// already on a pool thread or when no pool thread is free. Exceptions of fn pass to
// the caller.
void RunOnPoolThread(const std::function<void()>& fn);

} // namespace tq
