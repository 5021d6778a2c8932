/*
 * Turns menu items, keys and buttons into calls on the window's parts. Menu names go through
 * RunMenuItem; keys go through KeyDown, which asks the focus handling, the open side panel and
 * then the shortcuts. Both routes share the small command methods, many of which test for a
 * picture, running work or an open panel and otherwise do nothing. Panel commands follow one
 * pattern: build the panel, set its callbacks, theme it, show it, then give it focus or data.
 * Applied textures and blends come back through a callback that sets the stage's result, saves a
 * snapshot and redraws.
 */
#include "app/window_commands.h"

#include "app/main_window.h"
#include "app/brushes/manual_brush_window.h"

#include "app/brushes/brush_optimizer_panel.h"
#include "app/brushes/brush_picker_panel.h"
#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_command.h"
#include "app/canvas/crop_tool.h"
#include "app/canvas/fine_rotation_tool.h"
#include "app/canvas/picture_geometry.h"
#include "app/batch/batch_panel.h"
#include "app/canvas/picture_opening.h"
#include "app/script_editor/script_editor_window.h"
#include "app/canvas/picture_saving.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/workspace_area.h"
#include "app/dialogs/advanced_settings_dialog.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/help_pages.h"
#include "app/dialogs/print_window.h"
#include "app/dialogs/resize_panel.h"
#include "app/dialogs/update_box.h"
#include "app/effects/effect_chooser.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/quick_picture_commands.h"
#include "app/effects/lut_tool_box.h"
#include "app/panels/combine_panel.h"
#include "app/panels/frame_application.h"
#include "app/panels/lut_panel.h"
#include "app/panels/tile_set_panel.h"
#include "app/panels/frame_panel.h"
#include "app/panels/panel_gallery_view.h"
#include "app/panels/side_panel_host.h"
#include "app/panels/texture_panel.h"
#include "app/shell/key_router.h"
#include "app/shell/keyboard_focus.h"
#include "app/shell/label_scrolling.h"
#include "app/shell/main_bar.h"
#include "app/shell/main_menu.h"
#include "app/shell/press_look.h"
#include "app/shell/theme.h"
#include "app/window_language.h"
#include "app/window_lifetime.h"
#include "core/debug_log.h"
#include "core/languages.h"
#include "core/maker_site.h"
#include "core/picture_repository.h"
#include "core/settings.h"
#include "core/shortcut_keys.h"
#include "core/translation.h"
#include "effects/stylize/brush_frame_task.h"
#include "engine/kept_pictures.h"
#include "engine/texture_overlay.h"
#include "vector/outline_overlay.h"
#include "vector/pending_vector_result.h"
#include "workflow/colour_choices.h"
#include "workflow/side_panel_rules.h"
#include "workspace/work_pictures.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <string>
#include <vector>

namespace tq {

WindowCommands::WindowCommands(MainWindow& window) : QObject(&window), w_(window) {}

// Call once: a second call would add another pair of actions with the same keys, and Qt treats a
// key shared by two enabled actions as ambiguous and triggers neither. The actions sit on the
// window itself through addAction, so their shortcuts work without a menu or tool bar showing
// them.
void WindowCommands::Wire() {
    openAction = new QAction(Translate(QStringLiteral("Open")), &w_);
    openAction->setObjectName(QStringLiteral("openAction"));
    openAction->setShortcut(QKeySequence::Open);
    openAction->setShortcutContext(Qt::WindowShortcut);
    connect(openAction, &QAction::triggered, &w_.Opening(), &PictureOpening::OpenDialog);
    w_.addAction(openAction);
    connect(w_.Bar().menuButton, &QToolButton::clicked, this, &WindowCommands::ToggleMenu);
    fullScreenAction = new QAction(Translate(QStringLiteral("Full screen")), &w_);
    fullScreenAction->setObjectName(QStringLiteral("fullScreenAction"));
    fullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    fullScreenAction->setShortcutContext(Qt::WindowShortcut);
    connect(fullScreenAction, &QAction::triggered, this, &WindowCommands::ToggleFullScreen);
    w_.addAction(fullScreenAction);
}

// ---- The menu ------------------------------------------------------------------------

namespace {

std::vector<QWidget*> MenuItems(const MainMenu& menu) {
    return {menu.Items().begin(), menu.Items().end()};
}

} // namespace

// IsOpen is read after ButtonClick because the click is what opens or closes the menu; read
// earlier, scrolling would start on closing and stop on opening.
void WindowCommands::ToggleMenu() {
    MainMenu* menu = w_.Menu();
    if (!menu) return;
    menu->ButtonClick();
    if (menu->IsOpen()) StartLabelScrolling(ScrollingLabels::Menu, MenuItems(*menu));
    else StopLabelScrolling(ScrollingLabels::Menu);
}

// The open state is read before Close, since afterwards it would no longer show that the labels
// were scrolling. With a closed menu the scrolling is left alone, so commands call this without
// checking first.
void WindowCommands::CloseMenu() {
    MainMenu* menu = w_.Menu();
    if (!menu) return;
    const bool open = menu->IsOpen();
    menu->Close();
    if (open) StopLabelScrolling(ScrollingLabels::Menu);
}

// Dispatches on the item's name; one that matches no branch ends in NotAvailableYet. Branches such
// as print, batch and script close the menu before their window comes up, while undo, redo or swap
// leave it as it is, so a new branch has to decide this for itself.
void WindowCommands::RunMenuItem(const QString& name) {
    const std::string n = name.toStdString();
    if (n == "OpenMI") {
        CloseScriptEditorForDialog();
        w_.Opening().OpenButton();
    } else if (n == "SaveMI") w_.Saving().Save();
    else if (n == "QuitMI") w_.close();
    else if (n == "UndoMI") w_.Stage().Undo();
    else if (n == "RedoMI") w_.Stage().Redo();
    else if (n == "CopyMI") w_.Saving().Copy();
    else if (n == "PasteMI") w_.Opening().Paste();
    else if (n == "SplitViewMI") w_.Stage().ToggleSplitView();
    else if (n == "SwapMI") w_.Stage().Swap();
    else if (n == "AutoEnhanceMI") w_.QuickCommands().AutoEnhance();
    else if (n == "ClearCanvasMI") w_.QuickCommands().BlankCanvas();
    else if (n == "InfoMI") About();
    else if (n == "UpdateMI") CheckForUpdate();
    else if (n == "AdvancedMI") {
        CloseMenu();
        AdvancedSettings();
    } else if (n == "HelpMI") {
        CloseMenu();
        Help();
    } else if (n == "CoffeeMI") {
        CloseMenu();
        Coffee();
    } else if (n == "PrintMI") {
        CloseMenu();
        Print();
    } else if (n == "BatchMI") {
        CloseMenu();
        w_.BatchSetup().Open();
    } else if (n == "ScriptMI") {
        CloseMenu();
        ShowScriptEditor();
    } else if (n == "LanguageMI") {
        if (w_.Menu()) w_.Menu()->LanguageMIClick();
    }
    else if (n == "CombineMI") {
        CloseMenu();
        // The opened picture is blended over the current result. Stamp 0 means the blend is not
        // kept as an outline overlay, since ShowCombine requires at least 1 for that.
        ShowCombine(w_.Pictures().source, 0);
    }
    else NotAvailableYet();
}

// An index outside 0 to kLanguageCount - 1, for example -1, leaves the language and the setting
// unchanged but still closes the menu.
void WindowCommands::ChooseLanguage(int index) {
    if (index >= 0 && index < kLanguageCount) {
        const QString code = QString::fromLatin1(LanguageCodes[size_t(index)]);
        w_.Language().Switch(code);
        SetSetting(QStringLiteral("language"), code);
    }
    // Stopped here as well because CloseMenu stops the scrolling only while the menu still reports
    // itself open.
    StopLabelScrolling(ScrollingLabels::Menu);
    CloseMenu();
}

// ---- Keys ----------------------------------------------------------------------------

bool WindowCommands::MayTakeKey(int keyCode, Qt::KeyboardModifiers modifiers, bool editFocused) const {
    // Claimed whatever is focused and whatever modifiers are held; whether one has an effect is
    // settled later in KeyDown, which can still return false.
    if (keyCode == keycode::Tab || keyCode == keycode::Enter || keyCode == keycode::Esc) return true;
    const bool menuOpen = w_.Menu() && w_.Menu()->IsOpen();
    // The range test relies on the four arrow codes being consecutive, Left first and Down last.
    if (menuOpen && keyCode >= keycode::Left && keyCode <= keycode::Down) return true;
    return ShortcutFor(keyCode, ModifiersOf(modifiers), editFocused) != Shortcut::None;
}

// Returns true as soon as one handler takes the key, so the order is the priority: focus handling,
// then the open side panel, then the shortcuts. With Control, Alt or Meta held the panel is passed
// over, so such combinations still reach the shortcuts while it is open; Shift alone does not skip
// it.
bool WindowCommands::KeyDown(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers) {
    const int code = KeyCodeOf(qtKey, modifiers.testFlag(Qt::KeypadModifier));
    if (w_.Focus().KeyDown(qtKey, code, modifiers)) return true;
    // The open side panel: its gallery takes the arrows, the panel Enter and Esc.
    if (w_.SidePanels().IsOpen() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        w_.SidePanels().KeyDown(qtKey))
        return true;
    return ShortcutKeyDown(code, text, modifiers);
}

// Goes from the most local use of a key to the most general: the menu, the text overlay, then the
// shortcut table. A matched shortcut returns true even when its command finds nothing to do, such
// as Resize without a picture, so the key is not passed on; Enter and Escape instead report what
// their plan says.
bool WindowCommands::ShortcutKeyDown(int keyCode, const QString& text, Qt::KeyboardModifiers modifiers) {
    MainMenu* menu = w_.Menu();
    if (menu && menu->KeyDown(keyCode)) return true;
    const KeyModifiers mods = ModifiersOf(modifiers);
    const bool editFocused = KeyRouter::IsEditControl(QApplication::focusWidget());
    // The shortcut table is asked with this code, which also takes the typed text into account;
    // the menu and the arrow keys are matched by the raw keyCode.
    const int key = EffectiveKeyCode(keyCode, text);
    const bool cropOpen = w_.Cropping().IsOpen();
    TextTool& textTool = w_.Text();
    RunState& run = w_.Runs();
    // Arrow keys move a text or watermark overlay while the text window shows.
    if (keyCode >= keycode::Left && keyCode <= keycode::Down && textTool.IsOpen() && !mods.Command() &&
        textTool.Nudge(keyCode, mods.shift))
        return true;
    const Shortcut shortcut = ShortcutFor(key, mods, editFocused);
    switch (shortcut) {
        case Shortcut::None: return false;
        case Shortcut::Quit: w_.close(); break;
        case Shortcut::Open:
            CloseScriptEditorForDialog();
            w_.Opening().OpenDialog();
            break;
        case Shortcut::Save: w_.Saving().Save(); break;
        case Shortcut::SplitView: w_.Stage().ToggleSplitView(); break;
        case Shortcut::Copy: w_.Saving().Copy(); break;
        case Shortcut::Paste: w_.Opening().Paste(); break;
        case Shortcut::Resize:
            if (w_.Pictures().result) Resize();
            break;
        case Shortcut::RotateRight: w_.Geometry().TurnRight(); break;
        case Shortcut::RotateLeft: w_.Geometry().TurnLeft(); break;
        case Shortcut::ExportLanguages: ExportLanguages(); break;
        case Shortcut::LanguagePopup:
            if (!menu) break;
            if (menu->PopupVisible()) {
                CloseMenu();
            } else {
                // The menu has to be open before its language popup. ToggleMenu runs only when it
                // is closed, since on an open menu it would close it again; going through it also
                // starts the label scrolling.
                if (!menu->IsOpen()) ToggleMenu();
                menu->OpenLanguagePopupFromKeyboard();
            }
            break;
        case Shortcut::FitToView: w_.Workspace().canvas->CalculateBestFitAndCenter(); break;
        case Shortcut::FineRotate:
            CloseScriptEditorForDialog();
            w_.FineRotation().Toggle();
            break;
        case Shortcut::SwitchTheme: SwitchTheme(); break;
        case Shortcut::AdvancedSettings: RunMenuItem(QStringLiteral("AdvancedMI")); break;
        case Shortcut::Coffee: Coffee(); break;
        case Shortcut::Help: Help(); break;
        case Shortcut::AutoEnhance: w_.QuickCommands().AutoEnhance(); break;
        case Shortcut::UpdateCheck: CheckForUpdate(); break;
        case Shortcut::FullReset: w_.Lifetime().FullReset(); break;
        case Shortcut::ClearCanvas: w_.QuickCommands().BlankCanvas(); break;
        case Shortcut::SelectEffect612:
        case Shortcut::SelectEffect613:
            w_.Chooser().SelectUnlisted(shortcut == Shortcut::SelectEffect612 ? 612 : 613);
            break;
        case Shortcut::Zoom100: w_.Workspace().canvas->FullSizeAndCenter(); break;
        case Shortcut::ZoomIn: w_.Workspace().canvas->ZoomIn(); break;
        case Shortcut::ZoomOut: w_.Workspace().canvas->ZoomOut(); break;
        case Shortcut::About: About(); break;
        case Shortcut::MainMenu: ToggleMenu(); break;
        case Shortcut::Swap: w_.Stage().Swap(); break;
        case Shortcut::Recenter: w_.Workspace().canvas->View().RecenterView(); break;
        case Shortcut::Enter: {
            // The state is gathered first and the plan made once, so applying the text cannot
            // change whether the crop or the donation step follows. Unlike Escape, Enter counts
            // the text tool only when its overlay is live as well as its window open.
            EnterState s;
            s.textToolOpen = textTool.IsOpen() && textTool.OverlayLive();
            s.cropVisible = cropOpen;
            s.donationVisible = w_.Donation().isVisible();
            const EnterPlan plan = PlanEnter(s);
            if (plan.commitText) textTool.Apply();
            if (plan.applyCrop) w_.Cropping().Apply();
            if (plan.openDonation) w_.Donation().Donate();
            return plan.consumed;
        }
        case Shortcut::Escape: {
            EscapeState s;
            s.effectRunning = run.IsEffectRunning();
            s.batchRunning = run.batchRunning;
            s.textWindowVisible = textTool.IsOpen();
            s.cropVisible = cropOpen;
            s.donationVisible = w_.Donation().isVisible();
            s.manualBrushOpen = w_.ManualBrush().IsOpen();
            s.manualBrushApplying = w_.ManualBrush().Applying();
            // The plan is fixed before anything is closed: closing the brush window or the text
            // tool could otherwise change the answers the later steps depend on. The steps are
            // separate tests carried out in this order, so one press can do more than one of them.
            const EscapePlan plan = PlanEscape(s);
            if (plan.closeManualBrush) w_.ManualBrush().Close();
            if (plan.askInterrupt) w_.EffectRuns().AskInterrupt();
            if (plan.setCancel) run.cancel = true;
            if (plan.cancelText) textTool.Escape();
            if (plan.leaveCrop) w_.Cropping().Cancel();
            if (plan.closeDonation) w_.Donation().Cancel();
            return plan.consumed;
        }
        case Shortcut::Undo: w_.Stage().Undo(); break;
        case Shortcut::Redo: w_.Stage().Redo(); break;
        case Shortcut::Print:
            CloseMenu();
            Print();
            break;
        case Shortcut::ScriptEditor:
        case Shortcut::ScriptEditorItem:
            CloseMenu();
            ShowScriptEditor();
            break;
        case Shortcut::Batch:
            CloseMenu();
            w_.BatchSetup().Open();
            break;
    }
    return true;
}

// ---- Buttons and items -------------------------------------------------------------

void WindowCommands::Print() {
    if (w_.Runs().IsEffectRunning() || !w_.Pictures().result) return;
    w_.Printing().Toggle();
}

void WindowCommands::ShowScriptEditor() {
    // Without a picture there is nothing to run a script on.
    if (!w_.Pictures().result) return;
    w_.ScriptEditor().ShowEditor();
}

// Hides the editor before an open dialog or the fine rotation is brought up. While a script is
// running it stays visible.
void WindowCommands::CloseScriptEditorForDialog() {
    if (w_.ScriptEditor().isVisible() && !w_.ScriptEditor().Running()) w_.ScriptEditor().hide();
}

void WindowCommands::Help() { OpenHelp(w_.UserPrompts()); }

void WindowCommands::Coffee() {
    // Not over the manual brush's panel.
    if (w_.ManualBrush().IsOpen()) return;
    w_.Donation().Open();
}

void WindowCommands::AdvancedSettings() {
    ShowAdvancedSettings(&w_, w_.UserPrompts().runModal, [this] { w_.EffectRuns().RequestPreview(); });
}

void WindowCommands::About() { w_.UserPrompts().OpenAddress(QUrl(QStringLiteral("https://%1/").arg(MakerHostName()))); }

void WindowCommands::CheckForUpdate() {
    CloseMenu();
    // startCheck may be unset; the user then gets the general not-available message. The menu has
    // been closed in both cases.
    if (w_.UpdateCheck().startCheck) w_.UpdateCheck().startCheck(true);
    else NotAvailableYet();
}

void WindowCommands::ExportLanguages() {
    // The tq:: is needed: inside the class the plain name finds this member function, not the free
    // function that does the export. A status other than Exported or Failed is passed over without
    // a message.
    const LanguageExportResult result = tq::ExportLanguages();
    Prompts& prompts = w_.UserPrompts();
    if (result.status == LanguageExportResult::Status::Exported) prompts.ShowPlainMessage(LanguageExportMessage(result));
    else if (result.status == LanguageExportResult::Status::Failed)
        prompts.ShowPlainMessage(result.Errors.join(QLatin1Char('\n')));
}

void WindowCommands::SwitchTheme() { w_.ApplyTheme(!IsLightTheme()); }

void WindowCommands::ToggleFullScreen() {
    if (w_.isFullScreen()) w_.showNormal();
    else w_.showFullScreen();
}

void WindowCommands::Resize() {
    if (w_.Runs().IsEffectRunning()) return;
    const WorkPictures& pictures = w_.Pictures();
    SidePanelHost& panels = w_.SidePanels();
    if (!pictures.source || panels.IsOpen()) return;
    auto* panel = new ResizePanel(&w_);
    // The panel starts at the source's size, not the result's: a 4000 x 3000 source gives 4000 and
    // 3000 whatever the result measures.
    panel->SetInitialSize(pictures.source->width(), pictures.source->height());
    panel->OnConfirm = [this](ResizePanel*, int width, int height) { w_.Geometry().Resize(width, height); };
    panel->OnCancel = [this](ResizePanel*) { w_.SidePanels().CloseLater(); };
    MacThemeControls(panel, IsLightTheme());
    panels.Show(panel);
    UsePressLook(panel->OKButton);
    UsePressLook(panel->CancelButton);
    panel->FocusPercentBox();
}

namespace {

// One snapshot of the conditions EntryOpens judges, shared by the texture and frame commands so
// that both are tested on the same facts.
PanelOpenState OpenState(MainWindow& w) {
    PanelOpenState s;
    s.hasSource = bool(w.Pictures().source);
    s.hasResult = bool(w.Pictures().result);
    s.panelOpen = w.SidePanels().IsOpen();
    s.effectRunning = w.Runs().IsEffectRunning();
    return s;
}

} // namespace

FrameApplication& WindowCommands::Frames() {
    if (!frames_) frames_ = new FrameApplication(this, w_.Pictures(), w_.Runs(), w_.Stage(), w_.UserPrompts());
    return *frames_;
}

TexturePanel* WindowCommands::AddTexture() {
    if (!EntryOpens(SidePanelKind::Texture, OpenState(w_))) return nullptr;
    // The lambda fetches the result when the panel asks, so the panel follows later changes
    // instead of holding the picture from its opening.
    auto* panel = new TexturePanel(&w_, w_.Choices(), w_.UserPrompts(), [this] { return w_.Pictures().result; });
    panel->OnClose = [this] { w_.SidePanels().CloseLater(); };
    panel->OnTextureSelected = [this](const QImage& texture, int strength, double scale) {
        WorkPictures& pictures = w_.Pictures();
        if (!pictures.source || !pictures.result) return;
        SharedPicture textured = pictures.result;
        try {
            ApplyTexture(textured, texture, strength, float(scale));
        } catch (const std::bad_alloc&) {
            // Returning here skips SetResult and SaveSnapshot, so running out of memory sets no
            // new result and adds no undo step.
            w_.UserPrompts().ShowPlainMessage(Translate(QStringLiteral("Not enough memory.")));
            return;
        }
        w_.Stage().SetResult(textured);
        // The snapshot comes after SetResult; taken earlier it would hold the picture from before
        // the texture.
        w_.Stage().SaveSnapshot();
        w_.Stage().Redraw();
    };
    MacThemeControls(panel, IsLightTheme());
    w_.SidePanels().Show(panel);
    panel->gallery->setFocus();
    return panel;
}

FramePanel* WindowCommands::AddFrame() {
    if (!EntryOpens(SidePanelKind::Frame, OpenState(w_))) return nullptr;
    auto* panel = new FramePanel(&w_, w_.Choices(), w_.UserPrompts(), [this] { return w_.Pictures().result; });
    panel->OnClose = [this] { w_.SidePanels().CloseLater(); };
    panel->OnPick = [this](bool picking) { w_.SidePanels().SetSharp(picking); };
    panel->OnFrameSelected = [this](const QImage& frame, int margin, uint32_t colour) {
        DebugLog(QStringLiteral("Frame.Apply: selection accepted"));
        // copy() makes a deep copy, so the repository's frame does not share pixels with the image
        // the panel passed in. Without a repository this step is skipped and the frame is still
        // applied.
        if (auto repo = Repository()) repo->Frame.Set(MakeImage(frame.copy()));
        Frames().Start(frame, margin, colour);
    };
    panel->OnBrushstrokesFrame = [](uint32_t colour, int width) { AddBrushstrokesFrame(colour, width, 40); };
    MacThemeControls(panel, IsLightTheme());
    w_.SidePanels().Show(panel);
    // The light theme's gallery plate.
    if (IsLightTheme()) panel->gallery->SetPlateColor(QColor(0xD9, 0xE0, 0xEA));
    panel->gallery->setFocus();
    return panel;
}

BrushPickerPanel* WindowCommands::ShowBrushPicker(const QStringList& files,
                                                  std::function<void(const BrushList&)> picked) {
    if (w_.SidePanels().IsOpen()) return nullptr;
    auto* panel = new BrushPickerPanel(&w_, w_.Runs(), w_.UserPrompts());
    panel->OnPicked = std::move(picked);
    panel->OnClose = [this] { w_.SidePanels().CloseLater(); };
    MacThemeControls(panel, IsLightTheme());
    w_.SidePanels().Show(panel);
    panel->AfterShow();
    // If the panel is closed and deleted while LoadFiles runs, the QPointer turns null and the
    // caller gets null instead of a dangling pointer.
    QPointer<BrushPickerPanel> alive(panel);
    panel->LoadFiles(files);
    return alive.data();
}

BrushOptimizerPanel* WindowCommands::ShowBrushOptimizer(const std::vector<BrushMask>& masks,
                                                        std::function<void(const OPBrushList&)> completion) {
    if (w_.SidePanels().IsOpen()) return nullptr;
    auto* panel = new BrushOptimizerPanel(&w_, w_.Runs());
    panel->OnClose = [this] { w_.SidePanels().CloseLater(); };
    MacThemeControls(panel, IsLightTheme());
    w_.SidePanels().Show(panel);
    // Guards the return value as in ShowBrushPicker, here against the panel being deleted before
    // Run returns.
    QPointer<BrushOptimizerPanel> alive(panel);
    panel->Run(masks, completion);
    return alive.data();
}

CombinePanel* WindowCommands::ShowCombine(const SharedPicture& blend, int blendStamp) {
    // Captured by value in OnApply, so it lives as long as the panel's callback: it is both the
    // picture blended onto and the mark by which a change is noticed.
    const SharedPicture base = w_.Pictures().result;
    // Missing pictures are reported before the panel check, so the user hears of them even while
    // another panel is open; an open panel by itself returns null silently.
    if (!base) {
        w_.UserPrompts().ShowMessage(QStringLiteral("No base image loaded."));
        return nullptr;
    }
    if (!blend) {
        w_.UserPrompts().ShowMessage(QStringLiteral("No blend image selected."));
        return nullptr;
    }
    if (w_.SidePanels().IsOpen()) return nullptr;
    auto* panel = new CombinePanel(&w_, w_.Choices());
    panel->OnClose = [this] { w_.SidePanels().CloseLater(); };
    panel->OnApply = [this, base, blendStamp](const CombineResult& r, CombineMode mode, double amount) {
        Prompts& prompts = w_.UserPrompts();
        // No picture means nothing to apply; a problem text, if given, is shown, and an empty one
        // ends quietly.
        if (!r.picture) {
            if (!r.problem.isEmpty()) prompts.ShowMessage(r.problem);
            return;
        }
        WorkPictures& pictures = w_.Pictures();
        // Compares picture identity, not pixels: if the result has been replaced since opening,
        // even by an equal picture, the blend is refused, because it was computed on base.
        if (pictures.result != base) {
            prompts.ShowMessage(
                QStringLiteral("The picture changed while the combine panel was open; nothing was combined."));
            return;
        }
        if (!r.resultContent.isEmpty()) KeepPicture(r.picture, r.resultContent);
        // A blend of the same size over the picture a vector result belongs to is kept
        // as that result's outline overlay too.
        if (blendStamp >= 1 && (mode == CombineMode::Normal || mode == CombineMode::Multiply) &&
            r.picture->size() == base->size()) {
            // The lock spans the owner test, the new overlay and the change of owner, so no other
            // holder of it sees a half-finished step. Ownership moves to the blended picture only
            // if the overlay was added; otherwise this block leaves the owner as it was.
            PendingVectorResult& vector = TheVectorResult();
            std::lock_guard<std::recursive_mutex> lock(vector.Lock());
            if (vector.Owner() == base &&
                AddOutlineOverlay(vector, blendStamp, mode == CombineMode::Multiply, float(amount)))
                vector.SetOwner(r.picture);
        }
        w_.Stage().SetResult(r.picture);
        w_.Stage().SaveSnapshot();
        w_.Stage().Redraw();
    };
    MacThemeControls(panel, IsLightTheme());
    w_.SidePanels().Show(panel);
    panel->SetImages(base, blend);
    panel->modeBox->setFocus();
    return panel;
}

LutPanel* WindowCommands::SelectLut() {
    if (w_.Runs().IsBackgroundWorkRunning() || !w_.Pictures().result) return nullptr;
    // The panel is given the source when there is one and otherwise the result, which the test
    // above guarantees to be present.
    auto* panel = new LutPanel(&w_, w_.UserPrompts(), w_.Pictures().source ? w_.Pictures().source : w_.Pictures().result);
    panel->OnClose = [this] { w_.SidePanels().CloseLater(); };
    panel->OnLutApplied = [this](const QString& name, const QByteArray& data, const QString& path) {
        // Name, data and path are handed on together; the same three fields fill the panel from
        // CurrentLut below.
        w_.Colours().SetLutChoice(name, data, path);
    };
    const LutChoice lut = w_.Colours().CurrentLut();
    panel->Initialize(lut.name, lut.data, lut.filePath);
    MacThemeControls(panel, IsLightTheme());
    w_.SidePanels().Show(panel);
    panel->list->setFocus();
    return panel;
}

TileSetPanel* WindowCommands::SelectTiles() {
    // Needs no picture, unlike the LUT panel; background work or an open side panel makes it
    // return null.
    if (w_.Runs().IsBackgroundWorkRunning() || w_.SidePanels().IsOpen()) return nullptr;
    auto* panel = new TileSetPanel(&w_, w_.Choices(), w_.UserPrompts());
    panel->OnClose = [this] { w_.SidePanels().CloseLater(); };
    panel->OnTilesSelected = [this](const TruchetTileSet&) { w_.EffectRuns().ArmPreviewTimer(); };
    MacThemeControls(panel, IsLightTheme());
    w_.SidePanels().Show(panel);
    panel->gallery->setFocus();
    return panel;
}

void WindowCommands::NotAvailableYet() {
    w_.UserPrompts().ShowMessage(QStringLiteral("This command is not available yet."));
}

} // namespace tq
