/*
 * Lays out the advanced settings by hand in one column, fills the controls from the stored values
 * and gathers them again when the dialog is confirmed. Build has to run before the other methods
 * because it creates the controls they use. `FTop` is the running vertical position: each row is
 * placed at it and moves it down. The contour colour exists as the text of `ColorEdit`; swatch,
 * pipette and colour panel all read or write that text, which keeps them in step.
 */
#include "app/dialogs/advanced_settings_dialog.h"

#include "app/shell/hsb_color_panel.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Links a row label to its hint icon, so that Build can move the icon once the label has its final
// width.
constexpr char kHintIconProperty[] = "hintIcon";

QFont PixelFont(const QFont& base, int pixels, bool bold) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Rounded up, so that a fraction of a pixel does not cut off the last letter.
int TextWidth(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

void StyleEdit(QLineEdit* edit) {
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, ToQColor(ThemeTextColor(0xFFD5D5D5)));
    edit->setPalette(pal);
}

} // namespace

// Places a heading and leaves `FTop` at the first row below it. Build starts at 58, so the first
// heading gets no extra gap and its rows begin at 86; four rows later `FTop` is 222, and the next
// heading goes to 234. The object name uses the untranslated text, so it is the same in every
// language, and Build recognises headings by its prefix.
QLabel* AdvancedSettingsDialog::AddSection(const QString& text) {
    if (FTop > 64) FTop += 12;
    auto* l = new QLabel(Translate(text), FBack);
    l->setObjectName(QStringLiteral("Section_") + text);
    l->setFont(PixelFont(l->font(), 13, true));
    l->setStyleSheet(QStringLiteral("QLabel { color: #D5D5D5; }"));
    l->setGeometry(24, int(FTop), int(FDlgW - 48), 20);
    FTop += 28;
    return l;
}

// Does not move `FTop`; the calling row method does that after placing its field. The offset of 3
// centres the 22 pixel label beside a 28 pixel field. The label is remembered in `FRowLabel` for a
// following AddHint.
QLabel* AdvancedSettingsDialog::AddRowLabel(const QString& text) {
    auto* l = new QLabel(Translate(text), FBack);
    l->setObjectName(QStringLiteral("Caption_") + text);
    l->setFont(PixelFont(l->font(), 13, false));
    l->setStyleSheet(QStringLiteral("QLabel { color: #D5D5D5; }"));
    l->setGeometry(24, int(FTop + 3), 314, 22);
    FRowLabel = l;
    return l;
}

// A width of 0 or less stands for the common field width. The step of 34 is the field height of 28
// plus a gap of 6.
QLineEdit* AdvancedSettingsDialog::AddEditRow(const QString& caption, double width) {
    AddRowLabel(caption);
    auto* e = new QLineEdit(FBack);
    e->setGeometry(348, int(FTop), int(width > 0 ? width : FFieldW), 28);
    StyleEdit(e);
    FTop += 34;
    return e;
}

QComboBox* AdvancedSettingsDialog::AddComboRow(const QString& caption) {
    AddRowLabel(caption);
    auto* c = new QComboBox(FBack);
    c->setGeometry(348, int(FTop), int(FFieldW), 28);
    FTop += 34;
    return c;
}

// The box carries its own caption, so `FRowLabel` still points to an earlier row. AddHint must
// therefore not be used after this; a tooltip is set on the box directly, as for `AACheck`.
QCheckBox* AdvancedSettingsDialog::AddCheckRow(const QString& caption) {
    auto* c = new QCheckBox(Translate(caption), FBack);
    c->setGeometry(24, int(FTop + 3), int(FDlgW - 48), 22);
    c->setCursor(Qt::PointingHandCursor);
    FTop += 34;
    return c;
}

// Must be called right after the row it belongs to, since it works on the label added last. Icon,
// field and label all show the same tooltip. The icon's position is provisional: the label still
// has its full width, and Build moves the icon when it trims the label.
void AdvancedSettingsDialog::AddHint(QWidget* control, const QString& hint) {
    const QString text = Translate(hint);
    auto* icon = new QLabel(FBack);
    icon->setObjectName(QStringLiteral("HintIcon"));
    icon->setPixmap(SvgIconPixmap(QStringLiteral("info"), 0xFFD5D5D5, 14, devicePixelRatioF()));
    icon->setGeometry(FRowLabel->x() + FRowLabel->width() + 4, FRowLabel->y() + 6, 14, 14);
    icon->setCursor(Qt::ArrowCursor);
    icon->setProperty(kThemeSkipProperty, true);
    for (QWidget* w : {static_cast<QWidget*>(icon), control, static_cast<QWidget*>(FRowLabel)}) w->setToolTip(text);
    FRowLabel->setProperty(kHintIconProperty, QVariant::fromValue(static_cast<QObject*>(icon)));
}

void AdvancedSettingsDialog::Build() {
    // Step 1: the field width fits the longest item of the combos.
    FFieldW = 168;
    const QFont itemFont = PixelFont(font(), 16, false);
    for (const QString& t : {Translate(QStringLiteral("Same as source")), Translate(QStringLiteral("Automatic")),
                             Translate(QStringLiteral("Original size")), Translate(QStringLiteral("Other")),
                             Translate(QStringLiteral("All")), QStringLiteral("4096 px")})
        FFieldW = std::max(FFieldW, double(TextWidth(itemFont, t) + 40));
    // Fields start at 348 and leave a margin of 24 on the right, together 372. A longest item of
    // 150 pixels gives a field of 190 and a dialog width of 562.
    FDlgW = FFieldW + 372;

    // Needs the final width, so the fields have to be measured first.
    InitWindow(Translate(QStringLiteral("Advanced settings")), FDlgW);
    FTop = 58;
    const AdvParamsFields f = AdvParamsFields::FromGlobals();

    AddSection(QStringLiteral("SAVING"));
    QualityEdit = AddEditRow(QStringLiteral("JPEG / WebP quality (1-100)"));
    QualityEdit->setText(f.QualityText);
    DpiEdit = AddEditRow(QStringLiteral("Resolution (dpi)"));
    DpiEdit->setText(f.DpiText);
    SuffixEdit = AddEditRow(QStringLiteral("File name suffix"));
    SuffixEdit->setText(f.SuffixText);
    AddHint(SuffixEdit, QStringLiteral("Type {effect} for the effect name and {parameters} for its slider values"));
    FormatCombo = AddComboRow(QStringLiteral("Batch output format"));
    // The position in this list is the stored value, so the order must match the meaning of
    // `FormatIndex`.
    FormatCombo->addItems({Translate(QStringLiteral("Same as source")), QStringLiteral("JPEG"), QStringLiteral("PNG"),
                           QStringLiteral("WebP")});
    FormatCombo->setCurrentIndex(f.FormatIndex);

    AddSection(QStringLiteral("SVG VECTOR IMAGES"));
    AACheck = AddCheckRow(QStringLiteral("Antialiasing when saving SVG vector images"));
    AACheck->setChecked(f.AntiAliasing);
    AACheck->setToolTip(Translate(QStringLiteral("Off: hard pixel edges (for pixel art)")));
    SizeCombo = AddComboRow(QStringLiteral("Open SVG files at"));
    // The items follow the order of the presets and "Other" comes last, so an index here is an
    // index into the presets. SizeComboChange relies on "Other" being at `kSizeOther`.
    for (int preset : AdvSvgSizePresets) {
        if (preset < 0) SizeCombo->addItem(Translate(QStringLiteral("Automatic")));
        else if (preset == 0) SizeCombo->addItem(Translate(QStringLiteral("Original size")));
        else SizeCombo->addItem(QString::number(preset) + QStringLiteral(" px"));
    }
    SizeCombo->addItem(Translate(QStringLiteral("Other")));
    AddHint(SizeCombo, QStringLiteral("Size of the longest side. Automatic: original size, small files enlarged to 1024 pixels"));
    SizeEdit = new QLineEdit(FBack);
    SizeEdit->setObjectName(QStringLiteral("SizeEdit"));
    SizeEdit->setGeometry(int(FDlgW - 88), SizeCombo->y(), 64, 28);
    SizeEdit->setPlaceholderText(QStringLiteral("px"));
    StyleEdit(SizeEdit);
    // Filled before the signal is connected; the explicit call below then sets the initial layout
    // even if the index did not change.
    SizeCombo->setCurrentIndex(f.SizeIndex);
    SizeEdit->setText(f.SizeText);
    connect(SizeCombo, &QComboBox::currentIndexChanged, this, &AdvancedSettingsDialog::SizeComboChange);
    SizeComboChange();

    // The 68 pixels make room for two squares of 28, each with a gap of 6 before it: the swatch
    // and the pipette.
    ColorEdit = AddEditRow(QStringLiteral("Contours only: colour (empty: shape colours)"), FFieldW - 68);
    ColorEdit->setText(f.ColorText);
    ColorEdit->setPlaceholderText(QStringLiteral("#RRGGBB"));
    Swatch = new RoundedRect(FBack, QStringLiteral("Swatch"));
    Swatch->setGeometry(int(FDlgW - 86), ColorEdit->y(), 28, 28);
    Swatch->cornerRadius = 4;
    Swatch->SetStrokeWidth(1);
    Swatch->setCursor(Qt::PointingHandCursor);
    Swatch->installEventFilter(this);
    // The first callback gives the pipette the current colour, or 0 if the text is no valid
    // colour. The second writes the picked colour back as text.
    FPipette = CreatePipetteButton(
        FBack, int(FDlgW - 52), ColorEdit->y(), 28,
        [this]() -> AlphaColor {
            AlphaColor c = 0;
            return ParseHexColor(ColorEdit->text(), c) ? c : 0;
        },
        [this](AlphaColor c) {
            ColorEdit->setText(ColorToHex(c));
            ColorEditChanged();
        });
    // Without a pipette its 28 pixels and the gap of 6 are shared out again: the field grows by 34
    // and the swatch moves into the free place at the right margin.
    if (!FPipette) {
        ColorEdit->setFixedWidth(ColorEdit->width() + 34);
        Swatch->move(Swatch->x() + 34, Swatch->y());
    }
    WidthEdit = AddEditRow(QStringLiteral("Contours only: line width (pixels)"));
    WidthEdit->setText(f.WidthText);

    AddSection(QStringLiteral("PROGRAM"));
    UpdateCheck = AddCheckRow(QStringLiteral("Check for updates at start-up"));
    UpdateCheck->setChecked(f.UpdateCheck);
    SeedEdit = AddEditRow(QStringLiteral("Seed (empty: automatic)"));
    SeedEdit->setText(f.SeedText);
    CoresCombo = AddComboRow(QStringLiteral("Processor cores used by the effects"));
    CoresCombo->addItem(Translate(QStringLiteral("Automatic")));
    const int cpus = std::max(1, QThread::idealThreadCount());
    for (int i = 1; i <= cpus; ++i) CoresCombo->addItem(QString::number(i));
    // The index is the number of cores, with 0 for "Automatic". A setting of 16 on a machine that
    // offers 8 selects 8.
    CoresCombo->setCurrentIndex(std::clamp(AdvCores, 0, cpus));

    for (const auto& [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {QualityEdit, "QualityEdit"}, {DpiEdit, "DpiEdit"}, {SuffixEdit, "SuffixEdit"},
             {FormatCombo, "FormatCombo"}, {AACheck, "AACheck"}, {SizeCombo, "SizeCombo"}, {ColorEdit, "ColorEdit"},
             {WidthEdit, "WidthEdit"}, {UpdateCheck, "UpdateCheck"}, {SeedEdit, "SeedEdit"}, {CoresCombo, "CoresCombo"}})
        w->setObjectName(QString::fromLatin1(name));

    // Buttons: Enter confirms, Esc cancels.
    FTop += 14;
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")), FBack);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(int(FDlgW - 300), int(FTop), 130, 34);
    CancelButton->setCursor(Qt::PointingHandCursor);
    // An auto-default button takes over Enter while it has the focus, which would make Enter
    // cancel.
    CancelButton->setAutoDefault(false);
    CancelButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(kCancel); });
    OkButton = new QPushButton(QStringLiteral("OK"), FBack);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setGeometry(int(FDlgW - 154), int(FTop), 130, 34);
    OkButton->setCursor(Qt::PointingHandCursor);
    OkButton->setDefault(true);
    OkButton->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    connect(OkButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    // The colour pop-up under the swatch.
    FPicker = new RoundedRect(FBack, QStringLiteral("FPicker"));
    // Right-aligned with the fields, and 4 pixels below the swatch, which is 28 high.
    FPicker->setGeometry(int(FDlgW - 209), Swatch->y() + 32, 185, 171);
    FPicker->SetFillColor(ToQColor(0xFF111827));
    FPicker->cornerRadius = 15;
    FPicker->setCursor(Qt::ArrowCursor);
    auto* shadow = new QGraphicsDropShadowEffect(FPicker);
    // A distance of 3 pixels at 45 degrees, about 2.1 each to the right and down.
    shadow->setOffset(3 * std::cos(M_PI / 4), 3 * std::sin(M_PI / 4));
    shadow->setBlurRadius(9);
    shadow->setColor(QColor(0, 0, 0, 153));
    FPicker->setGraphicsEffect(shadow);
    FColorPanel = new HsbColorPanel(FPicker);
    FColorPanel->setGeometry(20, 7, 153, 161);
    // Set before the connection is made, so that this start value cannot reach the colour field
    // through ColorPanelChange.
    FColorPanel->SetColor(Qt::black);
    connect(FColorPanel, &HsbColorPanel::Changed, this, &AdvancedSettingsDialog::ColorPanelChange);
    FPicker->hide();

    // The buttons' height of 34 plus a bottom margin of 24.
    FinishLayout(FTop + 58);

    // Captions as wide as their texts, the hint icons right after them.
    for (QLabel* l : FBack->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!l->objectName().startsWith(QLatin1String("Caption_")) && !l->objectName().startsWith(QLatin1String("Section_")))
            continue;
        // Labels are only ever made narrower. A text of 150 pixels gives a label of 154 starting
        // at 24, and its icon goes to 182.
        l->setFixedWidth(std::min(l->width(), TextWidth(l->font(), l->text()) + 4));
        if (auto* icon = qobject_cast<QWidget*>(l->property(kHintIconProperty).value<QObject*>()))
            icon->move(l->x() + l->width() + 4, icon->y());
    }

    const QColor line = ToQColor(ThemeTextColor(0xFFD5D5D5));
    Swatch->SetStrokeColor(line);
    if (FPipette) {
        FPipette->SetFillColor(Qt::transparent);
        FPipette->SetColors(line.rgba(), line.rgba());
    }
    connect(ColorEdit, &QLineEdit::textChanged, this, &AdvancedSettingsDialog::ColorEditChanged);
    // The field was filled before the connection, so the swatch needs this one call to show the
    // stored colour.
    ColorEditChanged();
}

// The size field shares the row with the combo, which gives up the field's 64 pixels and a gap of
// 6 while "Other" is selected. With a field width of 190 the combo is 120 wide.
void AdvancedSettingsDialog::SizeComboChange() {
    const bool other = SizeCombo->currentIndex() == AdvParamsFields::kSizeOther;
    SizeEdit->setVisible(other);
    SizeCombo->setFixedWidth(int(other ? FFieldW - SizeEdit->width() - 6 : FFieldW));
}

void AdvancedSettingsDialog::ColorEditChanged() {
    AlphaColor c = 0;
    // A text that is no colour gives 0, which is fully transparent, so just the outline of the
    // swatch remains.
    if (!ParseHexColor(ColorEdit->text(), c)) c = 0;
    Swatch->SetFillColor(ToQColor(c));
}

// Opens or closes the colour popup. On opening, the panel first takes over the typed colour; empty
// or invalid text leaves it at its last one.
void AdvancedSettingsDialog::SwatchClick() {
    if (FPicker->isHidden()) {
        AlphaColor c = 0;
        if (ParseHexColor(ColorEdit->text(), c) && c != 0) {
            // While this is set, ColorPanelChange ignores the panel's signal. Otherwise merely
            // opening the popup could rewrite the text the user typed.
            FSyncing = true;
            FColorPanel->SetColor(ToQColor(c));
            FSyncing = false;
        }
        // The popup covers rows below the swatch, so it has to lie above them.
        FPicker->raise();
    }
    FPicker->setVisible(FPicker->isHidden());
}

void AdvancedSettingsDialog::ColorPanelChange(const QColor& c) {
    if (FSyncing) return;
    // Forces full opacity, so a colour chosen in the panel is never stored as transparent.
    ColorEdit->setText(ColorToHex(c.rgba() | 0xFF000000u));
    ColorEditChanged();
}

// Pressing the title bar closes the popup first; the base class then still gets the event for its
// own handling.
void AdvancedSettingsDialog::TitleMouseDown(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FPicker->hide();
    DialogCard::TitleMouseDown(event);
}

// The swatch is no button, so its clicks are caught here. Everything else goes on to the base
// class, which may watch objects of its own.
bool AdvancedSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Swatch && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        SwatchClick();
        return true;
    }
    return DialogCard::eventFilter(watched, event);
}

// Collects the contents as they stand: numbers and colours stay text and are not checked here. It
// must list the same fields that Build fills, or a setting would be lost on saving.
AdvParamsFields AdvancedSettingsDialog::Fields() const {
    AdvParamsFields f;
    f.QualityText = QualityEdit->text();
    f.DpiText = DpiEdit->text();
    f.SuffixText = SuffixEdit->text();
    f.FormatIndex = FormatCombo->currentIndex();
    f.AntiAliasing = AACheck->isChecked();
    f.SizeIndex = SizeCombo->currentIndex();
    f.SizeText = SizeEdit->text();
    f.ColorText = ColorEdit->text();
    f.WidthText = WidthEdit->text();
    f.UpdateCheck = UpdateCheck->isChecked();
    // currentIndex is -1 when nothing is selected; that counts as "Automatic".
    f.CoresIndex = std::max(0, CoresCombo->currentIndex());
    f.SeedText = SeedEdit->text();
    return f;
}

bool AdvancedSettingsDialog::Store() { return Fields().Store(); }

// Returns true when the dialog was confirmed, whether or not a value changed. `runModal` replaces
// the normal exec if given. Cancelling stores nothing, and a new preview is requested only if
// Store returns true.
bool ShowAdvancedSettings(QWidget* owner, const std::function<int(QDialog&)>& runModal,
                          const std::function<void()>& requestPreview) {
    AdvancedSettingsDialog form(owner);
    form.Build();
    const int result = runModal ? runModal(form) : form.exec();
    if (result != QDialog::Accepted) return false;
    if (form.Store() && requestPreview) requestPreview();
    return true;
}

} // namespace tq
