#pragma once
// Developer benchmarks of the brushed effects on a real picture: timing of the brushed
// pipeline, exactness of the tile path and cache, whole-crop runs with and without the
// distance grid, and whole-picture runs with phase timings. Each writes a report (and
// images) into a folder and ends it with "# done". They run on a background thread
// and reach the window only through the host.
#include "brushes/brush_effect_key.h"
#include "engine/effect_host.h"
#include "gfx/image.h"

#include <QString>

#include <vector>

namespace tq {

// What the benchmarks need of the window. Called on the bench thread; the window's
// implementation hands each call over to the main thread.
class BrushBenchHost {
public:
    virtual ~BrushBenchHost() = default;
    virtual SharedPicture CurrentPicture() = 0;  // a raster copy of the result picture
    virtual SharedPicture SourcePicture() = 0;   // a raster copy of the source picture
    virtual EffectParams TableParams(int effect) = 0;
    virtual BrushEffectKey CacheKey(int effect, const EffectParams& params) = 0;
    // Before each effect run: cancel flag off, `current` the current picture.
    virtual void ResetForRun(const SharedPicture& current) = 0;
};

// "bench.csv", "mask.png", "e%d_run%d.png". `app` times the manual brush's path
// (key, reach, cold tile cache); otherwise one whole-crop run without mask.
void RunBrushBench(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects, bool app);
// "verify.csv". `params` with five values replaces every effect's parameters.
void RunBrushVerify(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects,
                    const std::vector<int>& params);
// "work.csv", "mask_crop.png", "e%d_old1.png" ... "e%d_work2.png".
void RunBrushWorkBench(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects,
                       const std::vector<int>& params);
// "full.csv", "f%d_run%d.png".
void RunFullBench(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects,
                  const std::vector<int>& params);

} // namespace tq
