#pragma once
// The main window `MainWindow`: the shell of the program. It draws part of its own frame
// (background rectangle, title strip, main bar, corner grips), holds the left panel
// with the tools and the six effect categories, the workspace with the drop zone and
// the gallery strip, and the right panel with the preview and the parameters.
//
// The window is the effect engine's host (IEffectHost): the run state
// (run_.currentEffectNumber, run_.previewGeneration, run_.cancel, run_.progressPercent) is atomic
// because workers read it.
//
// The class spans several files: main_window.cpp (creation and layout),
// main_window_start.cpp (first show, deferred initialisation, activation),
// main_window_host.cpp (the engine host), main_window_frame.cpp (grips, resize, hover,
// title-bar placement), main_window_close.cpp (closing, teardown, full reset),
// main_window_open.cpp (opening pictures: dialog, drop, default picture, command line),
// main_window_canvas.cpp (the canvas commands of the main bar) and
// main_window_preview.cpp (the preview pane's debounce and the region the engine
// reads). The canvas itself is the widget CanvasBox (canvas_box.h), the preview pane
// the widget PreviewPaneBox (preview_pane_box.h).
#include "core/brush_file_readers.h"
#include "core/coffee_steam.h"
#include "core/update_check.h"
#include "engine/effect_host.h"
#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_command.h"
#include "app/canvas/fine_rotation_tool.h"
#include "app/canvas/picture_geometry.h"
#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_saving.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/workspace_area.h"
#include "app/shell/display_fit_watch.h"
#include "app/shell/left_panel.h"
#include "app/shell/main_bar.h"
#include "app/shell/prompts.h"
#include "app/shell/right_panel.h"
#include "app/shell/scroll_cues.h"
#include "app/shell/title_bar.h"
#include "app/shell/window_frame.h"
#include "app/shell/window_widgets.h"
#include "app/shell/rounded_rect.h"
#include "gfx/image.h"
#include "workflow/colour_choices.h"
#include "workflow/custom_brushes.h"
#include "workflow/effect_options.h"
#include "workflow/effect_selection.h"
#include "workflow/panel_choices.h"
#include "workflow/run_state.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"
#include "workspace/fine_rotation_rules.h"
#include "workflow/parameter_table.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QAbstractAnimation;
class QAction;
class QDrag;
class QCheckBox;
class QDialog;
class QLabel;
class QListWidget;
class QPainter;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QToolButton;
class QUrl;

namespace tq {

class SplashWindow;
class PauseDialog;
class ContourColorWindow;
class CanvasBox;
class CropTool;
class DisplayFitWatch;
class LeftPanel;
class MainBar;
class RightPanel;
class TitleBar;
class WindowFrame;
class FullScreenView;
class FineRotateWindow;
class TextWindow;
class OverlayTools;
struct FineRotState;
class PrintWindow;
class ImageHistory;
class CropCommand;
class DonationBox;
class FineRotationTool;
class PictureGeometry;
class PictureOpening;
class PictureSaving;
class PictureStage;
class TextTool;
class WorkspaceArea;
class GalleryStrip;
class SidePanelHost;
class UpdateBox;
class MainMenu;
class PreviewPaneBox;
class ParamIconFader;
struct PreviewReaction;
struct DecodedPicture;

class MainWindow : public QWidget, public IEffectHost {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 1080;
    static constexpr int kMinHeight = 768;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- Start-up (main_window_start.cpp) ----
    // The arguments after the program path; the first may name a picture to open.
    void SetCommandLine(const QStringList& argumentsAfterProgram);
    void SetSplash(SplashWindow* splash) { Form2_ = splash; }
    void FormShow();
    void InitializationTimerTimer();
    void FormActivate();
    void DeferredEnterFullScreen();
    void DeferredFixGalleryAfterFullScreen();
    void ToggleFullScreen();
    void TQLogoClick();
    // The silent update check; the network check itself lives elsewhere (it is started
    // through this hook when set). Counts the starts for tests.
    int SilentUpdateChecksStarted = 0;
    bool Initialized = false;

    // ---- Closing, teardown, full reset (main_window_close.cpp) ----
    // Yes/No question box; tests replace it. Returns true for Yes.
    bool FormCloseQuery();              // CanClose
    bool FormClose();                   // true when the close goes on
    void FormDestroy();                 // ordered teardown (runs once)
    void FormDeactivate();
    void FullReset();
    // Undo and redo of the picture (toolbar, Edit menu, keys).
    void ResetBrushesButtonClick();
    void UpdateBrushButtons();
    bool IsEffectRunning() const { return run_.IsEffectRunning(); }
    bool IsAnyWorkRunning() const;      // background work or a batch
    void HonorDeferredClose();
    void BeginBackgroundWorker() override;
    void EndBackgroundWorker() override;

    // ---- Frame (main_window_frame.cpp) ----

    // ---- IEffectHost (main_window_host.cpp) ----
    SharedPicture CurrentImage() override;
    void SetCurrentImage(const SharedPicture& image) override;
    SharedPicture SourceImage() override;
    int CurrentEffectNumber() override { return run_.currentEffectNumber.load(); }
    void SetCurrentEffectNumber(int number) override;
    int SelectedEffectNumber() override { return selection_.selectedEffectNumber; }
    bool IsBackgroundWorkRunning() override;
    int PreviewGeneration() override { return run_.previewGeneration.load(); }
    int IncrementPreviewGeneration() override { return ++run_.previewGeneration; }
    void SetCancel(bool cancel) override { run_.cancel = cancel; }
    bool GetCancel() override;
    bool EraseBackground() override { return options_.eraseBackground; }
    bool ManualBrushOpen() override { return false; }
    bool BatchRunning() override { return run_.batchRunning.load(); }
    StoredTexture Texture() override;
    double PreviewZoomFactor() override { return FPreviewZoomFactor; }
    QSize PreviewDisplaySize() override;
    QPoint PreviewStart() override { return FPreviewStart; }
    void SetPreviewStart(QPoint start) override;
    bool HasPreviewBitmap() override;
    QColor PreviewBackground() override;
    void ShowPreviewResult(const QImage& scaled) override;
    void ShowPreviewPush(const QImage& picture, int percent) override;
    void ShowPreviewPercent(int percent) override;
    void HidePreviewPercent() override;
    void SetProgressPercent(int percent) override { run_.progressPercent = percent; }
    void UpdateProgressBar(int percent) override;
    void RedrawCanvas() override;
    void EnablePreviewTimer(bool enabled) override;
    void ShowMessage(const QString& text) override;
    void EffectFailed(const QString& why) override;
    void SaveHistorySnapshot() override;
    void NotePaletteKnifeResult(int effect, const EffectParams& params) override;
    bool CloseRequested() override { return run_.closeRequested; }
    void ClearCloseRequestAndClose() override;
    bool Destroying() override { return run_.destroying.load(); }
    bool DrawContours() override;
    uint32_t ContourColor() override;
    bool StoredTruchet(TruchetTileSet& tile) override;
    void SetSourceImage(const SharedPicture& image) override;
    void CalculateBestFitAndCenter() override;
    // The tile chosen in the tile-set panel (valid once one was chosen).
    // The LUT choice and the palette reference, any thread.
    LutChoice CurrentLut() override { return colours_.CurrentLut(); }
    SharedPicture PaletteReference() override { return colours_.PaletteReference(); }
    void ShowPaletteSwatches(const std::vector<uint32_t>& swatches) override;
    // Message box used by ShowMessage; tests replace it.
    // Shows a text that is already in the user's language (no further translation).

    // ---- Opening pictures (main_window_open.cpp) ----
    // The open button: nothing while an effect runs, else the open dialog.
    // The open shortcut and the "Browse files" link: the open dialog in any case.
    // The open dialog; the chosen file is opened. Errors are shown, never raised.
    // Opens one picture file: the decoding runs on a pool thread under the busy cursor
    // and the picture is installed when it comes back to the main thread. Only the
    // latest load lands: one started earlier, or one whose window is gone by then, is
    // dropped. On failure the message is shown and nothing changes (pictures, file
    // name, view, last effect). `PictureLoadLanded` tells the end of the latest load.
    // True from a load's start until the latest load has landed.
    // The "Default Image" button: nothing while an effect runs, else the built-in
    // picture, fitted.
    // The open dialog (title, filter) -> the chosen file, empty when cancelled; a
    // system file dialog unless replaced (tests).

    // ---- Saving and the clipboard (main_window_save.cpp) ----
    // The format chooser: false when cancelled; else the chosen row's extension (with
    // its dot) and untranslated description. `extension` preselects a row.
    // Counts the saves in the "saves" setting.
    // The save dialog (title, proposed path, filter "description|*.ext") -> the chosen
    // path, empty when cancelled; a system dialog unless replaced (tests).
    // Runs the window's code-built modal dialogs (QDialog::exec unless replaced: tests
    // look at the dialog, set it and answer).
    // The pending vector result, kept by the vectorize side when it is there: the
    // picture it belongs to (nil when there is none or it holds nothing), its SVG
    // writer, its rendering to a picture and the SVG text importer.
    // A vector result belongs to the result picture shown.

    // ---- Side panels (main_window_panels.cpp) ----
    // The "Resize" tool: the resize panel, unless an effect runs.
    void Label6Click();
    // The resize panel for the source picture's size; nothing without a source or
    // while a panel is open.
    void ShowResizeFrame();
    void CloseResizeFrame();

    // ---- Crop (main_window_crop.cpp) ----
    // The "Crop" tool: opens the crop tool over the whole picture, or closes it when
    // open; nothing while an effect runs or without a picture.
    // Cuts both pictures to the frame (each clipped to its own bounds) and closes the
    // tool; a frame wholly off the picture cuts nothing and leaves the tool open.

    // ---- Fine rotation (main_window_fine_rotate.cpp) ----
    // The "Rotation" tool: opens the window (a second click cancels).
    // Re-bases on the shown pictures when they are not the tool's own; false without
    // pictures.
    // The full-quality preview (on a worker) `milliseconds` from now.
    // Fast: the live preview (the display proxies turned on the canvas), with the
    // full-quality one scheduled; otherwise the full-quality preview on a worker.
    // The typed angle's pause is over: a fast preview.
    // The angle in force.
    // Notes whether the pending vector result belongs to the base picture.
    // The shown pictures become the entry pictures with no preview, the track and box
    // take the base's angle; unless `keepAngle`, they also become the base at angle 0.
    // Hides the window: drags and timers stop, a preview still rendering is dropped.
    // A quarter turn with the window open: timers stop, a preview in flight is
    // dropped, the entry pictures come back to be turned; returns the fine angle to
    // keep (the angle in force less the last applied one). After the turn the window
    // goes on over the turned pictures at that angle.
    // The canvas layers while the window is open: the live preview (false when it is
    // not on), the alignment grid and the dial (fine_rotate_canvas.cpp).
    // The dial around the picture (none without a picture or on a small canvas), its
    // handle ((-1000, -1000) without a dial) and whether `p` grabs it; canvas units.
    // The dial's drag follows the pointer at `p` / ends.
    // Backing pixels per canvas unit (1 when unknown).
    // The shown picture's centre goes to `centre` (zoom kept).

    // ---- Printing (main_window_print.cpp) ----
    // The print button: opens the print window (a second click closes it).
    void SpeedButton7Click();
    void PrintMIClick();
    PrintWindow* printWindow = nullptr;
    // ---- Text tool and watermark (main_window_text.cpp) ----
    // The "Add text/watermark" tool: opens the text window (a second click cancels).
    // The edit's text and style become the overlay, centred in the view when new.
    // Burns the watermark and the text into the result (one history state).
    // Drops text and watermark (the watermark's place is remembered) and hides.
    // The text overlay's close handle: the text goes, the window stays.
    // Brings the remembered watermark back, else asks for a picture file.
    // The text (with text) or the watermark is live on the canvas.
    // Esc while the text window shows: in the text edit the text overlay goes and the
    // window hides (a watermark stays); elsewhere everything is cancelled.
    // An arrow key (classic key number) moves an overlay; false when it did not.
    // The pointer is inside the colour popup (tests replace it).

    // ---- Full-screen view (main_window_full_screen.cpp) ----
    // The result picture alone over the whole display of this window, modal until a
    // click or a key release closes it.
    // Runs the shown view instead of its modal loop (tests look at it and close it).

    // ---- Quarter turns and resize (main_window_geometry.cpp) ----
    // Resamples both pictures to exactly W x H on a pool thread (counted background
    // work); a size of 0 only closes the panel.
    // The resize's landing: replaces the pictures unless they changed since
    // `fromImage`/`fromSource` were taken; closes the panel in every case.
    // The vector result's own turn (degrees, clockwise; crop: the largest upright
    // rectangle inside) and re-render (the vectorize side sets them); the callback
    // gets the rendered picture, or nil when no vector result belongs to the picture.
    // Unset: the callback runs at once with nil.
    // Runs the resize's pool job (QThreadPool unless replaced: tests hold it back).

    // ---- Preview pane (main_window_preview.cpp) ----
    // The pane's debounce: after a pause in dragging or zooming, the preview of the
    // selected effect restarts (UpdatePreviewTimer) for the new region.
    void PreviewDebounceTimerTimer();

    // ---- Canvas commands (main_window_canvas.cpp) ----
    // The split-view command: nothing without a picture.

    // ---- Effects: lists, parameters, runs, pause (main_window_effects.cpp) ----
    // A click on item `index` of category list 1..6.
    void ListBoxItemClick(int category, int index);

    // Shows the selected effect in the panel (sliders, names, switches, layout).
    void UpdateListboxes(QListWidget* list, int index);
    void UpdateEffectAccent(QListWidget* list, int index);
    // Selects `effect` when its category list has it; otherwise nothing changes.
    void SelectEffectByNumber(int effect);
    // Runs on every value change of slider 1..5: the value label follows, the preview
    // timer is armed.
    void TrackBarTracking(int slot);
    void ParamsLabelDblClick();          // resets the selected effect's parameters
    void ParamLabelDblClick(int slot);   // resets slider 1..5
    void ParamsLabelRightClick();        // the random-seed prompt
    // Arms the live-preview timer; an armed timer keeps its next tick.
    void ArmPreviewTimer();
    void UpdatePreviewTimerTimer();
    void Button1Click();
    void RequestEffectPreview();
    void SourceImageChanged() override;
    void ShowPauseButton(bool show);
    void PlacePauseButton();
    void PauseRectClick();
    void AskInterruptProcessing();
    // Parameter history of the selected effect.
    void RecordParamHistory();
    int FindParamHistStep(int delta);
    void ApplyParamHistory(int index);
    void SkSvgParamUndoClick() { ApplyParamHistory(FindParamHistStep(-1)); }
    void SkSvgParamRedoClick() { ApplyParamHistory(FindParamHistStep(+1)); }
    void UpdateParamHistoryIcons();
    // The pointer moved over the parameter title or one of its icons: the icons show at
    // full opacity until the clean-up countdown runs out, then fade (param_icon_fader.h).
    void ParamsLabelMouseMove();
    // The window's clean-up tick (CleanUpTimer, every 2 s; main_window_clean_up.cpp).
    void CleanUpTimerTimer();
    // Parameter files (main_window_param_files.cpp). The load icon asks for a file
    // (prompts_.openFileDialog) and loads it; the save icon asks for a name (prompts_.saveFileDialog), for
    // leave to replace an existing file, saves and says so. Errors are shown, never raised.
    void SkSvg44Click();
    void SkSvg45Click();
    // Loads every effect's values from the file and shows the selected effect's anew; a
    // 3.x file also selects the effect it names.
    void LoadParameters(const QString& fileName);
    // Stores the sliders into the selected effect's record, then writes the whole table;
    // throws Exception when the file cannot be written (an existing file stays as it was).
    void SaveParameters(const QString& fileName);
    // Option switches and the contour colour window (main_window_switches.cpp).
    void EraseBdSwitchClick();
    void ContourSwitchClick();
    void PathsOnlySwitchClick();
    void VectorStrokesSwitchClick();
    void ShowContourColorWindow();
    void HideContourColorWindow();
    void PositionContourColorWindowNearSwitch();
    void ContourColorChanged(uint32_t argb);
    // One-shot commands (main_window_enhance.cpp).
    void LabelEnhanceClick();
    void ClearCanvasClick();
    // Whether the engine has a routine for `effect` (others are listed but not built).
    static bool EffectAvailable(int effect);
    uint64_t RunSerial() override { return run_.runSerial.load(); }
    void UpdateProgressBarOfRun(int percent, uint64_t run) override;

    // Replaceable for tests: the pause dialog's modal showing (returns its answer), the
    // save dialog of the pause dialog's "Save current image", the one-field input box
    // (false when cancelled), the canvas colour question and the clock of the pause
    // dialog (milliseconds).
    std::function<int(PauseDialog* dialog)> RunPauseDialog;
    std::function<void()> SaveCurrentImage;
    std::function<bool(uint32_t& colour)> AskCanvasColor;
    std::function<qint64()> PauseClock;

    // ---- Dialogs (main_window_dialogs.cpp) ----
    void WireShellDialogs();
    void AdvancedMIClick();  // the advanced settings dialog
    void SpeedButton9Click();  // the donation box
    void SpeedButton8Click();  // help
    UpdateBox& UpdateCheck() { return *updateBox_; }
    DonationBox& Donation() { return *donationBox_; }
    SidePanelHost& SidePanels() { return *sidePanels_; }
    UpdateBox* updateBox_ = nullptr;
    DonationBox* donationBox_ = nullptr;
    SidePanelHost* sidePanels_ = nullptr;

    bool FParamHistApplying = false;
    QWidget* FEffectAccentBar = nullptr;
    QCheckBox *ContourSwitch = nullptr, *PathsOnlySwitch = nullptr, *VectorStrokesSwitch = nullptr;
    ContourColorWindow* contourColorWindow = nullptr;
    QLabel *PauseLabel = nullptr, *PauseSvg = nullptr;
    QLabel* ParamsLabel = nullptr;
    std::array<QLabel*, 4> ParamIcons{};  // undo, redo, load, save
    ParamIconFader* FParamIconFader = nullptr;
    QAction* EscAction = nullptr;
    // The filter of the parameter panel's mouse gestures; deleted first on destruction,
    // so the events of children going away never reach it with the window half gone.
    QObject* FEffectPanelEvents = nullptr;
    bool LabelEnhanceEnabled = true;      // the command is idle

    // ---- Menu, keys and keyboard focus (main_window_keys.cpp) ----
    // The main menu and the language popup (main_menu.h).
    MainMenu* Menu() const { return FMainMenu; }
    void bnMainMenuClick();
    void CloseMainMenu();
    bool MainMenuKeyDown(int keyCode);
    // Runs the command of menu item `name` ("OpenMI", "SwapMI" ...).
    void RunMenuItem(const QString& name);
    void LangOptionClick(int index);
    // Puts the interface into language `code` (main_window_start.cpp).
    void SwitchLanguage(const QString& code);
    // Label scrolling: over-long texts are fitted instead, so these only log that no
    // scrolling state exists.
    void SetupMenuMarquee();
    void TeardownMenuMarquee();
    void SetupUILabelMarquee();
    void TeardownUILabelMarquee();
    void SetupExpanderMarquee();
    void TeardownExpanderMarquee();
    void TeardownCoffeeBtnMarquee();
    void ThemeSwitchClick();
    // The theme (main_window_theme.cpp): the sun and moon switch, the switch itself and
    // the colours the application style does not cover.
    void SetLightMode(bool light);
    void ApplyTheme(bool light);
    void ApplyThemeColors();
    void UpdateEmptyPreviewBg();
    void InfoMIClick();
    void UpdateMIClick();
    void ExportLanguagesClick();
    // Commands of parts still to come say so.
    void NotAvailableYet();
    // Every key of the window comes here first; true when it was taken. Tab, Enter or
    // Space on the control with the focus ring, then the shortcut table.
    bool KeyDown(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers);
    bool FormKeyDown(int keyCode, const QString& text, Qt::KeyboardModifiers modifiers);
    // The region Tab walks: the open side panel, else the window.
    QWidget* ActiveTabRoot() const;
    // The keyboard stops of `root` in their order.
    std::vector<QWidget*> TabStops(QWidget* root);
    void TabNavigate(QWidget* root, QWidget* current, bool backward);
    // The ring that marks the control focused from the keyboard.
    RoundedRect* FocusRing();
    void PlaceFocusRing(QWidget* c, bool margin);
    void HideFocusRing();
    void FocusRingUpdate();
    // Category 0..5 whose header holds `c`, or -1.
    int EffectExpanderContaining(QWidget* c) const;
    void FocusEffectList(int category);

    // ---- Gallery (main_window_gallery.cpp): what the strip's choices do to the pictures ----
    GalleryStrip& Gallery() { return *gallery_; }
    GalleryStrip* gallery_ = nullptr;
    // ---- Side-panel aids (main_window_scroll_cues.cpp, main_window_left_panel.cpp,
    //      main_window_press_effect.cpp, main_window_monitor.cpp) ----
    // The scroll cues: a "more below" and a "more above" mark at the right edge of each
    // side panel, shown only where content lies that way; a click pages the panel.
    void WireSidePanelAids();
    // The left panel's two bottom buttons: at the bottom of the visible panel, or 48
    // below the categories when these reach further; the content ends 15 below them.
    // Brings an opened category's header to the top of the left panel.
    void ScrollLeftPanelToCategory(int category);
    // The left panel's icons take their labels' colours (run on every paint of the panel).
    // Each category header's arrow shows whether it is open.
    void SyncExpanderArrows();
    void TintCategoryIcons();
    // The pressed look of the big buttons: moved by (2, 2), shadow closer and fainter.
    // Gives `button` the pressed look while the left button holds it.
    // The white bar in the split-view button, shown while split view is on.
    // Keeps the window fitted to the display it is moved to (every 500 ms).
    // The display index and work area the check reads; tests replace them.
    // The fixed buttons whose captions are fitted after a language change, in order.
    std::vector<QWidget*> FitButtonList() const;
    void FitButtonTexts();
    // The fitting of one caption (the translation's fitting unless a test replaces it).
    std::function<void(QWidget*)> FitButtonCaption;

    // The window's size settled: the canvas refits, the gallery re-anchors.
    void RefitAfterResize();

    // ---- The picture side (app/canvas) ----
    WorkspaceArea& Workspace() { return *workspace_; }
    PictureStage& Stage() { return *stage_; }
    PictureOpening& Opening() { return *opening_; }
    PictureSaving& Saving() { return *saving_; }
    PictureGeometry& Geometry() { return *geometry_; }
    CropCommand& Cropping() { return *crop_; }
    FineRotationTool& FineRotation() { return *fineRotation_; }
    TextTool& Text() { return *text_; }
    WorkspaceArea* workspace_ = nullptr;
    PictureStage* stage_ = nullptr;
    PictureOpening* opening_ = nullptr;
    PictureSaving* saving_ = nullptr;
    PictureGeometry* geometry_ = nullptr;
    CropCommand* crop_ = nullptr;
    FineRotationTool* fineRotation_ = nullptr;
    TextTool* text_ = nullptr;
    // Runs the full-screen view instead of its modal loop (tests look at it and close it).
    std::function<void(FullScreenView& view)> RunFullScreen;

    // ---- The shell's parts ----
    WindowFrame& Frame() { return *frame_; }
    TitleBar& Title() { return *title_; }
    MainBar& Bar() { return *mainBar_; }
    LeftPanel& Left() { return *left_; }
    RightPanel& Right() { return *right_; }
    DisplayFitWatch& DisplayFit() { return *displayFit_; }
    WindowFrame* frame_ = nullptr;
    TitleBar* title_ = nullptr;
    MainBar* mainBar_ = nullptr;
    LeftPanel* left_ = nullptr;
    RightPanel* right_ = nullptr;
    DisplayFitWatch* displayFit_ = nullptr;

    // ---- What the window holds ----
    WorkPictures& Pictures() { return pictures_; }
    RunState& Runs() { return run_; }
    EffectSelection& Selection() { return selection_; }
    EffectOptions& Options() { return options_; }
    PanelChoices& Choices() { return choices_; }
    CustomBrushes& Brushes() { return brushes_; }
    ColourChoices& Colours() { return colours_; }
    VectorResultHooks& VectorResult() { return vector_; }
    Prompts& UserPrompts() { return prompts_; }
    WorkPictures pictures_;
    RunState run_;
    EffectSelection selection_;
    EffectOptions options_;
    PanelChoices choices_;
    CustomBrushes brushes_;
    ColourChoices colours_;
    VectorResultHooks vector_;
    Prompts prompts_{this};
    QString FStartupFile;            // picture named on the command line (opened by FormShow)
    QStringList FArguments;

    // The canvas view state (zoom, pan, divider) lives in SkPaintBox1->View().
    double FPreviewZoomFactor = 1.0;
    QPoint FPreviewStart{0, 0};
    int FMenuLastSel = -1;
    qint64 FLastPanTime = 0;
    int FManualBrushSize = 100, FManualBrushSoftness = 50, FManualBrushOpacity = 100;



    QImage FDefaultPreviewBitmap;

    // ---- Controls (object names as in the layout map) ----
    RoundedRect* ProgressBarRect = nullptr;
    QLabel* ProgressLabel = nullptr;
    RoundedRect* PauseRect = nullptr;
    std::array<QWidget*, 6> Expanders{};
    std::array<QListWidget*, 6> ListBoxes{};
    std::array<QToolButton*, 6> CategoryButtons{};
    std::array<RoundedRect*, 6> CategoryPills{};
    std::array<bool, 6> ExpanderOpen{};
    PreviewPaneBox* Image1 = nullptr;
    QLabel* PreviewPC = nullptr;  // the pane's percentage label
    RoundedRect* ParamsRect = nullptr;
    std::array<QLabel*, 5> ParamLabels{};
    std::array<QLabel*, 5> ParamPercentLabels{};
    std::array<QSlider*, 5> TrackBars{};
    QCheckBox* EraseBackgroundSwitch = nullptr;
    QCheckBox* AddTextureSwitch = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* ResetBrushesButton = nullptr;
    RoundedRect* LoadBrushesWindow = nullptr;
    QAction* FullScreenAction = nullptr;
    QAction* OpenAction = nullptr;

    QTimer* InitializationTimer = nullptr;
    QTimer* UpdatePreviewTimer = nullptr;
    QTimer* PreviewDebounceTimer = nullptr;
    QTimer* CleanUpTimer = nullptr;
    QPointer<QTimer> FFullScreenTimer;
    QPointer<QTimer> FGalleryFixTimer;

signals:
    void FullResetDone();
    // The latest picture load ended: installed, or failed with its message shown.

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc that no panel or tool took pauses a running effect.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // main_window.cpp
    void BuildTopRows();
    void BuildRightPanel();
    void BuildCategories();
    // The main bar's right end and the drawn window buttons.
    void LayoutWindowButtons();
    void FillEffectLists();
    void SetExpanderOpen(int index, bool open);
    // main_window_open.cpp
    // Makes `picture` the source and result: view at 100 % and centred, split view
    // off, drop zone hidden, a history state. `previewInset` places the preview pane's
    // window (half the picture minus the inset).
    // A decoded file comes back to the main thread (load number `load`).
    // Another picture replaces the shown one: a load still decoding will not land.
    // main_window_save.cpp
    // main_window_crop.cpp, main_window_full_screen.cpp
    void WirePrinting();
    // main_window_panels.cpp, main_window_geometry.cpp
    void WirePanelCommands();
    void WirePictureTools();
    // Both pictures replaced: the zoom kept and the picture centred, one history state.
    // main_window_preview.cpp
    void WirePreviewPane();
    // The window's part of a reaction of the pane: preview generation, timers, and the
    // zoom and region start the engine reads.
    void PreviewPaneReacted(const PreviewReaction& reaction);
    void SyncPreviewFields();
    // main_window_effects.cpp
    void WireEffectCommands();
    // main_window_canvas.cpp
    void WireCanvasCommands();
    // The split-view button's hint follows the state.
    // main_window_frame.cpp
    // main_window_frame_press.cpp: the pressed frame colour and MoveWinTimer.

    // main_window_keys.cpp
    void WireKeys();
    void UnwireKeys();
    bool ActivateRingControl(QWidget* f, bool enter);
    MainMenu* FMainMenu = nullptr;
    QObject* FKeyRouter = nullptr;
    QMetaObject::Connection FFocusChanged;
    QPointer<RoundedRect> FFocusRing;
    bool FFocusMark = false;  // the last focus change came from the keyboard

    SplashWindow* Form2_ = nullptr;
    bool shownOnce_ = false;
    bool destroyed_ = false;
};

// The main window while it exists (nullptr otherwise).
MainWindow* MainWindowInstance();
namespace detail {
void ForgetMainWindow(MainWindow* form);  // the window's teardown
}

} // namespace tq
