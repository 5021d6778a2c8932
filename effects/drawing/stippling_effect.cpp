// Effect 201, stippling: the picture is shrunk to one cell per dot, its colours are
// desaturated or intensified, and an Atkinson-style error diffusion decides for
// every cell whether it stays paper or receives a dot in a strong version of the
// cell's own colour. Small dot sizes give one dot per pixel, larger ones round dots.
#include "effects/drawing/stippling_effect.h"

#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/ink_paint_bands.h"
#include "engine/effect_context.h"
#include "gfx/parallel.h"
#include "gfx/resample.h"
#include "gfx/rounding.h"

#include <QPainter>

#include <algorithm>

namespace tq {

namespace {

// The diffusion state of the current cell.
struct DiffusionState {
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t* pixels = nullptr;
    float er = 0, eg = 0, eb = 0;  // errors, already divided by 8
};

inline uint32_t Spread(uint32_t c, float error) {
    const float v = ClampSingle(static_cast<float>(c) / 255.0f + error, 0.0f, 1.0f);
    return static_cast<uint32_t>(RoundI(255.0f * v));
}

void AddRGBOffsetAt(const DiffusionState& s, int dx, int dy) {
    const int x = s.x + dx, y = s.y + dy;
    if (x < 0 || y < 0 || x >= s.w || y >= s.h) return;
    uint32_t& p = s.pixels[static_cast<size_t>(y) * s.w + x];
    p = MakePix(PixA(p), Spread(PixR(p), s.er), Spread(PixG(p), s.eg), Spread(PixB(p), s.eb));
}

} // namespace

int StipplingDotCell(int p2) { return std::max(1, RoundI(7.0 * p2 / 100.0) + 1); }

void Stippling(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int /*p4*/, int /*p5*/,
               bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    const int cell = StipplingDotCell(p2);
    const int w = source->width() / cell, h = source->height() / cell;
    if (w < 1 || h < 1) return;

    QImage work;
    if (cell == 1) {
        work = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    } else {
        work = MakeSurface(w, h);
        if (work.isNull()) return;
        const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
        if (src.isNull()) return;
        DrawImageTransformed(work, src,
                             QTransform::fromScale(static_cast<double>(w) / src.width(),
                                                   static_cast<double>(h) / src.height()),
                             ResampleFilter::Mitchell, 1.0f, false);
    }
    std::vector<uint32_t> px = ReadPixelsPremul(work);
    if (px.size() != static_cast<size_t>(w) * h) return;
    work = QImage();

    // Saturation: 0 grey, 1 unchanged, 2 doubled distance from grey.
    const float sat = static_cast<float>(p3) / 50.0f;
    ParallelForBands(0, h, 64, [&](int y0, int y1) {
        for (size_t i = static_cast<size_t>(y0) * w; i < static_cast<size_t>(y1) * w; ++i) {
            const uint32_t p = px[i];
            const float r = PixR(p), g = PixG(p), b = PixB(p);
            const float l = 0.587f * g + 0.299f * r + 0.114f * b;
            auto adj = [&](float c) { return static_cast<uint32_t>(RoundI(ClampSingle(l + (c - l) * sat, 0.0f, 255.0f))); };
            px[i] = MakePix(PixA(p), adj(r), adj(g), adj(b));
        }
    });

    // Error diffusion, top to bottom, left to right. A quarter of the error is dropped.
    const float th = static_cast<float>(p1) / 255.0f;
    DiffusionState st;
    st.w = w;
    st.h = h;
    st.pixels = px.data();
    for (int y = 0; y < h; ++y) {
        if (y % 50 == 0) {
            const int percent = RoundI(100.0 * y / std::max(h - 1, 1));
            if (preview) SafeUpdatePreview(&dest, percent);
            else SafeUpdateProgress(percent);
        }
        st.y = y;
        uint32_t* row = px.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            st.x = x;
            const uint32_t p = row[x];
            const float r = PixR(p) / 255.0f, g = PixG(p) / 255.0f, b = PixB(p) / 255.0f;
            const float v = std::min({r, g, b});
            float orr = 1.0f, og = 1.0f, ob = 1.0f;  // paper
            if (v < th) {
                // A dot: stretch away from white until the darkest channel reaches 0.
                const float l = 0.587f * g + 0.299f * r + 0.114f * b;
                const float m = std::max(std::min(1.0f - v, std::max(0.6f, 1.0f - l)), 0.01f);
                orr = std::max(1.0f - (1.0f - r) / m, 0.0f);
                og = std::max(1.0f - (1.0f - g) / m, 0.0f);
                ob = std::max(1.0f - (1.0f - b) / m, 0.0f);
            }
            row[x] = MakePix(PixA(p), static_cast<uint32_t>(RoundI(orr * 255.0f)),
                             static_cast<uint32_t>(RoundI(og * 255.0f)), static_cast<uint32_t>(RoundI(ob * 255.0f)));
            st.er = (r - orr) / 8.0f;
            st.eg = (g - og) / 8.0f;
            st.eb = (b - ob) / 8.0f;
            AddRGBOffsetAt(st, 1, 0);
            AddRGBOffsetAt(st, 2, 0);
            AddRGBOffsetAt(st, -1, 1);
            AddRGBOffsetAt(st, 0, 1);
            AddRGBOffsetAt(st, 1, 1);
            AddRGBOffsetAt(st, 0, 2);
        }
    }

    if (cell == 1) {
        // Paper and dots keep the source's alpha; colour is held to it so the words
        // stay valid premultiplied values.
        for (uint32_t& p : px) p = ClampPremul(p);
        QImage out(reinterpret_cast<const uchar*>(px.data()), w, h, 4 * w, kPixelFormat);
        QPainter painter(&dest);
        painter.drawImage(0, 0, out);
    } else {
        dest.fill(0xFFFFFFFFu);
        const float radius = static_cast<float>(cell) / 2.0f;
        std::vector<uint32_t> dots;  // cell indices that receive a dot
        for (size_t i = 0; i < px.size(); ++i)
            if ((px[i] & 0x00FFFFFFu) != 0x00FFFFFFu) dots.push_back(static_cast<uint32_t>(i));
        const int bandRows = 64;
        const auto lists = BucketByBand(dots.size(), dest.height(), bandRows, [&](size_t i, float& top, float& bottom) {
            const float cy = (static_cast<float>(dots[i] / w) + 0.5f) * cell;
            top = cy - radius;
            bottom = cy + radius;
        });
        PaintInBands(dest, lists, bandRows, [&](QPainter& p, int band) {
            p.setPen(Qt::NoPen);
            for (uint32_t k : lists[band]) {
                const uint32_t i = dots[k], c = px[i];
                const int cx = static_cast<int>(i % w), cy = static_cast<int>(i / w);
                p.setBrush(QColor(PixR(c), PixG(c), PixB(c)));
                p.drawEllipse(QPointF((cx + 0.5) * cell, (cy + 0.5) * cell), radius, radius);
            }
        });
    }

    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

} // namespace tq
