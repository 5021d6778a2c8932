#pragma once
// The stylize family's effect routines, each in its own source file. Listed here
// for the effect table.
#include "engine/effect_context.h"

namespace tq {

void SpaceFillingDots(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 500
void CartoonEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 501
void SpaceFillingCircles(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 502
void SpaceFillingTriangles(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 503
void LineHalftone(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 506

} // namespace tq
