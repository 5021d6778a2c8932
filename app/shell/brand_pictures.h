#pragma once
// The program's own brand pictures, drawn in code: the splash's product picture, the
// logo (1500 x 220), the edition word, the swirl, and the black signature of the title
// strip (shown whitened in the dark theme).
#include <QImage>

namespace tq {

QImage ProductPicture(int size = 512);       // rounded picture with a drop shadow, transparent outside
QImage LogoPicture();                        // the word mark, 1500 x 220, transparent ground
QImage EditionWordPicture(int width = 180, int height = 52);  // "Maquetta"
QImage SwirlPicture(int width = 468, int height = 426);       // the brush swirl (2x of 234 x 213)
QImage SignaturePicture(int width = 240, int height = 48);    // black hand-written mark

} // namespace tq
