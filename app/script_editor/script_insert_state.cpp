/*
 * Gathers the choices held by four separate objects into one ScriptInsertState, returned by value,
 * so the insert lines can be built without access to those objects.
 */
#include "app/script_editor/script_insert_state.h"

#include "app/effects/parameter_panel.h"
#include "workflow/colour_choices.h"
#include "workflow/effect_selection.h"
#include "workflow/panel_choices.h"

namespace tq {

ScriptInsertState ReadScriptInsertState(const EffectSelection& selection, const ParameterPanel& params,
                                        const PanelChoices& choices, const ColourChoices& colours) {
    ScriptInsertState s;
    s.EffectNumber = selection.selectedEffectNumber;
    const std::array<int, 5> values = params.Values();
    std::copy(values.begin(), values.end(), s.P);
    // Without valid settings the texture fields keep the defaults of ScriptInsertState; the frame
    // fields below follow the same rule.
    if (choices.textureSettingsValid) {
        s.TextureStrength = RoundSliderValue(choices.textureStrength);
        s.TextureScale = float(choices.textureScale);
        s.TextureNumber = choices.textureNumber;
    }
    if (choices.frameSettingsValid) {
        s.FrameSize = RoundSliderValue(choices.frameSize);
        s.FrameColor = choices.frameColor;
        s.FrameNumber = choices.frameNumber;
    }
    const LutChoice lut = colours.CurrentLut();
    s.LutFilePath = lut.filePath;
    s.LutName = lut.name;
    // Unlike texture and frame, the tile is copied even when not valid, so TruchetValid has to be
    // read along with it.
    s.TruchetValid = choices.truchetValid;
    s.TruchetTile = choices.truchetTile;
    s.PaletteRefPath = colours.PaletteReferencePath();
    return s;
}

} // namespace tq
