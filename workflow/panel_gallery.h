#pragma once
// The side panels' galleries without widgets: tiles on a 130 pitch in rows that fill
// the gallery's width, moving the selection by the arrow keys (no wrap-around), the
// scroll that brings a tile into view, the tiles' thumbnails, and the frame gallery's
// borderless test and mat thumbnail.
#include <QImage>
#include <QSize>

#include <cstdint>

namespace tq {

constexpr int kGalleryTilePitch = 130;  // a 120 tile with 5 around it
constexpr int kGalleryTileSize = 120;
constexpr int kThumbnailMaxSize = 240;

// Tiles per row for a gallery `width` wide: 1 below one pitch, else Round(width / 130).
int GalleryColumns(double width);
// The gallery's content height for `count` tiles: ceil(count / columns) rows.
int GalleryContentHeight(int count, int columns);
// The top of tile `index` in the content.
int GalleryTileTop(int index, int columns);
// The tile the selection moves to: tile 0 without a selection (current < 0), else
// current + delta (times the columns when vertical); -1 (nothing happens) outside
// 0..count - 1 or for an empty gallery.
int GalleryTarget(int current, int count, int delta, bool vertical, int columns);
// The view's new offset so that the tile [top, top + height) shows: a tile above the
// view starts it, one below ends it; clamped to 0..contentHeight - viewHeight.
int ScrollTileIntoView(int top, int height, int offset, int viewHeight, int contentHeight);

// A thumbnail whose longer side is at most maxSize (Mitchell), never enlarged: a
// picture that fits comes back as a copy.
QImage MakeScaledThumb(const QImage& picture, int maxSize);

// A frame that is only a mat: no pixel of its middle row or middle column has alpha
// above 200. False for a null picture.
bool IsBorderlessFrame(const QImage& frame);

// The mat frame's 240 x 240 thumbnail for the current margin and colour: the square
// filled with the colour, the part inside the mat (inset by m / (2m + W) and
// m / (2m + H) of the side for a W x H picture, nothing when m <= 0) cleared, both
// outlined 2 wide in grey.
QImage MakeMatThumbnail(double margin, QSize picture, uint32_t colour);

} // namespace tq
