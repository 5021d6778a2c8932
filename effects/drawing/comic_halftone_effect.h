#pragma once
// Pieces of the comic print halftone effect (effect 203) that are worth testing on
// their own. The effect routine, ComicPrintHalftone, is declared in drawing_effects.h.
#include "effects/drawing/plane_memory.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

namespace tq {

// Screen cell size in pixels for the "dot spacing" slider: Round(0.36 P1) + 4
// (4 at 0, 8 at 10, 40 at 100), never below 1.
int ComicCellSize(int p1);

// Ink coverage 0..255 of one premultiplied pixel for cyan, magenta, yellow and black
// (in that order), after the colour boost and the black generation set by
// inkScale (1 = normal). A transparent pixel gives no ink.
void ComicSeparate(uint32_t premul, float inkScale, uint8_t out[4]);

// The dark contour lines laid over the print: a byte per pixel (0 none .. 255 full
// ink), width * height entries, from the picture's edges at strength p5 (1..100; 0
// gives an empty map) with windows and pen widths that follow the screen's cell
// size. Lines are centred on the edge. Calls CheckCancellation.
void ComicContourMap(const QImage& source, int p5, int cellSize, WorkPlane<uint8_t>& map);

// One dot of a screen: centre and radius in pixels.
struct ComicDot {
    float x, y, r;
};

// Prints one ink: the dots drawn anti-aliased in `color` on a white sheet of the
// paper's size, which is then multiplied onto the (opaque) paper; the same as one
// painter over the whole sheet, done in bands of `bandRows` rows in parallel.
void ComicPrintDots(QImage& paper, const std::vector<ComicDot>& dots, const QColor& color, int bandRows = 64);

} // namespace tq
