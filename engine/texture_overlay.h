#pragma once
// Paper and canvas texture laid over a picture.
#include "gfx/image.h"

#include <QImage>
#include <vector>

namespace tq {

// Row-major luma table Round(0.299 R + 0.587 G + 0.114 B) of a bitmap and its mean
// (integer division); a null or empty bitmap gives an empty table and mean 128.
// Throws std::bad_alloc when the memory cannot be had.
std::vector<std::vector<int>> BitmapToLumaArray(const QImage& bitmap, int& mean);

// The overlay itself on a surface of ours: every visible pixel (x, y) is brightened or
// darkened by how far the texture's luma at ((x + phase) mod tw) / scale, ((y + phase)
// mod th) / scale (tw, th the texture's size times scale, bilinear in the table) lies
// from the mean, times strength / 100; alpha is kept. Scale must be positive and the
// table not empty. Bands run in parallel.
void OverlayTexture(QImage& surface, const std::vector<std::vector<int>>& table, int mean, int strength, float scale,
                    int phase);

// Brightens or darkens every visible pixel by how far the texture's luma there lies
// from its mean. Strength in percent; Scale is the texture's size factor. Replaces
// `image` with a new picture; nothing happens for a nil image or empty texture.
// Throws std::bad_alloc, leaving `image` as it was, when the memory for the new
// picture cannot be had.
void ApplyTexture(SharedPicture& image, const QImage& texture, int strength, float scale);

} // namespace tq
