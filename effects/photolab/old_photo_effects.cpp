// Effects 402, vintage / sepia (sepia toning with residual colour, film-texture grain,
// vignette, soft blur) and 403, retro film (film colour matrix with warmth,
// saturation, contrast, grain, vignette).
#include "effects/photolab/old_photo_effects.h"

#include "core/picture_repository.h"
#include "effects/photolab/photolab_effects.h"
#include "effects/photolab/row_slices.h"
#include "engine/effect_context.h"
#include "gfx/blur.h"
#include "gfx/image.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tq {

// Ages a picture in two looks, sepia toning and a retro film tint, working in place on rows of
// premultiplied pixels. Both effects clamp their parameters, turn them into constants once, and
// hand a per-row function to RunOldPhoto, which first copies or blurs the source into dest and
// then runs the rows in slices. Every row function undoes the alpha, recolours, adds grain, and
// ends in FinishedPixel for the vignette and the return to premultiplied colour. Grain and
// vignette depend on coordinates alone, so the result does not depend on the order in which slices
// run.
int GrainNoise(int x, int y, int amplitude) {
    uint32_t h = (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u);
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    const int n = static_cast<int>(h & 0x1FF) - 256;
    // Division truncates toward zero: amplitude 31 turns -256 into -31 and 255 into 30.
    return (n * amplitude) / 256;
}

VignetteFactor::VignetteFactor(int v, int ox, int oy, int fw, int fh) {
    const float hw = static_cast<float>(fw) / 2.0f, hh = static_cast<float>(fh) / 2.0f;
    const float R = std::sqrt(hw * hw + hh * hh);
    // The centre is moved into the coordinates of the processed part, so At can take local x and
    // y.
    cx_ = hw - static_cast<float>(ox);
    cy_ = hh - static_cast<float>(oy);
    // The untouched circle shrinks as v grows: v = 50 leaves 0.7 of the half diagonal R clear, v =
    // 100 leaves 0.4.
    inner_ = (1.0f - 0.6f * static_cast<float>(v) / 100.0f) * R;
    inner2_ = inner_ * inner_;
    // At divides by this width; v = 0 makes the inner radius equal to R, and the floor keeps the
    // divisor above zero.
    span_ = std::max(R - inner_, 0.001f);
    strength_ = 0.85f * static_cast<float>(v) / 100.0f;
}

// Compares squared distances first, so pixels inside the circle need no square root and leave `f`
// unset. Outside, the darkening grows with the square of the way to the corner: at v = 100,
// halfway gives 1 - 0.25 * 0.85 = 0.7875 and the corner 0.15.
bool VignetteFactor::At(int x, int y, float& f) const {
    const float dx = static_cast<float>(x) - cx_, dy = static_cast<float>(y) - cy_;
    const float d2 = dx * dx + dy * dy;
    if (d2 <= inner2_) return false;
    const float t = std::min((std::sqrt(d2) - inner_) / span_, 1.0f);
    f = 1.0f - t * t * strength_;
    return true;
}

namespace {

// The weights add up to 256, so a grey keeps its value and the result of byte inputs fits a byte.
inline int Luma(int r, int g, int b) { return (29 * b + 77 * r + 150 * g) >> 8; }

// The film texture as a luma plane with its mean, or nothing.
struct TextureLuma {
    std::vector<uint8_t> luma;
    int w = 0, h = 0, mean = 0;
};

// Returns nothing when the repository, the picture or its conversion is missing; the sepia effect
// then falls back to the hash grain alone.
std::optional<TextureLuma> FilmTextureLuma() {
    const std::shared_ptr<PictureRepository> form = Repository();
    if (!form) return std::nullopt;
    const SharedPicture picture = form->OldFilmTexture.Get();
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return std::nullopt;
    // Straight alpha gives each texel its full colour, so translucent texels do not read as darker
    // ones.
    const QImage straight = picture->convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull()) return std::nullopt;
    TextureLuma t;
    t.w = straight.width();
    t.h = straight.height();
    t.luma.resize(static_cast<size_t>(t.w) * t.h);
    int64_t sum = 0;
    for (int y = 0; y < t.h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        uint8_t* out = t.luma.data() + static_cast<size_t>(y) * t.w;
        for (int x = 0; x < t.w; ++x) {
            out[x] = static_cast<uint8_t>(Luma(qRed(row[x]), qGreen(row[x]), qBlue(row[x])));
            sum += out[x];
        }
    }
    // The divisor cannot be zero, since pictures without width or height were turned away above.
    t.mean = static_cast<int>(sum / (static_cast<int64_t>(t.w) * t.h));
    return t;
}

// The shared frame of both effects: draw (optionally blurred), then the rows through
// `pixelRow`; a cancelled full run raises the silent abort once the rows stop.
template <typename RowFn>
void RunOldPhoto(const SharedPicture& source, QImage& dest, bool preview, float blurSigma, int vignette,
                 const RowFn& pixelRow) {
    if (blurSigma > 0) {
        CopyIntoSurface(dest, GaussianBlur(*source, blurSigma, blurSigma, BlurEdge::Clamp));
    } else {
        CopyIntoSurface(dest, *source);
    }
    const int w = std::min(source->width(), dest.width()), h = std::min(source->height(), dest.height());
    // Must come before the rows: the progress step divides by h.
    if (w == 0 || h == 0) return;
    int ox, oy, fw, fh;
    PreviewFrame(preview, w, h, ox, oy, fw, fh);
    std::optional<VignetteFactor> vig;
    if (vignette > 0) vig.emplace(vignette, ox, oy, fw, fh);
    const RowWriter row(dest);
    const bool done = RunRowSlices(
        h, 32,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) pixelRow(row(y), w, y, vig ? &*vig : nullptr);
        },
        [&](int yEnd) {
            if (!preview) SafeUpdateProgress(yEnd * 100 / h);
        });
    if (!done) CheckCancellation();
}

inline int Vignetted(int c, float f) { return RoundI(f * static_cast<float>(c)); }

// The last steps both old-photo looks share: the vignette's darkening, then the
// colour premultiplied by the pixel's alpha.
inline uint32_t FinishedPixel(int (&c)[3], int a, const VignetteFactor* vig, int x, int y) {
    // Has no value until At returns true, so it may be read only inside that branch.
    float f;
    if (vig && vig->At(x, y, f))
        for (int& v : c) v = Vignetted(v, f);
    // Comes after the vignette, so darkening works on full colour. With c in 0..255 the result
    // cannot exceed alpha, as a premultiplied pixel requires: 200 at alpha 128 becomes 100.
    if (a < 255)
        for (int& v : c) v = v * a / 255;
    return MakePix(a, ClampByte(c[0]), ClampByte(c[1]), ClampByte(c[2]));
}

} // namespace

void VintageSepiaEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                        bool preview) {
    if (!source || dest.isNull()) return;
    p1 = std::clamp(p1, 0, 100), p2 = std::clamp(p2, 0, 100), p3 = std::clamp(p3, 0, 100);
    p4 = std::clamp(p4, 0, 100), p5 = std::clamp(p5, 0, 100);
    // Percentages become fractions of 256, so 100 gives exactly 256 and the blends below reach
    // their end value without a rounding loss.
    const int ci = p1 * 256 / 100, ts = p2 * 256 / 100;
    const int amplitude = RoundI(0.306 * p4);
    std::optional<TextureLuma> texture;
    if (p4 > 0) texture = FilmTextureLuma();
    // Sigma reaches 3.75 at p5 = 100; zero makes RunOldPhoto take the plain copy.
    const float blur = p5 >= 1 ? 0.0375f * static_cast<float>(p5) : 0.0f;

    RunOldPhoto(source, dest, preview, blur, p3, [&](uint32_t* px, int w, int y, const VignetteFactor* vig) {
        // The modulo tiles the texture over pictures larger than it, here by rows and below by
        // columns.
        const uint8_t* tex = texture ? texture->luma.data() + static_cast<size_t>(y % texture->h) * texture->w : nullptr;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[x];
            const int a = PixA(p);
            // Nearly transparent pixels keep what RunOldPhoto copied; this also keeps alpha 0 away
            // from the division below.
            if (a <= 4) continue;
            int R = PixR(p), G = PixG(p), B = PixB(p);
            if (a != 255) R = R * 255 / a, G = G * 255 / a, B = B * 255 / a;
            const int L = Luma(R, G, B);
            // Pulls the colour toward its grey: ci = 0 leaves only L, ci = 256 the full colour.
            const int R1 = L + ((R - L) * ci) / 256, G1 = L + ((G - L) * ci) / 256, B1 = L + ((B - L) * ci) / 256;
            // Red and green weights add up to more than 256 and need the cap: white gives 355 and
            // 296. Blue's add up to 199, so white gives 198 and no cap is needed.
            const int sr = std::min((112 * R1 + 195 * G1 + 50 * B1) >> 8, 255);
            const int sg = std::min((86 * R1 + 170 * G1 + 42 * B1) >> 8, 255);
            const int sb = (56 * R1 + 117 * G1 + 26 * B1) >> 8;
            int c[3] = {R1 + ((sr - R1) * ts) / 256, G1 + ((sg - G1) * ts) / 256, B1 + ((sb - B1) * ts) / 256};
            if (p4 > 0) {
                int g = GrainNoise(x, y, amplitude);
                // Subtracting the mean lets the texture lighten as well as darken: a texel of 148
                // against a mean of 128 adds 10 at p4 = 50.
                if (tex) g += ((tex[x % texture->w] - texture->mean) * p4) / 100;
                for (int& v : c) v = ClampByte(v + g);
            }
            px[x] = FinishedPixel(c, a, vig, x, y);
        }
    });
}

void RetroFilmEffect(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || dest.isNull()) return;
    p1 = std::clamp(p1, 0, 100), p2 = std::clamp(p2, 0, 100), p3 = std::clamp(p3, 0, 100);
    p4 = std::clamp(p4, 0, 100), p5 = std::clamp(p5, 0, 100);
    // Saturation runs from 0.5 to 2.0, warmth from -0.04 to 0.06 with zero at p2 = 40, and
    // contrast from 0.8 to 1.6 with 1.0 at p3 = 25.
    const float s = (static_cast<float>(p1) / 100.0f) * 1.5f + 0.5f;
    const float wm = (static_cast<float>(p2) / 100.0f) * 0.1f - 0.04f;
    const float k = 0.8f + (static_cast<float>(p3) / 100.0f) * 0.8f;
    const int amplitude = RoundI(0.408 * p4);

    RunOldPhoto(source, dest, preview, 0.0f, p5, [&](uint32_t* px, int w, int y, const VignetteFactor* vig) {
        auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[x];
            const int a = PixA(p);
            if (a <= 4) continue;
            float r = PixR(p), g = PixG(p), b = PixB(p);
            if (a == 255) {
                r /= 255.0f, g /= 255.0f, b /= 255.0f;
            } else {
                const float fa = static_cast<float>(a);
                r = (r * 255.0f / fa) / 255.0f, g = (g * 255.0f / fa) / 255.0f, b = (b * 255.0f / fa) / 255.0f;
            }
            // Warmth raises red in full and green by 0.4 of it, and lowers blue by half. The
            // constants lift the shadows: at zero warmth black becomes 0.03, 0.01, 0.05.
            const float r1 = unit(1.12f * r + 0.05f * g - 0.02f * b + 0.03f + wm);
            const float g1 = unit(-0.02f * r + 1.00f * g + 0.05f * b + 0.01f + 0.4f * wm);
            const float b1 = unit(-0.04f * r - 0.04f * g + 0.90f * b + 0.05f - 0.5f * wm);
            const float Y = 0.299f * r1 + 0.587f * g1 + 0.114f * b1;
            float ch[3] = {r1, g1, b1};
            int c[3];
            for (int i = 0; i < 3; ++i) {
                // Saturation stretches the distance from Y, then contrast the distance from 0.5,
                // with a clamp after each, so the order matters. A channel of 0.8 with Y = 0.6, s
                // = 1.25 and k = 1.2 goes to 0.85 and then 0.92.
                float v = unit((ch[i] - Y) * s + Y);
                v = unit((v - 0.5f) * k + 0.5f);
                c[i] = RoundI(v * 255.0f);
            }
            if (p4 > 0) {
                const int n = GrainNoise(x, y, amplitude);
                // Clamped here so that the vignette and the alpha step start from a valid byte.
                for (int& v : c) v = ClampByte(v + n);
            }
            px[x] = FinishedPixel(c, a, vig, x, y);
        }
    });
}

} // namespace tq
