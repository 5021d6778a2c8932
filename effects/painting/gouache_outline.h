#pragma once
// The outline of a gouache blob: a ring of spokes around the seed, spoke k at the angle
// k x step (step = 2 pi / spokes in single precision). A pixel at offset (dx, dy) from
// the seed with D = dx^2 + dy^2, a = atan2(dy, dx) in single precision (plus 2 pi when
// negative), fk = a / step, k = trunc(fk) (0 when k reaches the spoke count) lies inside
// when D <= r^2 with r = length[k] + (fk - k) x (length[k + 1] - length[k]) + 0.5, the
// spoke after the last being the first.
#include <cstdint>
#include <vector>

namespace tq {

class GouacheOutline {
public:
    // `lengths` holds at least `spokes` entries (spokes >= 1).
    GouacheOutline(const std::vector<int>& lengths, int spokes, float step);

    // The test as stated, with the arc tangent for every pixel.
    bool HoldsExactly(int dx, int dy) const;
    // The same answer, mostly without the arc tangent: a bounded approximation of the
    // angle gives the spoke and the radius there, and only pixels whose answer it
    // cannot settle (next to a spoke's angle or to the outline) take the exact test.
    bool Holds(int dx, int dy) const;
    // Holds(dx, dy) for dx = dx0 .. dx1 of row dy into held[0 .. dx1 - dx0] (1 inside,
    // 0 outside), eight pixels a step where the processor has 512-bit vectors.
    void HoldsRow(int dy, int dx0, int dx1, uint8_t* held) const;
    // The same one pixel after the other (for the tests; the fall-back elsewhere).
    void HoldsRowPlain(int dy, int dx0, int dx1, uint8_t* held) const;

private:
    int spokes_;
    float step_;
    double sectorsPerRadian_;
    double margin_;  // the angle's error bound in spokes
    std::vector<float> lengthF_, stepF_;
    std::vector<double> length_, diff_, radiusSlack_;
};

} // namespace tq
