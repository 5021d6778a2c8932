/*
 * Generates float rasters and turns them into QImages. Callers fill a Plane with noise, cell
 * distances, discs or strokes, reshape it by blurring, rescaling or shading, and pass it to one of
 * the image converters at the end, which round and clamp to bytes. The noise keeps no running
 * state: gradients and jitter come from Hash of a lattice point and a seed, so rows can be
 * computed in any order on any thread. ParallelRows splits such loops into bands and joins them
 * before returning, which lets one pass read what the pass before it wrote.
 */
#include "resources/generator/plane.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace gen {

uint64_t SeedOf(const char* name, uint64_t salt) {
    uint64_t h = 1469598103934665603ull ^ salt;  // FNV-1a
    // The cast keeps bytes above 127 positive. A signed char would be sign-extended into the upper
    // bits, and the hash of a non-ASCII name would depend on the platform.
    for (const char* c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return h;
}

uint32_t Hash(int x, int y, uint32_t seed) {
    // Casting to unsigned makes negative coordinates and overflowing products wrap modulo 2^32,
    // which is well defined. The shifts below carry high bits downwards between the
    // multiplications.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Plane::Sample(float x, float y) const {
    // floor, not a plain cast, so that negative positions round down: x = -0.25 gives x0 = -1 and
    // tx = 0.75. The plane must not be empty, because wrapAt takes a remainder by w and h.
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    float a = wrapAt(x0, y0), b = wrapAt(x0 + 1, y0), c = wrapAt(x0, y0 + 1), d = wrapAt(x0 + 1, y0 + 1);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

void ParallelRows(int height, const std::function<void(int, int)>& fn) {
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
    int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Allows about one thread per 16 rows, so a height of 100 uses at most 6, and below 32 rows fn
    // runs on the calling thread.
    n = std::min(n, std::max(1, height / 16));
    if (n <= 1) {
        fn(0, height);
        return;
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        // Each band ends where the next begins: height 100 on 3 threads gives 0-33, 33-66 and
        // 66-100. The 64-bit product cannot overflow where height * i might.
        int y0 = static_cast<int>(int64_t(height) * i / n), y1 = static_cast<int>(int64_t(height) * (i + 1) / n);
        threads.emplace_back([&fn, y0, y1] { fn(y0, y1); });
    }
    for (auto& t : threads) t.join();
}

void ParallelFor(int n, const std::function<void(int)>& fn) {
    // Workers draw the next index from this shared counter, so uneven jobs balance out and no
    // index is run twice. With n of 0 or less no thread is started.
    std::atomic<int> next{0};
    int threads = std::min(n, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < n; i = next++) fn(i);
        });
    for (auto& t : pool) t.join();
}

namespace {
// The quintic has zero first and second derivatives at 0 and 1, so neighbouring noise cells join
// without visible creases.
inline float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// A period of 0 or less means no wrapping. The remainder keeps the sign of v, so -1 with period 8
// gives -1 and is then moved to 7.
inline int WrapI(int v, int p) {
    if (p <= 0) return v;
    v %= p;
    return v < 0 ? v + p : v;
}
// 256 unit gradients at even angles.
struct GradTable {
    float c[256], s[256];
    GradTable() {
        for (int i = 0; i < 256; ++i) {
            c[i] = std::cos((i + 0.5f) * 2.0f * kPi / 256.0f);
            s[i] = std::sin((i + 0.5f) * 2.0f * kPi / 256.0f);
        }
    }
};
// Filled during static initialisation and only read afterwards, so the noise threads share it
// without a lock.
const GradTable kGrad;
inline float Grad(int ix, int iy, uint32_t seed, float dx, float dy) {
    uint32_t i = Hash(ix, iy, seed) >> 24;
    return kGrad.c[i] * dx + kGrad.s[i] * dy;
}
}  // namespace

float Perlin(float x, float y, int px, int py, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    float dx = x - fx, dy = y - fy;
    // Indices are wrapped before hashing, so the last cell shares its far corners with the first:
    // with px = 4 and x = 3.5 the corners are 3 and 0.
    int ax = WrapI(x0, px), bx = WrapI(x0 + 1, px), ay = WrapI(y0, py), by = WrapI(y0 + 1, py);
    float n00 = Grad(ax, ay, seed, dx, dy), n10 = Grad(bx, ay, seed, dx - 1, dy);
    float n01 = Grad(ax, by, seed, dx, dy - 1), n11 = Grad(bx, by, seed, dx - 1, dy - 1);
    float u = Fade(dx), v = Fade(dy);
    // With unit gradients the blend peaks at about 0.707 in the middle of a cell; the factor
    // stretches that to about 1.
    return 1.4142f * Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), v);
}

Plane Fbm(int w, int h, float cell, int octaves, float gain, uint32_t seed, bool wrap) {
    Plane out(w, h);
    struct Oct { int px, py; float sx, sy, amp; uint32_t seed; };
    std::vector<Oct> octs;
    float amp = 1.0f, norm = 0.0f, c = cell;
    for (int o = 0; o < octaves; ++o) {
        Oct oc;
        if (wrap) {
            // A tiling plane needs a whole number of lattice cells per side. For w = 512 and c =
            // 100 that is 5, so the real cell is 102.4 pixels wide.
            oc.px = std::max(1, static_cast<int>(std::lround(w / c)));
            oc.py = std::max(1, static_cast<int>(std::lround(h / c)));
            oc.sx = static_cast<float>(oc.px) / w;
            oc.sy = static_cast<float>(oc.py) / h;
        } else {
            oc.px = oc.py = 0;
            oc.sx = oc.sy = 1.0f / c;
        }
        oc.amp = amp;
        // A separate seed per octave keeps the layers from repeating the same gradients at
        // different scales.
        oc.seed = seed + 7919u * o;
        octs.push_back(oc);
        norm += amp;
        amp *= gain;
        c *= 0.5f;
    }
    ParallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (const Oct& o : octs)
                    s += o.amp * Perlin((x + 0.5f) * o.sx, (y + 0.5f) * o.sy, o.px, o.py, o.seed);
                // Dividing by the summed weights keeps the range independent of octaves and gain,
                // for example 1.875 for four octaves at 0.5. At least one octave is needed, or
                // this is 0 / 0.
                out.at(x, y) = s / norm;
            }
    });
    return out;
}

void Cellular(int w, int h, float cell, uint32_t seed, Plane& f1, Plane& f2) {
    int cx = std::max(1, static_cast<int>(std::lround(w / cell)));
    int cy = std::max(1, static_cast<int>(std::lround(h / cell)));
    float cw = static_cast<float>(w) / cx, ch = static_cast<float>(h) / cy;
    f1 = Plane(w, h);
    f2 = Plane(w, h);
    ParallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            int gy = static_cast<int>((y + 0.5f) / ch);
            for (int x = 0; x < w; ++x) {
                int gx = static_cast<int>((x + 0.5f) / cw);
                float d1 = 1e9f, d2 = 1e9f;
                for (int oy = -1; oy <= 1; ++oy)
                    for (int ox = -1; ox <= 1; ++ox) {
                        // The position uses the unwrapped cell and the jitter the wrapped one. A
                        // neighbour beyond the edge is thus the same point as on the opposite
                        // side, shifted by one plane width, and the distances tile.
                        int ix = gx + ox, iy = gy + oy;
                        int wx = WrapI(ix, cx), wy = WrapI(iy, cy);
                        float px = (ix + 0.1f + 0.8f * HashUnit(wx, wy, seed)) * cw;
                        float py = (iy + 0.1f + 0.8f * HashUnit(wx, wy, seed + 1)) * ch;
                        float ddx = px - (x + 0.5f), ddy = py - (y + 0.5f);
                        float d = std::sqrt(ddx * ddx + ddy * ddy);
                        if (d < d1) { d2 = d1; d1 = d; }
                        else if (d < d2) d2 = d;
                    }
                f1.at(x, y) = d1;
                f2.at(x, y) = d2;
            }
        }
    });
}

namespace {
// Keeps a running sum of the 2r + 1 samples around i, so the cost does not grow with r. in and out
// must not overlap, since samples already passed are read again when they leave the window.
void BoxLine(const float* in, float* out, int n, int stride, int r, bool wrap) {
    if (r <= 0) {
        for (int i = 0; i < n; ++i) out[i * stride] = in[i * stride];
        return;
    }
    auto get = [&](int i) {
        if (wrap) i = WrapI(i, n);
        else i = i < 0 ? 0 : (i >= n ? n - 1 : i);
        return in[i * stride];
    };
    double s = 0;
    for (int i = -r; i <= r; ++i) s += get(i);
    const double inv = 1.0 / (2 * r + 1);
    for (int i = 0; i < n; ++i) {
        out[i * stride] = static_cast<float>(s * inv);
        s += get(i + r + 1) - get(i - r);
    }
}
}  // namespace

// Blurs rows into tmp, then columns back into p. A column is a line with stride p.w, and the
// second pass relies on the first having been joined.
void BoxBlur(Plane& p, int rx, int ry, bool wrap) {
    Plane tmp(p.w, p.h);
    ParallelRows(p.h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) BoxLine(&p.v[size_t(y) * p.w], &tmp.v[size_t(y) * p.w], p.w, 1, rx, wrap);
    });
    // Columns, in bands of columns.
    ParallelRows(p.w, [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x) BoxLine(&tmp.v[x], &p.v[x], p.h, p.w, ry, wrap);
    });
}

void Blur(Plane& p, float sigma, bool wrap) {
    if (sigma <= 0.3f) return;
    // Three boxes of width w have variance 3 (w^2 - 1) / 12 = sigma^2.
    int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0f * sigma * sigma + 1.0f) - 1.0f) / 2.0f)));
    // Repeated boxes approach a Gaussian. The radius is whole and at least 1, so sigma 0.45 and
    // 1.0 both give r = 1, whose true sigma is about 1.41.
    for (int i = 0; i < 3; ++i) BoxBlur(p, r, r, wrap);
}

void Normalize(Plane& p, float lo, float hi) {
    auto [mn, mx] = std::minmax_element(p.v.begin(), p.v.end());
    float a = *mn, b = *mx;
    // A flat plane gets factor 0 and ends up filled with lo. Otherwise 2..6 mapped to 0..1 gives k
    // = 0.25, and 3 becomes 0.25. The plane must hold at least one cell.
    float k = b > a ? (hi - lo) / (b - a) : 0.0f;
    for (float& f : p.v) f = lo + (f - a) * k;
}

float Mean(const Plane& p) {
    double s = 0;
    for (float f : p.v) s += f;
    return p.v.empty() ? 0.0f : static_cast<float>(s / p.v.size());
}

void Standardize(Plane& p) {
    float m = Mean(p);
    double s = 0;
    for (float f : p.v) s += double(f - m) * (f - m);
    float sd = p.v.empty() ? 1.0f : static_cast<float>(std::sqrt(s / p.v.size()));
    // A nearly flat plane is only centred; dividing by a tiny deviation would blow up rounding
    // noise.
    if (sd < 1e-6f) sd = 1.0f;
    for (float& f : p.v) f = (f - m) / sd;
}

namespace {
inline void Combine(float& dst, float value, float cover, Mode mode) {
    // Needed for Max: without this exit, cells outside the shape would be compared with 0 and
    // negative ones raised to it.
    if (cover <= 0) return;
    switch (mode) {
    case Mode::Add: dst += value * cover; break;
    case Mode::Max: dst = std::max(dst, value * cover); break;
    case Mode::Min: dst = std::min(dst, Lerp(dst, value, cover)); break;
    case Mode::Over: dst = Lerp(dst, value, cover); break;
    }
}
}  // namespace

void StampDisc(Plane& p, float cx, float cy, float radius, float value, float softness, Mode mode, bool wrap) {
    float reach = radius + softness + 1.0f;
    int x0 = static_cast<int>(std::floor(cx - reach)), x1 = static_cast<int>(std::ceil(cx + reach));
    int y0 = static_cast<int>(std::floor(cy - reach)), y1 = static_cast<int>(std::ceil(cy + reach));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Distances use the unwrapped x and y, only the target cell is wrapped, so a shape
            // crossing an edge continues on the other side.
            int px = x, py = y;
            if (wrap) { px = WrapI(x, p.w); py = WrapI(y, p.h); }
            else if (x < 0 || y < 0 || x >= p.w || y >= p.h) continue;
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            // The edge is a ramp centred on the radius: with radius 5 and softness 2, cover is 1
            // at distance 4, 0.5 at 5 and 0 at 6.
            float cover = softness > 0 ? Clamp01((radius - d) / softness + 0.5f) : (d <= radius ? 1.0f : 0.0f);
            if (softness > 0 && softness > radius) cover *= Clamp01(1.0f - d / (radius + softness));
            Combine(p.at(px, py), value, cover, mode);
        }
}

void DrawPolyline(Plane& p, const std::vector<float>& xy, float width, float value, Mode mode, bool wrap) {
    const size_t n = xy.size() / 2;
    if (n < 2) return;
    float half = width * 0.5f;
    float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        minx = std::min(minx, xy[2 * i]); maxx = std::max(maxx, xy[2 * i]);
        miny = std::min(miny, xy[2 * i + 1]); maxy = std::max(maxy, xy[2 * i + 1]);
    }
    int x0 = static_cast<int>(std::floor(minx - half - 2)), x1 = static_cast<int>(std::ceil(maxx + half + 2));
    int y0 = static_cast<int>(std::floor(miny - half - 2)), y1 = static_cast<int>(std::ceil(maxy + half + 2));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int px = x, py = y;
            if (wrap) { px = WrapI(x, p.w); py = WrapI(y, p.h); }
            else if (x < 0 || y < 0 || x >= p.w || y >= p.h) continue;
            float qx = x + 0.5f, qy = y + 0.5f, best = 1e9f;
            // Takes the nearest segment and blends once per cell, so in Add mode joints and
            // self-crossings do not count twice. The clamped t gives round ends, and a zero-length
            // segment acts as a point.
            for (size_t i = 0; i + 1 < n; ++i) {
                float ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * i + 2], by = xy[2 * i + 3];
                float vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
                float t = len2 > 0 ? Clamp01(((qx - ax) * vx + (qy - ay) * vy) / len2) : 0.0f;
                float dx = qx - (ax + t * vx), dy = qy - (ay + t * vy);
                best = std::min(best, dx * dx + dy * dy);
            }
            float d = std::sqrt(best);
            float cover = Clamp01(half + 0.5f - d);
            if (width < 1.0f) cover *= width;
            Combine(p.at(px, py), value, cover, mode);
        }
}

Plane Relief(const Plane& hgt, float strength, bool wrap) {
    Plane out(hgt.w, hgt.h);
    const float lx = -0.6f, ly = -0.6f, lz = 0.53f;  // light from the upper left
    ParallelRows(hgt.h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < hgt.w; ++x) {
                float gx, gy;
                if (wrap) {
                    gx = (hgt.wrapAt(x + 1, y) - hgt.wrapAt(x - 1, y)) * 0.5f;
                    gy = (hgt.wrapAt(x, y + 1) - hgt.wrapAt(x, y - 1)) * 0.5f;
                } else {
                    gx = (hgt.clampAt(x + 1, y) - hgt.clampAt(x - 1, y)) * 0.5f;
                    gy = (hgt.clampAt(x, y + 1) - hgt.clampAt(x, y - 1)) * 0.5f;
                }
                float nx = -gx * strength, ny = -gy * strength, nz = 1.0f;
                float inv = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
                float lambert = (nx * lx + ny * ly + nz * lz) * inv;
                // Flat ground has lambert = lz and maps to 0; a slope facing the light reaches
                // about 1. Nothing is clamped, so very steep slopes facing away can fall to nearly
                // -3.
                out.at(x, y) = (lambert - lz) / (1.0f - lz);
            }
    });
    return out;
}

QImage GreyToImage(const Plane& luma, QColor tint) {
    QImage img(luma.w, luma.h, QImage::Format_RGB32);
    const float tr = tint.redF(), tg = tint.greenF(), tb = tint.blueF();
    for (int y = 0; y < luma.h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < luma.w; ++x) {
            float g = luma.at(x, y);
            row[x] = qRgb(ToByte(g * tr), ToByte(g * tg), ToByte(g * tb));
        }
    }
    return img;
}

// The size comes from r. The other two planes must match it, because at() does not check bounds.
QImage RgbToImage(const Plane& r, const Plane& g, const Plane& b) {
    QImage img(r.w, r.h, QImage::Format_RGB32);
    for (int y = 0; y < r.h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < r.w; ++x) row[x] = qRgb(ToByte(r.at(x, y)), ToByte(g.at(x, y)), ToByte(b.at(x, y)));
    }
    return img;
}

QImage AlphaToImage(const Plane& alpha, QColor colour) {
    QImage img(alpha.w, alpha.h, QImage::Format_ARGB32);
    for (int y = 0; y < alpha.h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < alpha.w; ++x) {
            int a = ToByte(alpha.at(x, y) * 255.0f);
            // ARGB32 stores colour not multiplied by alpha, so only a varies. Fully transparent
            // pixels are written as plain 0. The alpha of colour itself is ignored.
            row[x] = a == 0 ? 0u : qRgba(colour.red(), colour.green(), colour.blue(), a);
        }
    }
    return img;
}

} // namespace gen
