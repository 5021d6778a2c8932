#pragma once
// Writable row of a test fixture picture, for setting pixels by hand on the test's
// own thread (library code writes rows through RowWriter).
#include <QImage>
#include <cstdint>

namespace tq {

inline uint32_t* FixtureRow(QImage& img, int y) { return reinterpret_cast<uint32_t*>(img.scanLine(y)); }

} // namespace tq
