#pragma once
// A thread pool for the window's background work that is not an effect: decoding a
// picture file being opened, encoding the gallery's older pictures, making gallery
// thumbnails. It is kept apart from QThreadPool::globalInstance(): Qt's raster engine
// splits a large fill or scaled picture of the main thread's paint across that pool
// and waits for the parts, so a decode or an encode queued there ahead of them would
// hold the window's repaint.
class QThreadPool;

namespace tq {

// The pool (made on first use, two threads, alive until the process ends).
QThreadPool* SidePool();

// Whether the pool runs or has queued work.
bool SidePoolBusy();

} // namespace tq
