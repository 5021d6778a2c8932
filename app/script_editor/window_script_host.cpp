/*
 * Reads and changes the window's options, colours, choices and stage on behalf of a running
 * script. Each public method puts its work in a lambda and passes it to OnWindow, which runs it
 * through Synchronize and tells whether it ran. The lambdas capture parameters and locals by
 * reference, which holds only because Synchronize returns after the lambda has finished.
 */
#include "app/script_editor/window_script_host.h"

#include "app/canvas/picture_stage.h"
#include "app/effects/parameter_panel.h"
#include "gfx/main_thread.h"
#include "workflow/colour_choices.h"
#include "workflow/effect_options.h"
#include "workflow/panel_choices.h"
#include "workflow/run_state.h"

#include <QCheckBox>

namespace tq {

template <typename F>
bool WindowScriptHost::OnWindow(F&& fn) {
    bool done = false;
    Synchronize([&] {
        // Tested on the main thread, right before the work; a test made on the worker could be out
        // of date by then. The guard comes first because p_ holds plain references: once the guard
        // is null, the run state must not be read either.
        if (!guard_ || p_.run.destroying.load()) return;
        fn();
        done = true;
    });
    return done;
}

void WindowScriptHost::ShowWorkingPicture(const SharedPicture& picture) {
    OnWindow([&] {
        p_.stage.SetResult(picture);
        p_.stage.FitAndCenter();
        p_.stage.Redraw();
    });
}

bool WindowScriptHost::EraseBackground() {
    // This start value is the answer when OnWindow skips the lambda.
    bool on = false;
    OnWindow([&] { on = p_.options.eraseBackground; });
    return on;
}

void WindowScriptHost::SetEraseBackground(bool on) {
    OnWindow([&] {
        p_.options.eraseBackground = on;
        // The option is stored before the switch moves, so a slot that setChecked triggers already
        // reads the new value. The pointer may be null, and then only the option changes.
        if (p_.params.eraseBackgroundSwitch) p_.params.eraseBackgroundSwitch->setChecked(on);
    });
}

void WindowScriptHost::SetShapeContours(bool on) {
    OnWindow([&] {
        p_.options.drawContours = on;
        if (p_.params.contourSwitch) p_.params.contourSwitch->setChecked(on);
    });
}

void WindowScriptHost::SetContourColor(QRgb color) {
    OnWindow([&] { p_.options.contourColor = color; });
}

void WindowScriptHost::SetSvgMode(bool pathsOnly, QRgb pathColor, float pathWidth) {
    OnWindow([&] {
        p_.options.svgPathsOnly = pathsOnly;
        p_.options.svgPathColor = pathColor;
        p_.options.svgPathWidth = pathWidth;
        if (p_.params.pathsOnlySwitch) p_.params.pathsOnlySwitch->setChecked(pathsOnly);
    });
}

void WindowScriptHost::SetSvgAntiAlias(bool on) {
    OnWindow([&] { p_.options.svgAntiAlias = on; });
}

void WindowScriptHost::SetLutFile(const QString& path) {
    OnWindow([&] { p_.colours.SetLutChoice(QString(), QByteArray(), path); });
}

void WindowScriptHost::LoadEmbeddedLut(const QString& name) {
    OnWindow([&] {
        // No file any more; a name no built-in look has gives the first one.
        p_.colours.SetLutChoice(QString(), QByteArray(), QString());
        if (!p_.colours.LoadEmbeddedLUT(name)) p_.colours.InitEmbeddedLUTs();
    });
}

bool WindowScriptHost::LoadPaletteReference(const QString& path) {
    bool loaded = false;
    OnWindow([&] { loaded = p_.colours.LoadPaletteReference(path); });
    return loaded;
}

void WindowScriptHost::SetStoredTruchetTile(const TruchetTileSet& tile) {
    OnWindow([&] {
        p_.choices.truchetTile = tile;
        p_.choices.truchetValid = true;
    });
}

} // namespace tq
