#pragma once
// The window as the script engine's window: every call comes from the script's worker
// and is handed to the main thread, which the worker waits for. Calls that arrive
// after the window went (or while it is torn down) do nothing and answer "off".
#include "scripting/script_window.h"

#include <QObject>
#include <QPointer>

namespace tq {

class ColourChoices;
class ParameterPanel;
class PictureStage;
struct EffectOptions;
struct PanelChoices;
struct RunState;

class WindowScriptHost : public ScriptWindow {
public:
    struct Parts {
        RunState& run;
        PictureStage& stage;
        EffectOptions& options;
        PanelChoices& choices;
        ColourChoices& colours;
        ParameterPanel& params;
    };
    // `guard` lives as long as the parts (the window's script runner).
    WindowScriptHost(QObject* guard, const Parts& parts) : guard_(guard), p_(parts) {}

    void ShowWorkingPicture(const SharedPicture& picture) override;
    bool EraseBackground() override;
    void SetEraseBackground(bool on) override;
    void SetShapeContours(bool on) override;
    void SetContourColor(QRgb color) override;
    void SetSvgMode(bool pathsOnly, QRgb pathColor, float pathWidth) override;
    void SetSvgAntiAlias(bool on) override;
    void SetLutFile(const QString& path) override;
    void LoadEmbeddedLut(const QString& name) override;
    bool LoadPaletteReference(const QString& path) override;
    void SetStoredTruchetTile(const TruchetTileSet& tile) override;

private:
    // Runs `fn` on the main thread and waits; false (nothing run) when the window went.
    template <typename F>
    bool OnWindow(F&& fn);

    QPointer<QObject> guard_;
    Parts p_;
};

} // namespace tq
