// The main window's keyboard: the menu, the shortcut table and Tab navigation with
// the focus ring. Every key pressed in the window passes KeyDown first (before the
// focused control and before the window's other shortcuts); what the table does not
// take goes on as usual.
#include "app/main_window.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/update_box.h"
#include "app/panels/side_panel_host.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_tool.h"
#include "app/shell/main_menu.h"
#include "app/shell/theme.h"
#include "core/languages.h"
#include "core/maker_site.h"
#include "core/settings.h"
#include "core/shortcut_keys.h"
#include "core/tab_stops.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace tq {

namespace {

// A null widget gives false, since qobject_cast passes null through, so the callers can hand in
// QApplication::focusWidget() unchecked.
bool IsEditControl(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

// Keys the window may take, so that no other shortcut of the window fires first.
bool MayTake(int keyCode, Qt::KeyboardModifiers modifiers, bool editFocused, bool menuOpen) {
    // These three are claimed whatever the focus is, because KeyDown gives them a meaning of its
    // own: moving the focus, activating the ringed control, or hiding the ring.
    if (keyCode == keycode::Tab || keyCode == keycode::Enter || keyCode == keycode::Esc) return true;
    if (menuOpen && keyCode >= keycode::Left && keyCode <= keycode::Down) return true;
    // Asks the same table as FormKeyDown, with the same edit-control flag, so both agree on which
    // keys are shortcuts while the user is typing.
    return ShortcutFor(keyCode, ModifiersOf(modifiers), editFocused) != Shortcut::None;
}

} // namespace

// Sees the window's key presses where they enter it (its platform window), before any
// control; lets no window shortcut take a key the table knows.
class KeyRouter : public QObject {
public:
    // Has no parent on purpose: UnwireKeys deletes the router by hand, before the window's members
    // go.
    explicit KeyRouter(MainWindow* form) : QObject(nullptr), FForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Qt sends ShortcutOverride before it matches shortcuts and KeyPress afterwards. The first
        // is used to claim a key, the second to act on it.
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress) {
            // One key press is delivered to several objects in turn, the platform window first.
            // Taking it only there makes KeyDown run once for each press.
            if (!watched->isWindowType() || watched != FForm->windowHandle()) return false;
            // While another modal window is up, its keys are left to it.
            if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != FForm) return false;
            // True ends the event here, so the focused control does not see the key; false lets it
            // travel on.
            return FForm->KeyDown(key->key(), key->text(), key->modifiers());
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != FForm) return false;
        const int code = EffectiveKeyCode(KeyCodeOf(key->key(), key->modifiers().testFlag(Qt::KeypadModifier)),
                                          key->text());
        if (!MayTake(code, key->modifiers(), IsEditControl(QApplication::focusWidget()),
                     FForm->Menu() && FForm->Menu()->IsOpen()))
            return false;
        // An accepted override tells Qt that the key is wanted as an ordinary press. No QShortcut
        // fires, and the key comes back as the KeyPress handled above.
        key->accept();
        return true;
    }

private:
    MainWindow* FForm;
};

void MainWindow::WireKeys() {
    FMainMenu = new MainMenu(
        this, [this](const QString& name) { RunMenuItem(name); }, [this](int index) { LangOptionClick(index); });
    connect(mainBar_->menuButton, &QToolButton::clicked, this, &MainWindow::bnMainMenuClick);
    FKeyRouter = new KeyRouter(this);
    // A filter on the application sees the events of all objects in its thread, which is why
    // KeyRouter checks the window for itself.
    qApp->installEventFilter(FKeyRouter);
    // Focus leaving the program (now is null) also updates the ring and so hides it. A move to
    // another window of the program leaves the ring as it is.
    FFocusChanged = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!run_.destroying && (!now || now->window() == this)) FocusRingUpdate();
    });
}

// Before the window's members go: nothing that holds the window may see another event.
void MainWindow::UnwireKeys() {
    // Cut first, because deleting the menu can move the focus, and that must no longer reach
    // FocusRingUpdate.
    disconnect(FFocusChanged);
    delete FKeyRouter;  // removes itself from the application
    FKeyRouter = nullptr;
    delete FMainMenu;
    FMainMenu = nullptr;
}

void MainWindow::NotAvailableYet() { ShowMessage(QStringLiteral("This command is not available yet.")); }

// ---- Menu ---------------------------------------------------------------------------

void MainWindow::bnMainMenuClick() {
    if (!FMainMenu) return;
    // The click may open or close the menu, so the marquee is set up or taken down by the state
    // found afterwards.
    FMainMenu->ButtonClick();
    if (FMainMenu->IsOpen()) SetupMenuMarquee();
    else TeardownMenuMarquee();
}

void MainWindow::CloseMainMenu() {
    if (!FMainMenu) return;
    // Read before Close, which changes it. Calling this for a closed menu therefore leaves the
    // marquee alone.
    const bool open = FMainMenu->IsOpen();
    FMainMenu->Close();
    if (open) TeardownMenuMarquee();
}

bool MainWindow::MainMenuKeyDown(int keyCode) { return FMainMenu && FMainMenu->KeyDown(keyCode); }

// Dispatches by item name; FormKeyDown uses it too, for the advanced settings. A name that matches
// no branch ends in NotAvailableYet.
void MainWindow::RunMenuItem(const QString& name) {
    const std::string n = name.toStdString();
    if (n == "OpenMI") opening_->OpenButton();
    else if (n == "SaveMI") saving_->Save();
    else if (n == "QuitMI") close();
    else if (n == "UndoMI") stage_->Undo();
    else if (n == "RedoMI") stage_->Redo();
    else if (n == "CopyMI") saving_->Copy();
    else if (n == "PasteMI") opening_->Paste();
    else if (n == "SplitViewMI") stage_->ToggleSplitView();
    else if (n == "SwapMI") stage_->Swap();
    else if (n == "AutoEnhanceMI") LabelEnhanceClick();
    else if (n == "ClearCanvasMI") ClearCanvasClick();
    else if (n == "InfoMI") InfoMIClick();
    else if (n == "UpdateMI") UpdateMIClick();
    else if (n == "AdvancedMI") {
        CloseMainMenu();
        AdvancedMIClick();
    } else if (n == "HelpMI") {
        CloseMainMenu();
        SpeedButton8Click();
    } else if (n == "CoffeeMI") {
        CloseMainMenu();
        SpeedButton9Click();
    } else if (n == "PrintMI") {
        PrintMIClick();
    } else if (n == "LanguageMI") {
        if (FMainMenu) FMainMenu->LanguageMIClick();
    }
    // Combine, batch and the script editor.
    else NotAvailableYet();
}

void MainWindow::LangOptionClick(int index) {
    // An index outside the language table changes and stores nothing, but the menu still closes.
    if (index >= 0 && index < kLanguageCount) {
        const QString code = QString::fromLatin1(LanguageCodes[size_t(index)]);
        SwitchLanguage(code);
        SetSetting(QStringLiteral("language"), code);
    }
    // Done here without a condition, because CloseMainMenu takes the marquee down only if the menu
    // is still open.
    TeardownMenuMarquee();
    CloseMainMenu();
}

void MainWindow::ThemeSwitchClick() { SetLightMode(!IsLightTheme()); }

void MainWindow::InfoMIClick() {
    const QUrl page(QStringLiteral("https://%1/").arg(MakerHostName()));
    prompts_.OpenAddress(page);
}

void MainWindow::UpdateMIClick() {
    CloseMainMenu();
    if (updateBox_->startCheck) updateBox_->startCheck(true);
    else NotAvailableYet();
}

void MainWindow::ExportLanguagesClick() {
    // A status other than Exported or Failed shows no message.
    const LanguageExportResult result = ExportLanguages();
    if (result.status == LanguageExportResult::Status::Exported) prompts_.ShowPlainMessage(LanguageExportMessage(result));
    else if (result.status == LanguageExportResult::Status::Failed) prompts_.ShowPlainMessage(result.Errors.join(QLatin1Char('\n')));
}

// ---- Keys ---------------------------------------------------------------------------

bool MainWindow::KeyDown(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers) {
    const KeyModifiers mods = ModifiersOf(modifiers);
    const int code = KeyCodeOf(qtKey, modifiers.testFlag(Qt::KeypadModifier));
    QWidget* focused = QApplication::focusWidget();
    // Focus in another window of the program counts as no focus here.
    if (focused && focused->window() != this) focused = nullptr;

    // 1. Tab walks the stops of the active region.
    if (code == keycode::Tab && !mods.Command()) {
        QWidget* root = ActiveTabRoot();
        // Qt reports Shift+Tab as Key_Backtab, so either sign means backward.
        const bool backward = mods.shift || qtKey == Qt::Key_Backtab;
        // Arms the ring for the coming focus change. A setFocus that moves the focus triggers
        // focusChanged, and FocusRingUpdate then shows the ring and clears the mark. A focus
        // change by mouse comes without the mark and hides the ring.
        FFocusMark = true;
        // With nothing focused in the window, the first forward Tab starts at the menu button
        // instead of asking the stop list.
        if (!focused && root == this && !backward) mainBar_->menuButton->setFocus(Qt::TabFocusReason);
        else TabNavigate(root, focused, backward);
        // The focus may not have moved (a single stop): the ring follows all the same.
        if (FFocusMark) FocusRingUpdate();
        // Consumed even if there was no stop to go to, so Qt's own tab order does not move the
        // focus as well.
        return true;
    }
    // 4. Enter or Space on the control that shows the ring.
    if ((code == keycode::Enter || code == keycode::Space) && focused && FFocusRing && FFocusRing->isVisible()) {
        // A false answer, such as Space on a button, lets the key go on to the steps below.
        if (ActivateRingControl(focused, code == keycode::Enter)) return true;
    }
    // 5. Enter and Esc take the ring away.
    if (code == keycode::Enter || code == keycode::Esc) HideFocusRing();
    return FormKeyDown(code, text, modifiers);
}

// Offers the key to the open menu first, then to the text overlay, then to the shortcut table.
// False means nobody took it and it may reach the focused control.
bool MainWindow::FormKeyDown(int keyCode, const QString& text, Qt::KeyboardModifiers modifiers) {
    if (MainMenuKeyDown(keyCode)) return true;
    const KeyModifiers mods = ModifiersOf(modifiers);
    const bool editFocused = IsEditControl(QApplication::focusWidget());
    const int key = EffectiveKeyCode(keyCode, text);
    const bool cropOpen = (&crop_->Tool()) && (&crop_->Tool())->IsOpen();
    // Arrow keys move a text or watermark overlay while the text window shows.
    if (keyCode >= keycode::Left && keyCode <= keycode::Down && text_->IsOpen() && !mods.Command() &&
        text_->Nudge(keyCode, mods.shift))
        return true;
    switch (ShortcutFor(key, mods, editFocused)) {
        case Shortcut::None: return false;
        case Shortcut::Quit: close(); break;
        case Shortcut::Open: opening_->OpenDialog(); break;
        case Shortcut::Save: saving_->Save(); break;
        case Shortcut::SplitView: stage_->ToggleSplitView(); break;
        case Shortcut::Copy: saving_->Copy(); break;
        case Shortcut::Paste: opening_->Paste(); break;
        case Shortcut::Resize:
            // During an effect, or without a result, nothing opens, yet the key still counts as
            // taken.
            if (!IsEffectRunning() && pictures_.result) ShowResizeFrame();
            break;
        case Shortcut::RotateRight: geometry_->TurnRight(); break;
        case Shortcut::RotateLeft: geometry_->TurnLeft(); break;
        case Shortcut::ExportLanguages: ExportLanguagesClick(); break;
        case Shortcut::LanguagePopup:
            if (!FMainMenu) break;
            // A visible popup makes the key close the whole menu. Otherwise the menu is opened
            // first if needed, and then its language popup.
            if (FMainMenu->PopupVisible()) {
                CloseMainMenu();
            } else {
                if (!FMainMenu->IsOpen()) bnMainMenuClick();
                FMainMenu->OpenLanguagePopupFromKeyboard();
            }
            break;
        case Shortcut::FitToView: workspace_->canvas->CalculateBestFitAndCenter(); break;
        case Shortcut::FineRotate: fineRotation_->Toggle(); break;
        case Shortcut::SwitchTheme: ThemeSwitchClick(); break;
        case Shortcut::AdvancedSettings: RunMenuItem(QStringLiteral("AdvancedMI")); break;
        case Shortcut::Coffee: SpeedButton9Click(); break;
        case Shortcut::Help: SpeedButton8Click(); break;
        case Shortcut::AutoEnhance: LabelEnhanceClick(); break;
        case Shortcut::UpdateCheck: UpdateMIClick(); break;
        case Shortcut::FullReset: FullReset(); break;
        case Shortcut::ClearCanvas: ClearCanvasClick(); break;
        case Shortcut::SelectEffect612:
        case Shortcut::SelectEffect613:
            // Both shortcuts share this case, so the table is asked again with the same input to
            // tell which one matched.
            selection_.selectedEffectNumber = ShortcutFor(key, mods, editFocused) == Shortcut::SelectEffect612 ? 612 : 613;
            UpdateListboxes(ListBoxes[5], -1);
            break;
        case Shortcut::Zoom100: workspace_->canvas->FullSizeAndCenter(); break;
        case Shortcut::ZoomIn: workspace_->canvas->ZoomIn(); break;
        case Shortcut::ZoomOut: workspace_->canvas->ZoomOut(); break;
        case Shortcut::About: InfoMIClick(); break;
        case Shortcut::MainMenu: bnMainMenuClick(); break;
        case Shortcut::Swap: stage_->Swap(); break;
        case Shortcut::Recenter: workspace_->canvas->View().RecenterView(); break;
        case Shortcut::Enter: {
            // The state is collected first, PlanEnter decides, and the steps follow. An unconsumed
            // Enter goes on to the focused control.
            EnterState s;
            s.textToolOpen = text_->IsOpen() && text_->OverlayLive();
            s.cropVisible = cropOpen;
            s.donationVisible = donationBox_->isVisible();
            const EnterPlan plan = PlanEnter(s);
            if (plan.commitText) text_->Apply();
            if (plan.applyCrop) crop_->Apply();
            if (plan.openDonation) donationBox_->Donate();
            return plan.consumed;
        }
        case Shortcut::Escape: {
            // Read in full before anything is done, so a step that closes something does not
            // change which later steps run.
            EscapeState s;
            s.effectRunning = IsEffectRunning();
            s.batchRunning = run_.batchRunning;
            s.textWindowVisible = text_->IsOpen();
            s.cropVisible = cropOpen;
            s.donationVisible = donationBox_->isVisible();
            const EscapePlan plan = PlanEscape(s);
            if (plan.askInterrupt) AskInterruptProcessing();
            // GetCancel reads this flag, so a running effect learns of it the next time it asks.
            if (plan.setCancel) run_.cancel = true;
            if (plan.cancelText) text_->Escape();
            if (plan.leaveCrop) crop_->Cancel();
            if (plan.closeDonation) donationBox_->Cancel();
            return plan.consumed;
        }
        case Shortcut::Undo: stage_->Undo(); break;
        case Shortcut::Redo: stage_->Redo(); break;
        case Shortcut::Print: PrintMIClick(); break;
        // Commands of parts still to come: batch and the script editor.
        case Shortcut::Batch:
        case Shortcut::ScriptEditor:
        case Shortcut::ScriptEditorItem: NotAvailableYet(); break;
    }
    return true;
}

// ---- Keyboard focus ------------------------------------------------------------------

namespace {

// The tag can sit in either of two places: a dynamic property on any widget, or the tag field of a
// RoundedRect. A missing property reads as 0.
bool CarriesSkipTag(QWidget* w) {
    if (w->property("tagSkip").toInt() == kTabSkipTag) return true;
    auto* rect = qobject_cast<RoundedRect*>(w);
    return rect && rect->tag == kTabSkipTag;
}

// A control that acts on a click without being a keyboard stop: the window gives such
// labels, shapes and pictures the hand cursor.
bool HasClickHandler(QWidget* w) {
    // Without a cursor of its own a widget reports its parent's. The WA_SetCursor test keeps the
    // children of a hand-cursor widget from counting as clickable themselves.
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor &&
           !w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// Answers CollectTabStops' questions about real widgets. The ring is passed in because it is moved
// among the controls' parents and must not be found as a control there.
struct WidgetOps {
    QWidget* ring;
    std::vector<QWidget*> Children(QWidget* w) {
        std::vector<QWidget*> r;
        for (QObject* o : w->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            // Child windows are left out, so the walk stays inside the one window.
            if (c && !c->isWindow() && c != ring) r.push_back(c);
        }
        return r;
    }
    bool Skip(QWidget* w) { return CarriesSkipTag(w); }
    bool IsStop(QWidget* w) {
        // A plain scroll area holds stops; it is none itself.
        if (w->metaObject() == &QScrollArea::staticMetaObject) return false;
        // StrongFocus includes the TabFocus bit, so a widget that went through MakeFocusable
        // passes this test from then on, while it is visible and enabled.
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    }
    bool IsClickableNonStop(QWidget* w) { return HasClickHandler(w) && w->isVisible() && w->isEnabled() && !IsStop(w); }
    void MakeFocusable(QWidget* w) { w->setFocusPolicy(Qt::StrongFocus); }
    QPointF TopLeft(QWidget* w) { return QPointF(w->mapTo(w->window(), QPoint(0, 0))); }
};

// Window coordinates make the rectangles of controls with different parents comparable.
QRectF AbsoluteRect(QWidget* w) { return QRectF(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())); }

} // namespace

// An open side panel confines Tab to its container; otherwise the whole window is walked.
QWidget* MainWindow::ActiveTabRoot() const {
    if (sidePanels_->IsOpen()) return sidePanels_->Container();
    return const_cast<MainWindow*>(this);
}

// Collects the stops below root, then drops those that RemoveShadowedStops does not keep. The walk
// can make clickable labels and shapes focusable on the way.
std::vector<QWidget*> MainWindow::TabStops(QWidget* root) {
    WidgetOps ops{FFocusRing};
    std::vector<QWidget*> stops;
    CollectTabStops(root, stops, ops);
    std::vector<StopShape> shapes;
    for (QWidget* w : stops) {
        const bool shape = (qobject_cast<RoundedRect*>(w) && HasClickHandler(w)) ||
                           std::find(CategoryPills.begin(), CategoryPills.end(), w) != CategoryPills.end();
        // One entry for each stop in the same order, because the indices returned below are used
        // on stops.
        shapes.push_back({AbsoluteRect(w), shape, nullptr});
    }
    std::vector<QWidget*> kept;
    for (int i : RemoveShadowedStops(shapes)) kept.push_back(stops[size_t(i)]);
    return kept;
}

void MainWindow::TabNavigate(QWidget* root, QWidget* current, bool backward) {
    const std::vector<QWidget*> stops = TabStops(root);
    if (stops.empty()) return;
    // Stays -1 when nothing is focused or the focus lies outside every stop; NextStopIndex gets it
    // as it is.
    int position = -1;
    if (current) {
        const auto at = std::find(stops.begin(), stops.end(), current);
        if (at != stops.end()) position = int(at - stops.begin());
        else
            for (int i = 0; i < int(stops.size()); ++i)
                if (stops[size_t(i)]->isAncestorOf(current)) {
                    // The focus can sit on an inner part of a stop, such as the line edit of a
                    // spin box. With stops A, B, C and the focus inside B, the position is 1.
                    position = i;
                    break;
                }
    }
    stops[size_t(NextStopIndex(position, int(stops.size()), backward))]->setFocus(Qt::TabFocusReason);
}

// Makes the ring on first use and then reuses that one, moving it from control to control.
RoundedRect* MainWindow::FocusRing() {
    if (!FFocusRing) {
        auto* ring = new RoundedRect(this, QStringLiteral("FocusRing"));
        ring->SetStrokeColor(ToQColor(0xFF3B9AE1));
        ring->SetStrokeWidth(2);
        ring->cornerRadius = 15;
        ring->setProperty("themeSkip", true);
        // The ring lies over its control and would otherwise take the clicks meant for it.
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        ring->hide();
        FFocusRing = ring;
    }
    return FFocusRing;
}

void MainWindow::PlaceFocusRing(QWidget* c, bool margin) {
    if (!c || !c->parentWidget()) return;
    RoundedRect* ring = FocusRing();
    // As a sibling of the control the ring can use the control's geometry directly, without
    // mapping coordinates.
    if (ring->parentWidget() != c->parentWidget()) ring->setParent(c->parentWidget());
    const int m = margin ? 2 : 0;
    // With the margin, a control at (10, 20) of 100 x 30 gets a ring at (8, 18) of 104 x 34.
    ring->setGeometry(c->geometry().adjusted(-m, -m, m, m));
    ring->raise();
    // Needed even if the ring was visible before, since setParent hides a widget.
    ring->show();
}

void MainWindow::HideFocusRing() {
    if (!FFocusRing) return;
    FFocusRing->hide();
    // Brought back to the window, because a ring left under another parent would be deleted along
    // with it.
    if (FFocusRing->parentWidget() != this) FFocusRing->setParent(this);
}

// Walks up from c, c included, and returns the category 0 to 5 whose expander holds it, or -1 for
// none, also for a null c.
int MainWindow::EffectExpanderContaining(QWidget* c) const {
    for (QWidget* w = c; w; w = w->parentWidget())
        for (int k = 0; k < 6; ++k)
            if (Expanders[size_t(k)] == w) return k;
    return -1;
}

void MainWindow::FocusRingUpdate() {
    // The mark is good for one update: it is cleared here, so the next focus change without a new
    // mark hides the ring.
    const bool armed = FFocusMark;
    FFocusMark = false;
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() != this) focused = nullptr;
    const int category = focused ? EffectExpanderContaining(focused) : -1;
    if (category >= 0) {
        // Inside a category the ring marks its pill.
        if (armed) PlaceFocusRing(CategoryPills[size_t(category)], false);
        else HideFocusRing();
        return;
    }
    QWidget* root = ActiveTabRoot();
    // Focus outside the active region gets no ring, for example a control of the main window while
    // a side panel is open.
    if (armed && focused && (root == focused || root->isAncestorOf(focused))) PlaceFocusRing(focused, true);
    else HideFocusRing();
}

void MainWindow::FocusEffectList(int category) {
    QListWidget* list = ListBoxes[size_t(category)];
    if (!list->isVisible()) return;
    // Gives the list a current item, without which ActivateRingControl has nothing to click on
    // Enter.
    if (list->count() > 0 && !list->currentItem()) list->setCurrentRow(0);
    FFocusMark = true;
    list->setFocus(Qt::TabFocusReason);
    // Still marked means that setFocus caused no update, as when the list already had the focus,
    // so the ring is placed here.
    if (FFocusMark) FocusRingUpdate();
}

// Carries out Enter or Space on the ringed control. True means the key is used up; false lets
// KeyDown carry on with it.
bool MainWindow::ActivateRingControl(QWidget* f, bool enter) {
    const int category = EffectExpanderContaining(f);
    auto ringToCategory = [&] {
        if (category >= 0) PlaceFocusRing(CategoryPills[size_t(category)], false);
        else HideFocusRing();
    };
    // A list with a chosen item: Enter clicks that item.
    for (QWidget* w = f; w && enter; w = w->parentWidget()) {
        // The search goes up through the parents, since the focus may be on something inside the
        // list. A list without a current item is passed over.
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->currentItem()) {
            // Emitting the signal runs the handlers of a mouse click on the item, without any
            // pointer event.
            emit list->itemClicked(list->currentItem());
            ringToCategory();
            return true;
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(f)) {
        if (!enter) return false;  // Space is the button's own key
        // Hidden before the click, so the ring is already gone when the button's handlers run.
        HideFocusRing();
        button->click();
        return true;
    }
    if (!HasClickHandler(f)) return false;
    // Labels, shapes and pictures act on the pointer: the click is played to them.
    const QPointF centre(f->width() / 2.0, f->height() / 2.0);
    const QPointF global = f->mapToGlobal(centre);
    // The press reports the left button as held and the release reports none, as in a real click.
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The handlers of the press may delete the control; the release is sent only if it still
    // exists.
    QPointer<QWidget> alive(f);
    QCoreApplication::sendEvent(f, &press);
    if (alive) QCoreApplication::sendEvent(f, &release);
    const auto pill = std::find(CategoryPills.begin(), CategoryPills.end(), f);
    // The window's event filter toggles a category on the release just sent, so this reads the new
    // state. An opened category passes the focus to its list; a closed one keeps the ring on its
    // pill.
    if (pill != CategoryPills.end() && ExpanderOpen[size_t(pill - CategoryPills.begin())]) {
        FocusEffectList(int(pill - CategoryPills.begin()));
        return true;
    }
    ringToCategory();
    return true;
}

} // namespace tq
