// Effect 100, PencilSketch: a coloured pencil drawing. Outlines are drawn where
// neighbouring pixels differ; flat areas are shaded with the pencil-paper texture.
// The picture is turned by 30 degrees while it is drawn row by row, so that the
// texture's rows become a diagonal pencil grain once it is turned back. The turned
// picture carries a margin of its own edge pixels, so that the drawing covers every
// pixel the turn back samples: an opaque picture comes back opaque to its last row
// and column.
#include "effects/drawing/pencil_sketch_effect.h"

#include "core/picture_repository.h"
#include "effects/drawing/drawing_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/large_buffer.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/resample.h"
#include "gfx/rounding.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace tq {

namespace {

constexpr int kFallbackTextureSize = 100;
constexpr uint8_t kFallbackTextureGrey = 128;
constexpr double kTurnDegrees = 30.0;
// Edge pixels repeated around the picture before it is turned: more than the reach
// of the cubic filter of both turns and the drawing's one-pixel border.
constexpr int kEdgeMargin = 4;

// `src` with its edge pixels repeated `margin` times on every side.
QImage WithRepeatedEdges(const QImage& src, int margin) {
    const QImage in = src.format() == kPixelFormat ? src : src.convertToFormat(kPixelFormat);
    RequireAllocated(in);
    const int w = in.width(), h = in.height();
    QImage out = MakeSurface(w + 2 * margin, h + 2 * margin);
    RequireAllocated(out);
    const RowWriter rows(out);
    for (int y = 0; y < out.height(); ++y) {
        const uint32_t* from = ConstRow(in, std::clamp(y - margin, 0, h - 1));
        uint32_t* to = rows(y);
        std::fill_n(to, margin, from[0]);
        std::copy_n(from, w, to + margin);
        std::fill_n(to + margin + w, margin, from[w - 1]);
    }
    return out;
}

// A draw below n from `rng`, as Random(n) does (n <= 0 advances and gives 0).
inline int Draw(LcgRandom& rng, int n) {
    if (n <= 0) {
        rng.Step();
        return 0;
    }
    return rng.Next(n);
}

// Unpremultiplied colour of a pixel; a nearly transparent neighbour counts as white.
struct Rgb {
    int r, g, b;
};
inline Rgb NeighbourColour(uint32_t p) {
    if (PixA(p) <= 9) return {255, 255, 255};
    return {PixR(p), PixG(p), PixB(p)};
}

bool MainWindowCancelled() {
    return HostGet(false, [](IEffectHost& h) { return h.GetCancel(); });
}

} // namespace

PencilTextureTable BuildPencilTextureTable(const QImage& texture) {
    PencilTextureTable t;
    if (!texture.isNull() && texture.width() > 0 && texture.height() >= 3) {
        const QImage tex = texture.format() == kPixelFormat ? texture : texture.convertToFormat(kPixelFormat);
        RequireAllocated(tex);  // no memory: fail rather than shade with the flat table
        t.width = tex.width();
        t.height = tex.height();
        t.grey.assign(static_cast<size_t>(t.width) * t.height, 0);
        for (int y = 0; y < t.height; ++y) {
            const uint32_t* row = ConstRow(tex, y);
            uint8_t* out = t.grey.data() + static_cast<size_t>(y) * t.width;
            for (int x = 0; x < t.width; ++x)
                out[x] = static_cast<uint8_t>((PixR(row[x]) + PixG(row[x]) + PixB(row[x])) / 3);
        }
        return t;
    }
    t.width = t.height = kFallbackTextureSize;
    t.grey.assign(static_cast<size_t>(t.width) * t.height, kFallbackTextureGrey);
    return t;
}

QImage PencilTextureImage() {
    const std::shared_ptr<PictureRepository> repository = Repository();
    if (!repository) return QImage();
    const SharedPicture texture = repository->PencilTexture.Get();
    return texture ? *texture : QImage();
}

void PencilSketchWithTexture(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                             bool preview, const PencilTextureTable& texture) {
    SetRandSeed(static_cast<uint32_t>(EffectSeed(1969)));
    if (!source || source->isNull() || dest.isNull()) return;
    const int W = source->width(), H = source->height();
    if (W <= 0 || H <= 0) return;

    const PencilTextureTable& tex =
        texture.height >= 3 && texture.width > 0 && texture.grey.size() >= size_t(texture.width) * texture.height
            ? texture
            : BuildPencilTextureTable(QImage());
    const int texW = tex.width, texH = tex.height;

    const int edgeThreshold = p1;
    const int edgeDarkening = 4 * p2;
    const int brightness = Round255Percent(p3);
    const int contrast = RoundI(1.28 * p4);
    const int colourMix = std::clamp(p5, 0, 100);

    if (!preview) SafeUpdateProgress(5);

    // Turn the picture, with its margin of repeated edge pixels, by 30 degrees
    // (clockwise) onto a surface that holds all of it.
    const int Wm = W + 2 * kEdgeMargin, Hm = H + 2 * kEdgeMargin;
    const float c = std::fabs(static_cast<float>(std::cos(kTurnDegrees * M_PI / 180.0)));
    const float s = std::fabs(static_cast<float>(std::sin(kTurnDegrees * M_PI / 180.0)));
    const int W1 = static_cast<int>(std::ceil(s * static_cast<float>(Hm) + c * static_cast<float>(Wm)));
    const int H1 = static_cast<int>(std::ceil(c * static_cast<float>(Hm) + s * static_cast<float>(Wm)));
    LargeArray<uint32_t> pix;
    {
        QImage turned = MakeSurface(W1, H1);
        RequireAllocated(turned);
        QTransform t;
        t.translate(W1 / 2.0, H1 / 2.0);
        t.rotate(kTurnDegrees);
        t.translate(-Wm / 2.0, -Hm / 2.0);
        DrawImageTransformed(turned, WithRepeatedEdges(*source, kEdgeMargin), t, ResampleFilter::Mitchell);
        pix = MakeLargeArray<uint32_t>(static_cast<size_t>(W1) * H1);
        if (!pix) throw std::bad_alloc();
        ParallelForBands(0, H1, 32, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* row = ConstRow(turned, y);
                uint32_t* out = pix.get() + static_cast<size_t>(y) * W1;
                for (int x = 0; x < W1; ++x) out[x] = Unpremultiply(row[x]);
            }
        });
    }

    // The drawing, premultiplied, in the turned frame; a pixel drawn for (x, y) stays
    // at (x, y), so the drawing lies exactly over the picture it was drawn from.
    QImage drawing = MakeSurface(W1, H1);
    RequireAllocated(drawing);
    const RowWriter drawingRow(drawing);
    LcgRandom& rng = CurrentRandom();
    bool halfFlag = false;
    bool stopped = false;
    for (int y = 1; y <= H1 - 2; ++y) {
        if (MainWindowCancelled()) {
            stopped = true;
            break;
        }
        int texRow = y % (texH - 2) + 1;
        if (y % 200 == 0) {
            const int p = RoundI(y * 90.0 / H1 + 5);
            if (preview) SafeUpdatePreview(&dest, p);
            else SafeUpdateProgress(p);
        }
        const uint32_t* above = pix.get() + static_cast<size_t>(y - 1) * W1;
        const uint32_t* row = above + W1;
        const uint32_t* below = row + W1;
        uint32_t* target = drawingRow(y);
        for (int x = 1; x <= W1 - 2; ++x) {
            const uint32_t centre = row[x];
            const int alpha = PixA(centre);
            if (alpha <= 9) {
                target[x] = 0;
                continue;
            }
            const Rgb C{PixR(centre), PixG(centre), PixB(centre)};
            const Rgb left = NeighbourColour(row[x - 1]);
            const Rgb upLeft = NeighbourColour(above[x - 1]);
            const Rgb up = NeighbourColour(above[x]);
            const Rgb downLeft = NeighbourColour(below[x - 1]);
            const int lum = (6 * C.g + 3 * C.r + C.b) / 10;

            if (Draw(rng, 100) >= 92) {
                texRow = Draw(rng, texH - 3) + 1;
                halfFlag = Draw(rng, 100) > 50;
            }
            const int d1 = (std::abs(C.r - left.r) + std::abs(C.g - left.g) + std::abs(C.b - left.b) +
                            std::abs(C.r - upLeft.r) + std::abs(C.g - upLeft.g) + std::abs(C.b - upLeft.b)) /
                           4;
            const int d2 = (std::abs(C.r - up.r) + std::abs(C.g - up.g) + std::abs(C.b - up.b) +
                            std::abs(C.r - downLeft.r) + std::abs(C.g - downLeft.g) + std::abs(C.b - downLeft.b)) /
                           4;
            int vr, vg, vb, avg;
            if (d1 >= edgeThreshold || d2 >= edgeThreshold) {
                halfFlag = Draw(rng, 100) > 50;
                texRow = Draw(rng, texH - 3) + 1;
                const int base = 255 - edgeDarkening - d1 - d2;
                vr = ClampByte(left.r + base);
                vg = ClampByte(left.g + base);
                vb = ClampByte(left.b + base);
                avg = (vr + vg + vb) / 3;
            } else {
                const int tx = std::min(2 * lum + Draw(rng, 2), texW - 1);
                const int T = tex.At(texRow, tx);
                const int qr = left.r / 10 * 10, qg = left.g / 10 * 10, qb = left.b / 10 * 10;
                int offset = 2 * brightness - 254 - (T - lum);
                if (halfFlag) offset += lum / 2;
                offset += (contrast * lum) / 64 - contrast;
                const int q = (qr + qg + qb) / 3;
                vr = ClampByte(qr + offset);
                vg = ClampByte(qg + offset);
                vb = ClampByte(qb + offset);
                avg = ClampByte(q + offset);
            }
            const int mixAvg = (100 - colourMix) * avg;
            const uint32_t r = ClampByte((colourMix * vr + mixAvg) / 100);
            const uint32_t g = ClampByte((colourMix * vg + mixAvg) / 100);
            const uint32_t b = ClampByte((colourMix * vb + mixAvg) / 100);
            target[x] = Premultiply(MakePix(alpha, r, g, b));
        }
    }
    pix.reset();
    // A cancelled full run ends here: turning a large drawing back takes a while and
    // the run's result is thrown away.
    if (stopped && !preview) CheckCancellation();

    // Turn the drawing back onto the destination.
    {
        dest.fill(0);
        QTransform t;
        t.translate(W / 2.0, H / 2.0);
        t.rotate(-kTurnDegrees);
        t.translate(-W1 / 2.0, -H1 / 2.0);
        DrawImageTransformed(dest, drawing, t, ResampleFilter::Mitchell);
    }

    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

void PencilSketch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    QImage texture;
    // Repository pictures belong to the main thread.
    Synchronize([&] { texture = PencilTextureImage(); });
    const PencilTextureTable table = BuildPencilTextureTable(texture);
    texture = QImage();
    PencilSketchWithTexture(source, dest, p1, p2, p3, p4, p5, preview, table);
}

} // namespace tq
