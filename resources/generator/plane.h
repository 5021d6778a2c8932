#pragma once
// Building blocks of the picture generator: float planes, a seeded random source,
// tileable noise, blurs, soft stamps and strokes, relief shading and a row-parallel
// loop. Everything is deterministic: the same seed gives the same pixels.
#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace gen {

constexpr float kPi = 3.14159265358979f;

// splitmix64: small, fast, good enough for placing marks.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform() { return static_cast<float>(Next() >> 40) / 16777216.0f; }  // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    float Gauss() {
        float u1 = std::max(1e-7f, Uniform()), u2 = Uniform();
        return std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * kPi * u2);
    }
    bool Chance(float p) { return Uniform() < p; }

private:
    uint64_t s_;
};

// Seed from a picture's name, so every picture has its own stream.
uint64_t SeedOf(const char* name, uint64_t salt = 0);

// Integer hash of a lattice point.
uint32_t Hash(int x, int y, uint32_t seed);
inline float HashUnit(int x, int y, uint32_t seed) {  // [0, 1)
    return static_cast<float>(Hash(x, y, seed) >> 8) / 16777216.0f;
}

struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    Plane() = default;
    Plane(int width, int height, float fill = 0.0f) : w(width), h(height), v(size_t(width) * height, fill) {}
    float& at(int x, int y) { return v[size_t(y) * w + x]; }
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
    float wrapAt(int x, int y) const {
        x %= w; if (x < 0) x += w;
        y %= h; if (y < 0) y += h;
        return at(x, y);
    }
    float clampAt(int x, int y) const {
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        return at(x, y);
    }
    // Bilinear sample with wrap-around.
    float Sample(float x, float y) const;
};

// Runs fn(y0, y1) over row bands on all processors.
void ParallelRows(int height, const std::function<void(int, int)>& fn);
// Runs fn(i) for i in [0, n) on all processors, one index at a time.
void ParallelFor(int n, const std::function<void(int)>& fn);

// Gradient noise in about -1..1 that repeats every periodX x periodY lattice cells.
float Perlin(float x, float y, int periodX, int periodY, uint32_t seed);

// Fractal noise over a w x h plane whose coarsest features are about `cell` pixels;
// with `wrap` the plane tiles seamlessly. Each octave halves the size and multiplies
// the weight by `gain`. Result roughly -1..1.
Plane Fbm(int w, int h, float cell, int octaves, float gain, uint32_t seed, bool wrap = true);

// Cellular noise: distance to the nearest of jittered points, one per `cell` pixels
// (tiles when wrap). Returns F1 and F2 distances in pixels.
void Cellular(int w, int h, float cell, uint32_t seed, Plane& f1, Plane& f2);

// Box and Gaussian-like (three boxes) blurs, in place.
void BoxBlur(Plane& p, int radiusX, int radiusY, bool wrap);
void Blur(Plane& p, float sigma, bool wrap);

// Linear remaps.
void Normalize(Plane& p, float lo, float hi);          // min..max to lo..hi
void Standardize(Plane& p);                            // mean 0, standard deviation 1
float Mean(const Plane& p);

// Soft disc added (mode Add) or merged by maximum (mode Max) into the plane.
enum class Mode { Add, Max, Min, Over };
void StampDisc(Plane& p, float cx, float cy, float radius, float value, float softness, Mode mode, bool wrap);
// A polyline of the given width (soft edge of one pixel).
void DrawPolyline(Plane& p, const std::vector<float>& xy, float width, float value, Mode mode, bool wrap);

// Lambert shading of a height field lit from the upper left: about -1..1, 0 for flat.
Plane Relief(const Plane& height, float strength, bool wrap);

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Smooth(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline int ToByte(float v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v + 0.5f)); }

// An opaque picture from a luma plane (0..255) tinted by multiplying with `tint`
// (white keeps grey).
QImage GreyToImage(const Plane& luma, QColor tint = Qt::white);
// An opaque picture from three planes 0..255.
QImage RgbToImage(const Plane& r, const Plane& g, const Plane& b);
// A picture of one colour whose alpha is the plane (0..1).
QImage AlphaToImage(const Plane& alpha, QColor colour);

} // namespace gen
