/*
 * Gives the painting effects their shared helpers: reading a brush's alpha mask, sharpening,
 * adjusting colour and contrast, copying a region, measuring the direction of a shape and choosing
 * a thread count. The functions keep no state between calls. Pictures are brought to kPixelFormat
 * before their rows are read as 32-bit premultiplied pixels. The two picture filters run in
 * parallel bands, each band writing only its own rows.
 */
#include "effects/painting/painting_support.h"

#include "core/picture_repository.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tq {

namespace {

constexpr int kRowBand = 16;

void CopyAlpha(const QImage& picture, std::vector<uint8_t>& alpha, int& w, int& h) {
    const QImage img = picture.format() == kPixelFormat ? picture : picture.convertToFormat(kPixelFormat);
    RequireAllocated(img);
    w = img.width();
    h = img.height();
    alpha.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = ConstRow(img, y);
        uint8_t* out = alpha.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) out[x] = PixA(row[x]);
    }
}

// Knows three file names, in any letter case; another name, an empty one or a missing repository
// gives null, and LoadBrushAlpha then makes its own tip.
SharedPicture RepositoryTip(const QString& name) {
    const std::shared_ptr<PictureRepository> repository = Repository();
    if (!repository || name.isEmpty()) return nullptr;
    if (name.compare(QLatin1String("PaintBrushSim.png"), Qt::CaseInsensitive) == 0)
        return repository->PaintBrushSim.Get();
    if (name.compare(QLatin1String("PaintBrushSim2.png"), Qt::CaseInsensitive) == 0)
        return repository->PaintBrushSim2.Get();
    if (name.compare(QLatin1String("PaintBrushSim3.png"), Qt::CaseInsensitive) == 0)
        return repository->PaintBrushSim3.Get();
    return nullptr;
}

bool HasSize(const SharedPicture& image) { return image && !image->isNull() && image->width() > 0 && image->height() > 0; }

// Un-premultiplied channel of a premultiplied one, rounded.
inline int Unpremul(int c, int a) { return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a); }
inline uint32_t Premul(int c, int a) { return static_cast<uint32_t>((c * a + 127) / 255); }

} // namespace

uint8_t ClampToByte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// Tries the given image, then the repository's tip of that name, then a made one, so the caller
// gets a mask with w and h above zero in each case.
void LoadBrushAlpha(const SharedPicture& image, std::vector<uint8_t>& alpha, int& w, int& h, const QString& name) {
    if (HasSize(image)) {
        CopyAlpha(*image, alpha, w, h);
        return;
    }
    if (const SharedPicture tip = RepositoryTip(name); HasSize(tip)) {
        CopyAlpha(*tip, alpha, w, h);
        return;
    }
    w = h = 32;
    alpha.assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // A round tip centred on (16, 16): 255 in the middle, 191 at a distance of 4 and 0
            // from 16 on, which leaves row 0 and column 0 empty.
            const double dx = x - 16, dy = y - 16, d = std::sqrt(dx * dx + dy * dy);
            if (d < 16) alpha[static_cast<size_t>(y) * 32 + x] = ClampToByte(RoundI((1.0 - d / 16.0) * 255.0));
        }
}

// Each colour channel becomes (1 + 4k) times itself minus k times each of its four neighbours. The
// weights add up to 1, so flat areas keep their colour. Without an image the surface is sharpened
// from a copy of itself, as neighbours must be read before they are overwritten.
void SharpenImage(const SharedPicture& image, QImage* surface, int amount) {
    if (!surface || surface->isNull()) return;
    const QImage picture = image && !image->isNull()
                               ? (image->format() == kPixelFormat ? *image : image->convertToFormat(kPixelFormat))
                               : surface->copy();
    if (picture.isNull()) return;
    const float k = static_cast<float>(std::clamp(amount, 0, 100)) / 100.0f;
    const int W = surface->width(), H = surface->height();
    const int pw = picture.width(), ph = picture.height();
    RowWriter out(*surface);
    if (k == 0.0f) {
        // The kernel is the identity: the picture is redrawn as it is.
        for (int y = 0; y < H; ++y) {
            uint32_t* row = out(y);
            if (y < ph) {
                const int n = std::min(W, pw);
                std::memcpy(row, ConstRow(picture, y), sizeof(uint32_t) * n);
                // Surface pixels beyond the picture become transparent, here and in the sharpening
                // below.
                std::fill(row + n, row + W, 0u);
            } else {
                std::fill(row, row + W, 0u);
            }
        }
        return;
    }
    const float centre = 1.0f + 4.0f * k;
    ParallelForBands(0, H, kRowBand, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = out(y);
            if (y >= ph) {
                std::fill(row, row + W, 0u);
                continue;
            }
            const uint32_t* up = ConstRow(picture, std::max(0, y - 1));
            const uint32_t* mid = ConstRow(picture, y);
            const uint32_t* down = ConstRow(picture, std::min(ph - 1, y + 1));
            for (int x = 0; x < W; ++x) {
                if (x >= pw) {
                    row[x] = 0;
                    continue;
                }
                const uint32_t c = mid[x];
                const int a = PixA(c);
                if (a == 0) {
                    row[x] = 0;
                    continue;
                }
                const uint32_t n[4] = {up[x], mid[std::max(0, x - 1)], mid[std::min(pw - 1, x + 1)], down[x]};
                uint32_t res = static_cast<uint32_t>(a) << 24;
                for (int shift = 0; shift <= 16; shift += 8) {
                    // Works on un-premultiplied values, since a neighbour's lower alpha would
                    // otherwise pass for a darker colour. With k = 0.5, a channel of 100 among
                    // neighbours of 90 gives 3 * 100 - 4 * 0.5 * 90 = 120.
                    float sum = centre * static_cast<float>(Unpremul((c >> shift) & 0xFF, a));
                    for (uint32_t q : n) sum -= k * static_cast<float>(Unpremul((q >> shift) & 0xFF, PixA(q)));
                    // Clamping before the premultiplication keeps each channel at or below alpha,
                    // as a premultiplied pixel requires.
                    res |= Premul(ClampByte(RoundI(sum)), a) << shift;
                }
                row[x] = res;
            }
        }
    });
}

// The result is built on a surface of its own and copied to dest at the end, so an early return
// leaves dest as it was.
void VibrancePop(const SharedPicture& image, QImage& dest, int vibrance, int saturation, int contrast, int skinProtect,
                 int amount, bool /*preview*/) {
    if (!image || image->isNull() || image->width() <= 0 || image->height() <= 0 || dest.isNull()) return;
    const QImage pic = image->format() == kPixelFormat ? *image : image->convertToFormat(kPixelFormat);
    if (pic.isNull()) return;
    const int W = pic.width(), H = pic.height();
    QImage result = MakeSurface(W, H);
    if (result.isNull()) return;
    const float v = std::clamp(vibrance, -100, 100) / 100.0f, s = std::clamp(saturation, -100, 100) / 100.0f,
                c = std::clamp(contrast, -100, 100) / 100.0f, k = std::clamp(skinProtect, 0, 100) / 100.0f,
                m = std::clamp(amount, 0, 100) / 100.0f;
    auto clamp01 = [](float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); };
    RowWriter out(result);
    ParallelForBands(0, H, kRowBand, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            WaitWhilePaused();
            const uint32_t* in = ConstRow(pic, y);
            uint32_t* row = out(y);
            for (int x = 0; x < W; ++x) {
                const uint32_t p = in[x];
                const int A = PixA(p);
                float r, g, b;
                // Below full alpha, dividing by A undoes the premultiplication and scales to 0..1
                // in one go; A = 0 takes the other branch, which avoids a division by zero.
                if (A > 0 && A <= 254) {
                    r = static_cast<float>(PixR(p)) / A;
                    g = static_cast<float>(PixG(p)) / A;
                    b = static_cast<float>(PixB(p)) / A;
                } else {
                    r = PixR(p) / 255.0f;
                    g = PixG(p) / 255.0f;
                    b = PixB(p) / 255.0f;
                }
                const float Y = 0.587f * g + 0.299f * r + 0.114f * b;
                const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
                const float chroma = mx - mn;
                // Weights the vibrance towards dull colours: w is 1 for grey, 0 at full chroma and
                // 0.125 at a chroma of 0.75, where v = 0.5 gives a factor of 1.125.
                const float w = std::pow(std::max(0.0f, 1.0f - chroma), 1.5f);
                float S = (1.0f + 2.0f * v * w) * std::max(0.0f, 1.0f + s);
                // Contrast stretches only the luma around 0.5: c = 0.5 moves 0.75 to 0.85.
                const float Yc = c != 0.0f ? 0.5f + (Y - 0.5f) * (1.0f + 0.8f * c) : Y;
                if (k > 0.0f) {
                    float hue = 0.0f;
                    if (chroma > 0.0f) {
                        if (r == mx) hue = (g - b) / chroma;
                        else if (g == mx) hue = (b - r) / chroma + 2.0f;
                        else hue = (r - g) / chroma + 4.0f;
                        hue *= 60.0f;
                        if (hue < 0.0f) hue += 360.0f;
                    }
                    float d = std::fabs(hue - 35.0f);
                    // Takes the shorter way round the hue circle: 350 is 45 degrees from 35, not
                    // 315.
                    if (d > 180.0f) d = 360.0f - d;
                    // The protection is full at a hue of 35 degrees and ends 30 degrees away; at
                    // full strength S = 2 drops to 1.3 there. Greys keep hue 0, 35 degrees off, so
                    // it does not touch them.
                    const float t0 = std::max(0.0f, 1.0f - d / 30.0f);
                    S = 1.0f + (S - 1.0f) * (1.0f - 0.7f * k * t0 * t0);
                }
                // Scales the channel's offset from the old luma and adds it to the adjusted one,
                // then mixes in the original by m, so an amount of 0 gives the old colour back, up
                // to rounding.
                auto finish = [&](float ch) {
                    const float c1 = clamp01(S * (ch - Y) + Yc);
                    const float c2 = clamp01(m * c1 + (1.0f - m) * ch);
                    int out8 = RoundI(c2 * 255.0f);
                    if (A <= 254) out8 = out8 * A / 255;
                    return static_cast<uint32_t>(ClampByte(out8));
                };
                row[x] = MakePix(static_cast<uint32_t>(A), finish(r), finish(g), finish(b));
            }
        }
    });
    CopyIntoSurface(dest, result);
    // The canvas shows the main window's picture; it repaints when the loop gets to it.
    if (HasEffectHost()) Queue([] { HostDo([](IEffectHost& host) { host.RedrawCanvas(); }); });
}

// Copies to the bitmap's top left corner and leaves the pixels the image does not reach as they
// are. With an image 250 pixels wide, x = 200 and a bitmap of 100, 50 columns are copied. A
// negative x or y copies nothing.
void CopyImageRegionToBitmap(const SharedPicture& image, QImage& bitmap, int x, int y) {
    if (!image || image->isNull() || bitmap.isNull() || bitmap.width() == 0 || bitmap.height() == 0) return;
    int w = bitmap.width(), h = bitmap.height();
    if (x + w > image->width()) w = image->width() - x;
    if (y + h > image->height()) h = image->height() - y;
    if (w <= 0 || h <= 0 || x < 0 || y < 0) return;
    const QImage part = image->copy(x, y, w, h).convertToFormat(kPixelFormat);
    if (part.isNull()) return;
    if (bitmap.format() != kPixelFormat) {
        bitmap = bitmap.convertToFormat(kPixelFormat);
        if (bitmap.isNull()) return;
    }
    RowWriter out(bitmap);
    for (int r = 0; r < h; ++r) std::memcpy(out(r), ConstRow(part, r), sizeof(uint32_t) * w);
}

// The first pass finds the centre of mass with alpha as weight, the second the spread around it.
// The result is in radians between -pi/2 and pi/2; with y pointing down, a streak from top left to
// bottom right gives pi/4.
float AlphaPrincipalAngle(const SharedPicture& image) {
    if (!image || image->isNull()) return 0.0f;
    const QImage img = image->format() == kPixelFormat ? *image : image->convertToFormat(kPixelFormat);
    if (img.isNull()) return 0.0f;
    double M = 0, Sx = 0, Sy = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uint32_t* row = ConstRow(img, y);
        for (int x = 0; x < img.width(); ++x)
            if (const double a = PixA(row[x]); a > 0) {
                M += a;
                Sx += a * x;
                Sy += a * y;
            }
    }
    // Without alpha there is no centre, and the division below would be by zero.
    if (M < 1) return 0.0f;
    const double cx = Sx / M, cy = Sy / M;
    double Sxx = 0, Syy = 0, Sxy = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uint32_t* row = ConstRow(img, y);
        for (int x = 0; x < img.width(); ++x)
            if (const double a = PixA(row[x]); a > 0) {
                Sxx += a * (x - cx) * (x - cx);
                Syy += a * (y - cy) * (y - cy);
                Sxy += a * (x - cx) * (y - cy);
            }
    }
    return static_cast<float>(0.5 * std::atan2(2.0 * Sxy, Sxx - Syy));
}

// A limit of 0 or less means no limit: with 8 processors, limits of 0, 4 and 16 give 8, 4 and 8.
int LimitedCPUCount() {
    const int cpus = CpuCount();
    const int limit = ThreadLimit();
    return limit > 0 && limit < cpus ? limit : cpus;
}

} // namespace tq
