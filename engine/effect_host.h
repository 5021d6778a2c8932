#pragma once
// What the effect engine needs of the main window. The window implements this
// interface; tests implement it with a fake. No host installed means "the main window
// does not exist" (headless mode, scripts before the window, tests of effects).
//
// Methods marked "any thread" must be safe to call from workers; all others are only
// called on the main thread (the engine hands over with Synchronize/Queue).
#include "engine/truchet_tile.h"
#include "gfx/image.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace tq {

using EffectParams = std::array<int, 5>;

// The colour look-up table chosen in the window: a .cube file, the .cube text itself
// and the name of a built-in table (any may be empty).
struct LutChoice {
    QString filePath;  // FLUTFilePath
    QByteArray data;   // FLUTData
    QString name;      // FLUTName
    uint64_t serial = 0;  // raised at every load, so a reloaded table is never taken for the old one
};

// The texture that the add-texture switch lays over every result.
struct StoredTexture {
    bool enabled = false;  // the add-texture switch
    QImage bitmap;         // StoredTextureBitmap (null = none)
    double strength = 0;   // StoredTextureStrength
    float scale = 1.0f;    // StoredTextureScale
};

class IEffectHost {
public:
    virtual ~IEffectHost() = default;

    // Pictures (VUvImage, VUvSourceImage).
    virtual SharedPicture CurrentImage() = 0;
    virtual void SetCurrentImage(const SharedPicture& image) = 0;
    virtual SharedPicture SourceImage() = 0;

    // Run state (FCurrentEffectNumber, -1 when idle).
    virtual int CurrentEffectNumber() = 0;
    virtual void SetCurrentEffectNumber(int number) = 0;
    virtual int SelectedEffectNumber() = 0;
    virtual bool IsBackgroundWorkRunning() = 0;

    // Preview generation and cancel flag: any thread.
    virtual int PreviewGeneration() = 0;
    virtual int IncrementPreviewGeneration() = 0;  // returns the new value
    virtual void SetCancel(bool cancel) = 0;
    // Waits at the pause gate, then returns the cancel flag (GetCancel): any thread.
    virtual bool GetCancel() = 0;

    // Switches and panels.
    virtual bool EraseBackground() = 0;   // FEraseBdChecked
    virtual bool ManualBrushOpen() = 0;   // FManualBrushFrame set
    virtual bool BatchRunning() = 0;
    virtual StoredTexture Texture() = 0;

    // Preview geometry: FPreviewZoomFactor, the preview control's size, PreviewStartX/Y.
    virtual double PreviewZoomFactor() = 0;
    virtual QSize PreviewDisplaySize() = 0;
    virtual QPoint PreviewStart() = 0;
    virtual void SetPreviewStart(QPoint start) = 0;
    virtual bool HasPreviewBitmap() = 0;
    virtual QColor PreviewBackground() = 0;  // the theme colour for #FF111827

    // Display.
    virtual void ShowPreviewResult(const QImage& scaled) = 0;           // draws into the preview control
    virtual void ShowPreviewPush(const QImage& picture, int percent) = 0;  // intermediate picture + "n%"
    virtual void ShowPreviewPercent(int percent) = 0;                   // percentage only
    virtual void HidePreviewPercent() = 0;
    virtual void SetProgressPercent(int percent) = 0;                   // ProgressPercent, any thread
    virtual void UpdateProgressBar(int percent) = 0;                    // 0..100 shows, else hides
    // The number of the latest full run (or frame operation) that took the running
    // state: any thread. A progress message queued by a worker carries it, so a late
    // message of an ended run cannot touch a newer run's display and running state.
    virtual uint64_t RunSerial() { return 0; }
    // UpdateProgressBar for a message of run `run` (0: of no particular run).
    virtual void UpdateProgressBarOfRun(int percent, uint64_t run) {
        (void)run;
        UpdateProgressBar(percent);
    }
    virtual void RedrawCanvas() = 0;                                    // SkPaintBox1
    virtual void EnablePreviewTimer(bool enabled) = 0;

    // Messages, history, results.
    virtual void ShowMessage(const QString& text) = 0;  // modal box; translates the English text
    // Shows "The effect could not be completed." + line break + "(" + why + ")" unless a batch runs.
    virtual void EffectFailed(const QString& why) = 0;
    virtual void SaveHistorySnapshot() = 0;             // FHistory.Save(VUvImage, VUvSourceImage, no mask)
    virtual void NotePaletteKnifeResult(int effect, const EffectParams& params) = 0;

    // Deferred close (FCloseRequested).
    virtual bool CloseRequested() = 0;
    virtual void ClearCloseRequestAndClose() = 0;

    // Effect 202 and friends: whether the window is being torn down.
    virtual bool Destroying() = 0;

    // Values the colour effects read once at the start of a run: any thread.
    virtual LutChoice CurrentLut() { return {}; }
    // The palette-transfer reference picture (nil when none is loaded).
    virtual SharedPicture PaletteReference() { return nullptr; }
    // The shape-contour switch of the space-filling effects (FDrawContourChecked) and
    // the contour colour (FContourColor, 0xAARRGGBB; alpha is the contour opacity).
    virtual bool DrawContours() { return false; }
    virtual uint32_t ContourColor() { return 0xFF000000u; }
    // The outline settings of Vectorize, read once at the start of a run without a
    // lock (any thread): outlines only instead of filled regions (FSvgPathsOnly), the
    // outline colour (FSvgPathColor, 0xAARRGGBB; 0 = each region's own colour) and the
    // outline width in pixels (FSvgPathWidth).
    virtual bool SvgPathsOnly() { return false; }
    virtual uint32_t SvgPathColor() { return 0; }
    virtual float SvgPathWidth() { return 1.0f; }
    // The "SVG format" switch (FPaletteKnifeVector): the effects with vector strokes
    // also build, show and hand over their strokes as vector regions. Read once at the
    // start of a run without a hand-over (any thread); no window: off.
    virtual bool PaletteKnifeVector() { return false; }

    // The tile the user chose in the tile-set panel (StoredTruchetTile): false while
    // none is chosen.
    virtual bool StoredTruchet(TruchetTileSet& tile) { (void)tile; return false; }

    // Jobs that replace the pictures outside the effect engine (the brushstroke
    // frame): the source picture, the fit of the view, the note that the source
    // changed, and the count of background jobs a close waits for.
    virtual void SetSourceImage(const SharedPicture& image) { (void)image; }
    virtual void CalculateBestFitAndCenter() {}
    virtual void SourceImageChanged() {}
    virtual void BeginBackgroundWorker() {}
    virtual void EndBackgroundWorker() {}
    // Main thread: the reference palette the palette transfer extracted (0x00RRGGBB,
    // darkest first).
    virtual void ShowPaletteSwatches(const std::vector<uint32_t>& swatches) { (void)swatches; }
};

// The installed host (nullptr when there is no main window). Install and clear on the
// main thread. A worker reaches the host through HostDo/HostGet, which count the call
// as a use of the host; SetEffectHost returns only when no other thread uses the old
// host any more, so it cannot go away under a running call. Uses by the clearing
// thread itself (it may clear from inside a host call) are not waited for.
//
// Keep uses short: copy what is needed and let go before anything that waits (a
// hand-over to the main thread, the pause gate, a lock held elsewhere). A use may
// nest inside another.
void SetEffectHost(IEffectHost* host);
bool HasEffectHost();

namespace detail {
// The installed host without counting a use: main thread only, where the host is
// installed and cleared.
IEffectHost* HostUnlocked();

// One counted use of the installed host for the scope's lifetime.
class HostUse {
public:
    HostUse();
    ~HostUse();
    HostUse(const HostUse&) = delete;
    HostUse& operator=(const HostUse&) = delete;
    IEffectHost* get() const { return host_; }

private:
    IEffectHost* host_;
    uint64_t installation_;
};
} // namespace detail

// Runs f(host) when a host is installed.
template <typename F>
void HostDo(F&& f) {
    detail::HostUse use;
    if (IEffectHost* h = use.get()) f(*h);
}

// Returns f(host), or `fallback` when no host is installed.
template <typename R, typename F>
R HostGet(R fallback, F&& f) {
    detail::HostUse use;
    IEffectHost* h = use.get();
    return h ? static_cast<R>(f(*h)) : fallback;
}

// Main thread only: runs f(host) without counting a use, for host calls that open a
// modal box or otherwise run a nested event loop. Nothing is held while the box is
// up, so anything the box's event loop does (another thread re-installing the host,
// a worker's hand-over) goes on.
template <typename F>
void HostDoUnheld(F&& f) {
    if (IEffectHost* h = detail::HostUnlocked()) f(*h);
}

} // namespace tq
