/*
 * Declares the entry points of effects 300 to 308, which share one signature so that a table can
 * call them alike: a source picture, an image that receives the result, five integer settings that
 * each effect interprets in its own way, and a flag for preview runs.
 */
#pragma once
// The painting family's effect routines, each in its own source file. Listed here
// for the effect table.
#include "engine/effect_context.h"

namespace tq {

void CentralSpokeEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 300
void RegionGrowing(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 301
// Returns without painting when dest and source differ in size, and copies the source when a side
// is under 100 pixels.
void NewRandomStrokes_BestOfN(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                              bool preview);  // 302
void NewDirectionalStrokesgood(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                               bool preview);  // 303
void SystematicPainting(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                        bool preview);  // 304
void StochasticPainting(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                        bool preview);  // 307
void Ollivander(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 305
void TemplateMatching(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 306
void GouachePainting(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview);  // 308

} // namespace tq
