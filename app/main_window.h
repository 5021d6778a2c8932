#pragma once
// The main window: the shell that places the rooms' regions and routes between them.
// It draws part of its own frame (the plate with the title strip, the main bar and the
// corner grips) and holds three columns: the left panel with the tools and the effect
// categories, the workspace with the canvas, the drop zone and the gallery strip, and
// the right panel with the preview, the parameters and the brush tool box.
//
// What the window holds (the pictures, the run state, the effect selection and the
// user's choices) are plain models; each region is a class of its room, reached through
// the accessors below. The menu items and keys go through WindowCommands, the start-up,
// closing and full reset through WindowLifetime, a language switch through
// WindowLanguage; the effect engine reads the window through WindowEffectHost.
#include "workflow/colour_choices.h"
#include "workflow/custom_brushes.h"
#include "workflow/effect_options.h"
#include "workflow/effect_selection.h"
#include "workflow/panel_choices.h"
#include "workflow/run_state.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"
#include "app/shell/prompts.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace tq {

// The rooms' regions, shell to panels, and the root's helpers.
class DisplayFitWatch; class KeyRouter; class KeyboardFocus; class LeftPanel; class MainBar; class MainMenu;
class RightPanel; class SplashWindow; class TitleBar; class WindowFrame;
class CropCommand; class FineRotationTool; class PictureGeometry; class PictureOpening; class PictureSaving;
class PictureStage; class TextTool; class WorkspaceArea;
class BrushToolBox; class LutToolBox; class PaletteToolBox; class TileToolBox; class CategoryLists; class EffectChooser; class EffectRunControl; class ParameterFiles;
class BrushImport; class ManualBrushWindow; class ParameterPanel; class PreviewBox; class ProgressDisplay; class QuickPictureCommands; class WindowEffectHost;
class GalleryStrip; class DonationBox; class FullScreenView; class PrintWindow; class UpdateBox; class SidePanelHost;
class WindowCommands; class WindowLanguage; class WindowLifetime;
class BatchPanel; class BatchRun; class ScriptEditorWindow; class ScriptRunner;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 1080;
    static constexpr int kMinHeight = 768;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The arguments after the program path (the first may name a picture to open) and
    // the splash, which the logo shows again.
    void SetCommandLine(const QStringList& argumentsAfterProgram) { arguments_ = argumentsAfterProgram; }
    const QStringList& CommandLine() const { return arguments_; }
    void SetSplash(SplashWindow* splash) { splash_ = splash; }
    SplashWindow* Splash() const { return splash_; }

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

    // ---- The shell ----
    WindowFrame& Frame() { return *frame_; }
    TitleBar& Title() { return *title_; }
    MainBar& Bar() { return *mainBar_; }
    LeftPanel& Left() { return *left_; }
    RightPanel& Right() { return *right_; }
    DisplayFitWatch& DisplayFit() { return *displayFit_; }
    // The main menu (none once the window's teardown began).
    MainMenu* Menu() { return menu_; }
    KeyboardFocus& Focus() { return *focus_; }
    // ---- The picture side (canvas) ----
    WorkspaceArea& Workspace() { return *workspace_; }
    PictureStage& Stage() { return *stage_; }
    PictureOpening& Opening() { return *opening_; }
    PictureSaving& Saving() { return *saving_; }
    PictureGeometry& Geometry() { return *geometry_; }
    CropCommand& Cropping() { return *crop_; }
    FineRotationTool& FineRotation() { return *fineRotation_; }
    TextTool& Text() { return *text_; }
    // ---- The effect side (effects) ----
    CategoryLists& Categories() { return *categories_; }
    ParameterPanel& ParamPanel() { return *paramPanel_; }
    ParameterFiles& ParamFiles() { return *paramFiles_; }
    PreviewBox& Preview() { return *preview_; }
    ProgressDisplay& Progress() { return *progress_; }
    EffectRunControl& EffectRuns() { return *effectRuns_; }
    EffectChooser& Chooser() { return *chooser_; }
    BrushToolBox& BrushBox() { return *brushBox_; }
    LutToolBox& LutBox() { return *lutBox_; }
    TileToolBox& TileBox() { return *tileBox_; }
    PaletteToolBox& PaletteBox() { return *paletteBox_; }
    QuickPictureCommands& QuickCommands() { return *quickCommands_; }
    WindowEffectHost& Host() { return *host_; }
    ManualBrushWindow& ManualBrush() { return *manualBrush_; }
    BrushImport& BrushImports() { return *brushImport_; }
    // ---- Gallery, dialogs, side panels ----
    GalleryStrip& Gallery() { return *gallery_; }
    UpdateBox& UpdateCheck() { return *updateBox_; }
    DonationBox& Donation() { return *donationBox_; }
    PrintWindow& Printing() { return *printWindow_; }
    SidePanelHost& SidePanels() { return *sidePanels_; }
    // ---- Scripts and batches ----
    ScriptRunner& Scripts() { return *scripts_; }
    ScriptEditorWindow& ScriptEditor() { return *scriptEditor_; }
    BatchRun& Batch() { return *batch_; }
    BatchPanel& BatchSetup() { return *batchPanel_; }
    // ---- Commands, life, language ----
    WindowCommands& Commands() { return *commands_; }
    WindowLifetime& Lifetime() { return *lifetime_; }
    WindowLanguage& Language() { return *language_; }

    // The theme: the style, the colours it does not cover, the state icons; saved.
    void ApplyTheme(bool light);
    // The window's size settled: the canvas refits, the gallery re-anchors.
    void RefitAfterResize();
    // The main bar's right end and the drawn window buttons.
    void LayoutWindowButtons();
    // The fixed buttons whose captions are fitted after a language change, in order,
    // and their fitting (the translation's unless a test replaces it).
    std::vector<QWidget*> FitButtonList() const;
    void FitButtonTexts();
    std::function<void(QWidget*)> FitButtonCaption;
    // The clean-up tick (every 2 s for the window's life): a progress display that
    // outlived its run goes, the parameter icons count down and fade.
    void CleanUpTick();
    QTimer& CleanUpClock() { return *cleanUpTimer_; }
    // Before the window's parts go: the menu, the key routing and the focus ring stop,
    // so that nothing holding the window sees another event.
    void StopKeys();
    // Runs the full-screen view instead of its modal loop (tests look at it and close it).
    std::function<void(FullScreenView& view)> RunFullScreen;

signals:
    void FullResetDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc that no panel or tool took pauses a running effect.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildColumns(), BuildRightPanel();
    void WirePictureSide(), WirePictureTools(), WireEffectSide(), WireGallery(), WireDialogs(), WireTheme(),
        WireManualBrush();

    WorkPictures pictures_;
    RunState run_;
    EffectSelection selection_;
    EffectOptions options_;
    PanelChoices choices_;
    CustomBrushes brushes_;
    ColourChoices colours_;
    VectorResultHooks vector_;
    Prompts prompts_{this};

    // The regions, room by room, and the root's helpers.
    WindowFrame* frame_ = nullptr; TitleBar* title_ = nullptr; MainBar* mainBar_ = nullptr;
    LeftPanel* left_ = nullptr; RightPanel* right_ = nullptr; DisplayFitWatch* displayFit_ = nullptr;
    MainMenu* menu_ = nullptr; KeyboardFocus* focus_ = nullptr; WorkspaceArea* workspace_ = nullptr;
    PictureStage* stage_ = nullptr; PictureOpening* opening_ = nullptr; PictureSaving* saving_ = nullptr;
    PictureGeometry* geometry_ = nullptr; CropCommand* crop_ = nullptr; FineRotationTool* fineRotation_ = nullptr;
    TextTool* text_ = nullptr; CategoryLists* categories_ = nullptr; ParameterPanel* paramPanel_ = nullptr;
    ParameterFiles* paramFiles_ = nullptr; PreviewBox* preview_ = nullptr; ProgressDisplay* progress_ = nullptr;
    EffectRunControl* effectRuns_ = nullptr; EffectChooser* chooser_ = nullptr; BrushToolBox* brushBox_ = nullptr;
    LutToolBox* lutBox_ = nullptr; TileToolBox* tileBox_ = nullptr; PaletteToolBox* paletteBox_ = nullptr;
    QuickPictureCommands* quickCommands_ = nullptr; WindowEffectHost* host_ = nullptr;
    ManualBrushWindow* manualBrush_ = nullptr; BrushImport* brushImport_ = nullptr;
    GalleryStrip* gallery_ = nullptr; UpdateBox* updateBox_ = nullptr; DonationBox* donationBox_ = nullptr;
    PrintWindow* printWindow_ = nullptr; SidePanelHost* sidePanels_ = nullptr; WindowCommands* commands_ = nullptr;
    WindowLifetime* lifetime_ = nullptr; WindowLanguage* language_ = nullptr; KeyRouter* keyRouter_ = nullptr;
    ScriptRunner* scripts_ = nullptr; ScriptEditorWindow* scriptEditor_ = nullptr; BatchRun* batch_ = nullptr;
    BatchPanel* batchPanel_ = nullptr;
    QTimer* cleanUpTimer_ = nullptr;

    QStringList arguments_;
    SplashWindow* splash_ = nullptr;
    bool shownOnce_ = false;
};

// The main window while it exists (nullptr otherwise).
MainWindow* MainWindowInstance();

} // namespace tq
