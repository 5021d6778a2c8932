#pragma once
// The services every effect routine uses while it runs on a worker thread: its
// context (preview or full run, crop), cancel and pause checks, throttled progress
// and preview pushes, seeds, phase timing and the brush-work record.
#include "gfx/image.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tq {

// An effect routine: draws the effect of `source` into `dest` (a transparent surface
// of the source's size, premultiplied ARGB32). Reports only through these services.
using EffectProc = void (*)(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                             bool preview);

// Per-thread context; a new thread starts with everything zero or empty.
struct EffectContext {
    bool isPreview = false;   // EffectIsPreview
    int generation = 0;       // EffectGeneration (0 in a full run)
    QRect previewRect;        // EffectPreviewRect: the crop in source coordinates (empty in a full run)
    QRect visibleRect;        // EffectVisibleRect: visible part inside a widened crop (Vectorize)
    bool firstPictureShown = false;  // an effect showed its opening picture in this run
};
EffectContext& ThreadEffectContext();

// Makes the calling thread (a pool thread working for a run) answer cancellation
// and preview questions as the run's own thread would, for its lifetime; the
// thread's own context comes back afterwards.
class AdoptedEffectContext {
public:
    explicit AdoptedEffectContext(const EffectContext& run) : own_(ThreadEffectContext()), saved_(own_) { own_ = run; }
    ~AdoptedEffectContext() { own_ = saved_; }
    AdoptedEffectContext(const AdoptedEffectContext&) = delete;
    AdoptedEffectContext& operator=(const AdoptedEffectContext&) = delete;

private:
    EffectContext& own_;
    EffectContext saved_;
};

QRect CurrentPreviewRect();
bool IsEffectCancelled();
// Raises EAbort when the run is cancelled or the preview stale (a full run first
// hides the progress bar).
void CheckCancellation();
void SetEffectPaused(bool paused);
bool EffectsPaused();
// Blocks a worker while processing is paused; never blocks the main thread.
void WaitWhilePaused();

// Throttled pushes. Time of the last push of any kind, 32-bit milliseconds; effects
// set it to 0 before a push that must go through.
extern std::atomic<uint32_t> LastProgressTick;
uint32_t TickCount32();
void SafeUpdateProgress(int percent);
void SafeUpdatePreview(const QImage* surface, int percent);
// SafeUpdatePreview for a surface that takes work to bring up to date: prepare()
// runs only when this push takes a picture of it (past the throttle, with a host),
// just before the picture is copied; a dropped push costs no preparing.
void SafeUpdatePreviewPrepared(const QImage* surface, int percent, const std::function<void()>& prepare);
void PreviewProgressOnly(int percent);
// The drawing effects' last step: a preview pushes its finished picture past the
// throttle (percent 101 hides the percentage); a full run reports 100 % and then
// hides the progress bar.
void FinalEffectPush(const QImage& dest, bool preview);
// Main thread only: installs an intermediate picture as the current image.
void ShowEffectImage(const SharedPicture& image, int percent);
// Where the running effect's picture lies inside the whole picture.
void PreviewFrame(bool preview, int width, int height, int& ox, int& oy, int& fw, int& fh);

// Seeds: the fixed seed when one is configured, else `seed`; recorded as LastSeed.
int EffectSeed(int seed);
int SpaceFillSeed();
int GraphicsSeedHook(int seed);
void SetFixedSeed(bool on, int seed);  // FixedSeedOn / FixedSeed
bool FixedSeedOn();
int FixedSeed();
int LastSeed();

// Phase timing: one timing at a time, process-wide.
void BeginPhaseTiming();
void MarkPhase(const QString& name);
QString EndPhaseTiming();

// Brush work: which 16x16 cells the manual brush touched (empty = none).
struct BrushWork {
    std::vector<int> Dist;
    int Cols = 0;
    int Rows = 0;
};
void SetBrushWork(const BrushWork& work);
BrushWork GetBrushWork();
float BrushWorkCoverage(const BrushWork& work, int threshold);

// Watercolour texture table: red channel of the watercolour texture, [x][y] up to
// 1024 x 768; cells outside the texture are 128.
struct WatercolorTexelTable {
    std::vector<uint8_t> texels;  // 1024 * 768, index x * 768 + y
    int mean = 128;
    bool ready = false;
    uint8_t At(int x, int y) const { return texels[static_cast<size_t>(x) * 768 + y]; }
};
// Fills a new table from `texture` (the repository's watercolour texture) and
// publishes it; a missing or unreadable texture publishes a table that is not ready.
// Any thread.
void LoadWatercolorTexturePixels(const QImage& texture);
// The table published last (never null). Hold on to it for a whole pass: a later
// load publishes a new table and leaves this one as it is.
std::shared_ptr<const WatercolorTexelTable> WatercolorTexels();

} // namespace tq
