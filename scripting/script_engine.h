#pragma once
// Runs parsed script commands on a working picture with named picture slots. One
// engine per run, used by one thread (the script's worker): it reaches the window
// only through its ScriptWindow and runs effects synchronously on that thread.
#include "gfx/image.h"
#include "scripting/script_command.h"
#include "scripting/script_context.h"
#include "scripting/script_text_state.h"
#include "scripting/script_window.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace tq {

class ScriptEngine {
public:
    // Called before each command with its 1-based step, the step count and its label.
    using ProgressProc = std::function<void(int step, int total, const QString& label)>;
    // Asked before each command; true cancels the run.
    using CancelFunc = std::function<bool()>;

    // `window` may be null (no window: nothing is shown and "Erase background" is
    // neither read nor restored).
    explicit ScriptEngine(ScriptWindow* window);

    void SetOnProgress(ProgressProc proc) { onProgress_ = std::move(proc); }
    void SetOnCancel(CancelFunc func) { onCancel_ = std::move(func); }

    // Runs `commands` with `src` and `dst` as the slots "src" and "dst" and `dst` as
    // the working picture. Returns the final working picture, or nil with `errorMsg`
    // set ("Script is empty", "No image loaded", "Cancelled by user" or a
    // "Line %d: ..." message); `errorMsg` is empty on success.
    SharedPicture Run(const std::vector<ScriptCommand>& commands, const SharedPicture& src, const SharedPicture& dst,
                      const ScriptContext& context, QString& errorMsg);

    // After a successful run: the picture in slot "src" (the window's new source).
    SharedPicture ResultSourceImage() const { return resultSource_; }

    // The current FONT state.
    const ScriptTextState& TextState() const { return textState_; }

private:
    void RunCommand(const ScriptCommand& c);
    void DoEffect(const ScriptCommand& c);
    void DoSave(const ScriptCommand& c);
    void DoLoad(const ScriptCommand& c);
    void DoSwap(const ScriptCommand& c);
    void DoReset(const ScriptCommand& c);
    void DoCanvas(const ScriptCommand& c);
    void DoSeed(const ScriptCommand& c);
    void DoBlend(const ScriptCommand& c);
    void DoTexture(const ScriptCommand& c);
    void DoResize(const ScriptCommand& c);
    void DoEnhance(const ScriptCommand& c);
    void DoFrame(const ScriptCommand& c);
    void DoBrushstrokesFrame(const ScriptCommand& c);
    void DoSetting(const ScriptCommand& c);
    void DoFont(const ScriptCommand& c);
    void DoText(const ScriptCommand& c);
    void DoWatermark(const ScriptCommand& c);
    void DoTruchetSet(const ScriptCommand& c);
    void DoTruchetTile(const ScriptCommand& c);
    void Show(const SharedPicture& picture);
    SharedPicture Slot(const QString& name) const;

    ScriptWindow* window_;
    SharedPicture working_;
    std::map<QString, SharedPicture> slots_;
    std::map<QString, int> slotVect_;  // base stamp of the vector result a slot's picture carried
    ScriptTextState textState_;
    ScriptContext context_;
    ProgressProc onProgress_;
    CancelFunc onCancel_;
    SharedPicture resultSource_;
    bool skipCanvasSyncOnce_ = false;
    SharedPicture canvas_;
    std::vector<TruchetTileSet> truchetSet_;  // the tiles of this run's TRUCHET_SET
};

} // namespace tq
