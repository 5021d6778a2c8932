// Tile-set values carried into the drawing code: the input's first bytes choose the
// colours, the size, the cell and the turn; the rest is read as a .tqt file, and every
// tile it gives is drawn as a figure and into a cell of a small picture. Whatever the
// values, the drawing stays inside the picture and leaves valid premultiplied pixels.
#include "effects/stylize/truchet_drawing.h"
#include "effects/stylize/truchet_file.h"
#include "fuzz_support.h"
#include "gfx/image.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 48;       // the picture drawn into
constexpr size_t kHead = 16;    // bytes that choose the drawing's settings
constexpr size_t kMaxTiles = 6; // tiles drawn from one input

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tq::fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const uint32_t ink = Word(data), gap = Word(data + 4);
    // The figure's size from a sliver of a pixel to well past the picture, and a cell
    // that may hang over any edge.
    const float figure = 0.25f + float(data[8]) * 0.5f;
    const QRectF cell(double(int8_t(data[9])) / 2.0, double(int8_t(data[10])) / 2.0, double(data[11]) / 2.0,
                      double(data[12]) / 2.0);
    const int orientation = int(int8_t(data[13]));
    const uint32_t back = Word(data + 12) ^ 0x5A5A5A5Au;
    const std::vector<tq::TruchetTileSet> tiles = tq::ParseTruchetTileSet(
        QByteArray(reinterpret_cast<const char*>(data + kHead), static_cast<qsizetype>(size - kHead)));
    QImage picture = tq::MakeSurface(kSide, kSide);
    if (picture.isNull()) return 0;
    picture.fill(Qt::transparent);
    for (size_t i = 0; i < tiles.size() && i < kMaxTiles; ++i) {
        {
            QPainter canvas(&picture);
            canvas.setRenderHint(QPainter::Antialiasing, true);
            tq::DrawTruchetTile(canvas, tiles[i], ink, gap, figure);
            tq::DrawTruchetCell(canvas, cell, tiles[i], orientation, ink, back);
        }
        if (picture.size() != QSize(kSide, kSide)) tq::fuzz::Fail("the picture changed size");
        if (!tq::IsValidPremultiplied(picture)) tq::fuzz::Fail("pixels not validly premultiplied");
    }
    return 0;
}
