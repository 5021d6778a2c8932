/*
 * Opens and closes the brush panel and turns its finished strokes into new result pictures. A
 * stroke's inputs are gathered into a shared job, computed on a detached thread and handed back
 * through a queued call, which publishes them if the result picture is still the one the job
 * started from. Patch mode of the vector result and the background-worker count span the whole
 * run, so the queued call has to end both whatever the outcome. Erase masks are kept with the id
 * of the picture they belong to and are used again for that picture alone.
 */
#include "app/brushes/manual_brush_window.h"

#include "app/brushes/manual_brush_panel.h"
#include "app/canvas/canvas_box.h"
#include "app/canvas/picture_stage.h"
#include "app/shell/ui_translation.h"
#include "brushes/brush_effect_key.h"
#include "brushes/brush_tile_cache.h"
#include "brushes/brushed_stroke.h"
#include "brushes/erase_stroke.h"
#include "core/debug_log.h"
#include "core/translation.h"
#include "gfx/exceptions.h"
#include "gfx/main_thread.h"
#include "gfx/picture_id.h"
#include "vector/pending_vector_result.h"
#include "workflow/run_state.h"
#include "workspace/image_history.h"
#include "workspace/work_pictures.h"

#include <QElapsedTimer>
#include <QTimer>

#include <exception>
#include <memory>
#include <thread>

namespace tq {

namespace {

constexpr int kVectorizeEffect = 505;
constexpr qint64 kProgressEveryMs = 51;

} // namespace

// One stroke's job, shared by the main thread and its worker.
struct ManualBrushStrokeJob {
    // Inputs are filled before the thread starts and results before the queued call, so the two
    // threads take turns and the job needs no lock.
    bool eraser = false;
    bool patchMode = false;
    SharedPicture base, source;
    BrushedStrokeInput effect;
    EraseStrokeInput erase;
    // Results.
    BrushedStrokeResult effectResult;
    EraseStrokeResult eraseResult;
    QString why;
    // Also set when a picture is missing or the stroke covered nothing: such a job ends quietly,
    // without an error.
    bool cancelled = false;
    bool failed = false;
};

namespace {

// The pending vector result collects a patch only for Vectorize over its own result.
bool PatchModeFor(int effect, const SharedPicture& result) {
    if (effect != kVectorizeEffect) return false;
    PendingVectorResult& vector = TheVectorResult();
    std::lock_guard<std::recursive_mutex> lock(vector.Lock());
    const VectorResultState& s = vector.Locked();
    // Compares the picture objects, not their pixels. The null check matters because a missing
    // owner would otherwise match a missing result.
    return !s.VectRegions.empty() && s.VectOwnerImage && s.VectOwnerImage == result;
}

// Runs after publishing, since the collected patch is read there and is emptied here.
void EndPatchMode() {
    PendingVectorResult& vector = TheVectorResult();
    std::lock_guard<std::recursive_mutex> lock(vector.Lock());
    vector.SetPatchMode(false);
    vector.Locked().VectNewPatch = VectorPatch{};
}

} // namespace

ManualBrushWindow::ManualBrushWindow(const Parts& parts) : QObject(&parts.canvas), p_(parts) {}

ManualBrushWindow::~ManualBrushWindow() = default;

bool ManualBrushWindow::Applying() const { return panel_ && panel_->Applying(); }

void ManualBrushWindow::Open() {
    if (!p_.pictures.result || panel_) return;
    if (scriptEditorAside) scriptEditorAside();
    auto* panel = new ManualBrushPanel(p_.canvas);
    panel_ = panel;
    const QRectF viewport(QPointF(0, 0), p_.canvas.size());
    QPoint controls = rememberedPos;
    // With neither coordinate positive the block gets the default place: a canvas 700 high gives
    // (20, 480).
    if (controls.x() <= 0 && controls.y() <= 0) controls = QPoint(20, int(viewport.bottom()) - 220);
    panel->SetSliders(rememberedSize, rememberedSoftness, rememberedOpacity);
    panel->Initialize(p_.pictures.result->size(), controls);
    panel->strokeEnded = [this] { ApplyStroke(); };
    panel->closeRequested = [this] { Close(); };
    // Built with English captions (and in the theme's colours).
    if (GetCurrentLanguage() != QLatin1String("en")) {
        TranslateComponent(panel);
        FitTranslatedTexts(panel);
    }
    panel->show();
    panel->raise();
}

// A running stroke is told to cancel but not waited for; its queued call later finds no panel. The
// values are read before the panel goes, and panel_ is cleared before hiding, so a nested call
// returns at once. Deletion is deferred, as the call can come from the panel's own callback.
void ManualBrushWindow::Close() {
    if (!panel_) return;
    if (panel_->Applying()) p_.host.SetCancel(true);
    rememberedSize = panel_->SizeValue();
    rememberedSoftness = panel_->SoftnessValue();
    rememberedOpacity = panel_->OpacityValue();
    rememberedPos = panel_->ControlsPos();
    ManualBrushPanel* panel = panel_;
    panel_ = nullptr;
    panel->hide();
    ForgetOriginalTexts(panel);
    panel->deleteLater();
    ClearBrushTileCache();
}

void ManualBrushWindow::ApplyTheme(bool light) {
    if (panel_) panel_->ApplyTheme(light);
}

void ManualBrushWindow::StepAside() {
    if (!panel_) return;
    Close();
    // Set after Close and only if a panel was open, so ComeBack reopens just what StepAside
    // closed.
    reopen_ = true;
}

void ManualBrushWindow::ComeBack() {
    if (!reopen_) return;
    reopen_ = false;
    Open();
}

// While a stroke is being applied, Esc cancels it and leaves the panel open; otherwise it closes
// the panel. The return value says whether the key was used.
bool ManualBrushWindow::Escape() {
    if (!panel_) return false;
    if (panel_->Applying())
        p_.host.SetCancel(true);
    else
        Close();
    return true;
}

void ManualBrushWindow::UpdatePan() {
    if (panel_) panel_->UpdatePan();
}

void ManualBrushWindow::StartOver() {
    if (!panel_) return;
    panel_->ResetMask();
    // Passing the block's present position keeps it in place while the panel takes the new
    // picture.
    if (p_.pictures.result) panel_->Initialize(p_.pictures.result->size(), panel_->ControlsPos());
}

// The restored picture must already be the current result, because the mask is tied to its id
// here.
void ManualBrushWindow::HistoryRestored(const SharedPicture& eraserMask) {
    eraseMask_ = eraserMask;
    eraseMaskOf_ = eraserMask ? PictureId(p_.pictures.result) : 0;
    StartOver();
}

void ManualBrushWindow::ApplyStroke() {
    if (!panel_) return;
    auto job = std::make_shared<ManualBrushStrokeJob>();
    const SharedPicture mask = panel_->MaskImage();
    const QRectF bounds = panel_->MaskBounds();
    if (!mask || bounds.isEmpty()) {
        // Deferred because this runs inside the panel's mouse release handler.
        QTimer::singleShot(0, this, [this] { Close(); });
        return;
    }
    job->eraser = panel_->Eraser();
    job->base = p_.pictures.result;
    job->source = p_.pictures.source;
    const int effect = p_.selectedEffect ? p_.selectedEffect() : -1;
    const EffectParams params = p_.sliderValues ? p_.sliderValues() : EffectParams{};
    const BrushEffectKey key = BrushEffectCacheKey(effect, params);
    job->patchMode = !job->eraser && PatchModeFor(effect, job->base);
    {
        PendingVectorResult& vector = TheVectorResult();
        std::lock_guard<std::recursive_mutex> lock(vector.Lock());
        // Set for false as well, so a mode left on earlier cannot collect this stroke.
        vector.SetPatchMode(job->patchMode);
    }
    p_.run.BeginBackgroundWorker();
    // Cleared before the thread starts; a cancel left from an earlier run would abort this stroke.
    p_.host.SetCancel(false);
    if (job->eraser) {
        EraseStrokeInput& in = job->erase;
        in.base = job->base;
        in.source = job->source;
        in.mask = mask;
        in.maskBounds = bounds;
        // The mask goes along if the result is still the picture it was made for, else it is
        // dropped. The source's mask passes the same test below but is kept on a mismatch.
        if (eraseMask_ && eraseMaskOf_ == PictureId(job->base)) {
            in.excluded = eraseMask_;
        } else {
            eraseMask_.reset();
            eraseMaskOf_ = 0;
        }
        if (sourceEraseMask_ && sourceEraseMaskOf_ == PictureId(job->source)) in.sourceExcluded = sourceEraseMask_;
    } else {
        BrushedStrokeInput& in = job->effect;
        in.base = job->base;
        in.source = job->source;
        in.mask = mask;
        in.maskBounds = bounds;
        in.effect = BrushedEffect{effect, params};
        in.reach = key.reach;
        in.key = key.key;
        in.opacity = panel_->Opacity();
        const StoredTexture texture = p_.host.Texture();
        if (texture.enabled && !texture.bitmap.isNull()) {
            in.texture = texture.bitmap;
            // Rounds to the nearest whole number, halves to the even one by default: 42.5 gives
            // 42.
            in.textureStrength = int(std::nearbyint(texture.strength));
            in.textureScale = texture.scale;
        }
        in.patchMask = job->patchMode;
    }

    // The worker merely carries this pointer; it is tested in the queued call, since the window
    // may be gone by then.
    QPointer<ManualBrushWindow> self(this);
    std::thread([job, self] {
        // An exception leaving a thread function would end the program, so both kinds become flags
        // in the job.
        try {
            if (!job->base || !job->source) {
                job->cancelled = true;
            } else if (job->eraser) {
                QElapsedTimer shown;
                job->erase.progress = [&shown](int percent) {
                    // Cancel is asked at every report, ahead of the time limit, so Esc is not held
                    // up by it. The first report passes as the timer is not yet valid; with
                    // reports at 0, 30 and 60 ms, those at 0 and 60 are shown.
                    if (HostGet<bool>(false, [](IEffectHost& h) { return h.GetCancel(); })) throw EAbort();
                    if (shown.isValid() && shown.elapsed() < kProgressEveryMs) return;
                    shown.start();
                    Queue([percent] { HostDo([percent](IEffectHost& h) { h.UpdateProgressBar(percent); }); });
                };
                job->eraseResult = RunEraseStroke(job->erase);
            } else {
                job->effectResult = RunBrushedStroke(job->effect);
                if (!job->effectResult.covered) job->cancelled = true;
            }
        } catch (const EAbort&) {
            job->cancelled = true;
        } catch (const std::exception& e) {
            DebugLogException(QStringLiteral("ManualBrushStroke"), e);
            job->failed = true;
            job->why = QString::fromUtf8(ExceptionClassName(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
        Queue([job, self] {
            // Publishing comes first because it needs the collected patch. Patch mode is ended
            // even without the window, as the vector result lives outside it.
            if (self) self->Publish(job);
            EndPatchMode();
            if (self) self->p_.run.EndBackgroundWorker();
        });
    }).detach();
}

void ManualBrushWindow::Publish(const std::shared_ptr<ManualBrushStrokeJob>& job) {
    p_.host.UpdateProgressBar(101);
    if (job->failed) {
        Close();
        p_.host.EffectFailed(job->why);
        return;
    }
    // The host is asked again, so a cancel that came after the worker finished still counts.
    const bool cancelled = job->cancelled || p_.host.GetCancel();
    // A picture opened, undone or replaced meanwhile is never overwritten.
    const bool current = p_.pictures.result == job->base;
    if (!cancelled && current && job->eraser) {
        const EraseStrokeResult& r = job->eraseResult;
        // A null or unchanged picture means nothing was erased, so no history entry is made.
        if (r.picture && r.picture != job->base) {
            eraseMask_ = r.excluded;
            eraseMaskOf_ = PictureId(r.picture);
            bool sourceReplaced = false;
            // The source is replaced only if it is still the one the job read.
            if (r.source && r.source != job->source && p_.pictures.source == job->source) {
                sourceEraseMask_ = r.sourceExcluded;
                sourceEraseMaskOf_ = PictureId(r.source);
                p_.pictures.source = r.source;
                sourceReplaced = true;
                ClearBrushTileCache();
            }
            p_.stage.SetResult(r.picture);
            // Reads the current pictures, so it has to follow SetResult and the source change.
            p_.pictures.history->Save(p_.pictures.result, p_.pictures.source, eraseMask_);
            p_.pictures.unsavedChanges = true;
            p_.stage.Redraw();
            if (sourceReplaced) p_.stage.AnnounceSourceChange();
        }
    } else if (!cancelled && current && job->effectResult.picture) {
        const BrushedStrokeResult& r = job->effectResult;
        p_.stage.SetResult(r.picture);
        if (job->patchMode && !r.patchMaskB64.isEmpty()) {
            PendingVectorResult& vector = TheVectorResult();
            std::lock_guard<std::recursive_mutex> lock(vector.Lock());
            VectorPatch patch = vector.Locked().VectNewPatch;
            // Without regions there is nothing to commit. The new picture goes along because
            // PatchModeFor compares the owner image with the current result.
            if (!patch.Regions.empty()) {
                patch.OffsetX = r.at.x();
                patch.OffsetY = r.at.y();
                patch.Opacity = job->effect.opacity;
                patch.MaskPngB64 = r.patchMaskB64;
                vector.CommitPatch(std::move(patch), r.picture);
            }
        }
        // No erase mask is stored for a brushed stroke. The one in eraseMask_ no longer matches
        // the new result's id and is dropped at the next eraser stroke.
        p_.pictures.history->Save(p_.pictures.result, p_.pictures.source, nullptr);
        p_.pictures.unsavedChanges = true;
        p_.stage.Redraw();
    }
    if (!panel_) return;
    // After success the panel takes the new picture; otherwise clearing the mask is enough to end
    // the applying state and allow painting again.
    if (!cancelled && current)
        StartOver();
    else
        panel_->ResetMask();
}

} // namespace tq
