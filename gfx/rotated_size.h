#pragma once
// The output size of a picture turned by any angle (degrees, positive clockwise on
// the screen). Used by the picture tools and by the vector result's rotation.
#include <QSize>

namespace tq {

// Without `crop` the bounding box of the turned W x H picture, with it the largest
// upright rectangle inside the turned picture; each side at least 1.
void RotatedSize(int width, int height, float angleDeg, bool crop, int& newWidth, int& newHeight);
QSize RotatedSize(int width, int height, float angleDeg, bool crop);

} // namespace tq
