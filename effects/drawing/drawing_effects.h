/*
 * Gives every routine here the same signature, so one function pointer type fits them all and a
 * caller can pick by effect number.
 */
#pragma once
// The drawing family: the pencil (100-104) and pen-and-ink (200-204) effect
// routines, each in its own source file. Listed here for the effect table.
#include "engine/effect_context.h"

namespace tq {

void PencilSketch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 100
void Pencil6(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 101
// Settings are clamped to 0..100: p1 scales the number of walks along with the picture size, p2
// their length and darkening, p3 the edge threshold, p4 local contrast, p5 the tint. A null source
// or dest returns with dest untouched; a picture under 3 pixels on either side gets no strokes,
// only white with the source's alpha.
void DynamicPencil(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 102
void Crosshatch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 103
void PenHatch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 104
void blackandwhiteInk(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 200
void Stippling(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 201
void MarkerRenderingEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 202
void ComicPrintHalftone(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 203
void PenSketch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 204

} // namespace tq
