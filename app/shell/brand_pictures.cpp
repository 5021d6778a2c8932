/*
 * Paints the brand pictures with QPainter onto transparent images, with no picture files involved.
 * Each public function starts from Blank, and its sizes are mostly fractions of the requested
 * width and height, so a picture keeps its proportions at other sizes. The logo is the exception,
 * laid out in fixed pixels. SwirlPath gives the spiral that SwirlPicture strokes twice. The order
 * of painting matters throughout, since later shapes cover earlier ones.
 */
#include "app/shell/brand_pictures.h"

#include "gfx/blur.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// A new QImage holds undefined pixels, so the fill is needed before anything is painted with
// transparency over it.
QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A spiral of brush strokes around the centre of `box`.
QPainterPath SwirlPath(const QRectF& box, double turns) {
    // The angle starts at -90 degrees, the top of the box, and runs clockwise because y grows
    // downwards. Meanwhile the radius grows from 0.12 to 1.0 of the half size. With 2.25 turns the
    // last angle is 810 - 90 = 720 degrees, so the spiral ends at the middle of the right edge.
    QPainterPath path;
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    const int steps = 240;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double a = t * turns * 2 * M_PI - M_PI / 2;
        const double r = 0.12 + 0.88 * t;
        const QPointF p(c.x() + std::cos(a) * rx * r, c.y() + std::sin(a) * ry * r);
        if (i == 0) path.moveTo(p); else path.lineTo(p);
    }
    return path;
}

} // namespace

QImage ProductPicture(int size) {
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double margin = size * 0.06;
    const QRectF card(margin, margin, size - 2 * margin, size - 2 * margin);
    const double radius = size * 0.08;

    // Drop shadow: a dark rounded card, blurred, offset down-right.
    {
        // The shadow gets an image of its own so that the blur touches nothing else. At size 512
        // it is shifted by about 6 and 9 pixels and blurred with a value of about 10.
        QImage shadow = Blank(size, size);
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 170));
        sp.drawRoundedRect(card.translated(size * 0.012, size * 0.018), radius, radius);
        // Painting on the shadow has to be finished before the blur reads its pixels.
        sp.end();
        p.drawImage(0, 0, GaussianBlur(shadow, size * 0.02f, size * 0.02f, BlurEdge::Transparent));
    }

    QPainterPath clip;
    clip.addRoundedRect(card, radius, radius);
    // Saved so that the restore after the hills removes the clip again; the rim is then drawn
    // without it.
    p.save();
    p.setClipPath(clip);
    // Night-blue ground with a warm glow: a photograph on its way to a painting.
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, QColor(0x1B, 0x2A, 0x44));
    ground.setColorAt(0.55, QColor(0x31, 0x41, 0x58));
    ground.setColorAt(1, QColor(0x12, 0x1A, 0x2B));
    p.fillRect(card, ground);
    QRadialGradient glow(card.center() + QPointF(0, -size * 0.08), size * 0.42);
    glow.setColorAt(0, QColor(0x61, 0xB9, 0xD2, 120));
    glow.setColorAt(0.6, QColor(0x3B, 0x82, 0xF6, 40));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(card, glow);
    // Loose dabs of paint in a fixed pattern.
    uint32_t seed = 1969;
    auto next = [&seed](double lo, double hi) {
        // Unsigned arithmetic wraps at 2^32, and dividing by 2^32 gives a fraction from 0 up to
        // but not including 1. The seed is set anew on each call of ProductPicture, so the
        // sequence starts the same way every time. An added or removed call of next shifts all the
        // values after it.
        seed = seed * 134775813u + 1u;
        return lo + (hi - lo) * (seed / 4294967296.0);
    };
    const QColor dabs[] = {QColor(0xE8, 0xA8, 0x5C), QColor(0xD9, 0x6C, 0x5A), QColor(0x61, 0xB9, 0xD2),
                           QColor(0xF2, 0xE3, 0xC6), QColor(0x7C, 0x9C, 0x6B)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 140; ++i) {
        QColor c = dabs[i % 5];
        c.setAlpha(int(next(18, 60)));
        p.save();
        // Dab centres stay in the lower part of the card: at size 512 the card runs from about 31
        // to 481, and the dabs start at about 312.
        p.translate(next(card.left(), card.right()), next(card.top() + size * 0.55, card.bottom()));
        p.rotate(next(-35, 35));
        p.setBrush(c);
        const double w = next(size * 0.02, size * 0.07);
        // The dab is centred on the origin, so the rotation turns it about its own middle. It is
        // 2w long and 0.44w high, roughly 4.5 to 1.
        p.drawRoundedRect(QRectF(-w, -w * 0.22, 2 * w, w * 0.44), w * 0.2, w * 0.2);
        p.restore();
    }
    // Horizon of rolling hills.
    QPainterPath hills;
    hills.moveTo(card.left(), card.top() + card.height() * 0.78);
    // The first control point lies above both ends and the second below them, which gives one rise
    // and one dip. The shape is then closed along the card's bottom, where the clip rounds its
    // corners.
    hills.cubicTo(card.left() + card.width() * 0.3, card.top() + card.height() * 0.66,
                  card.left() + card.width() * 0.6, card.top() + card.height() * 0.86,
                  card.right(), card.top() + card.height() * 0.72);
    hills.lineTo(card.bottomRight());
    hills.lineTo(card.bottomLeft());
    hills.closeSubpath();
    p.setBrush(QColor(0x0E, 0x14, 0x22, 200));
    p.drawPath(hills);
    p.restore();
    // Thin light rim.
    p.setBrush(Qt::NoBrush);
    // The 1.5 pen is centred on its path, so insetting the rectangle by 0.75 puts the outer edge
    // of the rim exactly on the card's edge.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.5));
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    return img;
}

QImage LogoPicture() {
    QImage img = Blank(1500, 220);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(150);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    QPainterPath text;
    text.addText(0, 0, f, QStringLiteral("TINTORAMIQUE"));
    QRectF b = text.boundingRect();
    // Room is left at the right for the version text the splash writes beside it.
    const double scale = std::min(1.0, 1280.0 / b.width());
    text = QTransform::fromScale(scale, scale).map(text);
    // Measured again because the scaling changed the bounds. Text added at the baseline has a
    // negative top, so the move below subtracts the left and top of the bounds.
    b = text.boundingRect();
    text.translate(20 - b.left(), (220 - b.height()) / 2 - b.top());
    QLinearGradient g(0, 0, 1500, 0);
    g.setColorAt(0, QColor(0xF2, 0xE3, 0xC6));
    g.setColorAt(0.5, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1, QColor(0x61, 0xB9, 0xD2));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(text);
    return img;
}

QImage EditionWordPicture(int width, int height) {
    QImage img = Blank(width, height);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setItalic(true);
    f.setPixelSize(int(height * 0.7));
    p.setFont(f);
    p.setPen(QColor(0xE8, 0xA8, 0x5C));
    p.drawText(QRectF(0, 0, width, height), Qt::AlignCenter, QStringLiteral("Maquetta"));
    return img;
}

QImage SwirlPicture(int width, int height) {
    QImage img = Blank(width, height);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(width * 0.08, height * 0.08, width * 0.84, height * 0.84);
    const QPainterPath path = SwirlPath(box, 2.25);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0x61, 0xB9, 0xD2));
    g.setColorAt(0.5, QColor(0xE8, 0xA8, 0x5C));
    g.setColorAt(1, QColor(0xD9, 0x6C, 0x5A));
    // The gradient lies in picture coordinates, so the colours run diagonally across the whole
    // spiral and not along the stroke.
    QPen pen(QBrush(g), width * 0.045, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPath(path);
    // A second, thinner stroke beside the first, like a bristle trail.
    pen.setWidthF(width * 0.012);
    QColor trail(255, 255, 255, 150);
    pen.setBrush(trail);
    p.setPen(pen);
    // The smaller box moves this spiral inwards, and at 2.1 turns it stops 54 degrees short of the
    // main stroke's end.
    p.drawPath(SwirlPath(box.adjusted(width * 0.03, height * 0.03, -width * 0.03, -height * 0.03), 2.1));
    return img;
}

QImage SignaturePicture(int width, int height) {
    QImage img = Blank(width, height);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setItalic(true);
    f.setPixelSize(int(height * 0.62));
    p.setFont(f);
    p.setPen(Qt::black);
    // The text is centred in the upper 80 % of the height, which leaves the strip below for the
    // flourish.
    p.drawText(QRectF(0, 0, width, height * 0.8), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tintoramique"));
    // Underline flourish.
    QPainterPath flourish;
    flourish.moveTo(width * 0.02, height * 0.86);
    flourish.cubicTo(width * 0.35, height * 0.72, width * 0.6, height * 0.98, width * 0.9, height * 0.8);
    p.setPen(QPen(Qt::black, height * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(flourish);
    return img;
}

} // namespace tq
