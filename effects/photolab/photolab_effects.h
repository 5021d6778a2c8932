#pragma once
// The photo lab family (400-406), each routine in its own source file. Listed here
// for the effect table.
#include "engine/effect_context.h"

namespace tq {

void OrtonFilterEffect(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 400
void AdjustmentsEffect(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 401
void VintageSepiaEffect(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 402
void RetroFilmEffect(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 403
void ApplyLUT(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 404
void Denoise(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 405
void PaletteTransfer(const ISkImage& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 406

} // namespace tq
