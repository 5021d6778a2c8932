#pragma once
// A host that answers an effect run the way the main window does for a live preview
// of a picture already open: the whole picture as source and current picture, the
// pane's zoom, size and start, "erase background" on, nothing running, no cancel;
// and, as the windowed program does, freed large blocks are kept for the next run.
// Everything shown goes nowhere. The window's answers matter for speed: a preview
// takes its drawing scale from the whole picture, not from the crop it draws.
#include "engine/effect_host.h"
#include "gfx/large_buffer.h"

#include <QColor>

#include <atomic>

namespace tq::bench {

class PreviewHost : public IEffectHost {
public:
    PreviewHost(SharedPicture picture, int effect, double zoom, QSize pane, QPoint start)
        : picture_(std::move(picture)), effect_(effect), zoom_(zoom), pane_(pane), start_(start) {
        SetEffectHost(this);
        SetLargeBlockReuse(kInteractiveBlockReuseBytes);
    }
    ~PreviewHost() override {
        SetLargeBlockReuse(0);
        SetEffectHost(nullptr);
    }
    PreviewHost(const PreviewHost&) = delete;
    PreviewHost& operator=(const PreviewHost&) = delete;

    SharedPicture CurrentImage() override { return picture_; }
    void SetCurrentImage(const SharedPicture&) override {}
    SharedPicture SourceImage() override { return picture_; }
    int CurrentEffectNumber() override { return -1; }
    void SetCurrentEffectNumber(int) override {}
    int SelectedEffectNumber() override { return effect_; }
    bool IsBackgroundWorkRunning() override { return false; }
    int PreviewGeneration() override { return generation_.load(); }
    int IncrementPreviewGeneration() override { return ++generation_; }
    void SetCancel(bool) override {}
    bool GetCancel() override { return false; }
    bool EraseBackground() override { return true; }
    bool ManualBrushOpen() override { return false; }
    bool BatchRunning() override { return false; }
    StoredTexture Texture() override { return {}; }
    double PreviewZoomFactor() override { return zoom_; }
    QSize PreviewDisplaySize() override { return pane_; }
    QPoint PreviewStart() override { return start_; }
    void SetPreviewStart(QPoint start) override { start_ = start; }
    bool HasPreviewBitmap() override { return true; }
    QColor PreviewBackground() override { return QColor(0x11, 0x18, 0x27); }
    void ShowPreviewResult(const QImage&) override {}
    void ShowPreviewPush(const QImage&, int) override {}
    void ShowPreviewPercent(int) override {}
    void HidePreviewPercent() override {}
    void SetProgressPercent(int) override {}
    void UpdateProgressBar(int) override {}
    void RedrawCanvas() override {}
    void EnablePreviewTimer(bool) override {}
    void ShowMessage(const QString&) override {}
    void EffectFailed(const QString&) override {}
    void SaveHistorySnapshot() override {}
    void NotePaletteKnifeResult(int, const EffectParams&) override {}
    bool CloseRequested() override { return false; }
    void ClearCloseRequestAndClose() override {}
    bool Destroying() override { return false; }

private:
    SharedPicture picture_;
    int effect_;
    double zoom_;
    QSize pane_;
    QPoint start_;
    std::atomic<int> generation_{1};
};

} // namespace tq::bench
