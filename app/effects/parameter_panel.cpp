/*
 * Builds the parameter controls and keeps them in step with the selected effect's record, its
 * history and the effect options. The constructor makes the fixed controls; Wire adds the option
 * switches, the contour window and the gestures, and has to run before ShowLayout, which uses
 * those switches unchecked. A slider move updates its label and emits a signal, but reaches the
 * record only through StoreValues. Resets and history steps go the other way, changing the record
 * and then the sliders. Row positions come from one place, PlaceRows, which reads the stored
 * layout and the compact flag.
 */
#include "app/effects/parameter_panel.h"

#include "app/effects/contour_color_window.h"
#include "app/effects/param_icon_fader.h"
#include "app/shell/label_scrolling.h"
#include "app/shell/prompts.h"
#include "app/shell/screen_pipette.h"
#include "app/shell/svg_icon.h"
#include "app/shell/switch_box.h"
#include "app/shell/theme.h"
#include "app/shell/ui_translation.h"
#include "app/shell/window_widgets.h"
#include "core/advanced_settings.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_context.h"
#include "workflow/effect_catalogue.h"
#include "workflow/effect_options.h"
#include "workflow/effect_selection.h"
#include "workflow/seed_prompt.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>

namespace tq {

ParameterPanel::ParameterPanel(QWidget* parent, QWidget* window, QWidget* rightColumn, EffectSelection& selection,
                               EffectOptions& options, Prompts& prompts)
    : RoundedRect(parent, QStringLiteral("paramsRect")), window_(window), rightColumn_(rightColumn),
      selection_(selection), options_(options), prompts_(prompts) {
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF1E2A3C));
    setFixedSize(232, 435);
    title = MakeLabel(this, QStringLiteral("paramsLabel"), Translate(QStringLiteral("PARAMETERS")), 13, 0xFFB5B5B5, true);
    title->setGeometry(12, 12, 120, 20);  // placed again by PlaceRows
    const char* const iconDesign[4][2] = {{"paramUndoIcon", "undo"}, {"paramRedoIcon", "redo"},
                                          {"paramLoadIcon", "params_load"}, {"paramSaveIcon", "params_save"}};
    for (int i = 0; i < 4; ++i) {
        auto* ic = new QLabel(this);
        ic->setObjectName(QString::fromLatin1(iconDesign[i][0]));
        SetTintedIcon(ic, QString::fromLatin1(iconDesign[i][1]), 0xFFD5D5D5, 16);
        // The icons stand at x = 140, 162, 184 and 206, so the last ends at 222 in the 232 wide
        // panel. PlaceRows later changes only their height in the panel and keeps these x
        // positions.
        ic->setGeometry(140 + i * 22, 14, 16, 16);
        icons[size_t(i)] = ic;
    }
    for (int k = 0; k < 5; ++k) {
        const int y = 44 + k * 52;
        names[size_t(k)] = MakeLabel(this, QStringLiteral("param%1Name").arg(k + 1), QString(), 14, 0xFFD5D5D5);
        names[size_t(k)]->setGeometry(12, y, 160, 20);
        values[size_t(k)] = MakeLabel(this, QStringLiteral("param%1Value").arg(k + 1), QStringLiteral("0"), 14, 0xFFD5D5D5);
        values[size_t(k)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values[size_t(k)]->setGeometry(170, y, 50, 20);
        sliders[size_t(k)] = new QSlider(Qt::Horizontal, this);
        sliders[size_t(k)]->setObjectName(QStringLiteral("param%1Slider").arg(k + 1));
        sliders[size_t(k)]->setRange(0, 100);
        sliders[size_t(k)]->setGeometry(12, y + 22, 208, 22);
        // Connected here and not in Wire, so that the label follows its slider from the start.
        // Both begin at 0, and since valueChanged comes only with a new value, they stay in step.
        connect(sliders[size_t(k)], &QSlider::valueChanged, values[size_t(k)],
                [l = values[size_t(k)]](int value) { l->setText(QString::number(value)); });
    }
    eraseBackgroundSwitch = new SwitchBox(Translate(QStringLiteral("Erase background")), this);
    eraseBackgroundSwitch->setObjectName(QStringLiteral("eraseBackgroundSwitch"));
    eraseBackgroundSwitch->setGeometry(12, 308, 208, 22);
    eraseBackgroundSwitch->setChecked(options_.eraseBackground);
    addTextureSwitch = new SwitchBox(Translate(QStringLiteral("Add texture")), this);
    addTextureSwitch->setObjectName(QStringLiteral("addTextureSwitch"));
    addTextureSwitch->setGeometry(12, 334, 208, 22);
    addTextureSwitch->setChecked(options_.addTexture);
    // Connected after the switch has taken its first state from the option. Using toggled stores
    // the state for changes made in code as well as for clicks.
    connect(addTextureSwitch, &QCheckBox::toggled, this, [this](bool on) { options_.addTexture = on; });
    applyButton = new QPushButton(Translate(QStringLiteral("Apply effect")), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setProperty(kStyleLookupProperty, QStringLiteral("primarybuttonstyle"));
    applyButton->setGeometry(9, 374, 214, 44);
    PlaceRows();
}

// Meant to run once: a second call would create another set of switches and another contour
// window, and connect each slider twice.
void ParameterPanel::Wire() {
    title->setToolTip(Translate(
        QStringLiteral("Double-click to reset this effect's parameters\r\nRight-click to set the random seed")));
    title->installEventFilter(this);
    for (int k = 0; k < 5; ++k) {
        names[size_t(k)]->setToolTip(Translate(QStringLiteral("Double-click to reset this slider")));
        names[size_t(k)]->installEventFilter(this);
        // From here on a slider change also emits changed through SliderMoved, whether the pointer
        // or a setValue call caused it.
        connect(sliders[size_t(k)], &QSlider::valueChanged, this, [this, k] { SliderMoved(k + 1); });
    }
    const char* const iconHints[4] = {"Undo parameter change", "Redo parameter change", "Load parameter file",
                                      "Save parameter file"};
    for (int i = 0; i < 4; ++i) {
        icons[size_t(i)]->setToolTip(Translate(QString::fromLatin1(iconHints[i])));
        icons[size_t(i)]->setCursor(Qt::PointingHandCursor);
        icons[size_t(i)]->installEventFilter(this);
        icons[size_t(i)]->setMouseTracking(true);
    }
    // Without mouse tracking a widget gets move events only while a button is held, and the icons
    // would not brighten on a mere hover.
    title->setMouseTracking(true);
    iconFader = new ParamIconFader(icons, this);

    // Option switches shown for particular effects: one row between the fixed switches
    // and the apply button. The switches act on clicks; the drawn state follows the options.
    auto makeSwitch = [this](const char* name, const char* text) {
        auto* sw = new SwitchBox(Translate(QString::fromLatin1(text)), this);
        sw->setObjectName(QString::fromLatin1(name));
        sw->setGeometry(12, 362, 208, 22);
        sw->hide();
        return sw;
    };
    contourSwitch = makeSwitch("contourSwitch", "Draw shape contours");
    pathsOnlySwitch = makeSwitch("pathsOnlySwitch", "Contours only (SVG)");
    vectorStrokesSwitch = makeSwitch("vectorStrokesSwitch", "SVG format");
    // The new switches were made at a fixed height in the panel; this puts them on the option row
    // of the present layout.
    PlaceRows();
    // The panel tightens its rows when the column is too short to show it whole.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            // The nearest enclosing scroll area counts. If there is none, viewport_ stays null and
            // FitToViewport leaves the rows as they are.
            viewport_ = scroll->viewport();
            viewport_->installEventFilter(this);
            FitToViewport();
            break;
        }
    // The clicked signal comes from the user's action and not from setChecked. ShowLayout can
    // therefore set the switches from the options without flipping those options in the handlers.
    connect(contourSwitch, &QCheckBox::clicked, this, &ParameterPanel::ContourClick);
    connect(pathsOnlySwitch, &QCheckBox::clicked, this, &ParameterPanel::PathsOnlyClick);
    connect(vectorStrokesSwitch, &QCheckBox::clicked, this, &ParameterPanel::VectorStrokesClick);
    connect(eraseBackgroundSwitch, &QCheckBox::clicked, this, &ParameterPanel::EraseBackgroundClick);
    // A click emits toggled before clicked, so the texture option is already stored when the
    // preview is requested.
    connect(addTextureSwitch, &QCheckBox::clicked, this, &ParameterPanel::previewRequested);
    contourWindow = new ContourColorWindow(window_);
    contourWindow->hide();
    connect(contourWindow, &ContourColorWindow::ColorChanged, this, &ParameterPanel::ContourColorChanged);
    connect(contourWindow, &ContourColorWindow::CloseClicked, this, &ParameterPanel::HideContourWindow);
    // The contour colour window's pipette, in its title strip; the pick keeps the
    // colour's opacity.
    PipetteButton* pipette = CreatePipetteButton(
        contourWindow, 12, 8, 26, [this] { return AlphaColor(options_.contourColor); },
        [this](AlphaColor c) {
            // The top byte comes from the present colour and the other three from the pick:
            // 0x80FF0000 with a picked 0xFF00FF00 gives 0x8000FF00.
            const uint32_t argb = (options_.contourColor & 0xFF000000u) | (c & 0x00FFFFFFu);
            contourWindow->SetColor(argb);
            // Reporting the same colour twice does no harm, since ContourColorChanged drops a
            // colour equal to the stored one.
            ContourColorChanged(argb);
        });
    if (pipette) pipette->SetColors(ThemeTextColor(0xFFD5D5D5), ThemeTextColor(0xFFD5D5D5));
}

// An effect without a record leaves the controls as they were. Neither the layout nor the fitting
// of the names is touched; ShowLayout does both.
void ParameterPanel::ShowEffect(int effect) {
    // Names, values and enabled sliders of the record.
    if (const Parameters* rec = selection_.params.Find(effect)) {
        for (int k = 1; k <= 5; ++k) {
            names[size_t(k - 1)]->setText(rec->Name(k).isEmpty() ? QString() : Translate(rec->Name(k)));
            // The label is not written here: valueChanged updates it when the value differs, and
            // otherwise it already shows the value. Once Wire has run, each slider that gets a new
            // value also emits changed.
            sliders[size_t(k - 1)]->setValue(rec->Value(k));
            sliders[size_t(k - 1)]->setEnabled(rec->HasSlider(k));
        }
    }
}

void ParameterPanel::ShowLayout(int effect) {
    // Option switches and the panel's height.
    const EffectPanelLayout layout = PanelLayoutFor(effect);
    contourSwitch->setVisible(layout.contourSwitch);
    pathsOnlySwitch->setVisible(layout.pathsOnlySwitch);
    vectorStrokesSwitch->setVisible(layout.vectorStrokesSwitch);
    contourSwitch->setChecked(options_.drawContours);
    pathsOnlySwitch->setChecked(options_.svgPathsOnly);
    vectorStrokesSwitch->setChecked(options_.paletteKnifeVector);
    // Stored before PlaceRows, which reads the panel height, the button position and the need for
    // an option row from it.
    layout_ = layout;
    PlaceRows();
    eraseBackgroundSwitch->setEnabled(EffectAllowsEraseBackground(effect));
    // The contour colour window goes with its switch.
    if (!layout.contourSwitch) HideContourWindow();
    FitNames();
}

ParameterPanel::Rows ParameterPanel::RowsFor(bool compact, bool optionRow, int specHeight, int specApplyY) {
    // The values follow the order of the fields in Rows. In this layout the last slider starts at
    // 44 + 4 * 52 + 22 = 274 and, being 22 high, ends at 296, above the erase switch at 308. In
    // the compact one it starts at 34 + 4 * 42 + 18 = 220 and ends at 242, above 246. The compact
    // height leaves 8 below the button: 324 + 40 + 8 = 372, or 300 + 40 + 8 = 348 without an
    // option row.
    if (!compact) return {12, 14, 44, 52, 20, 22, 308, 334, 362, 44, specApplyY, specHeight};
    // The same rows closer together and a lower button: the panel fits under the preview
    // in a window of the smallest size.
    return {8, 10, 34, 42, 18, 18, 246, 270, 294, 40, optionRow ? 324 : 300, optionRow ? 372 : 348};
}

void ParameterPanel::PlaceRows() {
    // Taken from the stored layout and not from the switches, because the constructor calls this
    // before Wire has created them.
    const bool optionRow = layout_.contourSwitch || layout_.pathsOnlySwitch || layout_.vectorStrokesSwitch;
    const Rows r = RowsFor(compact_, optionRow, layout_.panelHeight, layout_.applyButtonY);
    setFixedHeight(r.height);
    title->move(12, r.titleY);
    for (int i = 0; i < 4; ++i) icons[size_t(i)]->move(icons[size_t(i)]->x(), r.iconY);
    for (int k = 0; k < 5; ++k) {
        const int y = r.firstRowY + k * r.rowPitch;
        names[size_t(k)]->setGeometry(12, y, 160, r.nameHeight);
        values[size_t(k)]->setGeometry(170, y, 50, r.nameHeight);
        sliders[size_t(k)]->setGeometry(12, y + r.sliderOffset, 208, 22);
    }
    eraseBackgroundSwitch->move(12, r.eraseY);
    addTextureSwitch->move(12, r.textureY);
    // These three are null until Wire has run, hence the check on each.
    for (QWidget* sw : {static_cast<QWidget*>(contourSwitch), static_cast<QWidget*>(pathsOnlySwitch),
                        static_cast<QWidget*>(vectorStrokesSwitch)})
        if (sw) sw->move(12, r.optionY);
    applyButton->setGeometry(9, r.applyY, 214, r.buttonHeight);
    // An open contour window is placed by its switch, so it has to follow when the rows move.
    if (contourWindow && contourWindow->isVisible()) PlaceContourWindow();
}

void ParameterPanel::SetCompact(bool compact) {
    // FitToViewport calls this on every resize of the viewport; the rows are placed again only
    // when the mode really changes.
    if (compact == compact_) return;
    compact_ = compact;
    PlaceRows();
}

void ParameterPanel::FitToViewport() {
    // Decided for the taller layout (with an option row), so that choosing another
    // effect never changes the rows' spacing.
    if (!viewport_) return;
    // Only the height is used, so the button position can be 0. With the panel at y = 100, the
    // rows turn compact when the viewport is lower than 100 + 469 = 569.
    const Rows tall = RowsFor(false, true, kTallPanelHeight, 0);
    SetCompact(viewport_->height() < y() + tall.height);
}

// Unlike ShowEffect, this shows a name only where the record has a slider and also writes the
// value labels itself.
void ParameterPanel::ShowLoadedRecord(int effect) {
    const Parameters* rec = selection_.params.Find(effect);
    if (!rec) return;
    for (int k = 1; k <= kParamSlotCount; ++k) {
        const size_t s = size_t(k - 1);
        names[s]->setText(rec->HasSlider(k) ? Translate(rec->Name(k)) : QString());
        sliders[s]->setEnabled(rec->HasSlider(k));
        sliders[s]->setValue(rec->Value(k));
        // Read back from the slider, which limits values to its range: a record value of 120 shows
        // as 100. Written even when the slider did not move and so sent no signal.
        values[s]->setText(QString::number(sliders[s]->value()));
    }
    FitNames();
}

// Slots count from 1 while the arrays count from 0. The record is not written here; that takes a
// call to StoreValues.
void ParameterPanel::SliderMoved(int slot) {
    if (slot < 1 || slot > 5) return;
    values[size_t(slot - 1)]->setText(QString::number(sliders[size_t(slot - 1)]->value()));
    emit changed();
}

std::array<int, 5> ParameterPanel::Values() const {
    std::array<int, 5> v{};
    for (int k = 0; k < 5; ++k) v[size_t(k)] = sliders[size_t(k)]->value();
    return v;
}

// Copies all slots, including those whose slider is disabled. Without a record for the selected
// effect nothing happens.
void ParameterPanel::StoreValues() {
    if (Parameters* rec = selection_.params.Find(selection_.selectedEffectNumber))
        for (int k = 1; k <= kParamSlotCount; ++k) rec->SetValue(k, sliders[size_t(k - 1)]->value());
}

bool ParameterPanel::SliderHeld() const {
    return std::any_of(sliders.begin(), sliders.end(), [](const QSlider* s) { return s->isSliderDown(); });
}

void ParameterPanel::ResetEffect() {
    const int effect = selection_.selectedEffectNumber;
    // The record is reset first and the sliders then copy it. A negative number or a refused reset
    // leaves both alone. The labels and the changed signal follow from the sliders that move, so
    // nothing is emitted if all stood at the reset values already.
    if (effect < 0 || !selection_.params.ResetEffect(effect)) return;
    const Parameters* rec = selection_.params.Find(effect);
    for (int k = 1; k <= 5; ++k) sliders[size_t(k - 1)]->setValue(rec->Value(k));
}

void ParameterPanel::ResetSlider(int slot) {
    const int effect = selection_.selectedEffectNumber;
    if (effect < 0 || !selection_.params.ResetSlider(effect, slot)) return;
    sliders[size_t(slot - 1)]->setValue(selection_.params.Find(effect)->Value(slot));
    // Called directly so that the label is written and changed is emitted even when the slider
    // already stood at the reset value.
    SliderMoved(slot);
}

void ParameterPanel::SeedPrompt() {
    QString text = SeedPromptText(FixedSeedOn(), FixedSeed(), LastSeed());
    const QString caption = Translate(QStringLiteral("Random seed"));
    const QString prompt = Translate(QStringLiteral("Seed (empty: automatic)"));
    // The text goes in as the suggestion and comes back as the answer. A cancelled prompt, like an
    // invalid answer, leaves the seed setting as it was and requests no preview.
    if (!prompts_.InputQuery(caption, prompt, text)) return;
    const SeedAnswer answer = ParseSeedAnswer(text);
    if (answer.kind == SeedAnswer::Invalid) return;
    // Automatic mode only switches the fixed seed off; its number is passed back unchanged and so
    // kept.
    if (answer.kind == SeedAnswer::Automatic) SetFixedSeed(false, FixedSeed());
    else SetFixedSeed(true, answer.seed);
    StoreSeedSetting();
    emit previewRequested();
}

void ParameterPanel::RecordHistory() {
    // ApplyHistory moves sliders, and whatever reacts to that may call this. Returning here keeps
    // a step being applied from being recorded as a new one.
    if (applyingHistory_) return;
    ParamHistory* hist = selection_.paramHistory.Find(selection_.selectedEffectNumber);
    const Parameters* rec = selection_.params.Find(selection_.selectedEffectNumber);
    if (!hist || !rec) return;
    // The values come from the record and not from the sliders, so slider moves have to be stored
    // with StoreValues first to be part of the entry.
    hist->Record(rec->Values());
    ShowHistorySteps();
}

int ParameterPanel::FindStep(int delta) const {
    const ParamHistory* hist = selection_.paramHistory.Find(selection_.selectedEffectNumber);
    // With no history the result is -1, which ApplyHistory refuses and ShowHistorySteps shows as
    // no step. UndoStep and RedoStep can thus be called at any time.
    return hist ? hist->FindStep(delta) : -1;
}

void ParameterPanel::ApplyHistory(int index) {
    ParamHistory* hist = selection_.paramHistory.Find(selection_.selectedEffectNumber);
    Parameters* rec = selection_.params.Find(selection_.selectedEffectNumber);
    if (!hist || !rec || index < 0 || index >= int(hist->Entries().size())) return;
    // Stays set until the history has taken the new position, so that the slider signals below
    // cannot record anything in between.
    applyingHistory_ = true;
    const ParamSet& set = hist->Entry(index);
    for (int k = 1; k <= 5; ++k) {
        // The record is written along with the slider, so both hold the restored values without a
        // call to StoreValues.
        rec->SetValue(k, set[size_t(k - 1)]);
        sliders[size_t(k - 1)]->setValue(set[size_t(k - 1)]);
        values[size_t(k - 1)]->setText(QString::number(set[size_t(k - 1)]));
    }
    hist->Apply(index);
    applyingHistory_ = false;
    ShowHistorySteps();
    emit changed();
}

void ParameterPanel::ShowHistorySteps() {
    const bool undo = FindStep(-1) >= 0, redo = FindStep(+1) >= 0;
    // Only the look changes. The icons still take clicks, and one without a step to go to ends at
    // the index check in ApplyHistory.
    icons[0]->setPixmap(SvgIconPixmap(QStringLiteral("undo"), StepIconColor(undo), 16));
    icons[1]->setPixmap(SvgIconPixmap(QStringLiteral("redo"), StepIconColor(redo), 16));
    icons[0]->setProperty("enabledLook", undo);
    icons[1]->setProperty("enabledLook", redo);
}

void ParameterPanel::RevealIcons() {
    // The fader exists only once Wire has created it.
    if (!iconFader) return;
    iconFader->Reveal();
    ShowHistorySteps();
}

void ParameterPanel::RetranslateNames(int effect) {
    // An effect number is category times 100 plus index: 312 is category 3, index 12. The table is
    // indexed directly below, so the range is checked first; 325 is refused for its index 25, and
    // -5 for its index -5.
    const int category = effect / 100, index = effect % 100;
    if (category < 0 || category > 9 || index < 0 || index > 19) return;
    const Parameters& rec = selection_.params.Params[size_t(category)][size_t(index)];
    for (int k = 0; k < 5; ++k) {
        const QString name = rec.Name(k + 1);
        names[size_t(k)]->setText(Translate(name));
        // A slot counts as used here when its name is not empty. The values are left alone, and
        // the names are not fitted until FitNames is called.
        sliders[size_t(k)]->setEnabled(!name.isEmpty());
    }
}

void ParameterPanel::FitNames() {
    StartLabelScrolling(ScrollingLabels::SliderNames, {names.begin(), names.end()});
}

void ParameterPanel::EraseBackgroundClick() {
    // The option is flipped and the switch then set from it, so the option decides even if the two
    // had differed. The other option switches work the same way.
    options_.eraseBackground = !options_.eraseBackground;
    eraseBackgroundSwitch->setChecked(options_.eraseBackground);
    emit previewRequested();
}

void ParameterPanel::ContourClick() {
    options_.drawContours = !options_.drawContours;
    contourSwitch->setChecked(options_.drawContours);
    if (options_.drawContours) ShowContourWindow();
    else HideContourWindow();
    emit previewRequested();
}

void ParameterPanel::PathsOnlyClick() {
    options_.svgPathsOnly = !options_.svgPathsOnly;
    // The advanced contour colour and width are copied on each click, whether it turns the option
    // on or off. The options keep these copies when the settings change later, until the next
    // click.
    options_.svgPathColor = AdvContourColor;
    options_.svgPathWidth = AdvContourWidth;
    pathsOnlySwitch->setChecked(options_.svgPathsOnly);
    emit previewRequested();
}

void ParameterPanel::VectorStrokesClick() {
    options_.paletteKnifeVector = !options_.paletteKnifeVector;
    vectorStrokesSwitch->setChecked(options_.paletteKnifeVector);
    // The option has its new value before either signal goes out, and the change of form is
    // announced before the new preview is requested.
    emit vectorFormSwitched();
    emit previewRequested();
}

void ParameterPanel::ShowContourWindow() {
    contourWindow->SetColor(options_.contourColor);
    // Placed before it is shown, so that it does not appear at its old position first.
    PlaceContourWindow();
    contourWindow->show();
    contourWindow->raise();
    if (auto* effect = contourWindow->graphicsEffect()) effect->setEnabled(true);
}

void ParameterPanel::HideContourWindow() {
    if (!contourWindow) return;
    // The window's graphics effect is switched off while it is hidden and on again in
    // ShowContourWindow.
    if (auto* effect = contourWindow->graphicsEffect()) effect->setEnabled(false);
    contourWindow->hide();
}

void ParameterPanel::PlaceContourWindow() {
    const QWidget* w = contourWindow;
    // Both positions are mapped to window_, the contour window's parent, because move expects the
    // parent's coordinates.
    const int rightPanelX = rightColumn_->mapTo(window_, QPoint(0, 0)).x();
    int x = rightPanelX - 12 - w->width();
    int y = contourSwitch->mapTo(window_, QPoint(0, 0)).y() - 20;
    x = std::max(x, 8);
    y = std::max(y, 8);
    // In a window 700 high, a box 300 high beside a switch at y = 500 would start at 480 and end
    // at 780, beyond 692, so it moves up to 700 - 300 - 8 = 392.
    if (y + w->height() > window_->height() - 8) y = window_->height() - w->height() - 8;
    contourWindow->move(x, y);
}

void ParameterPanel::ContourColorChanged(uint32_t argb) {
    // Stops repeated reports of one colour from requesting a preview each time.
    if (argb == options_.contourColor) return;
    options_.contourColor = argb;
    emit previewRequested();
}

bool ParameterPanel::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // The resize is only observed: returning false lets the viewport handle it as usual.
    if (watched == viewport_) {
        if (type == QEvent::Resize) FitToViewport();
        return false;
    }
    if (watched == title) {
        if (type == QEvent::MouseButtonDblClick) {
            ResetEffect();
            return true;
        }
        if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            SeedPrompt();
            return true;
        }
    }
    // The move is not consumed; it goes on to the base class below, after the icons have been
    // revealed.
    if (type == QEvent::MouseMove &&
        (watched == title || std::find(icons.begin(), icons.end(), watched) != icons.end()))
        RevealIcons();
    for (int k = 0; k < 5; ++k)
        if (watched == names[size_t(k)] && type == QEvent::MouseButtonDblClick) {
            ResetSlider(k + 1);
            return true;
        }
    // The icons act when the left button is released, and returning true ends the handling of that
    // event there.
    if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == icons[0]) {
            UndoStep();
            return true;
        }
        if (watched == icons[1]) {
            RedoStep();
            return true;
        }
        if (watched == icons[2]) {
            emit loadClicked();
            return true;
        }
        if (watched == icons[3]) {
            emit saveClicked();
            return true;
        }
    }
    return RoundedRect::eventFilter(watched, event);
}

} // namespace tq
