/*
 * Recolours a live widget tree for the dark or the light theme in two layers. ApplyStyle sets the
 * application-wide style sheet, palette and font; ThemeWalk then visits the widgets and maps the
 * colours they carry themselves: style sheet text, palettes, colour properties and list item
 * texts. The mapping functions return their input unchanged when no colour differs, and the walk
 * uses that to skip needless setters. The application style follows the current mode, while the
 * walk takes its direction from its light argument. SwitchTheme shows the order to keep: mode,
 * application style, re-polish, walk, save.
 */
#include "app/shell/theme.h"

#include "app/shell/svg_icon.h"

#include "core/debug_log.h"
#include "gfx/exceptions.h"
#include "gfx/rounding.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QVariant>

#include <functional>

namespace tq {

namespace {

constexpr AlphaColor kDesignText = 0xFFD5D5D5;
// The tint rule in WalkNode accepts this value as well as the dark one, so an icon already
// switched to light can be switched back.
constexpr AlphaColor kLightDesignText = 0xFF2A3744;

const char kSignatureDesignProperty[] = "signatureBlack";

bool IsTextProperty(const QString& name) {
    // The name has to match as a whole, so background-color and border-color count as plate
    // colours.
    return name.compare(QLatin1String("color"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("selection-color"), Qt::CaseInsensitive) == 0;
}

QString Hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

// Hex2 keeps only the low byte, so the shifts need no mask: for 0xFF61B9D2, c >> 16 ends in 0xFF61
// and gives 61, and the result is 61B9D2.
QString HexRgb(AlphaColor c) { return Hex2(c >> 16) + Hex2(c >> 8) + Hex2(c); }

// Maps the colours inside one declaration value.
QString MapValueColors(const QString& value, const std::function<AlphaColor(AlphaColor)>& map) {
    // The lookahead refuses a run of hex digits of another length: #12345 is not taken as #123
    // followed by 45. Groups 3 to 7 hold r, g, b, the alpha and its percent sign.
    static const QRegularExpression colourRe(
        QStringLiteral("#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})(?![0-9A-Fa-f])"
                       "|\\b(rgba?)\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*"
                       "(?:,\\s*(\\d{1,3})(%?)\\s*)?\\)"));
    QString out;
    qsizetype last = 0;
    auto it = colourRe.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        AlphaColor colour = 0;
        QString replacement;
        if (m.capturedLength(1) > 0) {
            QString hex = m.captured(1);
            // Short form: #ABC doubles to AABBCC. Three and six digits get a full alpha, eight are
            // read as AARRGGBB, and the replacement has an alpha pair only if eight digits were
            // written.
            if (hex.size() == 3) hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
            const AlphaColor v = hex.toUInt(nullptr, 16);
            colour = hex.size() == 8 ? v : (0xFF000000u | v);
            const AlphaColor mapped = map(colour);
            // An unchanged colour leaves last where it was, so its text is copied as written
            // together with the next stretch or by the tail copy.
            if (mapped == colour) continue;
            replacement = QLatin1Char('#') + (hex.size() == 8 ? Hex2(mapped >> 24) : QString()) + HexRgb(mapped);
        } else {
            const int r = m.captured(3).toInt(), g = m.captured(4).toInt(), b = m.captured(5).toInt();
            if (r > 255 || g > 255 || b > 255) continue;
            int a = 255;
            if (m.capturedLength(6) > 0) {
                a = m.captured(6).toInt();
                // A percentage is brought to the 0 to 255 scale only to build the colour handed to
                // map; the text put back below still says 50% if it was written so.
                if (m.captured(7) == QLatin1String("%")) a = Round255Percent(a);
                if (a > 255) continue;
            }
            colour = (static_cast<AlphaColor>(a) << 24) | (r << 16) | (g << 8) | b;
            const AlphaColor mapped = map(colour);
            if (mapped == colour) continue;
            replacement = m.captured(2) + QLatin1Char('(') + QString::number((mapped >> 16) & 0xFF) +
                          QStringLiteral(", ") + QString::number((mapped >> 8) & 0xFF) + QStringLiteral(", ") +
                          QString::number(mapped & 0xFF);
            // The alpha is never changed by the theme maps: keep it as written.
            if (m.capturedLength(6) > 0) replacement += QStringLiteral(", ") + m.captured(6) + m.captured(7);
            replacement += QLatin1Char(')');
        }
        out += QStringView(value).mid(last, m.capturedStart(0) - last);
        out += replacement;
        last = m.capturedEnd(0);
    }
    // A match never ends at position 0, so last == 0 means that nothing was replaced.
    if (last == 0) return value;
    out += QStringView(value).mid(last);
    return out;
}

// Maps the declarations "name: value; ..." of one block.
QString MapDeclarations(const QString& block, bool light) {
    // A value runs from the colon to the next semicolon or the end of the block, so in "color:
    // #D5D5D5; background: #1F2937" the first value goes to the text map and the second to the
    // plate map.
    static const QRegularExpression declRe(QStringLiteral("([A-Za-z-]+)(\\s*:\\s*)([^;]*)"));
    const auto textMap = [light](AlphaColor c) { return MapTextColor(c, light); };
    const auto plateMap = [light](AlphaColor c) { return MapThemeColor(c, light); };
    QString out;
    qsizetype last = 0;
    auto it = declRe.globalMatch(block);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString value = m.captured(3);
        const QString mapped =
            IsTextProperty(m.captured(1)) ? MapValueColors(value, textMap) : MapValueColors(value, plateMap);
        if (mapped == value) continue;
        out += QStringView(block).mid(last, m.capturedStart(3) - last);
        out += mapped;
        last = m.capturedEnd(3);
    }
    if (last == 0) return block;
    out += QStringView(block).mid(last);
    return out;
}

// The standard controls take their colours from the application style; the style
// sheet machinery also keeps palettes of its own on them, which must not be mapped.
bool IsStyledControl(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
           qobject_cast<QProgressBar*>(w) || qobject_cast<QTabBar*>(w) || qobject_cast<QMenu*>(w);
}

// Checked before anything else in WalkNode, so a skipped widget also shields its children.
bool IsSkipped(const QWidget* w) {
    if (w->property(kThemeSkipProperty).toBool()) return true;
    const QString& name = w->objectName();
    return name == QLatin1String("moonButton") || name == QLatin1String("sunButton");
}

// Maps a QColor property through `map`; true when it changed.
bool MapColorProperty(QObject* o, const char* name, const std::function<AlphaColor(AlphaColor)>& map) {
    const QVariant v = o->property(name);
    if (!v.isValid() || v.typeId() != QMetaType::QColor) return false;
    const QColor c = v.value<QColor>();
    if (!c.isValid()) return false;
    const AlphaColor from = FromQColor(c);
    const AlphaColor to = map(from);
    if (to == from) return false;
    o->setProperty(name, ToQColor(to));
    return true;
}

bool StrokeDrawn(const QObject* o) {
    const QVariant width = o->property("strokeWidth");
    return !width.isValid() || width.toDouble() > 0;
}

void Repolish(QWidget* w) {
    // A style sheet rule that selects on a dynamic property is not evaluated again by itself;
    // taking the style off and putting it back makes the rules match anew.
    QStyle* style = w->style();
    style->unpolish(w);
    style->polish(w);
    w->update();
}

bool HasStyleLookup(const QWidget* w, std::initializer_list<const char*> names) {
    const QString lookup = w->property(kStyleLookupProperty).toString();
    for (const char* n : names)
        if (lookup == QLatin1String(n)) return true;
    return false;
}

void WalkNode(QWidget* w, bool light) {
    if (IsSkipped(w)) return;
    const auto textMap = [light](AlphaColor c) { return MapTextColor(c, light); };
    const auto plateMap = [light](AlphaColor c) { return MapThemeColor(c, light); };
    bool changed = false;

    // The window frame rectangle: its own colours are set by the caller.
    if (!w->property(kThemeFrameProperty).toBool()) {
        const QString sheet = w->styleSheet();
        if (!sheet.isEmpty()) {
            const QString mapped = MapStyleSheetColors(sheet, light);
            // Setting a style sheet makes Qt parse it and polish the widget and its children
            // again, so it is set only when a colour changed.
            if (mapped != sheet) w->setStyleSheet(mapped);
        }
        // WA_SetPalette marks a widget that was given a palette of its own. One that merely
        // inherits must not get a private copy here, or it would stop following its parent in the
        // mapped roles.
        if (w->testAttribute(Qt::WA_SetPalette) && !IsStyledControl(w)) {
            const QPalette pal = w->palette();
            const QPalette mapped = MapPaletteColors(pal, light);
            if (mapped != pal) w->setPalette(mapped);
        }
        changed |= MapColorProperty(w, "fillColor", plateMap);
        if (StrokeDrawn(w)) changed |= MapColorProperty(w, "strokeColor", plateMap);
    }
    changed |= MapColorProperty(w, "textColor", textMap);
    // Only the two opaque design colours are mapped. Another tint, such as 0xB3D5D5D5 with its
    // lower alpha, comes back unchanged, so MapColorProperty returns false and the icon is not
    // redrawn.
    if (MapColorProperty(w, "tintColor", [light](AlphaColor c) {
            const AlphaColor opaque = c | 0xFF000000u;
            return (c == opaque && (c == kDesignText || c == kLightDesignText)) ? MapTextColor(c, light) : c;
        })) {
        changed = true;
        // An icon drawn from its name: draw it again in the new tint.
        RedrawTintedIcon(w);
    }

    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        MacThemeButton(button, light);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        MacThemeCombo(combo, light);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        // Item texts coloured by code; the others follow the style.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const QVariant fg = item->data(Qt::ForegroundRole);
            if (!fg.isValid()) continue;
            const QColor c = fg.value<QBrush>().color();
            const AlphaColor to = MapTextColor(FromQColor(c), light);
            if (to != FromQColor(c)) item->setForeground(ToQColor(to));
        }
    }
    if (changed) w->update();

    // A copy of the list, so the loop does not depend on the widget's own list staying the same
    // while the children are restyled.
    const QObjectList kids = w->children();
    for (QObject* child : kids)
        if (child->isWidgetType()) WalkNode(static_cast<QWidget*>(child), light);
}

void ForEachWidget(QWidget* root, const std::function<void(QWidget*)>& fn) {
    fn(root);
    const QObjectList kids = root->children();
    for (QObject* child : kids)
        if (child->isWidgetType()) ForEachWidget(static_cast<QWidget*>(child), fn);
}

QApplication* WidgetApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

} // namespace

QString ThemeStylePath() { return QStringLiteral(":/styles/") + ThemeStyleName(); }

QString ThemeStyleSheet() {
    QFile f(ThemeStylePath());
    if (!f.open(QIODevice::ReadOnly))
        throw Exception("Resource " + ThemeStyleName().toStdString() + " not found");
    return QString::fromUtf8(f.readAll());
}

QPalette ThemePalette() {
    // The literals are the dark design colours; these helpers turn them into those of the current
    // mode, so the mode has to be set first. The highlight, link, shadow and bright text roles
    // below bypass them and are the same in both modes.
    const auto fill = [](AlphaColor c) { return ToQColor(ThemeColor(c)); };
    const auto text = [](AlphaColor c) { return ToQColor(ThemeTextColor(c)); };
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, fill(0xFF1F2937));
        p.setColor(g, QPalette::Base, fill(0xFF111827));
        p.setColor(g, QPalette::AlternateBase, fill(0xFF1E2A3C));
        p.setColor(g, QPalette::Button, fill(0xFF314158));
        p.setColor(g, QPalette::ToolTipBase, fill(0xFF1F2937));
        p.setColor(g, QPalette::Light, fill(0xFF415168));
        p.setColor(g, QPalette::Midlight, fill(0xFF374151));
        p.setColor(g, QPalette::Mid, fill(0xFF4B5563));
        p.setColor(g, QPalette::Dark, fill(0xFF06121E));
        p.setColor(g, QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(g, QPalette::Highlight, ToQColor(0xFF61B9D2));
        p.setColor(g, QPalette::HighlightedText, ToQColor(0xFF0C1624));
        p.setColor(g, QPalette::Link, ToQColor(0xFF61B9D2));
        p.setColor(g, QPalette::LinkVisited, ToQColor(0xFF7FCADD));
        p.setColor(g, QPalette::BrightText, QColor(255, 255, 255));
        const QColor mainText = disabled ? ToQColor(IsLightTheme() ? 0xFF9AA7B8 : 0xFF7E7D83) : text(kDesignText);
        p.setColor(g, QPalette::WindowText, mainText);
        p.setColor(g, QPalette::Text, mainText);
        p.setColor(g, QPalette::ButtonText, mainText);
        p.setColor(g, QPalette::ToolTipText, text(kDesignText));
        p.setColor(g, QPalette::PlaceholderText, text(0xFFB5B5B5));
    }
    return p;
}

void ApplyStyle(QWidget* root) {
    const QString sheet = ThemeStyleSheet();  // throws before anything changes
    if (QApplication* app = WidgetApp()) {
        // Style and font are set only when they differ, since either call makes Qt update widgets
        // across the application.
        if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QFont font = QApplication::font();
        const QStringList families{QStringLiteral("Inter"), QStringLiteral("sans-serif")};
        if (font.families() != families) {
            font.setFamilies(families);
            font.setStyleHint(QFont::SansSerif);
            QApplication::setFont(font);
        }
        QApplication::setPalette(ThemePalette());
        app->setStyleSheet(sheet);
    }
    if (root) RestyleTree(root);
}

QString MapStyleSheetColors(const QString& styleSheet, bool light) {
    // A widget's own sheet may be bare declarations such as "color: #D5D5D5"; without a brace the
    // whole text is treated as one block.
    if (!styleSheet.contains(QLatin1Char('{'))) return MapDeclarations(styleSheet, light);
    // Only the declaration blocks are mapped: selectors such as "#plate1" stay as written.
    QString out;
    qsizetype pos = 0;
    while (pos < styleSheet.size()) {
        const qsizetype open = styleSheet.indexOf(QLatin1Char('{'), pos);
        if (open < 0) break;
        qsizetype close = styleSheet.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) close = styleSheet.size();
        // For "#p{color:#FFF}", open is 2 and close is 13: "#p{" is copied, "color:#FFF" is
        // mapped, the brace is added and pos moves to 14. With no closing brace the block runs to
        // the end of the text and none is added.
        out += QStringView(styleSheet).mid(pos, open + 1 - pos);
        out += MapDeclarations(styleSheet.mid(open + 1, close - open - 1), light);
        pos = close;
        if (pos < styleSheet.size()) {
            out += QLatin1Char('}');
            ++pos;
        }
    }
    if (pos < styleSheet.size()) out += QStringView(styleSheet).mid(pos);
    return out;
}

QPalette MapPaletteColors(const QPalette& palette, bool light) {
    static const QPalette::ColorRole kTextRoles[] = {
        QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
        QPalette::PlaceholderText, QPalette::HighlightedText};
    static const QPalette::ColorRole kFillRoles[] = {
        QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::ToolTipBase,
        QPalette::Highlight, QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark};
    QPalette out = palette;
    const auto mapRole = [&](QPalette::ColorRole role, bool isText) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // Roles that come from the parent or the application are not set here and must be left
            // out: writing them would make them the widget's own. Gradient and texture brushes are
            // kept as they are.
            if (!palette.isBrushSet(g, role)) continue;
            QBrush brush = palette.brush(g, role);
            if (brush.style() != Qt::SolidPattern) continue;
            const AlphaColor from = FromQColor(brush.color());
            const AlphaColor to = isText ? MapTextColor(from, light) : MapThemeColor(from, light);
            if (to == from) continue;
            brush.setColor(ToQColor(to));
            out.setBrush(g, role, brush);
        }
    };
    for (auto role : kTextRoles) mapRole(role, true);
    for (auto role : kFillRoles) mapRole(role, false);
    return out;
}

void ThemeWalk(QWidget* root, bool light) {
    if (!root) return;
    // The style's first polish puts back the palette a widget had before it: polished
    // now (every widget: a polished parent does not look at children added later), a
    // tree that was never shown keeps the colours the walk gives it.
    ForEachWidget(root, [](QWidget* w) { w->ensurePolished(); });
    WalkNode(root, light);
}

void MacThemeButton(QAbstractButton* button, bool light) {
    if (!button || !HasStyleLookup(button, {"mybuttonstyle", "ghostbuttonstyle"})) return;
    try {
        // Colours, hover and pressed states of both styles live in the style sheets;
        // re-polishing makes the button take those of the current style.
        Repolish(button);
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("MacThemeButton"), e);
    } catch (...) {
        DebugLog(QStringLiteral("!! EXCEPTION in MacThemeButton: unknown"));
    }
}

void MacThemeCombo(QComboBox* combo, bool light) {
    if (!combo) return;
    Repolish(combo);
    // The drop-down list exists only once it was opened; view() would create it.
    if (auto* view = combo->findChild<QAbstractItemView*>()) Repolish(view);
}

void MacThemeControls(QWidget* root, bool light) {
    if (!root) return;
    ForEachWidget(root, [light](QWidget* w) {
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            MacThemeButton(button, light);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            MacThemeCombo(combo, light);
    });
}

void RestyleTree(QWidget* root) {
    if (!root) return;
    ForEachWidget(root, [](QWidget* w) {
        // Calling the style's polish directly does not mark the widget as polished, so without
        // this line a widget not yet shown would still get its first polish later, after the walk
        // has set its colours.
        w->ensurePolished();
        Repolish(w);
    });
}

namespace {

// Shows `label`'s design picture (kept on the first call) through `recolor`.
void RecolorDesignPixmap(QLabel* label, const char* designProperty, QImage (*recolor)(const QImage&, bool),
                         bool light) {
    if (!label) return;
    QVariant design = label->property(designProperty);
    // The design is taken once from what the label shows, so the label must have its design
    // picture before the first call. Later calls start from this copy; recolouring the last result
    // instead would build one change upon another. A label without a picture stores nothing, so a
    // later call can still take one.
    if (!design.isValid()) {
        const QPixmap shown = label->pixmap();
        if (shown.isNull()) return;
        QImage image = shown.toImage();
        image.setDevicePixelRatio(shown.devicePixelRatio());
        design = QVariant::fromValue(image);
        label->setProperty(designProperty, design);
    }
    const QImage original = design.value<QImage>();
    QPixmap pixmap = QPixmap::fromImage(recolor(original, light));
    // The ratio is not part of the pixels; without it a picture 240 pixels wide made for ratio 2.0
    // would show 240 units wide instead of 120.
    pixmap.setDevicePixelRatio(original.devicePixelRatio());
    label->setPixmap(pixmap);
    label->update();
}

} // namespace

void RecolorSignature(QLabel* signature, bool light) {
    RecolorDesignPixmap(signature, kSignatureDesignProperty, &RecolorSignatureImage, light);
}

void RecolorLogo(QLabel* logo, bool light) {
    RecolorDesignPixmap(logo, "logoDesign", &RecolorLogoImage, light);
}

void SwitchTheme(ThemeMode mode, const QList<QWidget*>& roots) {
    // ApplyStyle works from the current mode, so this comes first. If the style resource is
    // missing, ApplyStyle throws before any root is touched and the choice is not saved.
    SetThemeMode(mode);
    const bool light = mode == ThemeMode::tmLight;
    ApplyStyle();
    for (QWidget* root : roots) {
        if (!root) continue;
        // Re-polishing can put back an earlier palette, so the walk has to come after it; the
        // other way round it could undo the mapped colours.
        RestyleTree(root);
        ThemeWalk(root, light);
        root->update();
    }
    SaveTheme();
}

} // namespace tq
