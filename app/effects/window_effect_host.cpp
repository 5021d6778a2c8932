/*
 * Answers the engine's questions from the window's live state and passes its reports to the part
 * that shows them. Almost every method is one step to a member of p_, whose references must
 * outlive the host. Pictures and settings are not cached here, so an answer holds for the moment
 * of the call and may differ on the next. Apart from the deferred close, a call stays on the
 * caller's thread unless the part behind it moves it.
 */
#include "app/effects/window_effect_host.h"

#include "app/canvas/picture_stage.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/palette_knife_memory.h"
#include "app/effects/preview_box.h"
#include "app/effects/preview_pane_box.h"
#include "app/effects/progress_display.h"
#include "app/shell/prompts.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_context.h"
#include "workflow/colour_choices.h"
#include "workflow/effect_options.h"
#include "workflow/effect_selection.h"
#include "workflow/panel_choices.h"
#include "workflow/run_state.h"
#include "workspace/work_pictures.h"

#include <QTimer>
#include <QWidget>

namespace tq {

SharedPicture WindowEffectHost::CurrentImage() { return p_.pictures.result; }
// Reading takes the picture straight from the work pictures, but a change goes through the stage.
void WindowEffectHost::SetCurrentImage(const SharedPicture& image) { p_.stage.SetResult(image); }
SharedPicture WindowEffectHost::SourceImage() { return p_.pictures.source; }
int WindowEffectHost::CurrentEffectNumber() { return p_.run.currentEffectNumber.load(); }
void WindowEffectHost::SetCurrentEffectNumber(int number) { p_.run.SetCurrentEffectNumber(number); }
int WindowEffectHost::SelectedEffectNumber() { return p_.selection.selectedEffectNumber; }
bool WindowEffectHost::IsBackgroundWorkRunning() { return p_.run.IsBackgroundWorkRunning(); }
int WindowEffectHost::PreviewGeneration() { return p_.run.previewGeneration.load(); }
// Pre-increment, so the caller gets the new number: at 7 it stores and returns 8.
int WindowEffectHost::IncrementPreviewGeneration() { return ++p_.run.previewGeneration; }
void WindowEffectHost::SetCancel(bool cancel) { p_.run.cancel = cancel; }

// Also the point where a paused run waits. The flag is read after the wait, so a cancel set during
// the pause is reported by this same call.
bool WindowEffectHost::GetCancel() {
    WaitWhilePaused();
    return p_.run.cancel.load();
}

bool WindowEffectHost::EraseBackground() { return p_.options.eraseBackground; }
bool WindowEffectHost::BatchRunning() { return p_.run.batchRunning.load(); }

// Gathers the switch from the options and the rest from the panel choices. The bitmap, strength
// and scale are filled in even when the switch is off, so the reader has to look at enabled.
StoredTexture WindowEffectHost::Texture() {
    StoredTexture t;
    t.enabled = p_.options.addTexture;
    t.bitmap = p_.choices.textureBitmap;
    t.strength = p_.choices.textureStrength;
    t.scale = float(p_.choices.textureScale);
    return t;
}

double WindowEffectHost::PreviewZoomFactor() { return p_.preview.zoomFactor; }
QSize WindowEffectHost::PreviewDisplaySize() { return p_.preview.pane->size(); }
QPoint WindowEffectHost::PreviewStart() { return p_.preview.start; }
void WindowEffectHost::SetPreviewStart(QPoint start) { p_.preview.SetStart(start); }
// Looked up through the theme on each call rather than stored.
QColor WindowEffectHost::PreviewBackground() { return ToQColor(ThemeColor(0xFF111827)); }
void WindowEffectHost::ShowPreviewResult(const QImage& scaled) { p_.preview.ShowResult(scaled); }
void WindowEffectHost::ShowPreviewPush(const QImage& picture, int percent) { p_.preview.ShowPush(picture, percent); }
void WindowEffectHost::ShowPreviewPercent(int percent) { p_.preview.ShowPercent(percent); }
void WindowEffectHost::HidePreviewPercent() { p_.preview.HidePercent(); }
// Only records the number in the run state; the display changes through UpdateProgressBar or
// UpdateProgressBarOfRun.
void WindowEffectHost::SetProgressPercent(int percent) { p_.run.progressPercent = percent; }
void WindowEffectHost::UpdateProgressBar(int percent) { p_.progress.Show(percent); }
// The number to pass back to UpdateProgressBarOfRun. A run has to take it while it is the current
// one, since a later call may return a newer run's number.
uint64_t WindowEffectHost::RunSerial() { return p_.run.runSerial.load(); }
void WindowEffectHost::UpdateProgressBarOfRun(int percent, uint64_t run) { p_.progress.ShowOfRun(percent, run); }
void WindowEffectHost::RedrawCanvas() { p_.stage.Redraw(); }

// Starting goes through the run control, while stopping acts on the timer directly.
void WindowEffectHost::EnablePreviewTimer(bool enabled) {
    if (enabled) p_.runs.ArmPreviewTimer();
    else p_.runs.previewTimer->stop();
}

void WindowEffectHost::ShowMessage(const QString& text) { p_.prompts.ShowMessage(text); }

// Silent during a batch, so a failing picture does not hold it up with a message. Otherwise the
// reason goes untranslated on a second line: "disk full" gives the translated sentence, then
// "(disk full)".
void WindowEffectHost::EffectFailed(const QString& why) {
    if (p_.run.batchRunning) return;
    p_.prompts.ShowPlainMessage(Translate(QStringLiteral("The effect could not be completed.")) + QStringLiteral("\n(") +
                                why + QStringLiteral(")"));
}

void WindowEffectHost::SaveHistorySnapshot() { p_.stage.SaveSnapshot(); }
void WindowEffectHost::NotePaletteKnifeResult(int effect, const EffectParams& params) {
    p_.paletteKnife.NotePaletteKnifeResult(effect, params);
}
bool WindowEffectHost::CloseRequested() { return p_.run.closeRequested; }

// Has two ways out: with workEnded set, that callback takes over and closeRequested is left as it
// is here; without it, the request is cleared and the close is queued.
void WindowEffectHost::ClearCloseRequestAndClose() {
    // The window's own deferred close comes due: it runs on a later pass of the event
    // loop, when the engine has let go, and does not ask about unsaved changes again.
    if (p_.run.workEnded) {
        p_.run.workEnded();
        return;
    }
    // Cleared before the close is queued, so CloseRequested no longer reports this request when
    // the window handles it.
    p_.run.closeRequested = false;
    QWidget* window = p_.window;
    // A zero timer fires from the event loop, after this call has returned to the engine. With the
    // window as context, the close is dropped if the window is destroyed first; the lambda holds
    // the window pointer and not the host.
    QTimer::singleShot(0, window, [window] { window->close(); });
}

bool WindowEffectHost::Destroying() { return p_.run.destroying.load(); }
LutChoice WindowEffectHost::CurrentLut() { return p_.colours.CurrentLut(); }
SharedPicture WindowEffectHost::PaletteReference() { return p_.colours.PaletteReference(); }
// Read by the space-filling effects on the main thread, at the start of a run.
bool WindowEffectHost::DrawContours() { return p_.options.drawContours; }
uint32_t WindowEffectHost::ContourColor() { return p_.options.contourColor; }
// Read by Vectorize on its worker, once at the start of a run, without a hand-over (the
// main thread may be waiting for previews): plain values the window sets between runs.
bool WindowEffectHost::SvgPathsOnly() { return p_.options.svgPathsOnly; }
uint32_t WindowEffectHost::SvgPathColor() { return p_.options.svgPathColor; }
float WindowEffectHost::SvgPathWidth() { return p_.options.svgPathWidth; }
// Read by the effects with vector strokes the same way, once at the start of a run.
bool WindowEffectHost::PaletteKnifeVector() { return p_.options.paletteKnifeVector; }

// Writes to tile only when a stored tile set is valid; on false the caller's value stays as it
// was.
bool WindowEffectHost::StoredTruchet(TruchetTileSet& tile) {
    if (p_.choices.truchetValid) tile = p_.choices.truchetTile;
    return p_.choices.truchetValid;
}

// Setting the source, fitting the view and telling the run control are three separate host calls;
// this one only reaches the stage.
void WindowEffectHost::SetSourceImage(const SharedPicture& image) { p_.stage.SetSource(image); }
void WindowEffectHost::CalculateBestFitAndCenter() { p_.stage.FitAndCenter(); }
void WindowEffectHost::SourceImageChanged() { p_.runs.SourceChanged(); }
// Calls must come in pairs with EndBackgroundWorker, also when the work fails, because a close
// waits for counted jobs.
void WindowEffectHost::BeginBackgroundWorker() { p_.run.BeginBackgroundWorker(); }
void WindowEffectHost::EndBackgroundWorker() { p_.run.EndBackgroundWorker(); }

// Does nothing once the window is being destroyed.
void WindowEffectHost::ShowPaletteSwatches(const std::vector<uint32_t>& swatches) {
    if (p_.run.destroying.load()) return;
    // The reference box that shows them belongs to the palette panel.
    p_.colours.SetSwatches(swatches);
}

} // namespace tq
