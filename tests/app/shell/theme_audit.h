#pragma once
// Colour audit of a window for the theme tests: walks the visible widgets and measures
// every text and icon against the plate it is drawn on, from the window's own rendering.
//
//  - The plate of a widget is the most frequent colour of the window's rendering inside
//    the widget's visible rectangle (text and icon strokes cover the smaller part).
//  - The ink of a text is the colour the widget draws it in (its foreground palette
//    role after the style has polished it), and the drawn ink is the rendered pixel
//    inside the rectangle that stands out most from the plate. A text is measured by
//    both, so a colour the palette does not tell (a style sheet, a painter) still counts.
//  - An icon (a tool button's icon, a label's picture) is measured by its drawn ink; a
//    tool button without a text counts as an icon even when it has none to show.
//
// Left out, as meant to recede: disabled controls, icons showing a dimmed state (the
// property "enabledLook" false), and whatever lies under an opacity effect below 1 (a
// faded or not yet shown control).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tq::testing {

// WCAG relative luminance of an opaque colour.
inline double RelativeLuminance(const QColor& c) {
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct AuditItem {
    QWidget* widget = nullptr;
    QString name;        // object-name path from the window, e.g. "mainWindow/.../cropLabel"
    bool isText = false; // a text (else an icon)
    QString text;        // the text shown (texts only)
    QColor ink;          // texts: the colour the widget draws its text in
    QColor drawnInk;     // the rendered pixel that stands out most from the plate
    QColor plate;
    double inkRatio() const { return ContrastRatio(ink, plate); }
    double drawnRatio() const { return ContrastRatio(drawnInk, plate); }
};

inline QString AuditPath(const QWidget* w, const QWidget* root) {
    QStringList parts;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        parts.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
        if (p == root) break;
    }
    return parts.join(QLatin1Char('/'));
}

// The text a widget shows, empty for none.
inline QString AuditText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->pixmap().isNull() ? l->text().trimmed() : QString();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().trimmed();
    return {};
}

inline bool AuditHasIcon(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return !l->pixmap().isNull() && l->text().isEmpty();
    // A tool button without a text must show its icon: one that lost it is measured too.
    if (auto* b = qobject_cast<const QToolButton*>(w)) return b->text().trimmed().isEmpty();
    return false;
}

// Most frequent colour of `shot` inside `r`.
inline QColor AuditPlate(const QImage& shot, const QRect& r) {
    QHash<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++count[shot.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > bestCount) best = it.key(), bestCount = it.value();
    return QColor::fromRgb(best);
}

// The pixel inside `r` with the highest contrast against `plate`.
inline QColor AuditDrawnInk(const QImage& shot, const QRect& r, const QColor& plate) {
    QColor best = plate;
    double bestRatio = 1.0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(shot.pixel(x, y) | 0xFF000000u);
            const double ratio = ContrastRatio(c, plate);
            if (ratio > bestRatio) best = c, bestRatio = ratio;
        }
    return best;
}

// Every visible, enabled text and icon of `window` (or only those under `only`),
// measured on one rendering of the window.
inline std::vector<AuditItem> AuditWindow(QWidget* window, QWidget* only = nullptr) {
    std::vector<AuditItem> items;
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double dpr = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
    const QRect bounds = shot.rect();
    std::function<void(QWidget*)> walk = [&](QWidget* w) {
        if (w != window && (!w->isVisible() || w->isWindow())) return;
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()); fade && fade->opacity() < 1.0)
            return;
        const QString text = AuditText(w);
        const bool icon = AuditHasIcon(w);
        const QVariant look = w->property("enabledLook");
        const bool inScope = !only || w == only || only->isAncestorOf(w);
        if (inScope && w->isEnabled() && (!look.isValid() || look.toBool()) && (!text.isEmpty() || icon)) {
            const QRect visible = w->visibleRegion().boundingRect();
            if (!visible.isEmpty()) {
                const QRect inWindow(w->mapTo(window, visible.topLeft()), visible.size());
                const QRect px = QRect(int(inWindow.x() * dpr), int(inWindow.y() * dpr), int(inWindow.width() * dpr),
                                       int(inWindow.height() * dpr))
                                     .intersected(bounds);
                if (!px.isEmpty()) {
                    AuditItem item;
                    item.widget = w;
                    item.name = AuditPath(w, window);
                    item.isText = !text.isEmpty();
                    item.text = text;
                    item.plate = AuditPlate(shot, px);
                    item.drawnInk = AuditDrawnInk(shot, px, item.plate);
                    item.ink = item.isText ? w->palette().color(w->foregroundRole()) : item.drawnInk;
                    items.push_back(item);
                }
            }
        }
        for (QObject* child : w->children())
            if (child->isWidgetType()) walk(static_cast<QWidget*>(child));
    };
    walk(window);
    return items;
}

} // namespace tq::testing
