#pragma once
// Effects 402 (vintage / sepia) and 403 (retro film), and the two pixel rules they
// share: coordinate-hash grain and a vignette centred on the whole picture.
#include <cstdint>

namespace tq {

// Grain of the pixel at (x, y): a hash of the coordinates in -256..255 scaled by
// amplitude / 256 (truncated). The same on every run.
int GrainNoise(int x, int y, int amplitude);

// The vignette of amount `v` (0..100) for a picture whose whole frame is fw x fh and
// whose processed part starts at (ox, oy) in it.
class VignetteFactor {
public:
    VignetteFactor(int v, int ox, int oy, int fw, int fh);
    // False when (x, y) lies inside the inner circle (the pixel is left alone);
    // otherwise true with the darkening factor in `f`.
    bool At(int x, int y, float& f) const;

private:
    float cx_, cy_, inner_, inner2_, span_, strength_;
};

} // namespace tq
