/*
 * Paints a round magnifying glass and caches the layers that are costly to make. Each paint finds
 * the picture region for the stored pointer position, rebuilds the distorted lens and its blurred
 * rim if the cache key no longer matches, then lays down ground, lens, rim, shadow, moving
 * highlights and outline in that order. The pixel buffers and layers are members shared by the
 * builders and the drawing code, so one drawing must finish before another starts. The setters
 * only store a value and ask for a repaint.
 */
#include "app/gallery/gallery_lens_popup.h"

#include "core/theme_colors.h"
#include "gfx/blur.h"
#include "gfx/resample.h"
#include "workspace/gallery_lens.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace tq {

namespace {

using Stops = std::initializer_list<std::pair<double, QRgb>>;

// Qt pads a radial gradient with its last stop, so a last stop that is not clear also covers the
// area beyond the radius.
void FillRadial(QPainter& p, const QRectF& area, QPointF centre, double radius, Stops stops) {
    QRadialGradient g(centre, radius);
    for (const auto& [at, argb] : stops) g.setColorAt(at, QColor::fromRgba(argb));
    p.fillRect(area, g);
}

} // namespace

GalleryLensPopup::GalleryLensPopup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("galleryLens"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(kSize, kSize);
    hide();
    // The timer is a function-local static: it starts at the first call, which therefore reads
    // about 0, and every lens that keeps this default shares it.
    Clock = [] {
        static QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed() / 1000.0;
    };
}

void GalleryLensPopup::SetPicture(const SharedPicture& picture) {
    picture_ = picture;
    update();
}

void GalleryLensPopup::SetMagnifyPos(QPointF pos) {
    magnify_ = QPointF(std::clamp(pos.x(), 0.0, 1.0), std::clamp(pos.y(), 0.0, 1.0));
    update();
}

void GalleryLensPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Draw(p, QRectF(rect()));
}

void GalleryLensPopup::Draw(QPainter& painter, const QRectF& d) {
    const double radius = 220.0;
    const QPointF c = d.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(c, radius, radius);
    painter.setClipPath(circle);
    // Without a picture this ground disc is all that gets painted, outline included in what is
    // left out.
    const AlphaColor ground = IsLightTheme() ? DarkenColor(0xFFE8ECF2) : 0xFF111827;
    painter.fillRect(d, QColor::fromRgba(ground));
    if (picture_ && !picture_->isNull()) {
        const QSize size(static_cast<int>(std::lround(d.width())), static_cast<int>(std::lround(d.height())));
        const LensWindow win = LensSourceWindow(picture_->width(), picture_->height(), magnify_, d.size());
        // The key holds the window's origin and not the pointer, so a pointer move that gives the
        // same origin reuses the lens.
        if (lensImage_.isNull() || lensKeyImage_ != picture_ || lensKeyOrigin_ != win.source.topLeft() ||
            lensSize_ != size)
            BuildLens(win.source, win.scale, size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(d.topLeft(), lensImage_);
        // The shadows depend on the size alone here, because the radius passed in is constant; a
        // variable radius would have to join this test.
        if (overlay_.isNull() || overlay_.size() != size) BuildOverlay(size, radius);
        painter.drawImage(d.topLeft(), rimLayer_);
        painter.drawImage(d.topLeft(), overlay_);
        // Highlights, added onto what is there.
        const double t = Clock ? Clock() : 0.0;
        // The drift is at most 0.025 * 220 = 5.5 pixels on each axis. The second highlight
        // subtracts it and so moves against the other two.
        const double dx = 0.025 * radius * std::sin(1.2 * t), dy = 0.025 * radius * std::cos(0.9 * t);
        const double W = d.width(), H = d.height();
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        FillRadial(painter, d, d.topLeft() + QPointF(0.30 * W + dx, 0.28 * H + dy), 0.65 * radius,
                   {{0, 0x73FFFFFF}, {0.5, 0x26FFFFFF}, {1, 0x00FFFFFF}});
        FillRadial(painter, d, d.topLeft() + QPointF(0.72 * W - dx, 0.78 * H - dy), 0.36 * radius,
                   {{0, 0x66FFFFFF}, {0.5, 0x1AFFFFFF}, {1, 0x00FFFFFF}});
        // This one is an arc: in a 440 square its centre is near (-66, -66) and its brightest ring
        // is 0.78 * 418 = 326 pixels out, which crosses the upper left of the glass.
        FillRadial(painter, d, d.topLeft() + QPointF(-0.15 * W + dx, -0.15 * H + dy), 1.9 * radius,
                   {{0, 0x00FFFFFF}, {0.55, 0x00FFFFFF}, {0.78, 0x2DFFFFFF}, {1, 0x00FFFFFF}});
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The clip would cut away the outer half of the 2 pixel outline.
        painter.setClipping(false);
        painter.setPen(QPen(QColor::fromRgba(0x55000000), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, radius, radius);
    }
    painter.restore();
}

// Needs a picture that is set and not null. An empty size returns early and leaves the former
// layers and key as they were.
void GalleryLensPopup::BuildLens(const QRectF& source, double scale, QSize size) {
    const int w = size.width(), h = size.height();
    if (w < 1 || h < 1) return;
    // The source window, filling the whole buffer: 1:1 on whole pixels, or enlarged
    // with cubic resampling when the picture is smaller than the lens.
    QImage window(w, h, kPixelFormat);
    window.fill(Qt::transparent);
    if (scale == 1.0) {
        const QImage part = picture_->copy(QRect(static_cast<int>(source.left()), static_cast<int>(source.top()), w, h));
        QPainter wp(&window);
        wp.setCompositionMode(QPainter::CompositionMode_Source);
        wp.drawImage(0, 0, part);
    } else {
        QTransform toLens;
        toLens.scale(scale, scale);
        // Qt applies the step added last first: with left 10 and scale 2, picture x 15 lands at
        // (15 - 10) * 2 = 10.
        toLens.translate(-source.left(), -source.top());
        DrawImageTransformed(window, *picture_, toLens, ResampleFilter::Mitchell, 1.0f, false);
    }
    srcPixels_ = ReadPixelsPremul(window);
    // Zeroed on each build, so pixels the pass does not write stay transparent instead of showing
    // the previous lens.
    dstPixels_.assign(srcPixels_.size(), 0);
    LensPass pass{srcPixels_.data(), dstPixels_.data(), w, h, LensVisibleRadiusSq(220.0, QSizeF(size))};
    RunLensPass(pass);
    lensImage_ = QImage(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y) std::memcpy(lensImage_.scanLine(y), dstPixels_.data() + size_t(y) * w, size_t(w) * 4);
    // The rim: the lens picture blurred, kept where the rim gradient has alpha, with
    // a light of its own on top.
    const double radius = 220.0;
    rimLayer_ = GaussianBlur(lensImage_, 8.0f, 8.0f, BlurEdge::Transparent);
    {
        QPainter rp(&rimLayer_);
        rp.setRenderHint(QPainter::Antialiasing);
        const QRectF all(0, 0, w, h);
        const QPointF at(w / 2.0 + 0.18 * radius, h / 2.0 + 0.18 * radius);
        // DestinationIn multiplies the blurred picture by the gradient's alpha: nothing is kept
        // within 0.65 * 275 = 179 pixels of the shifted centre, and 0x99 / 255 = 60 percent at the
        // far end.
        rp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        FillRadial(rp, all, at, 1.25 * radius, {{0, 0x00FFFFFF}, {0.65, 0x00FFFFFF}, {0.85, 0x44FFFFFF}, {1, 0x99FFFFFF}});
        rp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        FillRadial(rp, all, at, 1.25 * radius, {{0, 0x00FFFFFF}, {0.65, 0x00FFFFFF}, {0.85, 0x23FFFFFF}, {1, 0x3DFFFFFF}});
    }
    lensKeyImage_ = picture_;
    lensKeyOrigin_ = source.topLeft();
    lensSize_ = size;
    ++lensBuilds_;
}

void GalleryLensPopup::BuildOverlay(QSize size, double radius) {
    const int w = size.width(), h = size.height();
    overlay_ = QImage(w, h, kPixelFormat);
    overlay_.fill(Qt::transparent);
    QPainter op(&overlay_);
    op.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QPointF(w / 2.0, h / 2.0), radius, radius);
    op.setClipPath(circle);
    const QRectF all(0, 0, w, h);
    // The centre is shifted 77 pixels right and down, so the upper left rim is 109 + 220 = 329
    // pixels away, almost the full 330, and gets the darkest shade.
    FillRadial(op, all, QPointF(w / 2.0 + 0.35 * radius, h / 2.0 + 0.35 * radius), 1.5 * radius,
               {{0, 0x00000000}, {0.78, 0x00000000}, {0.93, 0x1F000000}, {1, 0x80000000}});
    FillRadial(op, all, QPointF(w / 2.0, h / 2.0), radius,
               {{0, 0x00000000}, {0.35, 0x0D000000}, {0.65, 0x26000000}, {0.85, 0x1A000000}, {1, 0x00000000}});
}

} // namespace tq
