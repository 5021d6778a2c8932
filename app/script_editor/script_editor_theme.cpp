/*
 * Brings the script editor's controls into line with the dark or light theme. Apply restyles the
 * whole window on the first pass and after a switch, while the recolouring of window, reference
 * panel and menu runs on every pass. Flags kept between calls ignore nested passes and turn
 * theming off for good after an exception, which is logged and does not reach the caller.
 */
#include "app/script_editor/script_editor_theme.h"

#include "app/script_editor/script_editor_context_menu.h"
#include "app/script_editor/script_reference_panel.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "core/debug_log.h"

#include <QWidget>

#include <exception>

namespace tq {

namespace {

// Clears the pass guard however the pass ends.
class PassGuard {
public:
    explicit PassGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~PassGuard() { flag_ = false; }
    // A copy's destructor would clear the flag while the pass is still running.
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;

private:
    bool& flag_;
};

} // namespace

ScriptEditorTheme::ScriptEditorTheme(Parts parts) : parts_(std::move(parts)), wasLight_(IsLightTheme()) {}

AlphaColor ScriptEditorTheme::IconTint(bool light) { return light ? 0xFF2A3744u : 0xFFFFFFFFu; }

void ScriptEditorTheme::TintIcons(bool light) {
    for (QWidget* icon : {parts_.helpIcon, parts_.closeIcon}) {
        if (!icon) continue;
        // Icon name and size come from dynamic properties on the widget, so they must be set
        // before tinting; a missing size reads as 0.
        const int size = icon->property("tintIconSize").toInt();
        SetTintedIcon(icon, icon->property("iconName").toString(), IconTint(light), size);
    }
}

void ScriptEditorTheme::Apply() {
    DebugLog(QStringLiteral("SE.ApplyEditorTheme: enter"));
    if (applying_) {
        DebugLog(QStringLiteral("SE.ApplyEditorTheme: nested call ignored"));
        return;
    }
    if (failed_) {
        DebugLog(QStringLiteral("SE.ApplyEditorTheme: disabled after earlier exception"));
        return;
    }
    // Declared outside the try block, so the flag also stays set while a handler logs, and is
    // cleared on leaving Apply.
    PassGuard guard(applying_);
    try {
        const bool light = IsLightTheme();
        // Opened in dark, the first pass restyles although `switched` is false; a second dark pass
        // skips that step, and a later light one sets `switched` and restyles again.
        const bool switched = initialized_ && light != wasLight_;
        if (switched) DebugLog(QStringLiteral("SE.ApplyEditorTheme: refreshing StyleBook after theme switch"));
        // The first pass and a switch: every control takes the style of the mode again.
        if (!initialized_ || switched) {
            RestyleTree(parts_.window);
            MacThemeControls(parts_.window, light);
        }
        if (parts_.recolorWindow) parts_.recolorWindow();
        if (parts_.reference) parts_.reference->ApplyTheme(light);
        if (parts_.menu) parts_.menu->ApplyTheme(light);
        if (insidePass) insidePass();
        // Recorded last, so a pass that throws never counts as completed.
        wasLight_ = light;
        initialized_ = true;
        DebugLog(QStringLiteral("SE.ApplyEditorTheme: done"));
    } catch (const std::exception& e) {
        failed_ = true;
        DebugLogException(QStringLiteral("SE.ApplyEditorTheme"), e);
        DebugLog(QStringLiteral("SE.ApplyEditorTheme: disabled after exception"));
    } catch (...) {
        failed_ = true;
        DebugLog(QStringLiteral("SE.ApplyEditorTheme: disabled after exception"));
    }
}

} // namespace tq
