#pragma once
// The script editor's theme pass: the editor's own colours of the dark or the light
// theme on its script text, mini panel, progress fills, reference panel and context
// menu, with the controls restyled on the first pass and after a switch. A pass called
// from inside a pass is ignored, and once a pass has failed no further pass runs (the
// editor keeps its last colours); both are written to the debug log. Also the tint of
// the editor's two title-bar icons, which the window's theme switch sets.
#include "core/theme_colors.h"

#include <functional>

class QWidget;

namespace tq {

class ScriptEditorContextMenu;
class ScriptReferencePanel;

class ScriptEditorTheme {
public:
    struct Parts {
        QWidget* window = nullptr;
        // Colours the editor's own widgets (script text, mini panel, fills) for the mode.
        std::function<void()> recolorWindow;
        ScriptReferencePanel* reference = nullptr;
        ScriptEditorContextMenu* menu = nullptr;
        QWidget* helpIcon = nullptr;
        QWidget* closeIcon = nullptr;
    };

    explicit ScriptEditorTheme(Parts parts);

    // One theme pass (the editor's ApplyEditorTheme). Never throws.
    void Apply();
    // The icons' tint: 2A3744 in the light theme, white in the dark one.
    static AlphaColor IconTint(bool light);
    void TintIcons(bool light);

    bool Applying() const { return applying_; }
    bool Initialized() const { return initialized_; }
    bool WasLight() const { return wasLight_; }
    bool Failed() const { return failed_; }

    // Runs inside every pass, after the colours: where a theme notification reaching
    // the editor during a pass would run (tests use it for nested calls and failures).
    std::function<void()> insidePass;

private:
    Parts parts_;
    bool applying_ = false;
    bool initialized_ = false;
    bool wasLight_ = false;
    bool failed_ = false;
};

} // namespace tq
