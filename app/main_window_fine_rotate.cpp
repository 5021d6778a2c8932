// The fine-rotation tool of the window: opening over the unturned base pictures,
// full-quality previews on a worker after a pause, Auto (straightening), Cancel and
// Apply. Every turn starts from the base, so repeated adjustments never turn an
// already turned picture again.
#include "app/main_window.h"

#include "app/canvas_box.h"
#include "app/click_filter.h"
#include "app/fine_rotate_window.h"
#include "app/preview_pane_box.h"
#include "core/debug_log.h"
#include "engine/picture_rotation.h"
#include "engine/skew_detection.h"
#include "workspace/fine_rotation_rules.h"
#include "workspace/image_history.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Runs `work` on the pool and `land` with its result on the main thread while the
// window exists.
template <typename Work, typename Land>
void RunThenLand(TForm1* form, Work work, Land land) {
    QPointer<TForm1> self(form);
    QThreadPool::globalInstance()->start([self, work = std::move(work), land = std::move(land)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, land = std::move(land), result = std::move(result)]() mutable {
                if (self) land(*self, result);
            },
            Qt::QueuedConnection);
    });
}

struct TTurned {
    ISkImage result, source;
};

TTurned TurnBoth(const ISkImage& base, const ISkImage& baseSource, double angle, bool crop) {
    TTurned t;
    try {
        t.result = RotateImageFine(base, float(angle), false, crop);
        t.source = baseSource == base ? t.result : RotateImageFine(baseSource, float(angle), false, crop);
    } catch (...) {
        t = {};
    }
    return t;
}

} // namespace

void TForm1::WireFineRotation() {
    FFineRot = std::make_shared<TFineRotState>();
    FineRotateWindow = new TFineRotateWindow(this);
    FineRotateWindow->hide();
    FineRotateWindow->move(300, 150);
    FineRotateRefineTimer = new QTimer(this);
    FineRotateRefineTimer->setObjectName(QStringLiteral("FineRotateRefineTimer"));
    FineRotateRefineTimer->setSingleShot(true);
    connect(FineRotateRefineTimer, &QTimer::timeout, this, [this] { FineRotatePreview(); });
    FineRotateWindow->AngleChanged = [this] { ScheduleFineRotRefine(200); };
    connect(FineRotateWindow->FineRotateCancelButton, &QPushButton::clicked, this, &TForm1::FineRotateCancelButtonClick);
    connect(FineRotateWindow->FineRotateCloseBtn, &QPushButton::clicked, this, &TForm1::FineRotateCancelButtonClick);
    connect(FineRotateWindow->FineRotateApplyButton, &QPushButton::clicked, this, &TForm1::FineRotateApplyButtonClick);
    connect(FineRotateWindow->FineRotateAutoButton, &QPushButton::clicked, this, &TForm1::FineRotateAutoButtonClick);
    connect(FineRotateWindow->FineRotateLeftButton, &QPushButton::clicked, this, &TForm1::Label7Click);
    connect(FineRotateWindow->FineRotateRightButton, &QPushButton::clicked, this, &TForm1::Label8Click);
    if (auto* row = findChild<QWidget*>(QStringLiteral("LabelFineRotateRow")))
        new TClickFilter(row, [this] { LabelFineRotateClick(); });
}

bool TForm1::FineRotShowsOwnPicture() const {
    return VUvImage && (VUvImage == FFineRot->FFineRotEntryImage ||
                        (FFineRot->FFineRotPreviewImage && VUvImage == FFineRot->FFineRotPreviewImage));
}

void TForm1::LabelFineRotateClick() {
    if (IsEffectRunning() || !VUvImage || !VUvSourceImage) return;
    if (FineRotateWindow->isVisible()) {
        FineRotateCancelButtonClick();
        return;
    }
    TFineRotState& s = *FFineRot;
    // Right after an apply the base and its angle go on; otherwise a fresh start.
    if (VUvImage != s.FFineRotPrevImage || VUvSourceImage != s.FFineRotPrevSource) {
        s.FFineRotBaseImage = VUvImage;
        s.FFineRotBaseSource = VUvSourceImage;
        s.FFineRotAngle = 0;
    }
    s.FFineRotEntryImage = VUvImage;
    s.FFineRotEntrySource = VUvSourceImage;
    s.FFineRotPreviewImage = s.FFineRotPreviewSource = nullptr;
    s.FFineRotPreviewHighQuality = false;
    s.FFineRotPreviewAutoCrop = FineRotateWindow->AutoCrop();
    FineRotateWindow->SetTrackValue(int(std::nearbyint(s.FFineRotAngle * 10)));
    FineRotateWindow->show();
    FineRotateWindow->raise();
    RedrawCanvas();
}

bool TForm1::FineRotEnsureBase() {
    if (!VUvImage || !VUvSourceImage) return false;
    if (!FineRotShowsOwnPicture()) {
        // The pictures changed behind the tool (an undo, a quarter turn): start afresh.
        TFineRotState& s = *FFineRot;
        s.FFineRotBaseImage = VUvImage;
        s.FFineRotBaseSource = VUvSourceImage;
        s.FFineRotAngle = 0;
        s.FFineRotEntryImage = VUvImage;
        s.FFineRotEntrySource = VUvSourceImage;
        s.FFineRotPreviewImage = s.FFineRotPreviewSource = nullptr;
        s.FFineRotPreviewHighQuality = false;
        FineRotateWindow->SetTrackValue(0);
    }
    return true;
}

void TForm1::ScheduleFineRotRefine(int milliseconds) {
    FineRotateRefineTimer->stop();
    FineRotateRefineTimer->setInterval(milliseconds);
    FineRotateRefineTimer->start();
}

void TForm1::KeepFineRotCentre(QPointF centre) {
    SkPaintBox1->SetPictures(VUvImage, VUvSourceImage);
    TCanvasView& view = SkPaintBox1->View();
    const double zoom = view.FZoomFactor;
    view.FPanOffset = centre - QPointF(VUvImage->width() * zoom / 2, VUvImage->height() * zoom / 2);
    view.UpdateDivider();
    SkPaintBox1->SetSplitView(view.SplitView());
    Image1->SetPictures(VUvImage, VUvSourceImage);
    SyncPreviewFields();
    RedrawCanvas();
}

void TForm1::FineRotatePreview() {
    FineRotateRefineTimer->stop();
    TFineRotState& s = *FFineRot;
    if (!FineRotEnsureBase() || !s.FFineRotBaseImage) return;
    if (s.FFineRotHQBusy) {
        ScheduleFineRotRefine(100);
        return;
    }
    s.FFineRotHQBusy = true;
    const int generation = ++s.FFineRotHQGen;
    const ISkImage base = s.FFineRotBaseImage, baseSource = s.FFineRotBaseSource;
    const bool crop = FineRotateWindow->AutoCrop();
    const double angle = FineRotateWindow->Angle();
    BeginBackgroundWorker();
    RunThenLand(
        this, [=] { return TurnBoth(base, baseSource, angle, crop); },
        [=](TForm1& form, const TTurned& turned) {
            TFineRotState& st = *form.FFineRot;
            st.FFineRotHQBusy = false;
            const bool current = turned.result && turned.source && generation == st.FFineRotHQGen &&
                                 form.FineRotateWindow->isVisible() && base == st.FFineRotBaseImage &&
                                 baseSource == st.FFineRotBaseSource && !form.FDestroying.load();
            if (current) {
                const QPointF centre = form.SkPaintBox1->View().ImageScreenRect().center();
                form.VUvImage = st.FFineRotPreviewImage = turned.result;
                form.VUvSourceImage = st.FFineRotPreviewSource = turned.source;
                st.FFineRotPreviewAngle = angle;
                st.FFineRotPreviewHighQuality = true;
                st.FFineRotPreviewAutoCrop = crop;
                form.KeepFineRotCentre(centre);
            }
            form.EndBackgroundWorker();
        });
}

void TForm1::FineRotateAutoButtonClick() {
    if (!FineRotEnsureBase()) return;
    FineRotateRefineTimer->stop();
    setCursor(Qt::WaitCursor);
    const float skew = DetectSkewAngle(FFineRot->FFineRotBaseImage);
    unsetCursor();
    FineRotateWindow->SetTrackValue(std::clamp(int(std::nearbyint(-skew * 10.0)), kFineRotTrackMin, kFineRotTrackMax));
    ScheduleFineRotRefine(200);
}

void TForm1::FineRotateCancelButtonClick() {
    FineRotateRefineTimer->stop();
    FineRotateWindow->hide();
    TFineRotState& s = *FFineRot;
    ++s.FFineRotHQGen;  // a preview still rendering is not shown
    if (FineRotShowsOwnPicture() && s.FFineRotEntryImage) {
        const QPointF centre = SkPaintBox1->View().ImageScreenRect().center();
        VUvImage = s.FFineRotEntryImage;
        if (s.FFineRotEntrySource) VUvSourceImage = s.FFineRotEntrySource;
        KeepFineRotCentre(centre);
    }
    s.FFineRotEntryImage = s.FFineRotEntrySource = nullptr;
    s.FFineRotPreviewImage = s.FFineRotPreviewSource = nullptr;
    s.FFineRotPreviewHighQuality = false;
    RedrawCanvas();
}

void TForm1::FineRotateApplyButtonClick() {
    FineRotateRefineTimer->stop();
    FineRotateWindow->hide();
    TFineRotState& s = *FFineRot;
    ++s.FFineRotHQGen;
    if (!s.FFineRotBaseImage || !FineRotShowsOwnPicture()) {
        s.FFineRotEntryImage = s.FFineRotEntrySource = nullptr;
        s.FFineRotPreviewImage = s.FFineRotPreviewSource = nullptr;
        s.FFineRotPreviewHighQuality = false;
        return;
    }
    const QPointF centre = SkPaintBox1->View().ImageScreenRect().center();
    const double angle = FineRotateWindow->Angle();
    const bool crop = FineRotateWindow->AutoCrop();
    const bool reuse = s.FFineRotPreviewHighQuality && std::abs(s.FFineRotPreviewAngle - angle) < 0.0001 &&
                       s.FFineRotPreviewAutoCrop == crop && s.FFineRotPreviewImage && s.FFineRotPreviewSource &&
                       VUvImage == s.FFineRotPreviewImage;
    DebugLog(QStringLiteral("FineRot.Apply: angle=%1 cached=%2 vectStamp=0")
                 .arg(angle, 0, 'f', 2)
                 .arg(reuse ? QStringLiteral("True") : QStringLiteral("False")));
    if (reuse) {
        FinishFineRotateApply(centre, angle, s.FFineRotPreviewImage, s.FFineRotPreviewSource);
        return;
    }
    setCursor(Qt::WaitCursor);
    const ISkImage base = s.FFineRotBaseImage, baseSource = s.FFineRotBaseSource;
    RunThenLand(
        this, [=] { return TurnBoth(base, baseSource, angle, crop); },
        [=](TForm1& form, const TTurned& turned) { form.FinishFineRotateApply(centre, angle, turned.result, turned.source); });
}

void TForm1::FinishFineRotateApply(QPointF oldCentre, double angle, const ISkImage& newImage,
                                   const ISkImage& newSource) {
    unsetCursor();
    if (FDestroying.load()) return;
    TFineRotState& s = *FFineRot;
    if (newImage) VUvImage = newImage;
    if (newSource) VUvSourceImage = newSource;
    s.FFineRotEntryImage = s.FFineRotEntrySource = nullptr;
    s.FFineRotPreviewImage = s.FFineRotPreviewSource = nullptr;
    s.FFineRotPreviewHighQuality = false;
    s.FFineRotAngle = angle;
    s.FFineRotPrevImage = VUvImage;
    s.FFineRotPrevSource = VUvSourceImage;
    KeepFineRotCentre(oldCentre);
    FHistory->Save(VUvImage, VUvSourceImage);
    FImageDirty = true;
}

} // namespace tq
