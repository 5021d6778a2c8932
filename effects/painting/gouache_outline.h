#pragma once
// The irregular outline of a gouache blob: one radius per spoke around the seed, the
// spokes `angleStep` apart, read between two spokes by linear interpolation of the
// angle. A pixel at offset (dx, dy) from the seed (D = dx^2 + dy^2) lies inside when
// D <= r^2, r the outline's radius at the pixel's angle (atan2f, turned into 0..2 pi)
// plus 0.5.
//
// Contains() first places the angle with a cheap approximation and a margin far above
// its error: where the margin's whole angle range falls between the same two spokes,
// the radius there lies between its values at the range's ends (each step of its
// computation keeps the order of its input), and a pixel clearly inside or outside that
// span is decided without atan2f. Only pixels on the outline's edge take the exact
// angle. The answer always equals ContainsPlain().
#include <vector>

namespace tq {

class GouacheOutline {
public:
    // `radii` holds one radius per spoke (at least 2 each); angleStep = 2 pi / spokes
    // in single precision, as the blob's spokes were laid.
    GouacheOutline(const std::vector<int>& radii, int spokes, float angleStep);

    bool Contains(int dx, int dy) const;
    // The same with the exact angle for every pixel: the reference.
    bool ContainsPlain(int dx, int dy) const;

private:
    double RadiusAt(float fk, int k) const;

    const std::vector<int>& radii_;
    int spokes_;
    float angleStep_;
};

} // namespace tq
