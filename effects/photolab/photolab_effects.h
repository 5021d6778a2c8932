#pragma once
// The photo lab family (400-406), each routine in its own source file. Listed here
// for the effect table.
#include "engine/effect_context.h"

namespace tq {

void OrtonFilterEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 400
void AdjustmentsEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 401
void VintageSepiaEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 402
void RetroFilmEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 403
void ApplyLUT(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 404
void Denoise(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 405
void PaletteTransfer(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 406

} // namespace tq
