// What the gallery strip's choices do to the window's pictures: a thumbnail set as the
// source or the result, a thumbnail dropped on an empty canvas.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/effects/preview_pane_box.h"
#include "workspace/image_history.h"

namespace tq {

void MainWindow::GallerySourceChosen(const SharedPicture& picture) {
    pictures_.source = picture;
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    Image1->SetPictures(pictures_.result, pictures_.source);
    pictures_.history->Save(pictures_.result, pictures_.source);
    SourceImageChanged();
    if (SkPaintBox1->View().SplitView()) RedrawCanvas();
}

void MainWindow::GalleryResultChosen(const SharedPicture& picture) {
    pictures_.result = picture;
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    Image1->SetPictures(pictures_.result, pictures_.source);
    CalculateBestFitAndCenter();
    if (SkPaintBox1->View().SplitView()) SkPaintBox1->View().CenterDivider();
    SyncPreviewFields();
    RedrawCanvas();
    pictures_.history->Save(pictures_.result, pictures_.source);
}

void MainWindow::GalleryPictureDropped(const SharedPicture& picture) {
    DropPendingLoad();
    InstallNewPicture(picture, 100);
    CalculateBestFitAndCenter();
    RedrawCanvas();
    SourceImageChanged();
}

} // namespace tq
