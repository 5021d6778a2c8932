/*
 * Paints a vector snapshot through a QPainter, either onto a caller's canvas or into a new image.
 * The base regions come first, with overlay outlines composited before or after them through
 * temporary layers, and then each live patch is drawn in its own layer, cut by its mask and laid
 * on top. Sizes that can be refused are checked before anything is painted. Large results without
 * live patches are split into horizontal bands drawn in parallel, each band skipping the paths
 * that cannot reach its rows. Failure travels up as false, and the image functions turn it into a
 * null picture.
 */
#include "vector/vector_rendering.h"

#include "gfx/parallel.h"
#include "gfx/resample.h"
#include "vector/pending_vector_result.h"
#include "vector/region_path.h"

#include <QLinearGradient>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

namespace tq {

namespace {

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor Argb(uint32_t c) { return QColor::fromRgba(c); }

// A temporary transparent picture over part of the painter's device (the same part for
// every layer of one render), drawn through the painter's transform.
struct Layer {
    // Declared before the painter so that it is destroyed after it: a painter must end before its
    // image goes away.
    QImage image;
    std::unique_ptr<QPainter> painter;
};

bool OpenLayer(const QPainter& canvas, const QRect& area, bool antiAlias, Layer& layer) {
    layer.image = MakeSurface(area.width(), area.height());
    if (layer.image.isNull()) return false;
    layer.painter = std::make_unique<QPainter>(&layer.image);
    // The shift is applied after the canvas transform, in device pixels: with the area at (100,
    // 50), a point the canvas would put at (110, 60) lands at (10, 10) in the layer.
    layer.painter->setTransform(canvas.transform() * QTransform::fromTranslate(-area.left(), -area.top()));
    layer.painter->setRenderHint(QPainter::Antialiasing, antiAlias);
    return true;
}

// Ends the layer and composites it onto `into` (the canvas, at the area's corner, or
// another layer of the same area) with the opacity and, when asked, multiply.
void CloseLayer(Layer& layer, QPainter& into, const QPoint& at, float opacity, bool multiply) {
    // The painter has to end before its image is drawn elsewhere. The layer already holds device
    // pixels, so the target's transform is reset to place them one to one.
    layer.painter.reset();
    into.save();
    into.resetTransform();
    into.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    into.setCompositionMode(multiply ? QPainter::CompositionMode_Multiply : QPainter::CompositionMode_SourceOver);
    into.drawImage(at, layer.image);
    into.restore();
    layer.image = QImage();
}

// The part of the painter's device it can draw on, with a device pixel to spare, in its
// current units (null when the transform cannot be inverted: then nothing is left out).
QRectF ReachableArea(const QPainter& p) {
    bool invertible = false;
    const QTransform back = p.transform().inverted(&invertible);
    const QPaintDevice* device = p.device();
    if (!invertible || !device) return {};
    // The device rectangle grows by one pixel on each side and is mapped back, so it can be
    // compared directly with path coordinates.
    QRectF area = back.mapRect(QRectF(-1, -1, device->width() + 2, device->height() + 2));
    if (p.hasClipping()) area &= p.clipBoundingRect();
    return area.isEmpty() ? QRectF(0, 0, 0, 0) : area;
}

// False when the path, stroked `width` wide, cannot reach the area (a null area
// reaches everything). Miters reach at most two widths beyond the outline.
bool Reaches(const QPainterPath& path, float width, const QRectF& area) {
    if (area.isNull()) return true;
    const double m = 2.0 * std::max(0.0f, width);
    // The box of the control points encloses the curve and is cheaper to get than exact bounds, so
    // the test may keep a path that misses but does not lose one that shows. A width of 3 widens
    // the box by 6 on each side.
    return path.controlPointRect().adjusted(-m, -m, m, m).intersects(area);
}

// Strokes the separate overlay paths when there are any, otherwise the outlines of the base
// regions. Path i takes its colour from region i of the matching list unless one overlay colour is
// set for all.
void DrawOverlayOutlines(const VectorDrawSnap& s, QPainter& p) {
    const QRectF area = ReachableArea(p);
    if (!s.Overlay.empty()) {
        for (int i = 0; i < s.Overlay.size(); ++i) {
            if (!Reaches(s.Overlay[i], s.OverlayWidth, area)) continue;
            const uint32_t c = s.OverlayColor != 0 ? s.OverlayColor : s.OverlayRegions[i].Color;
            p.strokePath(s.Overlay[i], VectorStrokePen(c, s.OverlayWidth));
        }
        return;
    }
    for (int i = 0; i < s.Base.size(); ++i) {
        if (!Reaches(s.Base[i], s.OverlayWidth, area)) continue;
        const uint32_t c = s.OverlayColor != 0 ? s.OverlayColor : s.Regions[i].Color;
        p.strokePath(s.Base[i], VectorStrokePen(c, s.OverlayWidth));
    }
}

void FillRegion(QPainter& p, const QPainterPath& path, const VectorRegion& r) {
    if (r.Color2 == 0) {
        p.fillPath(path, Argb(r.Color));
        return;
    }
    // The fill colour's own alpha still applies to the gradient.
    const double alpha = (r.Color >> 24) / 255.0;
    QColor from = Argb(r.Color), to = Argb(r.Color2);
    from.setAlphaF(static_cast<float>(from.alphaF() * alpha));
    to.setAlphaF(static_cast<float>(to.alphaF() * alpha));
    QLinearGradient g(QPointF(r.GradFrom.X, r.GradFrom.Y), QPointF(r.GradTo.X, r.GradTo.Y));
    // Beyond the two gradient points the end colours simply continue, so a region larger than the
    // gradient line is still filled completely.
    g.setSpread(QGradient::PadSpread);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillPath(path, QBrush(g));
}

// Draws a finished patch layer into `rect` (canvas units) with its opacity, resampled
// to its size on the device with Mitchell cubic sampling (nearest without anti-aliasing).
void DrawPatchLayer(QPainter& canvas, const QImage& layer, const QRectF& rect, float opacity, bool antiAlias) {
    const QTransform t = canvas.transform();
    canvas.save();
    canvas.setOpacity(std::clamp(opacity, 0.0f, 1.0f));
    // Under pure shifts and scales the layer is resampled here to whole device pixels and placed
    // at a rounded corner, so the painter does not resample it a second time. A rectangle 20.6
    // wide at 10.4 becomes 21 pixels starting at 10. Other transforms leave the sampling to the
    // painter.
    if (t.type() <= QTransform::TxScale) {
        const QRectF device = t.mapRect(rect);
        const int tw = static_cast<int>(std::lround(device.width())), th = static_cast<int>(std::lround(device.height()));
        if (tw >= 1 && th >= 1) {
            QImage shown = (tw == layer.width() && th == layer.height())
                               ? layer
                               : ResizeImage(layer, tw, th, antiAlias ? ResampleFilter::Mitchell : ResampleFilter::Nearest);
            if (!shown.isNull()) {
                canvas.resetTransform();
                canvas.drawImage(QPointF(std::round(device.left()), std::round(device.top())), shown);
            }
        }
    } else {
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, antiAlias);
        canvas.drawImage(rect, layer);
    }
    canvas.restore();
}

bool RenderChecked(const VectorDrawSnap& s, QPainter& canvas, const QRectF& dest, bool antiAlias) {
    // The tests are written as !(x > 0) so that a NaN size is refused as well.
    if (s.W < 1 || s.H < 1 || !(dest.width() > 0) || !(dest.height() > 0) || s.MaskMissing) return false;
    // One scale, taken from the width, serves both axes. A different vertical stretch has to be in
    // the painter's transform already, as the image renders arrange it.
    const double S = dest.width() / s.W;
    struct PatchSize {
        int w, h;
    };
    std::vector<PatchSize> sizes;
    for (int k : s.Live) {
        const VectorPatch& P = s.Patches[k];
        if (P.Width < 1 || P.Height < 1) return false;
        // Layer sizes are rounded to whole pixels and kept at 1 or more; in the default rounding
        // mode halves go to the even number, so a width of 5 at scale 0.5 gives 2. The product
        // below is formed in double, where it cannot overflow as an int could.
        const double pw = std::max(1.0, std::nearbyint(S * P.Width)), ph = std::max(1.0, std::nearbyint(S * P.Height));
        if (pw * ph > static_cast<double>(kMaxPatchLayerPixels)) return false;
        sizes.push_back({static_cast<int>(pw), static_cast<int>(ph)});
    }

    const bool overlay = s.HasOverlay && !s.PathsOnly;
    canvas.save();
    canvas.translate(dest.topLeft());
    canvas.scale(S, S);
    canvas.setRenderHint(QPainter::Antialiasing, antiAlias);

    // The device area the layers cover: the destination on the device, within the clip.
    QRect area;
    if (overlay) {
        const QPaintDevice* device = canvas.device();
        QRectF onDevice = canvas.transform().mapRect(QRectF(0, 0, s.W, s.H));
        // Limiting the area to the clip and the device keeps the layers small; in a banded render
        // the device is just the band. Rounding outward keeps pixels that are only partly covered.
        if (canvas.hasClipping()) onDevice &= canvas.transform().mapRect(canvas.clipBoundingRect());
        area = onDevice.toAlignedRect() & QRect(0, 0, device->width(), device->height());
    }
    const bool layered = overlay && !area.isEmpty();

    QPainter* target = &canvas;
    Layer outlines, fills;
    // With the overlay underneath, outlines and fills each get a layer, and everything drawn
    // through `target` below goes into the fills. The number of passes plays no part in this case.
    if (layered && s.OverlayUnder) {
        if (!OpenLayer(canvas, area, antiAlias, outlines)) {
            canvas.restore();
            return false;
        }
        DrawOverlayOutlines(s, *outlines.painter);
        if (!OpenLayer(canvas, area, antiAlias, fills)) {
            canvas.restore();
            return false;
        }
        target = fills.painter.get();
    }

    // In the underneath case the backdrop joins the fills layer, so it covers the outlines just as
    // the regions do.
    if (s.Backdrop != 0 && !s.PathsOnly) target->fillRect(QRectF(0, 0, s.W, s.H), Argb(s.Backdrop));
    const float strokeWidth = s.PathsOnly ? s.PathWidth : s.Stroke;
    const QRectF reachable = ReachableArea(*target);
    for (int i = 0; i < s.Base.size(); ++i) {
        const QPainterPath& path = s.Base[i];
        if (!Reaches(path, strokeWidth, reachable)) continue;
        const VectorRegion& r = s.Regions[i];
        if (s.PathsOnly) {
            target->strokePath(path, VectorStrokePen(s.PathColor != 0 ? s.PathColor : r.Color, strokeWidth));
            continue;
        }
        FillRegion(*target, path, r);
        // The seam stroke uses the region's own colour to cover the faint gaps that anti-aliasing
        // leaves between neighbouring regions. Without anti-aliasing it is left out.
        if (s.Stroke > 0 && antiAlias) target->strokePath(path, VectorStrokePen(r.Color, s.Stroke));
    }

    if (layered && s.OverlayUnder) {
        // Opacity and multiply act between the fills and the outlines, and the combined layer then
        // goes onto the canvas normally, so multiply does not mix with what the canvas already
        // held. `target` points into the closed layer and must not be used after this.
        CloseLayer(fills, *outlines.painter, QPoint(0, 0), s.OverlayOpacity, s.OverlayMultiply);
        CloseLayer(outlines, canvas, area.topLeft(), 1.0f, false);
    } else if (layered) {
        // A fresh layer per pass applies the opacity once to the finished outlines, so crossing
        // strokes do not build up within a pass. Passes do build up: two at opacity 0.5 with an
        // opaque colour and normal blending cover 0.75.
        for (int pass = 0; pass < std::max(1, s.OverlayPasses); ++pass) {
            Layer layer;
            if (!OpenLayer(canvas, area, antiAlias, layer)) {
                canvas.restore();
                return false;
            }
            DrawOverlayOutlines(s, *layer.painter);
            CloseLayer(layer, canvas, area.topLeft(), s.OverlayOpacity, s.OverlayMultiply);
        }
    }
    // From here on the painter is back in the caller's units, so patch rectangles include the
    // destination corner and the scale themselves.
    canvas.restore();

    for (int j = 0; j < s.Live.size(); ++j) {
        // `j` counts live patches and indexes the sizes, paths and masks; only the patch list
        // itself is indexed through Live.
        const VectorPatch& P = s.Patches[s.Live[j]];
        const int pw = sizes[static_cast<size_t>(j)].w, ph = sizes[static_cast<size_t>(j)].h;
        QImage layer = MakeSurface(pw, ph);
        if (layer.isNull()) return false;
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing, antiAlias);
            // Scaling by the rounded size makes the patch fill its layer exactly: 5 units in 2
            // pixels use 0.4, even where the overall scale is 0.5.
            lp.scale(double(pw) / P.Width, double(ph) / P.Height);
            if (P.Backdrop != 0 && !s.PathsOnly) lp.fillRect(QRectF(0, 0, P.Width, P.Height), Argb(P.Backdrop));
            const float width = s.PathsOnly ? s.PathWidth : P.Stroke;
            const SharedArray<QPainterPath>& paths = s.PatchPaths[j];
            for (int r = 0; r < paths.size(); ++r) {
                const VectorRegion& region = P.Regions[r];
                if (s.PathsOnly) {
                    lp.strokePath(paths[r], VectorStrokePen(s.PathColor != 0 ? s.PathColor : region.Color, width));
                    continue;
                }
                lp.fillPath(paths[r], Argb(region.Color));  // patches never use the gradient
                if (antiAlias) lp.strokePath(paths[r], VectorStrokePen(region.Color, width));
            }
            lp.resetTransform();
            // DestinationIn multiplies what has been drawn by the mask's alpha, so it must come
            // last, after all fills and strokes. The transform is reset because the mask is
            // stretched over the layer's pixels.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.setRenderHint(QPainter::SmoothPixmapTransform, antiAlias);
            lp.drawImage(QRectF(0, 0, pw, ph), *s.PatchMask[j], QRectF(0, 0, P.Width, P.Height));
        }
        const QRectF rect(dest.left() + S * P.OffsetX, dest.top() + S * P.OffsetY, S * P.Width, S * P.Height);
        DrawPatchLayer(canvas, layer, rect, P.Opacity, antiAlias);
    }
    return true;
}

} // namespace

// Running out of memory is reported as false, like a refusal. False may also come after part of
// the drawing has been painted, so a caller should not treat the canvas as untouched.
bool RenderVectorResult(const VectorDrawSnap& snap, QPainter& painter, const QRectF& dest, bool antiAlias) {
    try {
        return RenderChecked(snap, painter, dest, antiAlias);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

float AspectStretchFactor(int srcW, int srcH, int dstW, int dstH) {
    float k = 1.0f;
    if (srcW > 0 && srcH > 0) {
        // `g` is the height that would keep the proportions. From 400 x 300 to 200 x 100 it is
        // 150, giving a factor of 100 / 150, about 0.667. A difference below one pixel counts as
        // rounding and gives 1.
        const float g = static_cast<float>(dstW) / static_cast<float>(srcW) * static_cast<float>(srcH);
        if (std::fabs(static_cast<float>(dstH) - g) >= 1.0f) k = static_cast<float>(dstH) / g;
    }
    return k;
}

SharedPicture RenderSnapshotToImageInBands(const VectorDrawSnap& snap, int width, int height, bool antiAlias,
                                           int bands) {
    if (width < 1 || height < 1) return nullptr;
    try {
        Surface surface = MakeSurface(width, height);
        if (surface.isNull()) return nullptr;
        const float k = AspectStretchFactor(snap.W, snap.H, width, height);
        // The destination keeps the source's proportions and the painter's vertical scale brings
        // it to the asked height: 100 / 0.667 is 150, drawn at 0.667 to fill 100 rows.
        const QRectF dest(0, 0, width, height / k);
        bands = std::clamp(bands, 1, height);
        if (bands == 1) {
            bool drawn = false;
            {
                QPainter p(&surface);
                if (k != 1.0f) p.scale(1.0, k);
                drawn = RenderVectorResult(snap, p, dest, antiAlias);
            }
            return drawn ? MakeImage(std::move(surface)) : nullptr;
        }
        // A painter converts a path through a cache the path builds on first use: built
        // here, once, so the bands drawing the same paths at once only read it.
        {
            QImage probe(1, 1, kPixelFormat);
            QPainter warm(&probe);
            for (const QPainterPath& path : snap.Base) warm.fillPath(path, Qt::black);
        }
        // Each band is an image over the surface's own rows (made its own here, once).
        uchar* const bits = surface.bits();
        const qsizetype stride = surface.bytesPerLine();
        std::atomic<bool> drawn{true};
        ParallelFor(0, bands, [&](int b) {
            // Each band ends where the next begins, so no row is missed or drawn twice: 100 rows
            // in 3 bands split at 33 and 66. The 64-bit product avoids overflow for large heights.
            const int y0 = static_cast<int>(int64_t(height) * b / bands);
            const int y1 = static_cast<int>(int64_t(height) * (b + 1) / bands);
            if (y1 <= y0) return;
            // This image wraps the surface's memory without copying or owning it, so the surface
            // must stay alive and in place until all bands are done.
            QImage band(bits + y0 * stride, width, y1 - y0, stride, kPixelFormat);
            QPainter p(&band);
            // The shift comes before the scale so that it counts in device rows; the other way
            // round, the stretch factor would shrink or enlarge it too.
            p.translate(0, -y0);
            if (k != 1.0f) p.scale(1.0, k);
            // Bands may fail on several threads, hence the atomic flag; one failed band discards
            // the whole picture.
            if (!RenderVectorResult(snap, p, dest, antiAlias)) drawn = false;
        });
        return drawn ? MakeImage(std::move(surface)) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

SharedPicture RenderSnapshotToImage(const VectorDrawSnap& snap, int width, int height, bool antiAlias) {
    // Patch layers would be made once per band: those results are drawn whole.
    constexpr int64_t kBandedFrom = 1 << 20;  // pixels
    constexpr int kMinBandRows = 64;
    int bands = 1;
    // A 1024 x 1024 picture just reaches the limit and has room for 16 bands of 64 rows, or fewer
    // if four per thread is less.
    if (snap.Live.empty() && int64_t(width) * height >= kBandedFrom)
        bands = std::max(1, std::min(height / kMinBandRows, 4 * EffectThreadCount()));
    return RenderSnapshotToImageInBands(snap, width, height, antiAlias, bands);
}

bool DrawVectorResultOnCanvas(PendingVectorResult& result, QPainter& painter, const QRectF& dest, bool antiAlias) {
    // Drawing from a snapshot means the result can be edited while this render is still running.
    const VectorDrawSnap snap = result.SnapshotVectorResult();
    return RenderVectorResult(snap, painter, dest, antiAlias);
}

SharedPicture RenderVectorResultToImage(PendingVectorResult& result, int width, int height, bool antiAlias) {
    if (width < 1 || height < 1) return nullptr;
    return RenderSnapshotToImage(result.SnapshotVectorResult(), width, height, antiAlias);
}

} // namespace tq
