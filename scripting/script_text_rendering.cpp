/*
 * Draws the text and watermark steps of a script onto a copy of the picture. Both renderers work
 * out the size of what they draw, place it with ScriptAnchorEdge, paint on a surface filled by
 * CopyOnSurface and return a snapshot. The input picture is never painted on, and it is returned
 * itself when there is nothing to draw or a step fails, so a caller passing a picture gets one
 * back.
 */
#include "scripting/script_text_rendering.h"

#include "engine/picture_decoding.h"
#include "gfx/blur.h"
#include "gfx/resample.h"
#include "workspace/watermark_placement.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The glyphs are laid out at this pixel size and scaled to the wanted size, so that
// fractional sizes stay exact.
constexpr int kLayoutPixels = 256;

// Tries the wanted family, then Arial, then the general system font, so the layout has a family to
// work with even when a script names a font that is not installed.
QString AvailableFamily(const QString& wanted) {
    if (!wanted.isEmpty() && QFontDatabase::hasFamily(wanted)) return wanted;
    if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) return QStringLiteral("Arial");
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

bool HasItalicFace(const QString& family) {
    for (const QString& style : QFontDatabase::styles(family))
        if (style.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
            style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive))
            return true;
    return false;
}

SharedPicture CopyOnSurface(const SharedPicture& picture, Surface& surface) {
    surface = MakeSurface(picture->width(), picture->height());
    if (surface.isNull()) return nullptr;
    QPainter painter(&surface);
    // Source mode replaces the pixels of the surface, alpha included, instead of blending over
    // them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, *picture);
    return picture;
}

} // namespace

// Percentages push the box inward. With a side of 1000 and an extent of 200, 10% gives 100, 90%
// gives 900 - 200 = 700 and 50% gives 500 - 100 = 400. A pixel value is the left or top edge as it
// stands.
double ScriptAnchorEdge(float value, bool percent, int side, double extent) {
    if (!percent) return value;
    const double point = double(value) / 100.0 * side;
    if (value < 50) return point;
    if (value > 50) return point - extent;
    return point - extent / 2.0;
}

SharedPicture RenderScriptText(const SharedPicture& picture, float x, bool xPercent, float y, bool yPercent,
                               const QString& text, const ScriptTextStyle& style) {
    if (!picture || text.isEmpty() || !(style.size > 0) || !std::isfinite(style.size)) return picture;
    const QString family = AvailableFamily(style.family);
    QFont font(family);
    font.setPixelSize(kLayoutPixels);
    font.setWeight(QFont::Weight(std::clamp(style.style.weight, 1, 1000)));
    // The slant is made by hand only when the family has no italic or oblique style; asking the
    // font for italic as well could slant the text twice.
    const bool synthItalic = style.style.italic && !HasItalicFace(family);
    font.setItalic(style.style.italic && !synthItalic);

    QPainterPath layout;
    layout.addText(0, 0, font, text);
    QTransform toSize;
    toSize.scale(style.size / kLayoutPixels, style.size / kLayoutPixels);
    // The left factor is applied first. Since y is negative above the baseline, the negative shear
    // moves the tops of the letters to the right.
    if (synthItalic) toSize = QTransform().shear(-0.25, 0) * toSize;
    QPainterPath path = toSize.map(layout);
    // These are the bounds of the outlines, not of the font's line box, so the visible ink is what
    // gets anchored. Text made only of blanks has no outline and ends here.
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty()) return picture;

    const double left = ScriptAnchorEdge(x, xPercent, picture->width(), bounds.width());
    const double top = ScriptAnchorEdge(y, yPercent, picture->height(), bounds.height());
    path.translate(left - bounds.left(), top - bounds.top());

    Surface surface;
    if (!CopyOnSurface(picture, surface)) return picture;
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (style.shadow) {
        const double offset = std::max(2.0, 0.05 * style.size);
        // Beyond twice the picture's longer side a wider blur only spreads the same
        // faint shade evenly; the cap keeps the blur's buffers to the picture's scale.
        const double longSide = std::max(surface.width(), surface.height());
        // Size 100 gives an offset of 5 and a sigma of 4; small sizes keep the minimum of 2 for
        // both.
        const float sigma = float(std::min(std::max(2.0, 0.04 * style.size), 2.0 * longSide));
        Surface shadow = MakeSurface(surface.width(), surface.height());
        if (!shadow.isNull()) {
            {
                // The inner block ends this painter before the blur reads the surface.
                QPainter shadowPainter(&shadow);
                shadowPainter.setRenderHint(QPainter::Antialiasing);
                shadowPainter.setPen(Qt::NoPen);
                // The shadow fades with the text colour: alpha 255 gives 221, alpha 128 gives 110.
                shadowPainter.setBrush(QColor(0, 0, 0, 0xDD * qAlpha(style.color) / 255));
                shadowPainter.drawPath(path.translated(offset, offset));
            }
            const QImage blurred = GaussianBlur(shadow, sigma, sigma);
            if (!blurred.isNull()) painter.drawImage(0, 0, blurred);
        }
    }
    painter.setBrush(QColor::fromRgba(style.color));
    painter.drawPath(path);
    painter.end();
    const SharedPicture result = Snapshot(surface);
    return result ? result : picture;
}

SharedPicture RenderScriptWatermark(const SharedPicture& picture, float x, bool xPercent, float y, bool yPercent,
                                    const QString& fileName, float width, bool widthPercent, float alphaPercent) {
    if (!picture || fileName.isEmpty()) return picture;
    QImage mark = DecodePictureFile(fileName);
    if (mark.isNull()) return picture;
    // Trimming comes before measuring, so width, aspect and position refer to the visible part of
    // the mark.
    mark = TrimTransparentMargins(mark.convertToFormat(kPixelFormat));
    if (mark.isNull() || mark.width() <= 0 || mark.height() <= 0) return picture;
    double w = 0;
    if (width > 0)
        w = widthPercent ? double(width) / 100.0 * picture->width() : double(width);
    else
        w = std::min(double(mark.width()), 0.25 * picture->width());
    const double h = w * mark.height() / mark.width();
    const int drawW = int(std::lround(w));
    const int drawH = int(std::lround(h));
    // The area is computed in double because the int product could overflow. A 2000 x 1000 picture
    // allows 9 million pixels; a larger mark is not drawn.
    if (drawW <= 0 || drawH <= 0 || double(drawW) * drawH > 4.0 * picture->width() * picture->height() + 1e6)
        return picture;
    const QImage reduced = ProgressiveDownscale(mark, drawW);
    const QImage sized = ResizeImage(reduced.isNull() ? mark : reduced, drawW, drawH, ResampleFilter::Mitchell);
    if (sized.isNull()) return picture;
    const double left = ScriptAnchorEdge(x, xPercent, picture->width(), w);
    const double top = ScriptAnchorEdge(y, yPercent, picture->height(), h);

    Surface surface;
    if (!CopyOnSurface(picture, surface)) return picture;
    QPainter painter(&surface);
    painter.setOpacity(std::clamp(alphaPercent / 100.0f, 0.0f, 1.0f));
    painter.drawImage(QPointF(left, top), sized);
    painter.end();
    const SharedPicture result = Snapshot(surface);
    return result ? result : picture;
}

} // namespace tq
