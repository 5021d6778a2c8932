// The crop command of the window: opening the crop tool over the whole picture,
// cutting both pictures to its frame, cancelling.
#include "app/main_window.h"

#include "app/gallery/gallery_strip.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/click_filter.h"
#include "app/canvas/crop_tool.h"
#include "app/effects/preview_pane_box.h"
#include "workspace/crop_rules.h"
#include "workspace/image_history.h"

namespace tq {

void MainWindow::WireCropCommands() {
    FCropTool = new CropTool(SkPaintBox1);
    FCropTool->Applied = [this] { Check1Click(); };
    FCropTool->Cancelled = [this] { Cancel1Click(); };
}

void MainWindow::Label5Click() {
    if (IsEffectRunning() || !pictures_.result) return;
    if (FCropTool->IsOpen()) {
        Cancel1Click();
        return;
    }
    // The split view goes off; the whole picture is made visible.
    SkPaintBox1->SetSplitView(false);
    UpdateSplitViewHint();
    CanvasView& view = SkPaintBox1->View();
    const QRectF shown = view.ImageScreenRect();
    const QSizeF box = view.PaintBoxSize();
    if (shown.left() >= 0 && shown.top() >= 0 && shown.right() <= box.width() && shown.bottom() <= box.height()) {
        view.CenterImageInPaintBox();
        SkPaintBox1->SetSplitView(false);
    } else {
        SkPaintBox1->CalculateBestFitAndCenter();
    }
    FCropTool->Open(InitialCropSelection(view.ImageScreenRect()));
    gallery_->strip->hide();
}

void MainWindow::Check1Click() {
    if (!pictures_.result || !FCropTool->IsOpen()) return;
    const CanvasView& view = SkPaintBox1->View();
    const QRect cut = CropRectInPicture(FCropTool->Selection(), view.ImageOrigin(), view.FZoomFactor);
    // Each picture is cut to the part of the frame that lies on it.
    const QRect onSource = cut.intersected(pictures_.source ? pictures_.source->rect() : QRect());
    const QRect onResult = cut.intersected(pictures_.result->rect());
    // A frame off the picture cuts nothing: the tool stays open to be moved.
    if (onResult.isEmpty() || (pictures_.source && onSource.isEmpty())) return;
    const SharedPicture source = pictures_.source ? MakeSubset(pictures_.source, onSource) : nullptr;
    const SharedPicture result = MakeSubset(pictures_.result, onResult);
    if (!result || (pictures_.source && !source)) return;
    FCropTool->Close();
    gallery_->strip->show();
    ReplacePictures(result, source);
}

void MainWindow::Cancel1Click() {
    if (!pictures_.result) return;
    FCropTool->Close();
    gallery_->strip->show();
    RedrawCanvas();
}

} // namespace tq
