#pragma once
// Rows of test fixture pictures: a writable row, for setting pixels by hand on the
// test's own thread (library code writes rows through RowWriter), and a comparison of
// two pictures row by row.
#include <QImage>
#include <cstdint>
#include <cstring>

namespace tq {

inline uint32_t* FixtureRow(QImage& img, int y) { return reinterpret_cast<uint32_t*>(img.scanLine(y)); }

// Same size and format, and the same pixel bytes in every row (the padding after the
// pixels aside).
inline bool SamePixelBytes(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    const size_t rowBytes = size_t(a.width()) * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) return false;
    return true;
}

} // namespace tq
