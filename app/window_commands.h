#pragma once
// The window's commands: the main menu's items, the keys (Tab and the focus ring first,
// then the shortcut table) and the main bar's buttons that open something, each routed
// to the region that does it. Commands of parts still to come say so.
#include "brushes/brush_optimizer.h"
#include "core/brush_file_readers.h"
#include "gfx/image.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;

namespace tq {

class BrushOptimizerPanel;
class BrushPickerPanel;
class CombinePanel;
class FrameApplication;
class FramePanel;
class LutPanel;
class MainWindow;
class TexturePanel;
class TileSetPanel;

class WindowCommands : public QObject {
public:
    explicit WindowCommands(MainWindow& window);
    // The open and full-screen keys (once the menu exists).
    void Wire();

    // ---- The menu ----
    // The menu button: opens or closes the menu.
    void ToggleMenu();
    void CloseMenu();
    // Runs the command of menu item `name` ("OpenMI", "SwapMI" ...).
    void RunMenuItem(const QString& name);
    // A language of the popup: the interface switches to it and keeps it.
    void ChooseLanguage(int index);

    // ---- Keys ----
    // Every key of the window comes here first; true when it was taken.
    bool KeyDown(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers);
    // The shortcut table and the open menu's keys.
    bool ShortcutKeyDown(int keyCode, const QString& text, Qt::KeyboardModifiers modifiers);
    // Keys the window may take, so that no other shortcut of the window fires first.
    bool MayTakeKey(int keyCode, Qt::KeyboardModifiers modifiers, bool editFocused) const;

    // ---- Buttons and items ----
    void Print();         // the print window, unless an effect runs or nothing is shown
    // The script editor over the main window (none without a picture).
    void ShowScriptEditor();
    // Before the open dialog and the picture tools: the script editor goes out of the
    // way (hidden, kept) unless a script runs.
    void CloseScriptEditorForDialog();
    void Help();
    void Coffee();        // the donation box
    void AdvancedSettings();
    void About();
    void CheckForUpdate();
    void ExportLanguages();
    void SwitchTheme();
    void ToggleFullScreen();
    // The "Resize" tool: the resize panel for the source's size, unless an effect runs,
    // there is no picture or a side panel is open.
    void Resize();
    // The left panel's "Add texture" and "Add a frame": nothing while an effect runs or
    // without a result picture; then the panel's opener (a source picture, no other
    // panel open). The panel is returned (nullptr when refused).
    TexturePanel* AddTexture();
    FramePanel* AddFrame();
    // The brush picker over the window with the tips of `files` (returns once they are
    // loaded; nullptr when a side panel is open already). On OK `picked` gets the
    // checked tips during the call; what the window makes of them (the brush atlas,
    // the optimizer for the palette knife) is the brush import's.
    BrushPickerPanel* ShowBrushPicker(const QStringList& files, std::function<void(const BrushList& tips)> picked);
    // The brush optimizer over the window on the tips' 256 x 256 masks (returns once
    // every mask is done; nullptr when a side panel is open); `completion` gets the
    // stamps once, before the panel closes.
    BrushOptimizerPanel* ShowBrushOptimizer(const std::vector<BrushMask>& masks,
                                            std::function<void(const OPBrushList& stamps)> completion);
    // The combine panel over the current result with `blend` (a thumbnail dropped on
    // the picture, or the source by the menu): without a result or a blend picture a
    // message says so; nothing while another panel is open. `blendStamp` is the vector
    // stamp the blend picture carries (0: none). Its "Apply" makes the blend the
    // current picture as one history state, unless the current picture is no longer
    // the panel's base (then a message and nothing changes).
    CombinePanel* ShowCombine(const SharedPicture& blend, int blendStamp);
    // "Select LUT...": the LUT selector (no background work, a result picture); its
    // choice becomes the window's LUT.
    LutPanel* SelectLut();
    // "Select tiles...": the tile-set selector (no background work, no panel open).
    TileSetPanel* SelectTiles();
    // Adding a frame (the job the frame panel's "Apply frame" starts).
    FrameApplication& Frames();
    void NotAvailableYet();

    QAction* openAction = nullptr;
    QAction* fullScreenAction = nullptr;

private:
    MainWindow& w_;
    FrameApplication* frames_ = nullptr;
};

} // namespace tq
