#pragma once
// The window's memory of the last result of an effect with vector strokes (the palette
// knife, the line halftone, the abstract painting): which effect made it with which
// sliders, so that flipping the "SVG format" switch right after the run shows the
// other form of the same result without running the effect again. The raster form is
// the picture the effect left in the vector result's stroke slot; the vector form is
// drawn from the slot's regions, made first by the builder the effect kept when it ran
// with the switch off. That can take long: it runs as background work (busy cursor,
// counted, so effects wait and a close is deferred), never inside the click.
#include "effects/oldpaint/op_brush.h"
#include "engine/effect_host.h"
#include "gfx/image.h"

#include <QObject>

class QWidget;

namespace tq {

class ParameterPanel;
struct CustomBrushes;
class PendingVectorResult;
class PictureStage;
struct EffectOptions;
struct EffectSelection;
struct PanelChoices;
struct RunState;
struct WorkPictures;

class PaletteKnifeMemory : public QObject {
    Q_OBJECT
public:
    struct Parts {
        WorkPictures& pictures;
        RunState& run;
        EffectSelection& selection;
        EffectOptions& options;
        PanelChoices& choices;
        PictureStage& stage;
        ParameterPanel& panel;
        PendingVectorResult& vector;
        const CustomBrushes& brushes;
    };
    PaletteKnifeMemory(const Parts& parts, QObject* parent);

    // A full run of `effect` installed its result: it is remembered with the sliders;
    // when the switch no longer matches the form the run made, the other form is shown.
    void NotePaletteKnifeResult(int effect, const EffectParams& params);
    // Shows the form the switch asks for, when the effect kept a raster form: the raster
    // picture at once, the vector form when its background work lands (it then owns
    // the vector result). With the add-texture switch on and a texture stored, the
    // texture is laid over it. The shown picture is remembered as the result, and the
    // slot notes the form. `saveSnapshot`: a history state is saved once it is shown.
    // False when there is nothing to show.
    bool ShowPaletteKnifeForm(bool saveSnapshot = false);
    // After the switch flipped: the other form replaces the remembered result, with one
    // history state, only while that result is the picture shown, no work runs, the
    // same effect is selected and its sliders are unchanged (the palette knife: and its
    // imported brushes are the ones the run painted with). False otherwise (the
    // preview the switch asks for shows the new form).
    bool SwapPaletteKnifeResult();

    int Effect() const { return effect_; }
    const SharedPicture& Result() const { return result_; }
    const EffectParams& Params() const { return params_; }
    // A vector form is being made in the background.
    bool Building() const { return building_; }

signals:
    // A form made in the background was shown (or dropped).
    void formShown();

private:
    // The picture with the stored texture laid over it when the add-texture switch is
    // on; the picture itself otherwise.
    SharedPicture WithTexture(SharedPicture picture) const;
    void Install(const SharedPicture& picture, bool vectorForm, bool saveSnapshot);

    Parts p_;
    int effect_ = -1;
    SharedPicture result_;
    EffectParams params_{};
    OPBrushList brushes309_;  // the palette knife's imported brushes the run used
    bool building_ = false;
};

} // namespace tq
