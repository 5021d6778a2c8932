// Translating whole windows and fitting translated texts into their controls.
#include "app/shell/ui_translation.h"

#include "core/debug_log.h"
#include "core/languages.h"
#include "core/translation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tq {
namespace {

// Where a widget keeps what translation remembered about it.
constexpr char kEnglishText[] = "englishText";
constexpr char kEnglishHint[] = "englishHint";
// In pixels. Written at the first fit and kept from then on, so a later fit never takes an already
// shrunk font for the original one.
constexpr char kFitBaseSize[] = "fitBaseSize";
// Exempts the text only: the hint of such a widget is still translated.
constexpr char kNoTranslate[] = "noTranslate";
// Start of the rule that a fitted, style-sheet-controlled widget carries in its own sheet.
const QString kFitRuleMark = QStringLiteral("\n/*fitted*/ ");

constexpr int kMaxFittedControls = 4096;
// A backstop for the shrink loop, whose own lower limit ends it after at most four half-pixel
// steps.
constexpr int kMaxShrinkSteps = 64;

// Above zero while FitTranslatedTexts runs on this thread. Fitting changes fonts and style sheets,
// and the events this sets off may lead back into it.
thread_local int t_fitNesting = 0;

bool IsTextControl(const QObject* o) { return qobject_cast<const QLabel*>(o) || qobject_cast<const QAbstractButton*>(o); }

// Check boxes and radio buttons are left out: they draw an indicator beside the text, so they get
// another width allowance and no narrow padding.
bool IsButton(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QCheckBox*>(w) &&
           !qobject_cast<const QRadioButton*>(w);
}

// The style sheet gives the font size of this widget: a style of the program's sheet or
// a size in its own sheet.
bool FontSizeFromStyle(const QWidget* w) {
    if (!w->property("styleLookup").toString().isEmpty()) return true;
    QString own = w->styleSheet();
    // The fitted rule holds a font-size of its own. Left in, it would make a widget fitted with
    // narrow padding look as if the program's style set its size.
    if (const int at = own.indexOf(kFitRuleMark); at >= 0) own.truncate(at);
    return own.contains(QLatin1String("font-size"));
}

double PixelsPerPoint(const QWidget* w) { return w->logicalDpiY() / 72.0; }

// Converts to points because the size may be fractional, which a pixel size (a whole number)
// cannot hold. At 96 dpi 12.5 px become 9.375 pt.
QFont FontOfSize(const QWidget* w, double pixels) {
    QFont f = w->font();
    f.setPointSizeF(pixels / PixelsPerPoint(w));
    return f;
}

// Sets the size the widget shows its text in; 0 puts back the size it had before any
// fitting (for widgets whose size comes from the style sheet). `narrow` leaves a button
// 4 pixels of padding at each side instead of what its style gives.
void ApplyFontSize(QWidget* w, double pixels, bool fromStyle, bool narrow = false) {
    if (fromStyle || narrow) {
        QString sheet = w->styleSheet();
        // Cuts off the rule of an earlier fit, so rules never pile up; with `pixels` 0 this cut is
        // the whole job. At 96 dpi a size of 12 px is then written as 9.000pt.
        if (const int at = sheet.indexOf(kFitRuleMark); at >= 0) sheet.truncate(at);
        if (pixels > 0) {
            sheet += kFitRuleMark + QStringLiteral("%1 { font-size: %2pt;%3 }")
                                        .arg(QLatin1String(w->metaObject()->className()))
                                        .arg(pixels / PixelsPerPoint(w), 0, 'f', 3)
                                        .arg(narrow ? QStringLiteral(" padding-left: 4px; padding-right: 4px;") : QString());
        }
        // Setting a sheet makes Qt style the widget again, so an unchanged one is not set.
        if (sheet != w->styleSheet()) w->setStyleSheet(sheet);
        // The new rule has to be in effect before the caller reads the font or measures the
        // padding.
        w->ensurePolished();
    } else if (pixels > 0) {
        w->setFont(FontOfSize(w, pixels));
    }
}

// Room for a button's text: 8 less than its width, and no more than the style leaves
// inside its border and padding.
double ButtonTextWidth(QWidget* button) {
    double room = button->width() - 8;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        // An empty contents rectangle says nothing useful about the room, so the plain width rule
        // stands then.
        if (contents.width() > 0) room = std::min<double>(room, contents.width());
    }
    return room;
}

// Logs a std::exception under `place` and drops it, so the caller carries on after the failed
// block. The rest of that block, such as the widgets still to come in a loop, is skipped.
template <typename Fn>
void Guarded(const QString& place, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        DebugLogException(place, e);
    }
}

// The class name without its namespace ("MainWindow", "QLabel").
QByteArray ClassName(const QObject* o) {
    QByteArray name(o->metaObject()->className());
    // For "tq::MainWindow" the last "::" is at 2, so the first 4 characters go.
    if (const int at = name.lastIndexOf("::"); at >= 0) name.remove(0, at + 2);
    return name;
}

} // namespace

QString GetControlText(const QObject* control) {
    if (auto* l = qobject_cast<const QLabel*>(control)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) return b->text();
    return {};
}

void SetControlText(QObject* control, const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(control)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(control)) b->setText(text);
}

// Each widget is translated from its remembered English, not from what it shows, so a second call
// in the same language changes nothing. Before the dictionary changes to another language,
// RevertComponent has to run: otherwise the old translation matches neither the remembered text
// nor its new translation and is taken for new English.
void TranslateComponent(QWidget* container) {
    if (!container) return;
    const QList<QWidget*> widgets = container->findChildren<QWidget*>();
    DebugLogFmt("  TranslateComponent(%s \"%s\"): %d components, dict=%d entries", ClassName(container).constData(),
                qPrintable(container->objectName()), int(widgets.size()), TranslationCount());
    if (TranslationCount() == 0) return;
    Guarded(QStringLiteral("TranslateComponent(") + container->objectName() + QLatin1Char(')'), [&] {
        for (int i = 0; i < widgets.size(); ++i) {
            QWidget* w = widgets.at(i);
            // A marked widget or one without text yields an empty string, which skips the text
            // half but not the hint half below.
            const QString text = IsTextControl(w) && !w->property(kNoTranslate).toBool() ? GetControlText(w) : QString();
            if (!text.isEmpty()) {
                const QVariant remembered = w->property(kEnglishText);
                if (!remembered.isValid()) {
                    w->setProperty(kEnglishText, text);
                } else {
                    const QString old = remembered.toString();
                    // Text equal to the remembered English or to its current translation is our
                    // own doing; anything else was set by the program.
                    if (text != old && Translate(old) != text) {
                        DebugLogFmt("    [%d] %s STALE: was \"%s\" now \"%s\"", i, ClassName(w).constData(),
                                    qPrintable(old), qPrintable(text));
                        w->setProperty(kEnglishText, text);
                    }
                }
                const QString english = w->property(kEnglishText).toString();
                const QString translated = Translate(english);
                if (translated != text) SetControlText(w, translated);
            }
            const QString hint = w->toolTip();
            if (!hint.isEmpty()) {
                const QVariant remembered = w->property(kEnglishHint);
                QString translated;
                if (!remembered.isValid()) {
                    w->setProperty(kEnglishHint, hint);
                } else {
                    const QString old = remembered.toString();
                    const bool known = LookupTranslation(old, translated);
                    // Without a dictionary entry for the remembered hint there is no translation
                    // to compare with, so a differing hint counts as set by the program.
                    if (hint != old && (!known || translated != hint)) w->setProperty(kEnglishHint, hint);
                }
                const QString english = w->property(kEnglishHint).toString();
                if (LookupTranslation(english, translated)) w->setToolTip(translated);
            }
        }
    });
}

// The remembered texts stay stored, so the next TranslateComponent starts from them. Widgets with
// nothing remembered are left alone, and unlike translating this also works with an empty
// dictionary.
void RevertComponent(QWidget* container) {
    if (!container) return;
    const QList<QWidget*> widgets = container->findChildren<QWidget*>();
    DebugLogFmt("  RevertComponent(%s \"%s\"): %d components", ClassName(container).constData(),
                qPrintable(container->objectName()), int(widgets.size()));
    Guarded(QStringLiteral("RevertComponent(") + container->objectName() + QLatin1Char(')'), [&] {
        for (int i = 0; i < widgets.size(); ++i) {
            QWidget* w = widgets.at(i);
            const QVariant text = w->property(kEnglishText);
            if (text.isValid()) {
                DebugLogFmt("    [%d] %s \"%s\" Text<-\"%s\"", i, ClassName(w).constData(), qPrintable(w->objectName()),
                            qPrintable(text.toString()));
                SetControlText(w, text.toString());
            }
            const QVariant hint = w->property(kEnglishHint);
            if (hint.isValid()) w->setToolTip(hint.toString());
        }
    });
}

void TranslateHint(QWidget* control, const QString& englishHint) {
    if (!control) return;
    // Replaces what was remembered before, so that TranslateComponent recognises the shown hint as
    // the translation of this one.
    control->setProperty(kEnglishHint, englishHint);
    control->setToolTip(Translate(englishHint));
}

// An invalid QVariant removes the dynamic property, so the next TranslateComponent takes whatever
// a widget shows then as its English text. The widgets should show English again by that time.
void ForgetOriginalTexts(QWidget* container) {
    if (!container) return;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        w->setProperty(kEnglishText, QVariant());
        w->setProperty(kEnglishHint, QVariant());
    }
    container->setProperty(kEnglishText, QVariant());
    container->setProperty(kEnglishHint, QVariant());
}

bool TextFits(const QString& text, const QFont& font, bool wordWrap, double maxWidth, double maxHeight) {
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    if (text.isEmpty() || size <= 0 || maxWidth <= 0 || maxHeight <= 0) return true;
    const QFontMetricsF metrics(font);
    const int flags = wordWrap ? int(Qt::TextWordWrap) : 0;
    // Without word wrap the box is made a million wide, so the text keeps its natural width, and
    // the height is not compared. With a maxWidth of 100 a measured width of 100.8 fits and 101.2
    // does not.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, wordWrap ? maxWidth : 1e6, 1000), flags, text);
    if (box.width() > maxWidth + 1) return false;
    return !wordWrap || box.height() <= maxHeight;
}

int WidestTranslation(const QString& english, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& text : AllTranslations(english)) widest = std::max(widest, metrics.horizontalAdvance(text.trimmed()));
    return int(std::ceil(widest));
}

int ButtonWidthForEveryLanguage(QPushButton* button, const QString& english) {
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // What the button spends on anything but text, plus 2. A button 100 wide with contents of 80
    // has 100 - min(80, 92) + 2 = 22; a widest text of 70 then asks for 92.
    const int chrome = button->width() - std::min(contents.width(), button->width() - 8) + 2;
    return WidestTranslation(english, button->font()) + chrome;
}

double ControlFontSize(const QWidget* control) {
    const QFont f = control->font();
    // A font set in points reports a pixel size of -1 and goes through the conversion below.
    if (f.pixelSize() > 0) return f.pixelSize();
    return f.pointSizeF() * PixelsPerPoint(control);
}

// Puts the control back to its base size, measures the text there, then shrinks if needed. The
// early exits return true because a control with nothing to fit is no failure; only a caught
// exception gives false.
bool FitTextControl(QWidget* c) {
    if (!c || !c->parentWidget()) return true;
    bool ok = true;
    try {
        const QString text = GetControlText(c);
        if (text.isEmpty()) return true;
        // A widget that was never given its size has none to fit into.
        if (!c->testAttribute(Qt::WA_Resized)) return true;
        // Polishing applies the style sheet, so the font size read below is the one the widget
        // shows.
        c->ensurePolished();
        const bool fromStyle = FontSizeFromStyle(c);
        const double size = ControlFontSize(c);
        // Written as a negated range so that a NaN is turned away too.
        if (!(size > 0 && size <= 256)) return true;
        const int width = c->width(), height = c->height();
        if (!(width > 0 && width < 100000 && height > 0 && height < 100000)) return true;
        const bool button = IsButton(c);
        double availableWidth = 0;
        if (auto* label = qobject_cast<QLabel*>(c)) {
            // A label of several lines wraps or breaks its text; a tall single-line
            // label still shows one line.
            if (label->wordWrap() || text.contains(QLatin1Char('\n'))) return true;
            availableWidth = width - 2;
        } else if (button) {
            availableWidth = width - 8;
        } else {
            // Left for check boxes and radio buttons, whose indicator takes part of the width.
            availableWidth = width - 26;
        }
        const double availableHeight = height - 4;
        if (!(availableWidth > 0 && availableWidth < 100000 && availableHeight > 0 && availableHeight < 100000))
            return true;
        double base = c->property(kFitBaseSize).toDouble();
        if (base == 0) {
            base = size;
            c->setProperty(kFitBaseSize, base);
        }
        if (!(base > 0 && base <= 256)) return true;
        // Back to the base size and the style's own padding.
        if (fromStyle || c->styleSheet().contains(kFitRuleMark)) ApplyFontSize(c, 0, true);
        if (!fromStyle) ApplyFontSize(c, base, false);
        // A button fits in what its style leaves inside its padding; when that is too
        // little, its text gets the whole button but 4 pixels at each side.
        const double styleRoom = button ? std::min(availableWidth, ButtonTextWidth(c)) : availableWidth;
        if (TextFits(text, FontOfSize(c, base), false, styleRoom, availableHeight)) return true;
        const bool narrow = button && styleRoom < availableWidth;
        if (narrow) {
            // The narrow padding must be applied before the room is measured again, since
            // ButtonTextWidth asks the current style.
            ApplyFontSize(c, base, fromStyle, true);
            availableWidth = std::min(availableWidth, ButtonTextWidth(c));
        }
        // A base of 13 gives a minimum of 11: 13, 12.5, 12 and 11.5 are tried, and 11 is used
        // untested if none fits. A base of 10 stops at 9. A base of 8 is already below the
        // minimum, so the loop never runs and the text stays at 8.
        const double minimum = std::max(9.0, base - 2);
        double fitted = base;
        for (int step = 0; fitted > minimum && step < kMaxShrinkSteps; ++step) {
            if (TextFits(text, FontOfSize(c, fitted), false, availableWidth, availableHeight)) break;
            fitted -= 0.5;
        }
        ApplyFontSize(c, fitted, fromStyle, narrow);
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("FitTextControl(") + c->objectName() + QLatin1Char(')'), e);
        ok = false;
    }
    return ok;
}

void FitControl(QWidget* control) { FitTextControl(control); }

void FitTranslatedTexts(QWidget* container) {
    if (!container) return;
    if (t_fitNesting != 0) {
        DebugLog(QStringLiteral("FitTranslatedTexts: nested call ignored"));
        return;
    }
    // The matching decrement runs after a std::exception as well, because Guarded catches it;
    // otherwise all later calls on this thread would be ignored as nested.
    ++t_fitNesting;
    Guarded(QStringLiteral("FitTranslatedTexts"), [&] {
        const QList<QWidget*> widgets = container->findChildren<QWidget*>();
        const int count = std::min<int>(int(widgets.size()), kMaxFittedControls);
        for (int i = 0; i < count; ++i) {
            // The first control that fails ends the whole pass; the ones after it keep the size
            // they have.
            if (IsTextControl(widgets.at(i)) && !FitTextControl(widgets.at(i))) {
                DebugLog(QStringLiteral("FitTranslatedTexts: aborted after control failure"));
                break;
            }
        }
    });
    --t_fitNesting;
}

namespace {

// Found again by its name: without Q_OBJECT a typed findChild would take any child.
const QString kFitOnShowName = QStringLiteral("tqFitTextsOnShow");

class FitOnShow : public QObject {
public:
    explicit FitOnShow(QObject* parent) : QObject(parent) { setObjectName(kFitOnShowName); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the Show event before the container does and returns false, so the
        // container still handles it.
        if (event->type() == QEvent::Show && watched == parent()) FitTranslatedTexts(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void FitTextsWhenShown(QWidget* container) {
    // The named child shows that a filter is already in place, so repeated calls do not fit twice
    // per show. The container owns the filter and deletes it with itself.
    if (!container || container->findChild<QObject*>(kFitOnShowName, Qt::FindDirectChildrenOnly)) return;
    container->installEventFilter(new FitOnShow(container));
}

} // namespace tq
