/*
 * Lays a repeating texture over a picture by brightening or darkening each pixel according to how
 * far the texture's luma lies from its mean. BitmapToLumaArray turns the texture into a table
 * indexed row first, plus that mean. OverlayTexture samples the table and edits a surface in
 * place. ApplyTexture joins them: it works on a copy and replaces the caller's picture only at the
 * end.
 */
#include "engine/texture_overlay.h"

#include "engine/picture_copy.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <cmath>
#include <new>

namespace tq {

// An empty bitmap gives an empty table and a mean of 128; callers test for the empty table.
std::vector<std::vector<int>> BitmapToLumaArray(const QImage& bitmap, int& mean) {
    mean = 128;
    std::vector<std::vector<int>> table;
    if (bitmap.isNull() || bitmap.width() == 0 || bitmap.height() == 0) return table;
    // Colour as stored (un-premultiplied for a bitmap's pixels).
    const QImage img = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) throw std::bad_alloc();
    table.assign(img.height(), std::vector<int>(img.width()));
    int64_t sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uint32_t* row = ConstRow(img, y);
        for (int x = 0; x < img.width(); ++x) {
            const int l = RoundI(kLumR * PixR(row[x]) + kLumG * PixG(row[x]) + kLumB * PixB(row[x]));
            table[y][x] = l;
            sum += l;
        }
    }
    mean = static_cast<int>(sum / (int64_t(img.width()) * img.height()));
    return table;
}

// Expects 32-bit premultiplied pixels and table rows of equal length. off must not be negative,
// since % keeps the sign and the table index would go below zero.
void OverlayTexture(QImage& surf, const std::vector<std::vector<int>>& tex, int mean, int strength, float scale,
                    int off) {
    const int th = static_cast<int>(tex.size());
    const int tw = th ? static_cast<int>(tex[0].size()) : 0;
    // Written as a negation so that a NaN scale is refused too.
    if (th == 0 || tw == 0 || !(scale > 0) || surf.isNull()) return;
    const float amount = strength / 100.0f;
    // The repeat period in picture pixels: a 100-wide texture at scale 2 repeats every 200, so x +
    // off = 250 samples column 25.
    const int pw = std::max(1, RoundI(scale * tw));
    const int ph = std::max(1, RoundI(scale * th));
    const int w = surf.width(), h = surf.height();
    uchar* bits = surf.bits();  // detached here, once: band threads then write their rows
    const qsizetype stride = surf.bytesPerLine();
    ParallelForBands(0, h, 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(bits + y * stride);
            const float v = static_cast<float>((y + off) % ph) / scale;
            // The neighbour row wraps to the first, so blending carries on across the tile seam.
            const int yy0 = static_cast<int>(Trunc(v)) % th, yy1 = (yy0 + 1) % th;
            const float fy = v - std::floor(v);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x];
                // A fully transparent premultiplied pixel must keep zero colour.
                if (PixA(p) == 0) continue;
                const float u = static_cast<float>((x + off) % pw) / scale;
                const int xx0 = static_cast<int>(Trunc(u)) % tw, xx1 = (xx0 + 1) % tw;
                const float fx = u - std::floor(u);
                const float top = (1 - fx) * tex[yy0][xx0] + fx * tex[yy0][xx1];
                const float bottom = (1 - fx) * tex[yy1][xx0] + fx * tex[yy1][xx1];
                const int t = RoundI((1 - fy) * top + fy * bottom);
                // Texture darker than the mean brightens: mean 128, t 100 and strength 50 add 14
                // to each channel, before clamping.
                const float delta = (mean - t) * amount;
                auto ch = [&](uint32_t c) { return static_cast<uint32_t>(ClampByte(RoundI(delta + c))); };
                // Keep the pixel a valid premultiplied value: no channel above alpha.
                row[x] = ClampPremul(MakePix(PixA(p), ch(PixR(p)), ch(PixG(p)), ch(PixB(p))));
            }
        }
    });
}

void ApplyTexture(SharedPicture& image, const QImage& texture, int strength, float scale) {
    if (!image || texture.isNull() || texture.width() == 0 || texture.height() == 0) return;
    int mean = 128;
    const auto tex = BitmapToLumaArray(texture, mean);
    const int th = static_cast<int>(tex.size());
    const int tw = th ? static_cast<int>(tex[0].size()) : 0;
    if (th == 0 || tw == 0) return;
    // One offset serves both axes, hence the shorter side as the argument.
    const int off = Random(std::min(th, tw));
    // On failure `image` stays as it is and the caller learns of it.
    QImage surf = CopyPicture(*image);
    OverlayTexture(surf, tex, mean, strength, scale, off);
    SharedPicture result = MakeImage(surf);
    if (!result) throw std::bad_alloc();
    image = std::move(result);
}

} // namespace tq
