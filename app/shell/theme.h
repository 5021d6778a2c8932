#pragma once
// Switching the interface between the dark (designed) and the light theme.
//
// The application style (style sheet ":/styles/CORVANE_DARK" or ":/styles/CORVANE_LIGHT",
// palette, font) covers the standard controls and the program's button styles. The theme
// walk recolours what carries its own design colours:
//
//  - a widget's own style sheet: colours written #RGB, #RRGGBB, #AARRGGBB, rgb(r, g, b) or
//    rgba(r, g, b, a) with a from 0 to 255; "color" and "selection-color" are mapped as
//    text colours (MapTextColor), every other property as plate colours (MapThemeColor);
//  - the own palette (roles it set itself) of a label or a plain container (QWidget,
//    QFrame): text roles as text colours, fill roles as plate colours; the standard
//    controls (buttons, combo boxes, sliders, edits, lists ...) take theirs from the style;
//  - drawn widgets through these QObject properties (declared or dynamic, QColor):
//      "fillColor", "strokeColor" (only while "strokeWidth" is absent or above 0): plate
//      colours; "textColor": text colour; "tintColor" (an icon tint): mapped as a text
//      colour only when it is D5D5D5 or 2A3744; an icon set up by SetTintedIcon
//      (svg_icon.h) is drawn again in its new tint.
//
// Properties read by the walk:
//  - "styleLookup" (QString): the button style, "mybuttonstyle", "primarybuttonstyle" or
//    "ghostbuttonstyle"; "menuviewstyle" for a plain menu-coloured rectangle. The style
//    sheets select on it, e.g. QPushButton[styleLookup="mybuttonstyle"].
//  - "themeSkip" (bool): the widget and everything below it keep their colours (switch
//    thumbs, whose colours show the switch state). The theme icons "moonButton" and "sunButton"
//    are skipped by name as well.
//  - "themeFrame" (bool): the window frame rectangle; the walk leaves its fill to the
//    caller, which sets ThemeFrameColor(F0314158), but still walks its children.
//
// Walking twice in the same direction changes nothing more, so overlapping trees are safe.
// Main thread only.
#include "core/theme_colors.h"

#include <QList>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QWidget;

namespace tq {

inline constexpr char kStyleLookupProperty[] = "styleLookup";
inline constexpr char kThemeSkipProperty[] = "themeSkip";
inline constexpr char kThemeFrameProperty[] = "themeFrame";
// The style of the window's scroll areas: no background of their own.
inline constexpr char kTransparentScrollSheet[] =
    "QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#leftPanelContent, QWidget#rightPanelContent"
    " { background: transparent; }";

// Resource path of the style of the current mode.
QString ThemeStylePath();
// Text of the style of the current mode; throws tq::Exception when the resource is missing.
QString ThemeStyleSheet();
// Application palette of the current mode, built from the dark design colours.
QPalette ThemePalette();

// Makes the style of the current mode the application-wide style (style sheet, palette,
// "Inter" font with a sans fallback), then re-styles `root` when given. Throws when the
// style resource is missing.
void ApplyStyle(QWidget* root = nullptr);

// Recolours the tree under `root` for the light (`light`) or the dark theme.
void ThemeWalk(QWidget* root, bool light);
// Re-applies the button style of a "mybuttonstyle" or "ghostbuttonstyle" button; other
// buttons are left alone. Never throws: failures go to the debug log.
void MacThemeButton(QAbstractButton* button, bool light);
// Re-applies the style of a combo box and of its drop-down list.
void MacThemeCombo(QComboBox* combo, bool light);
// MacThemeButton for every button and MacThemeCombo for every combo box of the tree.
void MacThemeControls(QWidget* root, bool light);
// Re-polishes every widget of the tree so that it takes the current style again.
void RestyleTree(QWidget* root);

// Maps the colours of a style sheet text (see above). Exposed for the tests.
QString MapStyleSheetColors(const QString& styleSheet, bool light);
// Maps the roles a palette sets itself. Exposed for the tests.
QPalette MapPaletteColors(const QPalette& palette, bool light);

// Shows the signature for the theme: the label keeps its black design picture (taken on
// first use) and shows it as designed in light mode, whitened in dark mode.
void RecolorSignature(QLabel* signature, bool light);
// The word mark of the title strip, in the theme's colours.
void RecolorLogo(QLabel* logo, bool light);

// The whole switch for code-built trees: sets the mode, applies the style, walks every
// root and stores the choice. The main window adds its own steps around this.
void SwitchTheme(ThemeMode mode, const QList<QWidget*>& roots);

} // namespace tq
