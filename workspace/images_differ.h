#pragma once
// A quick "are these two pictures different?" test for the gallery: instead of every
// pixel it compares a fixed number of pseudo-random pixels, chosen deterministically
// from the pictures' sizes and identities.
#include "gfx/image.h"

#include <QPoint>

#include <cstdint>
#include <vector>

namespace tq {

// The first `count` sample points for pictures of width x height whose identities
// xor to `idsXor`: a 32-bit state starts at (height * 19349663) xor (width *
// 73856093) xor idsXor (products modulo 2^32); each sample takes one xorshift step
// (<< 13, >> 17, << 5) for x = state mod width and one more for y = state mod height.
std::vector<QPoint> ImagesDifferSamples(int width, int height, uint32_t idsXor, int count);

// The 32-bit identity that enters the sample sequence (0 for nil).
uint32_t ImageSampleId(const SharedPicture& image);

// Both nil: false; one nil: true; the same picture: false; other sizes: true; an
// empty size: false. Otherwise the pixels at `sampleCount` sample points (limited to
// 1..width * height) are compared; the first difference gives true.
bool ImagesDiffer(const SharedPicture& a, const SharedPicture& b, int sampleCount);

} // namespace tq
