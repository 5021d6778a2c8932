#include "app/effects/preview_box.h"

#include "app/effects/preview_pane_box.h"
#include "app/shell/theme.h"
#include "app/shell/window_widgets.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_context.h"
#include "gfx/parallel.h"
#include "workflow/effect_selection.h"
#include "workflow/run_state.h"
#include "workspace/preview_pane.h"
#include "workspace/work_pictures.h"

#include <QLabel>
#include <QTimer>

namespace tq {

PreviewBox::PreviewBox(QWidget* parent, RunState& run, const WorkPictures& pictures, const EffectSelection& selection)
    : RoundedRect(parent, QStringLiteral("previewRect")), run_(run), pictures_(pictures), selection_(selection) {
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF1E2A3C));
    setFixedSize(232, 285);
    auto* label = MakeLabel(this, QStringLiteral("previewLabel"), Translate(QStringLiteral("PREVIEW")), 13, 0xFFB5B5B5, true);
    label->setGeometry(12, 14, 200, 20);
    pane = new PreviewPaneBox(this);
    pane->setGeometry(4, 50, 225, 225);
    percentLabel = pane->PercentLabel();
    debounceTimer = new QTimer(this);
    debounceTimer->setObjectName(QStringLiteral("previewDebounceTimer"));
    debounceTimer->setSingleShot(true);
    debounceTimer->setInterval(int(kPreviewDebounceMs));
    // The empty pane's picture is the default preview.
    ShowEmpty();
}

void PreviewBox::Wire(QTimer* previewTimer) {
    previewTimer_ = previewTimer;
    // The ring goes with the percentage: only while work runs and is not paused.
    pane->ProgressPercent = [this] {
        return percentLabel->isHidden() || EffectsPaused() ? 0 : run_.progressPercent.load();
    };
    connect(pane, &PreviewPaneBox::Reacted, this, &PreviewBox::React);
    connect(debounceTimer, &QTimer::timeout, this, &PreviewBox::DebounceTick);
}

void PreviewBox::Follow() {
    pane->SetPictures(pictures_.result, pictures_.source);
    SyncFields();
}

void PreviewBox::ShowNewPicture(int inset) {
    showingNothing_ = false;
    pane->SetPictures(pictures_.result, pictures_.source);
    pane->ShowNewPicture(inset);
    SyncFields();
}

void PreviewBox::ShowResult(const QImage& scaled) {
    showingNothing_ = false;
    pane->ShowPicture(scaled);
    percentLabel->hide();
}

void PreviewBox::ShowPush(const QImage& picture, int percent) {
    showingNothing_ = false;
    // Qt splits the smooth scaling across the global pool and waits for the parts; the
    // running effect may hold every thread of it (its only one on two processors).
    const MainThreadPaintScope scalingRoom;
    pane->ShowPicture(picture.scaled(pane->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ShowPercent(percent);
}

void PreviewBox::ShowPercent(int percent) {
    // A report queued before a pause lands while the run waits: no progress then.
    if (EffectsPaused()) return;
    percentLabel->setText(QStringLiteral("%1%").arg(percent));
    percentLabel->show();
    percentLabel->raise();
    pane->update();  // the progress ring
}

void PreviewBox::HidePercent() {
    run_.progressPercent = 0;
    percentLabel->hide();
    pane->update();
}

void PreviewBox::ShowEmpty() {
    if (pictures_.result && !showingNothing_) return;
    if (empty_.isNull()) empty_ = QImage(450, 450, QImage::Format_ARGB32_Premultiplied);
    PaintEmptyPreviewBg(empty_, QSizeF(225, 225));
    pane->ShowPicture(empty_);
}

void PreviewBox::ShowNothing() {
    showingNothing_ = true;
    ShowEmpty();
}

void PreviewBox::ShowRegion() {
    showingNothing_ = false;
    pane->DrawZoomedPreview();
}

void PreviewBox::Clear() {
    showingNothing_ = false;
    pane->SetPictures(nullptr, nullptr);
    ShowEmpty();
    percentLabel->hide();
}

void PreviewBox::SetStart(QPoint at) {
    start = at;
    pane->Pane().SetStart(at.x(), at.y());
}

void PreviewBox::SyncFields() {
    const PreviewPane& model = pane->Pane();
    zoomFactor = model.ZoomFactor();
    start = QPoint(model.StartX(), model.StartY());
}

void PreviewBox::React(const PreviewReaction& reaction) {
    SyncFields();
    if (reaction.redraw) showingNothing_ = false;
    if (reaction.bumpGeneration) ++run_.previewGeneration;
    if (reaction.stopUpdateTimer) previewTimer_->stop();
    // Restarting postpones the debounce; the model's copy restarted with it.
    if (reaction.debounceRestarted) debounceTimer->start();
    // The live-preview timer runs the selected effect's preview for the pane's region.
    if (reaction.startUpdateTimer) previewTimer_->start();
}

void PreviewBox::DebounceTick() {
    debounceTimer->stop();
    // The manual brush never applies its effect here: the window has no such panel.
    React(pane->Pane().DebounceFired(false, pictures_.result != nullptr, selection_.selectedEffectNumber));
}

} // namespace tq
