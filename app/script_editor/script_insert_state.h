#pragma once
// The main window's settings the script editor's Insert buttons write from: the
// selected effect and its slider values, the stored texture and frame, the LUT, the
// stored tile and the palette transfer's reference picture.
#include "scripting/script_insert_lines.h"

namespace tq {

class ColourChoices;
class ParameterPanel;
struct EffectSelection;
struct PanelChoices;

// A texture or frame never applied reads as none (strength or size -1).
ScriptInsertState ReadScriptInsertState(const EffectSelection& selection, const ParameterPanel& params,
                                        const PanelChoices& choices, const ColourChoices& colours);

} // namespace tq
