/*
 * Gives engine tests an effect host whose answers come from public fields and whose calls are kept
 * as data. A test sets the fields, runs engine code that reaches the registered host, then checks
 * the fields and the ordered call list. Questions are answered without being logged, while
 * commands update a field, append a line through Record, or do both. The mutex guards the call
 * list alone; the generation, cancel flag and progress percentage are atomic, and the other fields
 * have no locking of their own.
 */
#pragma once
// A stand-in for the main window that records every call the engine makes.
#include "engine/effect_context.h"
#include "engine/effect_host.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace tq::testing {

class FakeHost : public IEffectHost {
public:
    // Construction registers this object and destruction registers null instead of the previous
    // host, so with two nested hosts the end of the inner one leaves none registered.
    FakeHost() { SetEffectHost(this); }
    ~FakeHost() override { SetEffectHost(nullptr); }

    // Both start null, so a test whose code needs a picture must assign it first.
    SharedPicture current, source;
    // -1 stands for no effect; IsBackgroundWorkRunning takes any other value as busy.
    int currentEffect = -1;
    int selectedEffect = -1;
    bool backgroundWork = false;
    std::atomic<int> generation{0};
    std::atomic<bool> cancel{false};
    bool eraseBackground = false;
    bool manualBrush = false;
    double zoom = 1.0;
    QSize display{100, 80};
    QPoint previewStart{0, 0};
    int historySnapshots = 0;
    QStringList messages, failures;
    QList<QImage> previewResults;
    QImage lastPush;  // the picture of the last preview push
    QList<int> progress;
    std::atomic<int> progressPercent{0};
    bool timerEnabled = false;
    // Counts just the calls that switch the timer on, so a repeated enable shows even though
    // timerEnabled stays true.
    int timerEnables = 0;
    bool closeRequested = false;
    int closes = 0;
    StoredTexture texture;
    LutChoice lut;
    SharedPicture paletteReference;
    bool drawContours = false;
    uint32_t contourColor = 0xFF000000u;
    bool svgPathsOnly = false;
    uint32_t svgPathColor = 0;
    float svgPathWidth = 1.0f;
    bool paletteKnifeVector = false;

    // Calls may come from several threads; the list order is the order in which they got the lock.
    void Record(const QString& call) {
        std::lock_guard<std::mutex> lock(m_);
        calls_ << call;
    }
    // Returns a copy made under the lock, so a test can walk it while workers go on recording.
    QStringList Calls() {
        std::lock_guard<std::mutex> lock(m_);
        return calls_;
    }

    SharedPicture CurrentImage() override { return current; }
    void SetCurrentImage(const SharedPicture& image) override { current = image; Record("SetCurrentImage"); }
    SharedPicture SourceImage() override { return source; }
    int CurrentEffectNumber() override { return currentEffect; }
    void SetCurrentEffectNumber(int n) override { currentEffect = n; Record(QStringLiteral("SetCurrentEffectNumber %1").arg(n)); }
    int SelectedEffectNumber() override { return selectedEffect; }
    // With currentEffect at 103 this is true even if backgroundWork is false.
    bool IsBackgroundWorkRunning() override { return backgroundWork || currentEffect != -1; }
    int PreviewGeneration() override { return generation.load(); }
    int IncrementPreviewGeneration() override { return ++generation; }
    void SetCancel(bool c) override { cancel = c; }
    // The flag is read after the pause ends, so a cancel set during the pause is seen. The caller
    // blocks here while effects are paused.
    bool GetCancel() override { WaitWhilePaused(); return cancel.load(); }
    bool EraseBackground() override { return eraseBackground; }
    bool ManualBrushOpen() override { return manualBrush; }
    bool BatchRunning() override { return false; }
    StoredTexture Texture() override { return texture; }
    double PreviewZoomFactor() override { return zoom; }
    QSize PreviewDisplaySize() override { return display; }
    QPoint PreviewStart() override { return previewStart; }
    void SetPreviewStart(QPoint s) override { previewStart = s; }
    bool HasPreviewBitmap() override { return true; }
    QColor PreviewBackground() override { return QColor(0x11, 0x18, 0x27); }
    void ShowPreviewResult(const QImage& img) override { previewResults << img; Record("ShowPreviewResult"); }
    // The log holds the percentage alone, and lastPush is overwritten each time, unlike
    // previewResults, which keeps every picture.
    void ShowPreviewPush(const QImage& img, int p) override {
        lastPush = img;
        Record(QStringLiteral("ShowPreviewPush %1").arg(p));
    }
    void ShowPreviewPercent(int p) override { Record(QStringLiteral("ShowPreviewPercent %1").arg(p)); }
    void HidePreviewPercent() override { Record("HidePreviewPercent"); }
    void SetProgressPercent(int p) override { progressPercent = p; }
    void UpdateProgressBar(int p) override { progress << p; Record(QStringLiteral("UpdateProgressBar %1").arg(p)); }
    void RedrawCanvas() override { Record("RedrawCanvas"); }
    // Not logged, so tests check the timer through its two fields instead of Calls().
    void EnablePreviewTimer(bool e) override { timerEnabled = e; if (e) ++timerEnables; }
    void ShowMessage(const QString& t) override { messages << t; Record("ShowMessage " + t); }
    void EffectFailed(const QString& why) override { failures << why; Record("EffectFailed " + why); }
    void SaveHistorySnapshot() override { ++historySnapshots; Record("SaveHistorySnapshot"); }
    void NotePaletteKnifeResult(int, const EffectParams&) override { Record("NotePaletteKnifeResult"); }
    bool CloseRequested() override { return closeRequested; }
    // The request is cleared here, so a later CloseRequested answers false until a test sets it
    // again.
    void ClearCloseRequestAndClose() override { closeRequested = false; ++closes; Record("Close"); }
    bool Destroying() override { return false; }
    LutChoice CurrentLut() override { return lut; }
    SharedPicture PaletteReference() override { return paletteReference; }
    bool DrawContours() override { return drawContours; }
    uint32_t ContourColor() override { return contourColor; }
    bool SvgPathsOnly() override { return svgPathsOnly; }
    uint32_t SvgPathColor() override { return svgPathColor; }
    float SvgPathWidth() override { return svgPathWidth; }
    bool PaletteKnifeVector() override { return paletteKnifeVector; }

private:
    std::mutex m_;
    QStringList calls_;
};

} // namespace tq::testing
