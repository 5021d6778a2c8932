#pragma once
// The last step of the brush painting effects: the painting takes the source
// picture's alpha, so transparent parts of the picture stay transparent,
// semi-transparent ones keep their opacity and opaque ones come out opaque.
#include <QImage>

namespace tq {

// Gives every pixel of `painting` (premultiplied) the alpha of the same pixel of
// `source`: the painted colour, un-premultiplied, is premultiplied again by the
// source's alpha. Where the painting left a pixel fully transparent and the source
// is not, the source's own colour is kept. Both pictures must have the same size;
// nothing happens otherwise.
void KeepSourceAlpha(QImage& painting, const QImage& source);

} // namespace tq
