#include "app/effects/palette_knife_memory.h"

#include "app/canvas/picture_stage.h"
#include "app/effects/parameter_panel.h"
#include "engine/texture_overlay.h"
#include "vector/pending_vector_result.h"
#include "workflow/custom_brushes.h"
#include "workflow/effect_options.h"
#include "workflow/effect_selection.h"
#include "workflow/panel_choices.h"
#include "workflow/run_state.h"
#include "workspace/work_pictures.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace tq {

namespace {

constexpr int kPaletteKnifeEffect = 309;

bool SameBrushes(const OPBrushList& a, const OPBrushList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].W != b[i].W || a[i].H != b[i].H || a[i].Px != b[i].Px) return false;
    return true;
}

} // namespace

PaletteKnifeMemory::PaletteKnifeMemory(const Parts& parts, QObject* parent) : QObject(parent), p_(parts) {}

void PaletteKnifeMemory::NotePaletteKnifeResult(int effect, const EffectParams& params) {
    effect_ = effect;
    result_ = p_.pictures.result;
    params_ = params;
    brushes309_ = effect == kPaletteKnifeEffect ? p_.brushes.brushes309 : OPBrushList();
    const VectorStrokeSlot slot = p_.vector.StrokeSlot();
    // The hand-over saves the history state right after this; a vector form lands
    // later, from the background, and saves its own.
    if (p_.options.paletteKnifeVector != slot.VectStrokesOn) ShowPaletteKnifeForm(p_.options.paletteKnifeVector);
}

SharedPicture PaletteKnifeMemory::WithTexture(SharedPicture picture) const {
    if (picture && p_.options.addTexture && !p_.choices.textureBitmap.isNull())
        ApplyTexture(picture, p_.choices.textureBitmap, static_cast<int>(std::nearbyint(p_.choices.textureStrength)),
                     static_cast<float>(p_.choices.textureScale));
    return picture;
}

void PaletteKnifeMemory::Install(const SharedPicture& picture, bool vectorForm, bool saveSnapshot) {
    if (vectorForm) p_.vector.SetOwner(picture);
    p_.stage.SetResult(picture);
    result_ = picture;
    p_.vector.SetStrokesOn(vectorForm);
    if (saveSnapshot) p_.stage.SaveSnapshot();
    p_.stage.Redraw();
}

bool PaletteKnifeMemory::ShowPaletteKnifeForm(bool saveSnapshot) {
    const VectorStrokeSlot slot = p_.vector.StrokeSlot();
    if (!slot.VectStrokeSource || building_) return false;
    const bool vectorForm = p_.options.paletteKnifeVector;
    if (!vectorForm) {
        const SharedPicture picture = WithTexture(slot.VectStrokeSource);
        if (!picture) return false;
        Install(picture, false, saveSnapshot);
        return true;
    }
    // The vector form: the regions (made by a kept builder if need be) drawn at the
    // result's size, on a pool thread; the texture goes on there too.
    building_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    p_.run.BeginBackgroundWorker();
    const SharedPicture shownBefore = p_.pictures.result;
    PendingVectorResult* vector = &p_.vector;
    QPointer<PaletteKnifeMemory> self(this);
    QThreadPool::globalInstance()->start([self, vector, shownBefore, saveSnapshot] {
        SharedPicture drawn;
        try {
            drawn = vector->DrawVectorResult(true);
        } catch (...) {
            drawn = nullptr;
        }
        // The window waits for counted jobs before it goes; the memory goes with it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, drawn, shownBefore, saveSnapshot] {
                if (!self) return;
                PaletteKnifeMemory& m = *self;
                m.building_ = false;
                QApplication::restoreOverrideCursor();
                // Shown only while the picture it replaces is still the one on show and
                // the switch still asks for it (flipped back meanwhile, the shown form is
                // the one wanted).
                if (drawn && !m.p_.run.destroying.load() && m.p_.pictures.result == shownBefore &&
                    m.p_.options.paletteKnifeVector) {
                    const SharedPicture picture = m.WithTexture(drawn);
                    if (picture) m.Install(picture, true, saveSnapshot);
                }
                m.p_.run.EndBackgroundWorker();
                emit m.formShown();
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool PaletteKnifeMemory::SwapPaletteKnifeResult() {
    if (!result_ || result_ != p_.pictures.result) return false;
    if (p_.run.IsBackgroundWorkRunning() || building_) return false;
    if (effect_ != p_.selection.selectedEffectNumber) return false;
    const std::array<int, 5> sliders = p_.panel.Values();
    for (size_t k = 0; k < 5; ++k)
        if (sliders[k] != params_[k]) return false;
    // Other brushes would paint other strokes: the kept form is not theirs.
    if (effect_ == kPaletteKnifeEffect && !SameBrushes(brushes309_, p_.brushes.brushes309)) return false;
    return ShowPaletteKnifeForm(true);
}

} // namespace tq
