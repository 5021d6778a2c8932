/*
 * Builds one frameless window holding two sibling layouts, the full body and the mini panel, and
 * switches between them around a script run. Run checks the text, puts the window in its running
 * state and hands the text to the runner; step, percent and end come back through callbacks that
 * feed one progress value and one status line into both layouts. `running_` gates starting,
 * closing, resetting and cancelling, while `mini_` says which layout has been chosen. Colours go
 * from ApplyEditorTheme through the theme object back into Recolor. Build must finish before a
 * show, a theme pass or a run, since those use the widgets without checking for them.
 */
#include "app/script_editor/script_editor_window.h"

#include "app/script_editor/idle_cube_widget.h"
#include "app/script_editor/script_editor_context_menu.h"
#include "app/script_editor/script_editor_theme.h"
#include "app/script_editor/script_insert_panel.h"
#include "app/script_editor/script_list_bar.h"
#include "app/script_editor/script_reference_panel.h"
#include "app/script_editor/script_runner.h"
#include "app/shell/key_router.h"
#include "app/shell/keyboard_focus.h"
#include "app/shell/svg_icon.h"
#include "app/shell/prompts.h"
#include "app/shell/window_compositing.h"
#include "core/debug_log.h"
#include "core/shortcut_keys.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "scripting/script_files.h"
#include "scripting/script_parser.h"
#include "workflow/run_state.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

namespace {

// The body is 804 by 750 at (10, 10), so this size leaves 15 pixels clear on its right and 17
// below.
constexpr int kFullWidth = 829, kFullHeight = 777;
// Widths of the two fills at 100 percent. The first starts at x 318 and ends at 493, the right
// edge of the status label (315 + 178); the second equals the width of the mini status label above
// it.
constexpr int kFillWidth = 175, kMiniFillWidth = 288;
// The alpha must not be 0 here, because SetStatus reads a colour of alpha 0 as "keep the present
// one".
constexpr QRgb kGrey = 0xFFAAAAAAu, kRed = 0xFFFF6666u, kGreen = 0xFF34B45Au;

// The parent owns the button. Its caption is set later, in the one loop of Build that translates
// them.
QPushButton* Button(QWidget* parent, const char* name, QRect geometry) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Mouse events pass through, so a growing bar takes no clicks. The white at alpha 204 (0xCC) lasts
// only until Recolor replaces the style sheet; the radius has to be the one Recolor writes again,
// 4 for the full bar and 6 for the mini one.
QWidget* Fill(QWidget* parent, QRect geometry, int radius) {
    auto* fill = new QWidget(parent);
    fill->setAttribute(Qt::WA_StyledBackground);
    fill->setAttribute(Qt::WA_TransparentForMouseEvents);
    fill->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 204); border-radius: %1px;").arg(radius));
    fill->setGeometry(geometry);
    return fill;
}

// The tint follows the theme in force when the icon is made; a later switch reaches it through the
// theme object, not through Recolor.
QToolButton* TitleIcon(QWidget* parent, const char* name, const char* icon, QRect geometry, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(Translate(QString::fromLatin1(hint)));
    SetTintedIcon(button, QString::fromLatin1(icon), ScriptEditorTheme::IconTint(IsLightTheme()), 22);
    return button;
}

} // namespace

// One entry per line, without line ends; Build joins them. The rule is 38 characters long to match
// the three banner lines it frames, so a changed banner needs a changed count.
QStringList DefaultEditorScript() {
    const QString rule = QString(38, u'#');
    return {rule,
            QStringLiteral("###   Tintoramique Example Script  ###"),
            QStringLiteral("###     Triple Watercolor Script   ###"),
            QStringLiteral("# Lines starting with # are comments #"),
            rule,
            QString(),
            QStringLiteral("#Start from the source image"),
            QStringLiteral("RESET"),
            QStringLiteral("CLEAR"),
            QStringLiteral("EFFECT Watercolor 30 40 40 100 20"),
            QStringLiteral("SAVE myslot"),
            QStringLiteral("RESET"),
            QStringLiteral("EFFECT Watercolor2 90 20 55 20 55"),
            QStringLiteral("BLEND myslot 50"),
            QStringLiteral("SAVE myslot"),
            QStringLiteral("RESET"),
            QStringLiteral("NOCLEAR"),
            QStringLiteral("EFFECT WatercolorSplashes 10 70 10 50 80"),
            QStringLiteral("BLEND myslot 70"),
            QStringLiteral("EFFECT Adjustments 55 52 55 15 52"),
            QStringLiteral("FONT Georgia 24 italic #AAFFFFFF"),
            QStringLiteral("TEXT 99% 99% 'Tintoramique' shadow=on"),
            QStringLiteral("FRAME brushstrokes 20 #FFFFFFFF"),
            QStringLiteral("TEXTURE #1 30 1")};
}

// Not just the default without its banner: CLEAR and the RESET before NOCLEAR are absent too, and
// the last line names texture #2 instead of #1. Neither list can be cut from the other. The rule
// here is 36 characters, the length of the comment line above it.
QStringList ResetEditorScript() {
    return {QStringLiteral("# Tintoramique Example Script"),
            QStringLiteral("# Lines starting with # are comments"),
            QString(36, u'#'),
            QString(),
            QStringLiteral("#Start from the source image"),
            QStringLiteral("RESET"),
            QStringLiteral("EFFECT Watercolor 30 40 40 100 20"),
            QStringLiteral("SAVE myslot"),
            QStringLiteral("RESET"),
            QStringLiteral("EFFECT Watercolor2 90 20 55 20 55"),
            QStringLiteral("BLEND myslot 50"),
            QStringLiteral("SAVE myslot"),
            QStringLiteral("NOCLEAR"),
            QStringLiteral("EFFECT WatercolorSplashes 10 70 10 50 80"),
            QStringLiteral("BLEND myslot 70"),
            QStringLiteral("EFFECT Adjustments 55 52 55 15 52"),
            QStringLiteral("FONT Georgia 24 italic #AAFFFFFF"),
            QStringLiteral("TEXT 99% 99% 'Tintoramique' shadow=on"),
            QStringLiteral("FRAME brushstrokes 20 #FFFFFFFF"),
            QStringLiteral("TEXTURE #2 30 1")};
}

// The runner, run state and prompts are kept as references and must outlive the window. The main
// window may be null: the editor is then neither centred nor moved along.
ScriptEditorWindow::ScriptEditorWindow(QWidget* mainWindow, ScriptRunner& runner, RunState& run, Prompts& prompts)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint), runner_(runner), run_(run), prompts_(prompts),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("scriptEditor"));
    // Without a compositor the clear corners would show black: the window is then
    // opaque, cut to the rounded panel it shows.
    composited_ = CompositorRunning();
    if (composited_) setAttribute(Qt::WA_TranslucentBackground);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent first
    // runs when Build has already made the mini panel it uses.
    resize(kFullWidth, kFullHeight);
    Build();
    if (mainWindow) mainWindow->installEventFilter(this);
    // Tab walks the stops of the active part (the reference, the mini panel or the
    // whole editor) before any control sees the key.
    KeyboardFocus::Groups none;
    // The editor has no groups for the ring to open or skip, so these hooks give fixed answers.
    none.of = [](QWidget*) { return -1; };
    none.header = [](int) -> QWidget* { return nullptr; };
    none.open = [](int) { return false; };
    none.focusList = [](int) { return false; };
    focus_ = new KeyboardFocus(this, script, none);
    // Asked through a callback because the part Tab walks changes as the reference opens or the
    // mini window appears.
    focus_->activeRoot = [this] { return ActiveTabRoot(); };
    // Key presses go to the focus ring, whose answer is passed back; the keypad flag goes into the
    // key code so that keypad keys can be told from the main ones. The second hook takes nothing.
    keys_ = new KeyRouter(
        this,
        [this](int key, const QString&, Qt::KeyboardModifiers modifiers) {
            return focus_->KeyDown(key, KeyCodeOf(key, modifiers.testFlag(Qt::KeypadModifier)), modifiers);
        },
        [](int, Qt::KeyboardModifiers, bool) { return false; });
    keys_->setParent(this);
    hide();
}

// The child widgets are deleted by the QWidget destructor, after this class's own members are
// gone, and deleting a focused child can still move the focus.
ScriptEditorWindow::~ScriptEditorWindow() {
    // No focus change of the teardown reaches the ring.
    if (focus_) focus_->Unwire();
}

// The order matters: the script text comes before the insert panel, cube, list bar and context
// menu that are given it, the status label before the first SetStatus, and the theme object last,
// because it copies the pointers to the reference, menu and icons.
void ScriptEditorWindow::Build() {
    DebugLog(QStringLiteral("SE.FormCreate: enter"));
    body = new QWidget(this);
    body->setObjectName(QStringLiteral("scriptEditorBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setGeometry(10, 10, 804, 750);

    title = new QLabel(Translate(QStringLiteral("Script Editor")), body);
    title->setObjectName(QStringLiteral("scriptEditorTitle"));
    title->setGeometry(15, 0, 400, 45);
    // A press on the title falls through to the body and on to the window, so the title can be
    // used to drag it.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);

    script = new QPlainTextEdit(body);
    script->setObjectName(QStringLiteral("scriptText"));
    QFont mono(QStringLiteral("Consolas"));
    // Where Consolas is not installed, the hint asks for another fixed-width font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(14);
    script->setFont(mono);
    script->setPlainText(DefaultEditorScript().join(u'\n'));
    // The caret ends at the start of the last script line rather than behind its text;
    // ResetToDefaultScript leaves it the same way.
    script->moveCursor(QTextCursor::End);
    script->moveCursor(QTextCursor::StartOfLine);

    QWidget* bottom = new QWidget(body);
    bottom->setObjectName(QStringLiteral("scriptEditorBottomBar"));
    bottom->setGeometry(0, 750 - 90, 804, 90);
    // With the insert panel 220 wide, the text is 804 - 15 - 10 - 220 - 5 = 554 wide and ends at x
    // 569, 5 pixels before the panel at 574. Its height of 615 takes it down to 660, where the
    // bottom bar begins.
    script->setGeometry(15, 45, 804 - 15 - 10 - ScriptInsertPanel::kWidth - 5, 750 - 45 - 90);
    insertPanel = new ScriptInsertPanel(body, *script, prompts_);
    insertPanel->setGeometry(804 - 10 - ScriptInsertPanel::kWidth, 45 + 5, ScriptInsertPanel::kWidth, 750 - 45 - 90 - 10);
    DebugLog(QStringLiteral("SE.FormCreate: InitializeCubePreview (pre)"));
    // Busy means a script of this editor or a batch; both are read at each call, so runs begun
    // later count.
    cube = new IdleCubeWidget(script, [this] { return running_ || run_.batchRunning.load(); });
    DebugLog(QStringLiteral("SE.FormCreate: InitializeCubePreview (post)"));
    // The status callback writes to the label made further down, so it must not be called before
    // Build has got there.
    listBar = new ScriptListBar(bottom, {*script, prompts_, [this] { return running_; },
                                         [this](const QString& text, QRgb color) { SetStatus(text, color); }});
    listBar->setGeometry(0, 0, 804, 45);
    openButton = Button(bottom, "scriptOpenButton", QRect(15, 45, 120, 34));
    saveButton = Button(bottom, "scriptSaveButton", QRect(147, 45, 166, 34));
    progressFill = Fill(bottom, QRect(318, 45, 0, 33), 4);
    progressFill->hide();
    status = new QLabel(bottom);
    status->setObjectName(QStringLiteral("scriptStatus"));
    status->setGeometry(315, 45, 178, 33);
    status->setAlignment(Qt::AlignCenter);
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Close and Minimize share one place, as do Run and Cancel; SetRunningLook shows one of each
    // pair.
    closeButton = Button(bottom, "scriptCloseButton", QRect(507, 45, 120, 34));
    minimizeButton = Button(bottom, "scriptMinimizeButton", QRect(507, 45, 120, 34));
    runButton = Button(bottom, "scriptRunButton", QRect(639, 45, 150, 34));
    cancelButton = Button(bottom, "scriptCancelButton", QRect(639, 45, 150, 34));
    minimizeButton->hide();
    cancelButton->hide();
    // Keeps the text above the bar that grows behind it.
    status->raise();

    // A child of the window, not of the body, so that hiding the body leaves it visible.
    miniPanel = new QWidget(this);
    miniPanel->setObjectName(QStringLiteral("scriptMiniPanel"));
    miniPanel->setAttribute(Qt::WA_StyledBackground);
    miniStatus = new QLabel(miniPanel);
    miniStatus->setObjectName(QStringLiteral("scriptMiniStatus"));
    miniStatus->setGeometry(16, 12, 288, 20);
    miniFill = Fill(miniPanel, QRect(16, 38, 0, 16), 6);
    miniCancel = Button(miniPanel, "scriptMiniCancel", QRect(16, 66, 140, 34));
    miniRestore = Button(miniPanel, "scriptMiniRestore", QRect(164, 66, 140, 34));
    miniPanel->hide();

    for (auto [button, text] : {std::pair{openButton, "Open..."}, {saveButton, "Save as..."}, {closeButton, "Close"},
                                {minimizeButton, "Minimize"}, {runButton, "Run"}, {cancelButton, "Cancel"},
                                {miniCancel, "Cancel"}, {miniRestore, "Restore"}})
        button->setText(Translate(QString::fromLatin1(text)));

    connect(runButton, &QPushButton::clicked, this, &ScriptEditorWindow::Run);
    connect(cancelButton, &QPushButton::clicked, this, &ScriptEditorWindow::CancelRun);
    connect(miniCancel, &QPushButton::clicked, this, &ScriptEditorWindow::CancelRun);
    connect(minimizeButton, &QPushButton::clicked, this, &ScriptEditorWindow::EnterMiniMode);
    connect(miniRestore, &QPushButton::clicked, this, &ScriptEditorWindow::ExitMiniMode);
    connect(closeButton, &QPushButton::clicked, this, &ScriptEditorWindow::CloseEditor);
    connect(openButton, &QPushButton::clicked, this, &ScriptEditorWindow::OpenScript);
    connect(saveButton, &QPushButton::clicked, this, &ScriptEditorWindow::SaveScript);
    // Status and colours are set once here, before the theme object exists, so the widgets are
    // coloured without waiting for a first pass.
    SetStatus(QString(), kGrey);
    Recolor();

    helpIcon = TitleIcon(body, "scriptHelpIcon", "help", QRect(734, 0, 25, 45), "Show Script Help");
    closeIcon = TitleIcon(body, "scriptCloseIcon", "close", QRect(771, 0, 19, 45), "Close");
    reference = new ScriptReferencePanel(body);
    reference->move(185, 30);
    // Presses in a text edit arrive at its viewport, so that is the widget to watch.
    reference->HideOnPressIn(script->viewport());
    connect(helpIcon, &QToolButton::clicked, reference, &ScriptReferencePanel::Toggle);
    connect(closeIcon, &QToolButton::clicked, this, &ScriptEditorWindow::CloseEditor);
    DebugLog(QStringLiteral("SE.FormCreate: BuildScriptPopupMenu"));
    contextMenu = new ScriptEditorContextMenu(this, script);
    // The parts are given by position. The two icons are both taken as QWidget pointers, so
    // swapping them would still compile.
    theme_ = std::make_unique<ScriptEditorTheme>(
        ScriptEditorTheme::Parts{this, [this] { Recolor(); }, reference, contextMenu, helpIcon, closeIcon});
    DebugLog(QStringLiteral("SE.FormCreate: done"));
}

void ScriptEditorWindow::ShowEditor() {
    // Centres on the first show only; afterwards the editor stays where the user left it. The size
    // of 829 by 777 puts its corner 414 left of and 388 above the main window's centre.
    if (!placed_ && mainWindow_) {
        const QRect main = mainWindow_->frameGeometry();
        move(main.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    // Start point for the moves that eventFilter follows. If no move has been seen yet, the stored
    // position is still (0, 0), and the first one would shift the editor by the main window's
    // whole position.
    if (mainWindow_) mainPos_ = mainWindow_->pos();
    aside_ = false;
    // Before the show, so the Insert buttons write the settings of now. It also runs when the
    // editor is already visible, a case in which show() sends no show event and FormShow does not
    // run.
    SetCurrentState();
    show();
    raise();
}

void ScriptEditorWindow::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, such as a restore from minimized, and needs
    // no new set-up. ComeBack's show is not spontaneous and does go through FormShow.
    if (!event->spontaneous()) FormShow();
    QWidget::showEvent(event);
}

void ScriptEditorWindow::FormShow() {
    // The cube's closing flag was cleared by the show itself (IdleCubeWidget).
    DebugLog(QStringLiteral("SE.FormShow: enter"));
    DebugLog(QStringLiteral("SE.FormShow: ApplyEditorTheme (pre)"));
    ApplyEditorTheme();
    DebugLog(QStringLiteral("SE.FormShow: ApplyEditorTheme (post)"));
    // Done at each show, so a language changed while the editor was hidden is picked up.
    insertPanel->Retranslate();
    listBar->Retranslate();
    DebugLog(QStringLiteral("SE.FormShow: queueing deferred StartCubeAnimation/ApplyEditorTheme"));
    // Once the window has settled: the cube, and the theme again over what the first
    // show changed.
    QTimer::singleShot(0, this, [this] {
        // The window is the timer's context object, so this call is dropped if the window is
        // destroyed first.
        DebugLog(QStringLiteral("SE.FormShow.deferred: enter"));
        StartCubeAnimation();
        DebugLog(QStringLiteral("SE.FormShow.deferred: ApplyEditorTheme"));
        ApplyEditorTheme();
        DebugLog(QStringLiteral("SE.FormShow.deferred: done"));
    });
    DebugLog(QStringLiteral("SE.FormShow: done"));
}

// The pass comes back into this class through the Recolor callback given in Build.
void ScriptEditorWindow::ApplyEditorTheme() { theme_->Apply(); }

// Meant for a visible editor: the flag is set without looking, and ComeBack shows whatever has
// been set aside.
void ScriptEditorWindow::StepAside() {
    aside_ = true;
    hide();
}

// The flag keeps an editor the user closed from opening by itself. Unlike ShowEditor, this leaves
// the position and the Insert settings alone.
void ScriptEditorWindow::ComeBack() {
    if (!aside_) return;
    aside_ = false;
    show();
    raise();
}

void ScriptEditorWindow::Recolor() {
    const bool light = IsLightTheme();
    // Writes #AARRGGBB, so translucent colours keep their alpha: 0xCCFFFFFF becomes #ccffffff.
    const auto css = [](AlphaColor c) { return QColor::fromRgba(c).name(QColor::HexArgb); };
    body->setStyleSheet(QStringLiteral("#scriptEditorBody { background: %1; border-radius: 15px; }")
                            .arg(css(ThemeColor(0xFF111827u))));
    const QString text = css(ThemeTextColor(0xFFFFFFFFu));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt;").arg(text));
    script->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: %3; border-radius: 4px; }")
                              .arg(light ? QStringLiteral("#1E2A38") : QStringLiteral("#AAFFAA"),
                                   light ? QStringLiteral("transparent") : QStringLiteral("#0B1220"),
                                   light ? QStringLiteral("1px solid #B9C4D2") : QStringLiteral("none")));
    // paintEvent fills the opaque window with these same two colours; change them together, or a
    // rim shows around the mini panel.
    miniPanel->setStyleSheet(QStringLiteral("#scriptMiniPanel { background: %1; border-radius: 8px; }")
                                 .arg(light ? css(DarkenColor(0xFFE8ECF2u)) : QStringLiteral("#1F2937")));
    miniStatus->setStyleSheet(QStringLiteral("color: %1;").arg(light ? QStringLiteral("#1E2A38") : QStringLiteral("white")));
    for (QWidget* fill : {progressFill, miniFill})
        fill->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                .arg(css(ThemeTextColor(0xCCFFFFFFu)))
                                .arg(fill == miniFill ? 6 : 4));
    ShowStatusColor();
    if (insertPanel) insertPanel->Recolor();
    if (listBar) listBar->Recolor();
}

// `statusColor_` keeps the colour as designed for the dark theme and is mapped only here, so
// switching themes back and forth loses nothing.
void ScriptEditorWindow::ShowStatusColor() {
    // The grey becomes the light theme's muted text; red and green stay.
    status->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(ThemeTextColor(statusColor_)).name()));
}

void ScriptEditorWindow::SetCurrentState() { insertPanel->SetCurrentState(); }

void ScriptEditorWindow::StartCubeAnimation() { cube->Start(); }

void ScriptEditorWindow::StopCubeAnimation() { cube->Stop(); }

// The mini label is written only in mini mode; EnterMiniMode copies the current text when it
// opens.
void ScriptEditorWindow::SetStatus(const QString& text, QRgb color) {
    status->setText(text);
    if (qAlpha(color) != 0) {  // 0 keeps the colour
        statusColor_ = color;
        ShowStatusColor();
    }
    if (mini_) miniStatus->setText(text);
}

// Both bars are sized whichever layout is visible, so a switch in mid-run shows the right length
// at once. At 40 percent the full bar is 70 pixels wide and the mini bar 115 (115.2 rounded). The
// clamp keeps a value outside 0 to 100 from giving a negative or overlong bar.
void ScriptEditorWindow::ShowFill() {
    const float shown = std::clamp(progress_.Shown(), 0.0f, 100.0f);
    progressFill->resize(int(std::lround(shown * kFillWidth / 100)), progressFill->height());
    miniFill->resize(int(std::lround(shown * kMiniFillWidth / 100)), miniFill->height());
}

// The text is read-only during a run, so what the user sees stays the script that was handed over.
void ScriptEditorWindow::SetRunningLook(bool running) {
    runButton->setVisible(!running);
    runButton->setEnabled(!running);
    cancelButton->setVisible(running);
    openButton->setEnabled(!running);
    saveButton->setEnabled(!running);
    closeButton->setVisible(!running);
    closeButton->setEnabled(!running);
    minimizeButton->setVisible(running);
    script->setReadOnly(running);
    progressFill->setVisible(running);
}

void ScriptEditorWindow::Run() {
    if (running_) return;
    const QString text = script->toPlainText();
    // Only a text without a single character stops here; blank lines or comments alone go on to
    // the parser.
    if (text.isEmpty()) {
        SetStatus(Translate(QStringLiteral("Script is empty")), kGrey);
        return;
    }
    std::vector<ScriptCommand> commands;
    QStringList errors;
    // The parse is a check only: the commands are dropped and the runner gets the text itself.
    // Returning before `running_` is set leaves the editor ready for another try.
    if (!ParseScript(text.split(u'\n'), commands, errors) && !errors.isEmpty()) {
        SetStatus(Translate(QStringLiteral("Parse errors found")), kRed);
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Script errors:")) + QStringLiteral("\n\n") +
                                  ScriptErrorList(errors));
        return;
    }
    // Set before EnterMiniMode, which does nothing unless a script is running. The whole running
    // state is in place before the runner is called, so a callback made during that call finds it
    // ready.
    running_ = true;
    cube->Stop();
    SetRunningLook(true);
    progress_.Clear();
    ShowFill();
    SetStatus(Translate(QStringLiteral("Running...")), kGrey);
    EnterMiniMode();
    // The guarded pointer turns to null when the window is destroyed, so a late callback does
    // nothing.
    const QPointer<ScriptEditorWindow> self(this);
    runner_.RunOnCurrentPicture(
        text,
        [self](int step, int total, const QString& label) {
            if (self) self->UpdateProgress(step, total, label);
        },
        [self](int percent) {
            if (self) self->UpdateStepFraction(float(percent));
        },
        [self](const QString& error) {
            if (self) self->FinishRun(error);
        });
}

// Only raises the flag; the editor stays in its running state until the runner's answer reaches
// FinishRun. The check keeps a press while idle from leaving a cancel behind in the shared run
// state.
void ScriptEditorWindow::CancelRun() {
    if (running_) run_.cancel = true;
}

void ScriptEditorWindow::UpdateProgress(int step, int total, const QString& label) {
    progress_.BeginStep(step, total);
    ShowFill();
    // The label goes in last, so a %1 inside it is not taken for a place marker. Step 2 of 8 reads
    // "2/8: " and the label.
    SetStatus(QStringLiteral("%1/%2: %3").arg(step).arg(total).arg(label), kGrey);
}

void ScriptEditorWindow::UpdateStepFraction(float percent) {
    if (progress_.StepFraction(percent)) ShowFill();
}

// `running_` is cleared first because the cube's busy callback reads it and the cube is restarted
// here. ExitMiniMode does nothing if the user has already restored the window. The error arrives
// untranslated and is translated for the status line.
void ScriptEditorWindow::FinishRun(const QString& error) {
    running_ = false;
    ExitMiniMode();
    cube->Start();
    SetRunningLook(false);
    progress_.Clear();
    ShowFill();
    if (!error.isEmpty())
        SetStatus(Translate(error), kRed);
    else
        SetStatus(Translate(QStringLiteral("Script completed successfully")), kGreen);
}

void ScriptEditorWindow::EnterMiniMode() {
    if (mini_ || !running_) return;
    // Must be read before the resize below, since ExitMiniMode takes the full size from it.
    fullGeometry_ = geometry();
    mini_ = true;
    miniStatus->setText(status->text());
    // The panels are swapped before the resize, because resizeEvent cuts the opaque window to
    // whichever panel is visible; the other way round the mask would have the shape of the old
    // layout.
    body->hide();
    miniPanel->show();
    miniPanel->raise();
    // Centred across the old width: (829 - 344) / 2 puts it 242 pixels to the right, with the top
    // edge unmoved.
    setGeometry(fullGeometry_.left() + (fullGeometry_.width() - kMiniWidth) / 2, y(), kMiniWidth, kMiniHeight);
}

void ScriptEditorWindow::ExitMiniMode() {
    if (!mini_) return;
    mini_ = false;
    miniPanel->hide();
    body->show();
    // The left edge and size come from the saved geometry, the top from where the mini window
    // stands now, so only a vertical drag in mini mode carries over.
    setGeometry(fullGeometry_.left(), y(), fullGeometry_.width(), fullGeometry_.height());
}

void ScriptEditorWindow::ResetToDefaultScript() {
    if (running_) return;
    listBar->ClearCurrentFile();
    SetStatus(QString(), kGrey);
    // Replacing the whole text this way also clears the undo history, so the earlier script cannot
    // be brought back by undo.
    script->setPlainText(ResetEditorScript().join(u'\n'));
    script->moveCursor(QTextCursor::End);
    script->moveCursor(QTextCursor::StartOfLine);
}

void ScriptEditorWindow::OpenScript() { listBar->Import(); }

void ScriptEditorWindow::SaveScript() { listBar->Save(); }

// Only hides the window: the text, caret and position are still there at the next show.
void ScriptEditorWindow::CloseEditor() {
    if (running_) return;
    hide();
}

QWidget* ScriptEditorWindow::ActiveTabRoot() const {
    // The reference is a child of the body, so in mini mode it does not count as visible and the
    // mini panel is chosen.
    if (reference->isVisible()) return reference;
    if (mini_ && miniPanel->isVisible()) return miniPanel;
    return nullptr;  // the whole editor
}

// Reached by keys that the focused control has not used up.
void ScriptEditorWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (!running_) CloseEditor();
        // Accepted during a run too, so Esc is used up even when it closes nothing.
        event->accept();
        return;
    }
    // Tests for Ctrl alone among the modifiers, so Ctrl+Shift+S saves as well.
    if (event->key() == Qt::Key_S && (event->modifiers() & Qt::ControlModifier)) {
        SaveScript();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F5) {
        Run();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScriptEditorWindow::paintEvent(QPaintEvent*) {
    // Composited, the corners stay clear; the body and the mini panel draw themselves.
    // Opaque, the window under the shown panel takes the panel's fill, so its rounded
    // edge meets no foreign colour.
    if (composited_) return;
    const bool light = IsLightTheme();
    // Asks whether the panel would show once the window does, which gives the right answer even
    // while the window is hidden.
    const bool mini = miniPanel->isVisibleTo(this);
    const AlphaColor fill = mini ? (light ? DarkenColor(0xFFE8ECF2u) : 0xFF1F2937u) : ThemeColor(0xFF111827u);
    QPainter(this).fillRect(rect(), QColor::fromRgba(fill));
}

void ScriptEditorWindow::resizeEvent(QResizeEvent*) {
    // The mini window of 344 by 136 leaves a panel of 320 by 112, which fits its 288 pixel wide
    // content with 16 on each side. The maximum stops a very small window from giving a negative
    // size.
    miniPanel->setGeometry(12, 12, std::max(0, width() - 24), std::max(0, height() - 24));
    if (!composited_) {
        // The shape of the panel shown: the body in full mode, the mini panel in mini mode.
        const bool mini = miniPanel->isVisibleTo(this);
        QPainterPath shape;
        // The radii repeat those in Recolor's style sheets, 8 and 15; if they differ, the cut no
        // longer follows the drawn corners.
        shape.addRoundedRect(QRectF(mini ? miniPanel->geometry() : body->geometry()), mini ? 8 : 15, mini ? 8 : 15);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

bool ScriptEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    // Linked to the main window: the editor moves along with it.
    if (watched == mainWindow_ && event->type() == QEvent::Move && mainWindow_) {
        // The editor moves by the difference: from (100, 100) to (130, 90) shifts it by 30 and
        // -10. The position is stored even while the editor is hidden, so moves made meanwhile do
        // not add up into a jump later.
        const QPoint now = mainWindow_->pos();
        if (isVisible()) move(pos() + (now - mainPos_));
        mainPos_ = now;
    }
    return QWidget::eventFilter(watched, event);
}

void ScriptEditorWindow::mousePressEvent(QMouseEvent* event) {
    // Keeps the grip point as an offset from the window's corner, so the window does not jump to
    // the pointer when the drag starts.
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition().toPoint() - pos();
}

void ScriptEditorWindow::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no single button, so the set of held buttons is tested.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragFrom_);
}

} // namespace tq
