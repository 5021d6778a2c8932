#pragma once
// Translating whole windows: the texts and hints of every widget a container holds are
// put into the current language (the English text each widget showed is remembered, so
// a later language switch can put English back first), and text controls whose
// translated text no longer fits get a smaller font.
//
// Text controls are labels and buttons (check boxes, tool buttons and push buttons);
// other widgets have no text here. Widgets marked with the property "noTranslate" keep
// their text (language names, key names, texts the code sets itself).
#include <QFont>
#include <QString>

class QObject;
class QPushButton;
class QWidget;

namespace tq {

// The text of a text control; "" for any other widget.
QString GetControlText(const QObject* control);
// Sets the text of a text control; nothing for any other widget.
void SetControlText(QObject* control, const QString& text);

// Translates the texts and hints of every widget under `container` (the container
// itself excluded). Nothing is remembered or changed while the dictionary is empty.
// A text the program changed since it was remembered (and that is not the
// translation of the remembered one) is logged as STALE and remembered anew.
void TranslateComponent(QWidget* container);
// Puts the remembered English texts and hints back.
void RevertComponent(QWidget* container);
// For hints the code sets: remembers `englishHint` and shows its translation.
void TranslateHint(QWidget* control, const QString& englishHint);
// Forgets what was remembered for the widgets under `container` and for itself.
void ForgetOriginalTexts(QWidget* container);

// True when `text` laid out in `font` fits `maxWidth` (with 1 pixel to spare) and, with
// word wrap, `maxHeight`. Empty texts, font sizes <= 0 and empty boxes always fit.
bool TextFits(const QString& text, const QFont& font, bool wordWrap, double maxWidth, double maxHeight);
// The width, in `font`, of the widest of the text `english` and its translations in
// every language, rounded up: what a control needs to show that text in any language.
int WidestTranslation(const QString& english, const QFont& font);
// The width `button` needs to show the caption `english` in any language: the widest
// translation and the button's border and padding (in its style, once polished).
int ButtonWidthForEveryLanguage(QPushButton* button, const QString& english);

// Font size of a widget in pixels (fractional for point sizes).
double ControlFontSize(const QWidget* control);
// Shrinks the control's font in half-pixel steps, at most 2 pixels below its base size
// and never below 9, until its text fits; each call starts again from the base size.
// False only when something failed.
bool FitTextControl(QWidget* control);
void FitControl(QWidget* control);
// FitTextControl on every text control under `container`. A call from inside a running
// one is logged and ignored.
void FitTranslatedTexts(QWidget* container);

// Fits the texts of `container` each time it is shown (its layout has placed the
// controls by then): for dialogs and panels the code builds with translated texts.
void FitTextsWhenShown(QWidget* container);

} // namespace tq
