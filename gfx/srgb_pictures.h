#pragma once
// The colours of the program's pictures. Every picture inside the program holds sRGB
// pixels and carries no colour space, as the effects' surfaces do; a picture file
// that carries a colour profile of another space has its pixels converted to sRGB as
// it is opened, and every picture file the program writes says it is sRGB.
#include <QImage>

namespace tq {

// Converts `picture`'s pixels from the colour space it is tagged with to sRGB (Qt's
// colour transform, relative colorimetric: colours outside sRGB's gamut are clipped
// to it) and removes the tag. An untagged picture, one tagged sRGB and one whose
// profile Qt cannot describe keep their pixels as they are (they are taken as sRGB).
void ConvertToSrgb(QImage& picture);

// Tags `picture` sRGB for an encoder to write that into the file: Qt's JPEG, PNG and
// WebP writers then embed an sRGB profile. Copies the pixels only when `picture`
// shares them and is not tagged sRGB yet.
void TagAsSrgb(QImage& picture);

} // namespace tq
