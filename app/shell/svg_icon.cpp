/*
 * Turns an SVG resource into a picture of a chosen colour by editing its text before rendering it.
 * The text goes from SvgIconText to SvgIconPixmap and from there into a QIcon or onto a widget.
 * SetTintedIcon only stores name, size and colour as widget properties; RedrawTintedIcon reads
 * them back and draws, so the first drawing and later ones take the same path.
 */
#include "app/shell/svg_icon.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace tq {

QByteArray SvgIconText(const QString& name, uint32_t argb) {
    QFile f(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray text = f.readAll();
    const QByteArray rgb = QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper().toLatin1();
    // Only this exact upper-case spelling is replaced; other colours in the drawing stay. An argb
    // of 0xB361B9D2 gives #61B9D2 here, and its alpha 179 / 255 becomes opacity="0.702" on the
    // root element below.
    text.replace("#D5D5D5", rgb);
    const int alpha = int(argb >> 24);
    if (alpha < 255) {
        const QByteArray opacity = QByteArray(" opacity=\"") + QByteArray::number(alpha / 255.0, 'f', 3) + "\"";
        text.replace("<svg ", QByteArray("<svg") + opacity + " ");
    }
    return text;
}

QPixmap SvgIconPixmap(const QString& name, uint32_t argb, int size, qreal devicePixelRatio) {
    const QByteArray text = SvgIconText(name, argb);
    if (text.isEmpty() || size <= 0) return {};
    QSvgRenderer renderer(text);
    if (!renderer.isValid()) return {};
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The ratio is still 1 while painting, so this rectangle is in real pixels: size 16 at
        // ratio 2.0 fills 32 x 32, and setting the ratio afterwards makes it show as 16 units.
        renderer.render(&p, QRectF(0, 0, px, px));
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon SvgIcon(const QString& name, uint32_t argb, int size) {
    return QIcon(SvgIconPixmap(name, argb, size));
}

void SetTintedIcon(QWidget* w, const QString& name, uint32_t argb, int size) {
    if (!w) return;
    w->setProperty("iconName", name);
    w->setProperty("tintIconSize", size);
    // Stored as a QColor because the theme walk maps only properties of that type.
    w->setProperty("tintColor", QColor::fromRgba(argb));
    RedrawTintedIcon(w);
}

void RedrawTintedIcon(QWidget* w) {
    if (!w) return;
    const QString name = w->property("iconName").toString();
    const QVariant tint = w->property("tintColor");
    if (name.isEmpty() || !tint.isValid()) return;
    const uint32_t argb = tint.value<QColor>().rgba();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        const int size = w->property("tintIconSize").isValid() ? w->property("tintIconSize").toInt() : button->iconSize().width();
        QPixmap pm = SvgIconPixmap(name, argb, size);
        if (w->property("iconMirrored").toBool()) {
            const qreal dpr = pm.devicePixelRatio();
            pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
            pm.setDevicePixelRatio(dpr);
        }
        button->setIcon(QIcon(pm));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        const int size = w->property("tintIconSize").toInt();
        if (size > 0) label->setPixmap(SvgIconPixmap(name, argb, size, 2.0));
    }
}

} // namespace tq
