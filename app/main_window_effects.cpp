// The effect side of the main window: the six category lists, the parameter panel
// with its five sliders, the live preview, applying an effect with the progress bar,
// pausing and cancelling, and the parameter history.
#include "app/main_window.h"

#include "app/effects/contour_color_window.h"
#include "app/effects/param_icon_fader.h"
#include "app/effects/pause_dialog.h"
#include "app/shell/switch_box.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "core/advanced_settings.h"
#include "core/translation.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "workflow/effect_catalogue.h"
#include "workflow/seed_prompt.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Mouse gestures on the parameter panel's labels, the pause button and the icons.
class EffectPanelEvents : public QObject {
public:
    // Passing the window as QObject parent ties the filter's lifetime to it, so form_ needs no
    // ownership here.
    explicit EffectPanelEvents(MainWindow* form) : QObject(form), form_(form) {}

protected:
    // Gestures handled completely return true and stop here. Moves, hovers and the rest fall
    // through to the base class, so the watched widget still gets them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == form_->ParamsLabel) {
            if (type == QEvent::MouseButtonDblClick) {
                form_->ParamsLabelDblClick();
                return true;
            }
            if (type == QEvent::MouseButtonRelease &&
                static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                form_->ParamsLabelRightClick();
                return true;
            }
        }
        if (type == QEvent::MouseMove &&
            (watched == form_->ParamsLabel ||
             std::find(form_->ParamIcons.begin(), form_->ParamIcons.end(), watched) != form_->ParamIcons.end()))
            form_->ParamsLabelMouseMove();
        // The arrays count from 0 while the slot handlers count from 1, hence k + 1.
        for (int k = 0; k < 5; ++k)
            if (watched == form_->ParamLabels[k] && type == QEvent::MouseButtonDblClick) {
                form_->ParamLabelDblClick(k + 1);
                return true;
            }
        // The event type is tested before the cast, because only mouse events may be read as
        // QMouseEvent.
        if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (watched == form_->PauseRect) {
                form_->PauseRectClick();
                return true;
            }
            // The icon indexes follow the order of iconNames in WireEffectCommands: undo, redo,
            // load, save.
            if (watched == form_->ParamIcons[0]) {
                form_->SkSvgParamUndoClick();
                return true;
            }
            if (watched == form_->ParamIcons[1]) {
                form_->SkSvgParamRedoClick();
                return true;
            }
            if (watched == form_->ParamIcons[2]) {
                form_->SkSvg44Click();
                return true;
            }
            if (watched == form_->ParamIcons[3]) {
                form_->SkSvg45Click();
                return true;
            }
        }
        for (QListWidget* list : form_->ListBoxes) {
            // The filter sits on each list's viewport, not on the list, and the mouse position is
            // in viewport coordinates, which is what itemAt expects.
            if (watched != list->viewport()) continue;
            if (type == QEvent::MouseMove) {
                QListWidgetItem* item = list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                // Colours change only when the pointer reaches another item. Over blank space
                // itemAt returns null, which un-highlights the old item and highlights nothing.
                if (item != hovered_) {
                    SetEffectItemHover(hovered_, false);
                    hovered_ = item;
                    SetEffectItemHover(hovered_, true);
                }
            } else if (type == QEvent::Leave) {
                SetEffectItemHover(hovered_, false);
                hovered_ = nullptr;
            }
        }
        // Leaving restores 0x26FFFFFF, the same fill ShowPauseButton gives the button when it
        // appears.
        if (watched == form_->PauseRect && (type == QEvent::Enter || type == QEvent::Leave))
            form_->PauseRect->SetFillColor(
                ToQColor(ThemeColor(type == QEvent::Enter ? 0x4DFFFFFFu : 0x26FFFFFFu)));
        return QObject::eventFilter(watched, event);
    }

private:
    // Hovered: the accent colour in the light theme, white in the dark one; otherwise
    // the list's own text colour.
    static void SetEffectItemHover(QListWidgetItem* item, bool hover) {
        if (!item) return;
        if (hover) item->setForeground(ToQColor(IsLightTheme() ? 0xFF61B9D2u : 0xFFFFFFFFu));
        else item->setData(Qt::ForegroundRole, QVariant());
    }

    MainWindow* form_;
    // One pointer serves all the lists, as the mouse is over one item at a time; null means that
    // none is highlighted.
    QListWidgetItem* hovered_ = nullptr;  // FHoveredEffectItem
};

} // namespace

// An effect counts as available when the dispatch table has a procedure for it; the lists may show
// effects that have none.
bool MainWindow::EffectAvailable(int effect) { return FindEffectProc(effect) != nullptr; }

void MainWindow::WireEffectCommands() {
    // The records must be filled before the UpdateListboxes call at the end, which reads names,
    // values and slider states from them.
    selection_.params.InitializeParameters();
    auto* events = new EffectPanelEvents(this);
    FEffectPanelEvents = events;
    // Found by object name and used at once, so ParamsRect must already hold a label of this name.
    // The same goes for the four icons below.
    ParamsLabel = ParamsRect->findChild<QLabel*>(QStringLiteral("ParamsLabel"));
    ParamsLabel->setToolTip(Translate(
        QStringLiteral("Double-click to reset this effect's parameters\r\nRight-click to set the random seed")));
    ParamsLabel->installEventFilter(events);
    for (int k = 0; k < 5; ++k) {
        ParamLabels[k]->setToolTip(Translate(QStringLiteral("Double-click to reset this slider")));
        ParamLabels[k]->installEventFilter(events);
        // k is captured by value, so each slider keeps its own number and reports slots 1 to 5.
        connect(TrackBars[k], &QSlider::valueChanged, this, [this, k] { TrackBarTracking(k + 1); });
    }
    const char* const iconNames[4] = {"SkSvgParamUndo", "SkSvgParamRedo", "SkSvg44", "SkSvg45"};
    const char* const iconHints[4] = {"Undo parameter change", "Redo parameter change", "Load parameter file",
                                      "Save parameter file"};
    for (int i = 0; i < 4; ++i) {
        ParamIcons[i] = ParamsRect->findChild<QLabel*>(QString::fromLatin1(iconNames[i]));
        ParamIcons[i]->setToolTip(Translate(QString::fromLatin1(iconHints[i])));
        ParamIcons[i]->setCursor(Qt::PointingHandCursor);
        ParamIcons[i]->installEventFilter(events);
        // With tracking on, moves arrive without a button held; otherwise merely passing over the
        // icons would not reveal them.
        ParamIcons[i]->setMouseTracking(true);
    }
    ParamsLabel->setMouseTracking(true);
    FParamIconFader = new ParamIconFader(ParamIcons, this);

    // The category lists.
    for (QListWidget* list : ListBoxes) {
        list->viewport()->setMouseTracking(true);
        list->viewport()->installEventFilter(events);
    }
    // List k holds category k + 1, so the row clicked in ListBoxes[2] belongs to category 3.
    for (int k = 0; k < kEffectCategoryCount; ++k)
        connect(ListBoxes[size_t(k)], &QListWidget::itemClicked, this, [this, k](QListWidgetItem* item) {
            ListBoxItemClick(k + 1, ListBoxes[size_t(k)]->row(item));
        });

    // Option switches shown for particular effects: one row between the fixed switches
    // and the apply button.
    auto makeSwitch = [this](const char* name, const char* text) {
        auto* sw = new SwitchBox(Translate(QString::fromLatin1(text)), ParamsRect);
        sw->setObjectName(QString::fromLatin1(name));
        // The three switches share one rectangle and start hidden, so two shown together would
        // cover each other. PanelLayoutFor decides which one appears.
        sw->setGeometry(12, 362, 208, 22);
        sw->hide();
        return sw;
    };
    ContourSwitch = makeSwitch("ContourSwitch", "Draw shape contours");
    PathsOnlySwitch = makeSwitch("PathsOnlySwitch", "Contours only (SVG)");
    VectorStrokesSwitch = makeSwitch("VectorStrokesSwitch", "SVG format");
    // The switches act on clicks; the drawn state follows the fields.
    connect(ContourSwitch, &QCheckBox::clicked, this, &MainWindow::ContourSwitchClick);
    connect(PathsOnlySwitch, &QCheckBox::clicked, this, &MainWindow::PathsOnlySwitchClick);
    connect(VectorStrokesSwitch, &QCheckBox::clicked, this, &MainWindow::VectorStrokesSwitchClick);
    // This drops all earlier receivers of toggled, so a change made by code has no effect and the
    // click handler alone acts.
    disconnect(EraseBackgroundSwitch, &QCheckBox::toggled, nullptr, nullptr);
    connect(EraseBackgroundSwitch, &QCheckBox::clicked, this, &MainWindow::EraseBdSwitchClick);
    connect(AddTextureSwitch, &QCheckBox::clicked, this, [this] { RequestEffectPreview(); });
    contourColorWindow = new ContourColorWindow(this);
    contourColorWindow->hide();
    connect(contourColorWindow, &ContourColorWindow::ColorChanged, this, &MainWindow::ContourColorChanged);

    // Apply, live preview, pause.
    connect(Button1, &QPushButton::clicked, this, &MainWindow::Button1Click);
    connect(UpdatePreviewTimer, &QTimer::timeout, this, &MainWindow::UpdatePreviewTimerTimer);
    PauseRect->setCursor(Qt::PointingHandCursor);
    PauseRect->installEventFilter(events);
    PauseSvg = new QLabel(PauseRect);
    PauseSvg->setObjectName(QStringLiteral("PauseSvg"));
    PauseSvg->setPixmap(SvgIconPixmap(QStringLiteral("pause"), 0xFFFFFFFF, 10));
    // The icon and the text let the mouse through, so a press lands on PauseRect, the widget the
    // event filter compares against.
    PauseSvg->setAttribute(Qt::WA_TransparentForMouseEvents);
    PauseLabel = new QLabel(PauseRect);
    PauseLabel->setObjectName(QStringLiteral("PauseLabel"));
    PauseLabel->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 12px; }"));
    PauseLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Esc is not a window shortcut: a shortcut would take the key before the open
    // panel or tool (resize, crop, rotation) that closes on it. The window's own key
    // handler triggers this action for an Esc nothing else took.
    EscAction = new QAction(this);
    EscAction->setObjectName(QStringLiteral("EscAction"));
    connect(EscAction, &QAction::triggered, this, [this] {
        if (IsEffectRunning()) AskInterruptProcessing();
    });
    addAction(EscAction);

    // One-shot commands: the top bar's clear-canvas button, and the keys.
    if (QToolButton* clear = mainBar_->clearCanvasButton)
        connect(clear, &QToolButton::clicked, this, &MainWindow::ClearCanvasClick);
    auto* enhance = new QAction(this);
    enhance->setObjectName(QStringLiteral("AutoEnhanceAction"));
    enhance->setShortcut(QKeySequence(Qt::Key_E));
    enhance->setShortcutContext(Qt::WindowShortcut);
    connect(enhance, &QAction::triggered, this, &MainWindow::LabelEnhanceClick);
    addAction(enhance);
    auto* clearKey = new QAction(this);
    clearKey->setObjectName(QStringLiteral("ClearCanvasAction"));
    clearKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    clearKey->setShortcutContext(Qt::WindowShortcut);
    connect(clearKey, &QAction::triggered, this, &MainWindow::ClearCanvasClick);
    addAction(clearKey);

    // A full reset puts the factory parameters back and shows the painting effect.
    connect(this, &MainWindow::FullResetDone, this, [this] {
        selection_.params.InitializeParameters();
        UpdateListboxes(ListBoxes[2], 0);
    });
    // Category 3 numbers start at 300, so the row is the remainder: effect 304 selects row 4.
    UpdateListboxes(ListBoxes[2], selection_.selectedEffectNumber - 300);
}

// ---- Lists ------------------------------------------------------------------------

void MainWindow::ListBoxItemClick(int category, int index) {
    if (category < 1 || category > kEffectCategoryCount) return;
    // The hundreds give the category and the rest the row: category 4, row 6 is effect 406.
    // SelectEffectByNumber goes the other way through EffectListPosition.
    selection_.selectedEffectNumber = category * 100 + index;
    UpdateListboxes(ListBoxes[size_t(category - 1)], index);
    // UpdateListboxes has already armed the preview timer, but it can fire only once the event
    // loop runs again, so the defaults are loaded before that preview.
    colours_.LoadDefaultsFor(selection_.selectedEffectNumber);
    // Effects listed but not built yet say so.
    if (!EffectAvailable(selection_.selectedEffectNumber))
        ShowMessage(QStringLiteral("This effect is not available yet."));
}

// The effect shown comes from selection_; list and index only mark the row. Callers must therefore
// set selectedEffectNumber first, or the sliders and the marked row disagree.
void MainWindow::UpdateListboxes(QListWidget* list, int index) {
    const int effect = selection_.selectedEffectNumber;
    // 1-4. Names, values and enabled sliders of the record.
    if (const Parameters* rec = selection_.params.Find(effect)) {
        for (int k = 1; k <= 5; ++k) {
            ParamLabels[size_t(k - 1)]->setText(rec->Name(k).isEmpty() ? QString() : Translate(rec->Name(k)));
            // A changed value emits valueChanged, and TrackBarTracking then updates the number
            // beside the slider. An equal value emits nothing.
            TrackBars[size_t(k - 1)]->setValue(rec->Value(k));
            TrackBars[size_t(k - 1)]->setEnabled(rec->HasSlider(k));
        }
    }
    // 5-6. Only the used list keeps a selection.
    for (QListWidget* other : ListBoxes)
        if (other != list) {
            other->setCurrentRow(-1);
            other->clearSelection();
        }
    if (list) list->setCurrentRow(index);
    UpdateEffectAccent(list, index);
    // 7-8. Option switches and the panel's height.
    const EffectPanelLayout layout = PanelLayoutFor(effect);
    // Visibility comes from the effect's layout, while the checked states come from options_, so a
    // choice carries over when the user moves between effects.
    ContourSwitch->setVisible(layout.contourSwitch);
    PathsOnlySwitch->setVisible(layout.pathsOnlySwitch);
    VectorStrokesSwitch->setVisible(layout.vectorStrokesSwitch);
    ContourSwitch->setChecked(options_.drawContours);
    PathsOnlySwitch->setChecked(options_.svgPathsOnly);
    VectorStrokesSwitch->setChecked(options_.paletteKnifeVector);
    ParamsRect->setFixedHeight(layout.panelHeight);
    Button1->move(Button1->x(), layout.applyButtonY);
    EraseBackgroundSwitch->setEnabled(EffectAllowsEraseBackground(effect));
    // 10. The contour colour window goes with its switch.
    if (!layout.contourSwitch) HideContourColorWindow();
    // 11.
    SetupUILabelMarquee();
    // Armed explicitly, because two effects with equal slider values would emit no valueChanged
    // and get no preview.
    ArmPreviewTimer();
    UpdateParamHistoryIcons();
}

void MainWindow::UpdateEffectAccent(QListWidget* list, int index) {
    // The bar is made once on first use and then moved from list to list. The skip property marks
    // it to be left out of theme recolouring.
    if (!FEffectAccentBar) {
        auto* bar = new RoundedRect(nullptr, QStringLiteral("FEffectAccentBar"));
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->SetFillColor(ToQColor(0xFF61B9D2));
        bar->setProperty(kThemeSkipProperty, true);
        bar->cornerRadius = 2;
        FEffectAccentBar = bar;
        FEffectAccentBar->setParent(this);
    }
    FEffectAccentBar->hide();
    // With no list, a row out of range or a collapsed list, the bar simply stays hidden.
    if (!list || index < 0 || index >= list->count() || !list->isVisible()) return;
    QWidget* host = list->parentWidget() ? list->parentWidget() : list;
    // Changing the parent hides a widget in Qt, so the bar needs the show call at the end even if
    // it was visible before.
    FEffectAccentBar->setParent(host);
    // The item's rectangle is in viewport coordinates and must be mapped to the host the bar lives
    // in. For an item 30 high the 18-high bar starts 6 below its top.
    const QRect r = list->visualItemRect(list->item(index));
    const QPoint at = list->viewport()->mapTo(host, r.topLeft());
    // The bar sits in the item's indent, vertically centred on it.
    FEffectAccentBar->setGeometry(at.x() + 10, at.y() + (r.height() - 18) / 2, 4, 18);
    FEffectAccentBar->raise();
    FEffectAccentBar->show();
}

void MainWindow::SelectEffectByNumber(int effect) {
    int category = 0, index = 0;
    // A number with no place in the lists changes nothing, neither the selection nor the panel.
    if (!EffectListPosition(effect, category, index)) return;
    selection_.selectedEffectNumber = effect;
    // The category opens before UpdateListboxes, because the accent bar is placed only beside a
    // visible list.
    SetExpanderOpen(category - 1, true);  // the five others close
    UpdateListboxes(ListBoxes[size_t(category - 1)], index);
}

// ---- Sliders and resets -----------------------------------------------------------

void MainWindow::TrackBarTracking(int slot) {
    if (slot < 1 || slot > 5) return;
    ParamPercentLabels[size_t(slot - 1)]->setText(QString::number(TrackBars[size_t(slot - 1)]->value()));
    ArmPreviewTimer();
}

void MainWindow::ParamsLabelDblClick() {
    const int effect = selection_.selectedEffectNumber;
    // A negative number means that no effect is selected. Find is dereferenced below without a
    // check, relying on ResetEffect to succeed only for an effect that has a record.
    if (effect < 0 || !selection_.params.ResetEffect(effect)) return;
    const Parameters* rec = selection_.params.Find(effect);
    for (int k = 1; k <= 5; ++k) TrackBars[size_t(k - 1)]->setValue(rec->Value(k));
}

void MainWindow::ParamLabelDblClick(int slot) {
    const int effect = selection_.selectedEffectNumber;
    if (effect < 0 || !selection_.params.ResetSlider(effect, slot)) return;
    TrackBars[size_t(slot - 1)]->setValue(selection_.params.Find(effect)->Value(slot));
    // Called directly because setValue emits nothing when the slider already stands at the
    // default; the number and the preview are refreshed either way.
    TrackBarTracking(slot);
}

void MainWindow::ParamsLabelRightClick() {
    QString text = SeedPromptText(FixedSeedOn(), FixedSeed(), LastSeed());
    const QString title = Translate(QStringLiteral("Random seed"));
    const QString prompt = Translate(QStringLiteral("Seed (empty: automatic)"));
    // The prompt edits text in place; if it is dismissed, the seed stays as it was.
    if (!prompts_.InputQuery(title, prompt, text)) return;
    const SeedAnswer answer = ParseSeedAnswer(text);
    if (answer.kind == SeedAnswer::Invalid) return;
    // Automatic only switches the fixed seed off and passes the stored number back unchanged. An
    // invalid answer has already returned above, before anything is stored.
    if (answer.kind == SeedAnswer::Automatic) SetFixedSeed(false, FixedSeed());
    else SetFixedSeed(true, answer.seed);
    StoreSeedSetting();
    RequestEffectPreview();
}

// ---- Preview and apply -------------------------------------------------------------

void MainWindow::ArmPreviewTimer() {
    // A running timer is not restarted, so a stream of slider changes cannot keep pushing the
    // preview back: it comes one interval after the first change.
    if (!UpdatePreviewTimer->isActive()) UpdatePreviewTimer->start();
}

void MainWindow::UpdatePreviewTimerTimer() {
    // 1. Nothing to preview.
    if (!pictures_.source) {
        UpdatePreviewTimer->stop();
        return;
    }
    // 2. No preview while a thumb is held: tick again later.
    for (QSlider* s : TrackBars)
        if (s->isSliderDown()) {
            UpdatePreviewTimer->start();
            return;
        }
    // 3-4. Store the sliders into the selected effect's record and its history.
    UpdatePreviewTimer->stop();
    const int effect = selection_.selectedEffectNumber;
    // Between ticks the sliders are ahead of the record. This is where the two meet, and the
    // history takes its entry from the record, so the values are written first.
    if (Parameters* rec = selection_.params.Find(effect)) {
        for (int k = 1; k <= 5; ++k) rec->SetValue(k, TrackBars[size_t(k - 1)]->value());
        RecordParamHistory();
    }
    // 5.
    if (effect >= 0)
        ProcessEffect(effect, TrackBars[0]->value(), TrackBars[1]->value(), TrackBars[2]->value(),
                      TrackBars[3]->value(), TrackBars[4]->value(), true);
}

void MainWindow::Button1Click() {
    HideContourColorWindow();
    const int effect = selection_.selectedEffectNumber;
    if (effect < 0) return;
    // The notice appears only with a picture open; without one the call goes on to ProcessEffect.
    if (pictures_.result && !EffectAvailable(effect)) {
        ShowMessage(QStringLiteral("This effect is not available yet."));
        return;
    }
    // Values come straight from the sliders and not from the record, so applying does not depend
    // on a pending preview tick having stored them.
    ProcessEffect(effect, TrackBars[0]->value(), TrackBars[1]->value(), TrackBars[2]->value(),
                  TrackBars[3]->value(), TrackBars[4]->value(), false);
}

void MainWindow::RequestEffectPreview() {
    if (!pictures_.result || selection_.selectedEffectNumber == -1) return;
    // The generation is raised before the timer is armed. Changes that do not come from a slider,
    // such as a new seed or the texture switch, take this path.
    ++run_.previewGeneration;
    ArmPreviewTimer();
}

void MainWindow::SourceImageChanged() {
    if (!pictures_.result || !pictures_.source) return;
    ++run_.previewGeneration;
    Image1->update();
    ArmPreviewTimer();
}

// ---- Pause --------------------------------------------------------------------------

void MainWindow::ShowPauseButton(bool show) {
    // Text, size and place are set only when the button goes from hidden to visible. The label
    // must be sized before PlacePauseButton, which reads its width.
    if (show && !PauseRect->isVisible()) {
        PauseLabel->setText(Translate(QStringLiteral("Pause")));
        PauseRect->setToolTip(Translate(QStringLiteral("Pause processing (Esc)")));
        PauseLabel->adjustSize();
        PlacePauseButton();
        PauseRect->SetFillColor(ToQColor(ThemeColor(0x26FFFFFFu)));
    }
    PauseRect->setVisible(show);
    if (show) PauseRect->raise();
}

void MainWindow::PlacePauseButton() {
    // Right of the progress pill, 21 before the theme icon.
    QWidget* icon = title_->ThemeIcon();
    // The button grows to the left from a fixed right edge. With the icon at 800 and a label 40
    // wide, r is 779, the content 55 and the button 74, so it starts at 705; the icon sits at 9
    // and the text at 24 inside it.
    const int r = icon->x() - 21;
    const int contentW = 15 + PauseLabel->width();
    const int w = contentW + 19;
    PauseRect->setGeometry(r - w, (title_->height() - 23) / 2 + 2, w, 23);
    const int iconX = (w - contentW) / 2;
    PauseSvg->setGeometry(iconX, 6, 10, 10);
    PauseLabel->move(iconX + 15, (23 - PauseLabel->height()) / 2);
}

void MainWindow::PauseRectClick() {
    // During a batch run a click does nothing here; keyPressEvent makes the same exception for
    // Esc.
    if (IsEffectRunning() && !run_.batchRunning.load()) AskInterruptProcessing();
}

void MainWindow::AskInterruptProcessing() {
    // The effect stays paused for as long as the dialog is asked, including the rounds after a
    // save, and is released once at the end.
    SetEffectPaused(true);
    PauseDialog* dialog = CreatePauseWindow(this);
    auto now = [this]() -> qint64 {
        // PauseClock, when set, replaces the clock. Otherwise one timer, started on first use,
        // serves all later calls; only differences between readings matter.
        if (PauseClock) return PauseClock();
        static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
        return t.elapsed();
    };
    int result = PauseDialog::Cancel;
    for (;;) {
        // Taken anew each round, so the half second counts from the latest showing: a Cancel after
        // 120 ms shows the dialog again, one after 800 ms ends the loop.
        const qint64 shownAt = now();
        result = RunPauseDialog ? RunPauseDialog(dialog) : dialog->exec();
        if (result == PauseDialog::Yes) {
            // Save the picture as it stands, then ask again.
            if (SaveCurrentImage) SaveCurrentImage();
            continue;
        }
        // The Esc that opened the dialog must not close it at once.
        if (result == PauseDialog::Cancel && now() - shownAt < 500) continue;
        break;
    }
    delete dialog;
    // The run may have ended while the dialog was open, so it is checked again before cancelling.
    // The flag is set before the pause is lifted, so the effect resumes with the request already
    // in place.
    if (result == PauseDialog::Abort && IsEffectRunning()) run_.cancel = true;
    SetEffectPaused(false);
}

// ---- Parameter history ---------------------------------------------------------------

void MainWindow::RecordParamHistory() {
    // Nothing is recorded while ApplyParamHistory writes its values, so replaying a step cannot
    // add one.
    if (FParamHistApplying) return;
    ParamHistory* hist = selection_.paramHistory.Find(selection_.selectedEffectNumber);
    const Parameters* rec = selection_.params.Find(selection_.selectedEffectNumber);
    if (!hist || !rec) return;
    hist->Record(rec->Values());
    UpdateParamHistoryIcons();
}

int MainWindow::FindParamHistStep(int delta) {
    const ParamHistory* hist = selection_.paramHistory.Find(selection_.selectedEffectNumber);
    // Returns the index of the entry one step back (-1) or forward (+1); a negative result means
    // there is none.
    return hist ? hist->FindStep(delta) : -1;
}

void MainWindow::ApplyParamHistory(int index) {
    ParamHistory* hist = selection_.paramHistory.Find(selection_.selectedEffectNumber);
    Parameters* rec = selection_.params.Find(selection_.selectedEffectNumber);
    // The range check lets a caller pass the -1 of FindParamHistStep straight in; it is then
    // ignored.
    if (!hist || !rec || index < 0 || index >= int(hist->Entries().size())) return;
    FParamHistApplying = true;
    const ParamSet& set = hist->Entry(index);
    for (int k = 1; k <= 5; ++k) {
        // Record, slider and number are all written here: the slider emits nothing if its value is
        // unchanged, and the record would otherwise wait for the next tick.
        rec->SetValue(k, set[size_t(k - 1)]);
        TrackBars[size_t(k - 1)]->setValue(set[size_t(k - 1)]);
        ParamPercentLabels[size_t(k - 1)]->setText(QString::number(set[size_t(k - 1)]));
    }
    hist->Apply(index);
    // The flag covers only the writes above. The tick armed below comes later, with the flag down,
    // and passes the same values to RecordParamHistory.
    FParamHistApplying = false;
    UpdateParamHistoryIcons();
    ArmPreviewTimer();
}


void MainWindow::UpdateParamHistoryIcons() {
    if (!ParamIcons[0]) return;
    const bool undo = FindParamHistStep(-1) >= 0, redo = FindParamHistStep(+1) >= 0;
    ParamIcons[0]->setPixmap(SvgIconPixmap(QStringLiteral("undo"), StepIconColor(undo), 16));
    ParamIcons[1]->setPixmap(SvgIconPixmap(QStringLiteral("redo"), StepIconColor(redo), 16));
    // The property and the colour change the look alone; the icons are not disabled and still
    // receive clicks when no step is left.
    ParamIcons[0]->setProperty("enabledLook", undo);
    ParamIcons[1]->setProperty("enabledLook", redo);
}

void MainWindow::ParamsLabelMouseMove() {
    // Mouse moves can arrive before the fader has been created, as the event filter is installed
    // first.
    if (!FParamIconFader) return;
    FParamIconFader->Reveal();
    UpdateParamHistoryIcons();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Only a plain Esc during a single running effect is taken. Other keys, Esc with a modifier
    // and Esc in a batch go on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && IsEffectRunning() &&
        !run_.batchRunning) {
        EscAction->trigger();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tq
