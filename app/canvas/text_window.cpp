// The text window's controls and its moving by the body.
#include "app/canvas/text_window.h"

#include "app/canvas/text_edit_look.h"
#include "app/shell/hsb_color_panel.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "core/translation.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace tq {

namespace {

// The texts are the Latin-1 keys that Translate looks up, and `name` becomes the object name. The
// style sheet set here is the default look: a caller that wants another one replaces the whole
// sheet, as the title label does, so colour and size must both be given again.
QLabel* Caption(QWidget* parent, const char* name, const char* text, QRect geometry) {
    auto* l = new QLabel(Translate(QString::fromLatin1(text)), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setStyleSheet(QStringLiteral("color: #E3E7ED; font-size: 13px;"));
    return l;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, QRect geometry, const char* style) {
    auto* b = new QPushButton(Translate(QString::fromLatin1(text)), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    // A push button inside a dialog is auto-default and would be pressed by Enter; this keeps
    // Enter away from the window's buttons whatever they are placed in.
    b->setAutoDefault(false);
    // With a null `style` the lookup property stays unset, and the callers that pass null give the
    // button a style sheet of its own afterwards.
    if (style) b->setProperty(kStyleLookupProperty, QString::fromLatin1(style));
    return b;
}

// `css` is put inside the first rule at %1, so it must consist of plain declarations, each closed
// by a semicolon. The text is shown as given, without translation. The button is not made
// checkable here; the blue `:checked` look appears only after the caller calls setCheckable(true).
QToolButton* Toggle(QWidget* parent, const char* name, const QString& text, QRect geometry, const QString& css) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: #FFFFFF; background: transparent; border: none; %1 }"
                                    "QToolButton:checked { background: #4A90E2; border-radius: 4px; }")
                         .arg(css));
    return b;
}

} // namespace

PulseBar::PulseBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("caretPulseBar"));
    // A press on the bar goes through to the window underneath and can start a drag there like any
    // other bare spot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PulseBar::SetOpacity(double opacity) {
    // Timer ticks that leave the opacity unchanged cause no repaint. The bar starts at 0, so
    // setting 0 first is a no-op.
    if (opacity == FOpacity) return;
    FOpacity = opacity;
    update();
}

// The bar has no timer: its user starts the pulse here and then calls PulseTick regularly. Both
// copy the opacity from `Pulse` into the bar, which is what triggers the repaint.
void PulseBar::StartPulse() {
    Pulse.Start();
    SetOpacity(Pulse.opacity);
}

void PulseBar::PulseTick() {
    Pulse.Tick();
    SetOpacity(Pulse.opacity);
}

void PulseBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(FOpacity);
    p.fillRect(rect(), Qt::white);
}

namespace {

// The captions of the right column reach to 6 before the window's right edge.
constexpr int kRightCaptionWidth = 386 - 245 - 6;

} // namespace

// Places every control at fixed coordinates and connects no signals. The controls are children of
// the window, so Qt deletes them with it. Creation order matters where controls overlap, since a
// later sibling lies above an earlier one.
TextWindow::TextWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TextWindow"));
    setGeometry(270, 120, 386, 496);
    // Captions that a language makes too long get a slightly smaller font.
    FitTextsWhenShown(this);
    // paintEvent reads this property at each repaint, so the ground can be recoloured from outside
    // without a setter.
    setProperty("fillColor", QColor::fromRgba(0xFF2D3B51));
    // Children without a cursor of their own, such as the captions, inherit this one.
    setCursor(Qt::SizeAllCursor);

    AddTextTitleLabel = Caption(this, "AddTextTitleLabel", "Add text/watermark", QRect(16, 0, 320, 44));
    AddTextTitleLabel->setStyleSheet(QStringLiteral("color: #E3E7ED; font-size: 15pt;"));
    TextCloseBtn = Button(this, "TextCloseBtn", "", QRect(352, 8, 26, 26), nullptr);
    TextCloseBtn->setText(QStringLiteral("\u00D7"));
    TextCloseBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                               "font-size: 20px; padding: 0; } QPushButton:hover { background: #FF0000; }"));

    auto* editBack = new QWidget(this);
    editBack->setObjectName(QStringLiteral("TextToolEditBack"));
    editBack->setGeometry(24, 56, 337, 90);
    editBack->setStyleSheet(QStringLiteral("#TextToolEditBack { background: #1F2937; border-radius: 10px; }"));
    TextToolEdit = new QLineEdit(editBack);
    TextToolEdit->setObjectName(QStringLiteral("TextToolEdit"));
    TextToolEdit->setGeometry(0, 0, 337, 90);
    TextToolEdit->setAlignment(Qt::AlignCenter);
    editLook = std::make_unique<TextEditLook>(TextToolEdit);
    editLook->SetPrompt(Translate(QStringLiteral("Enter your text here")));
    // The edit previews the text in its colour on the dark backdrop, in either theme.
    editBack->setProperty(kThemeSkipProperty, true);
    TextToolEdit->setProperty(kThemeSkipProperty, true);

    Caption(this, "FontFamilyLabel", "Font family", QRect(24, 160, 170, 22));
    FontListBox = new QListWidget(this);
    FontListBox->setObjectName(QStringLiteral("FontListBox"));
    FontListBox->setGeometry(24, 186, 170, 163);

    Caption(this, "FontSizeLabel", "Font size", QRect(245, 160, kRightCaptionWidth, 22));
    fontSizeBox = new QDoubleSpinBox(this);
    fontSizeBox->setObjectName(QStringLiteral("fontSizeBox"));
    fontSizeBox->setGeometry(245, 186, 90, 32);
    fontSizeBox->setRange(4, 400);
    fontSizeBox->setDecimals(1);
    fontSizeBox->setSingleStep(1);
    fontSizeBox->setValue(24);
    fontSizeBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    fontSizeBox->setAlignment(Qt::AlignCenter);
    fontSizeBox->setKeyboardTracking(true);
    // The two buttons lie inside the number box, which spans 245 to 335: minus covers 247 to 267
    // and plus 313 to 333. They must be created after the box to be on top of it, and the box's
    // own arrows are switched off to leave them room.
    smallerlabel = Button(this, "smallerlabel", "", QRect(247, 190, 20, 24), nullptr);
    smallerlabel->setText(QStringLiteral("-"));
    Largerlabel = Button(this, "Largerlabel", "", QRect(313, 190, 20, 24), nullptr);
    Largerlabel->setText(QStringLiteral("+"));
    for (QPushButton* b : {smallerlabel, Largerlabel})
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #FFFFFF; "
                                        "font-size: 16px; }"));

    Caption(this, "FontStyleLabel", "Font style", QRect(245, 232, kRightCaptionWidth, 22));
    FontColor = Toggle(this, "FontColor", QStringLiteral("A"), QRect(245, 256, 30, 26), QStringLiteral("font-size: 18px;"));
    FontColor->setCheckable(false);
    caretPulseBar = new PulseBar(this);
    // Directly under the "A" button, which ends at 256 + 26 = 282, and centred on it: both have
    // their middle at x = 260.
    caretPulseBar->setGeometry(248, 282, 24, 3);
    Bold = Toggle(this, "Bold", QStringLiteral("B"), QRect(278, 258, 25, 25), QStringLiteral("font-weight: bold; font-size: 15px;"));
    Bold->setCheckable(true);
    Italic = Toggle(this, "Italic", QStringLiteral("I"), QRect(310, 258, 25, 25),
                    QStringLiteral("font-style: italic; font-size: 15px; font-family: serif;"));
    Italic->setCheckable(true);

    Caption(this, "ShadowLabel", "Drop shadow", QRect(245, 305, kRightCaptionWidth, 22));
    ShadowCheckBox = new QCheckBox(this);
    ShadowCheckBox->setObjectName(QStringLiteral("ShadowCheckBox"));
    ShadowCheckBox->setGeometry(245, 331, 40, 20);
    ShadowCheckBox->setCursor(Qt::PointingHandCursor);

    Caption(this, "WatermarkLabel", "Watermark / logo", QRect(24, 356, 200, 22));
    // The load button takes what "Cancel" does not need: its caption is the longer one
    // in every language.
    LoadWatermarkBtn = Button(this, "LoadWatermarkBtn", "Load watermark...", QRect(24, 382, 212, 40), "mybuttonstyle");
    CancelTextButton = Button(this, "cancelTextButton", "Cancel", QRect(248, 382, 121, 40), "mybuttonstyle");
    ApplyTextButton =
        Button(this, "applyTextButton", "Apply text/watermark", QRect(24, 436, 342, 40), "primarybuttonstyle");

    // Created after the other controls because it overlaps several of them when open, among them
    // the style buttons and Cancel.
    FontColorRect = new QWidget(this);
    FontColorRect->setObjectName(QStringLiteral("FontColorRect"));
    FontColorRect->setGeometry(190, 256, 185, 171);
    FontColorRect->setAttribute(Qt::WA_StyledBackground);
    FontColorRect->setStyleSheet(QStringLiteral("#FontColorRect { background: #111827; border-radius: 8px; }"));
    colourPanel = new HsbColorPanel(FontColorRect);
    colourPanel->setObjectName(QStringLiteral("colourPanel"));
    colourPanel->setGeometry(20, 7, 153, 161);
    // Qt shows a window's children along with it unless they were hidden explicitly, so without
    // this the popup would be open from the start.
    FontColorRect->hide();
}

// Defined here because the header only forward-declares TextEditLook, and unique_ptr needs the
// complete type to delete it. `editLook` is destroyed before the base class deletes the child
// widgets, so its edit still exists at that moment.
TextWindow::~TextWindow() = default;

void TextWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(property("fillColor").value<QColor>());
    // The corners outside the radius of 15 stay unpainted, so what lies behind the window shows
    // there.
    p.drawRoundedRect(QRectF(rect()), 15, 15);
}

void TextWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FIsDraggingTextWindow = true;
    FTextWindowLastPos = event->globalPosition();
    raise();
    setWindowOpacity(0.75);
}

// Works with global positions because the window moves under the pointer, which would shift local
// ones. From (500, 300) to (512, 295) the step is (12, -5), and a window at (270, 120) goes to
// (282, 115). Storing the new position each time makes the next step relative to this one.
void TextWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!FIsDraggingTextWindow) return;
    const QPointF d = event->globalPosition() - FTextWindowLastPos;
    FTextWindowLastPos = event->globalPosition();
    move(pos() + d.toPoint());
}

// The button is not checked, so releasing whichever button ends the drag.
void TextWindow::mouseReleaseEvent(QMouseEvent*) {
    FIsDraggingTextWindow = false;
    setWindowOpacity(1.0);
}

} // namespace tq
