#pragma once
// A patch's mask: base64 PNG text decoded into W x H coverage bytes (255 = patch fully
// visible), and the test of a fully covered rectangle. Stateless; any thread.
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace tq {

// Masks larger than this many pixels (read from the file's header, before decoding)
// count as missing.
constexpr int64_t kMaxMaskPixels = 67108864;

// The coverage bytes (index y * W + x): the red byte of each premultiplied pixel of the
// decoded mask; a mask of another size is first stretched to W x H with Mitchell cubic
// sampling over opaque black. Empty when W or H is not positive, the text is not a
// picture, the picture is too large or memory runs out.
std::vector<uint8_t> DecodePatchMask(const QByteArray& maskBase64, int W, int H);

// True when every byte of the rw x rh rectangle at (x, y) is 255 (an empty rectangle
// counts as covered); false when the rectangle does not lie inside the W x H mask.
bool CoverRectFull(const std::vector<uint8_t>& mask, int W, int H, int x, int y, int rw, int rh);

// Coverage bytes as mask text: a grey PNG (red = green = blue = coverage) in base64
// without line breaks. Empty when the size does not match or encoding fails.
QByteArray EncodePatchMask(const std::vector<uint8_t>& coverage, int W, int H);

} // namespace tq
