/*
 * Cuts the stage's pictures to a frame the user places on the canvas. Toggle first brings the
 * whole picture into view and then opens the tool on it; the tool's callbacks lead to Apply, which
 * turns the frame into picture pixels and hands the cut pictures to the stage, or to Cancel. Apply
 * reads the view's origin and zoom at that moment, so what counts is where the frame lies on the
 * picture then.
 */
#include "app/canvas/crop_command.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_tool.h"
#include "app/canvas/picture_stage.h"
#include "core/theme_colors.h"
#include "workflow/run_state.h"
#include "workspace/crop_rules.h"
#include "workspace/work_pictures.h"

#include <QToolButton>

namespace tq {

CropCommand::CropCommand(PictureStage& stage, const RunState& run) : QObject(&stage), stage_(stage), run_(run) {
    tool_ = new CropTool(&stage.Canvas());
    tool_->Applied = [this] { Apply(); };
    tool_->Cancelled = [this] { Cancel(); };
}

bool CropCommand::IsOpen() const { return tool_->IsOpen(); }

void CropCommand::ApplyTheme(bool light) {
    const QColor tint = ToQColor(light ? 0xFF2A3744 : 0xFFFFFFFF);
    // A style sheet set on the button itself outranks the white that the toolbar's own sheet gives
    // its buttons.
    for (QToolButton* b : {tool_->applyButton, tool_->cancelButton})
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(tint.name()));
}

void CropCommand::Toggle() {
    if (run_.IsEffectRunning() || !stage_.Pictures().result) return;
    if (tool_->IsOpen()) {
        Cancel();
        return;
    }
    // The split view goes off; the whole picture is made visible.
    CanvasBox& canvas = stage_.Canvas();
    canvas.SetSplitView(false);
    stage_.ShowSplitViewHint();
    CanvasView& view = canvas.View();
    const QRectF shown = view.ImageScreenRect();
    const QSizeF box = view.PaintBoxSize();
    if (shown.left() >= 0 && shown.top() >= 0 && shown.right() <= box.width() && shown.bottom() <= box.height()) {
        view.CenterImageInPaintBox();
        canvas.SetSplitView(false);
    } else {
        canvas.CalculateBestFitAndCenter();
    }
    // The rectangle is read again because the view has just moved; the one in `shown` may no
    // longer match the picture.
    tool_->Open(InitialCropSelection(view.ImageScreenRect()));
    emit galleryStripShown(false);
}

void CropCommand::Apply() {
    const WorkPictures& pictures = stage_.Pictures();
    if (!pictures.result || !tool_->IsOpen()) return;
    const CanvasView& view = stage_.Canvas().View();
    const QRect cut = CropRectInPicture(tool_->Selection(), view.ImageOrigin(), view.FZoomFactor);
    // Each picture is cut to the part of the frame that lies on it.
    const QRect onSource = cut.intersected(pictures.source ? pictures.source->rect() : QRect());
    // On a picture 400 wide, a cut from x = -20 with width 100 becomes x = 0 with width 80.
    const QRect onResult = cut.intersected(pictures.result->rect());
    // A frame off the picture cuts nothing: the tool stays open to be moved.
    if (onResult.isEmpty() || (pictures.source && onSource.isEmpty())) return;
    const SharedPicture source = pictures.source ? MakeSubset(pictures.source, onSource) : nullptr;
    const SharedPicture result = MakeSubset(pictures.result, onResult);
    // If either subset could not be made, neither picture is replaced and the tool stays open, so
    // the two never get out of step.
    if (!result || (pictures.source && !source)) return;
    tool_->Close();
    emit galleryStripShown(true);
    stage_.Replace(result, source);
}

void CropCommand::Cancel() {
    if (!stage_.Pictures().result) return;
    tool_->Close();
    emit galleryStripShown(true);
    stage_.Redraw();
}

} // namespace tq
