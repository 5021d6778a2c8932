#pragma once
// The last step of the brush painting effects: the painting takes the source
// picture's alpha, so transparent parts of the picture stay transparent,
// semi-transparent ones keep their opacity and opaque ones come out opaque.
#include <QImage>

namespace tq {

// Gives every pixel of `painting` (premultiplied) the alpha of the same pixel of
// `source`: the painting laid over the source's own (un-premultiplied) colour, so
// that what it does not cover shows the source, premultiplied by the source's
// alpha. A pixel whose alpha is already the source's is left as it is. Both pictures
// must have the same size; nothing happens otherwise.
void KeepSourceAlpha(QImage& painting, const QImage& source);

} // namespace tq
