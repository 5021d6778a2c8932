/*
 * Times brush effects and checks tiled results against whole-crop ones, writing a CSV report and
 * PNG files to a folder. The four runs share one shape: take the host's pictures, open the report,
 * build the test stroke where a mask is needed, then go through the effects. Failures are caught
 * inside that loop, so one costs an error line and the next effect still runs. The host supplies
 * parameters and cache keys and is reset before an effect runs, and a closing "# done" line tells
 * a finished report from one that broke off.
 */
#include "brushes/brush_bench.h"

#include "brushes/bench_report.h"
#include "brushes/bench_stroke.h"
#include "brushes/brush_crop.h"
#include "brushes/brush_tile_cache.h"
#include "brushes/brush_tiles.h"
#include "brushes/brushed_compositing.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "gfx/exceptions.h"
#include "gfx/random.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <exception>
#include <optional>

namespace tq {

namespace {

constexpr float kBenchHardness = 0.5f;
constexpr uint32_t kFullBenchSeed = 20260926;

QString Ms(double ms) { return QString::number(ms, 'f', 1); }
QString Ms0(double ms) { return QString::number(ms, 'f', 0); }
// Restarts the timer as it reads it, so calls in a row time one step each; work done between two
// calls counts towards the later one.
double Elapsed(QElapsedTimer& t) {
    const double ms = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    return ms;
}

// "ClassName: message" of the exception being handled.
QString CurrentError() {
    try {
        // A bare throw raises the current exception again so that its type can be told. Outside a
        // catch block there is none and the program would end, so call this only from a handler.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(ExceptionClassName(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exception: unknown");
    }
}

void SavePng(const SharedPicture& picture, const QString& path) {
    if (picture) picture->save(path, "PNG", 80);
}

EffectParams ParamsFor(BrushBenchHost& host, int effect, const std::vector<int>& params) {
    // Any count but five, an empty list included, falls back to the host's table.
    if (params.size() == 5) return {params[0], params[1], params[2], params[3], params[4]};
    return host.TableParams(effect);
}

struct BenchPictures {
    SharedPicture base, source;
};

BenchPictures Capture(BrushBenchHost& host, const QString& outDir) {
    // Makes the folder, so this has to run before a BenchReport opens its file there.
    QDir().mkpath(outDir);
    return {host.CurrentPicture(), host.SourcePicture()};
}

// Runs the effect on the crop in one call, the reference for the tiled results. The time a caller
// measures around it includes the host's reset.
SharedPicture Old(BrushBenchHost& host, const SharedPicture& base, const SharedPicture& source,
                  const BrushCrop& crop, const BrushedEffect& effect, const SharedPicture& mask = nullptr) {
    host.ResetForRun(base);
    return RunEffectOnCrop(base, source, crop, effect, mask);
}

// The inverted picture (colour 1 - value, alpha kept), for the base-dependence check.
SharedPicture Inverted(const SharedPicture& picture) {
    QImage copy = picture->convertToFormat(QImage::Format_ARGB32);
    copy.invertPixels(QImage::InvertRgb);
    return MakeImage(copy);
}

SharedPicture Moved(const SharedPicture& mask, int dy) {
    Surface s = MakeSurface(mask->width(), mask->height());
    QPainter p(&s);
    p.drawImage(0, dy, *mask);
    p.end();
    return MakeImage(s);
}

// A report without a picture: its error line and its end. True when that was the case.
bool ReportedNoPicture(const BenchPictures& pic, BenchReport& report) {
    if (pic.base && pic.source) return false;
    report.AddLine(QStringLiteral("ERROR no picture"));
    report.AddLine(QStringLiteral("# done"));
    return true;
}

} // namespace

// Splits each run into four timed steps: bounds, effect, masking and compositing. With app set the
// effect goes through the tile cache under the host's key, otherwise over the crop in one call.
void RunBrushBench(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects, bool app) {
    const BenchPictures pic = Capture(host, outDir);
    BenchReport report(QDir(outDir).filePath(QStringLiteral("bench.csv")));
    if (ReportedNoPicture(pic, report)) return;
    const int w = pic.base->width(), h = pic.base->height();
    const BenchStroke stroke = TestStrokeFor(w, h);
    const SharedPicture mask = RenderBenchStroke(w, h, stroke.points, float(stroke.brush), kBenchHardness);
    SavePng(mask, QDir(outDir).filePath(QStringLiteral("mask.png")));
    report.AddLine(QStringLiteral("# image %1x%2").arg(w).arg(h));
    report.AddLine(QStringLiteral("effect,run,crop_w,crop_h,t_bounds_ms,t_effect_ms,t_mask_ms,t_composite_ms"));
    for (int e : effects) {
        EffectParams params{};
        try {
            params = host.TableParams(e);
        } catch (...) {
            report.AddLine(QStringLiteral("%1,1,ERROR %2").arg(e).arg(CurrentError()));
            continue;
        }
        for (int run = 1; run <= 2; ++run) {
            try {
                host.ResetForRun(pic.base);
                QElapsedTimer t;
                t.start();
                BrushCrop crop;
                // The host's reset falls outside the timing; a run without a crop rectangle leaves
                // no line.
                if (!BrushCropRect(pic.base->size(), pic.source->size(), MaskBoundsOf(mask), crop)) continue;
                const double tBounds = Elapsed(t);
                SharedPicture result;
                const BrushedEffect effect{e, params};
                if (app) {
                    const BrushEffectKey key = host.CacheKey(e, params);
                    // Empties the cache so that run 2 cannot reuse the tiles of run 1.
                    ClearBrushTileCache();
                    int64_t work = 0;
                    result = ProcessBrushTiles(pic.base, pic.source, mask, crop, effect, key.reach, key.key, work);
                } else {
                    result = RunEffectOnCrop(pic.base, pic.source, crop, effect, nullptr);
                }
                const double tEffect = Elapsed(t);
                const SharedPicture masked = MaskBrushedCrop(result, MakeSubset(mask, crop.baseCrop));
                const double tMask = Elapsed(t);
                const SharedPicture composed =
                    CompositeBrushedCrop(pic.base, masked, crop.baseCrop.left(), crop.baseCrop.top(), 1.0f);
                const double tComposite = Elapsed(t);
                // Saved after the last reading, so writing the PNG is in none of the four times.
                SavePng(MakeSubset(composed, crop.baseCrop),
                        QDir(outDir).filePath(QStringLiteral("e%1_run%2.png").arg(e).arg(run)));
                report.AddLine(QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                                   .arg(e)
                                   .arg(run)
                                   .arg(crop.baseCrop.width())
                                   .arg(crop.baseCrop.height())
                                   .arg(Ms(tBounds), Ms(tEffect), Ms(tMask), Ms(tComposite)));
            } catch (...) {
                report.AddLine(QStringLiteral("%1,%2,ERROR %3").arg(e).arg(run).arg(CurrentError()));
            }
        }
    }
    if (app) ClearBrushTileCache();
    report.AddLine(QStringLiteral("# done"));
}

// Uses the whole-crop result as reference for each effect and asks in turn: does it repeat itself,
// does it depend on the base, from which reach do tiles match it, and do cached tiles still match
// when the stroke moves. Differences are taken only under the stroke, where 0 means identical.
void RunBrushVerify(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects,
                    const std::vector<int>& params) {
    const BenchPictures pic = Capture(host, outDir);
    BenchReport report(QDir(outDir).filePath(QStringLiteral("verify.csv")));
    if (ReportedNoPicture(pic, report)) return;
    const int w = pic.base->width(), h = pic.base->height();
    const SharedPicture altBase = Inverted(pic.base);
    const BenchStroke stroke = TestStrokeFor(w, h);
    const SharedPicture mask1 = RenderBenchStroke(w, h, stroke.points, float(stroke.brush), kBenchHardness);
    // A brush of 200 moves the stroke down 66 pixels, so the two strokes overlap and the second
    // can meet tiles cached for the first.
    const SharedPicture mask2 = Moved(mask1, stroke.brush / 3);
    BrushCrop crop1, crop2;
    const bool ok1 = BrushCropRect(pic.base->size(), pic.source->size(), MaskBoundsOf(mask1), crop1);
    const bool ok2 = BrushCropRect(pic.base->size(), pic.source->size(), MaskBoundsOf(mask2), crop2);
    report.AddLine(QStringLiteral("# image %1x%2 brush %3 crop %4x%5")
                       .arg(w)
                       .arg(h)
                       .arg(stroke.brush)
                       .arg(crop1.baseCrop.width())
                       .arg(crop1.baseCrop.height()));
    report.AddLine(QStringLiteral("effect,det_max,det_frac,basedep_max,t_old_ms,reach:max:frac:t_ms:mpx x5,"
                                  "cache_reach,s2_old_ms,s2_cached_ms,s2_max,s2_mpx"));
    // Resets the host but leaves the tile cache alone, so the caller decides whether tiles of an
    // earlier call may be reused. Returns the work count, which the report gives in millions.
    auto tile = [&](const SharedPicture& mask, const BrushCrop& crop, const BrushedEffect& effect, int reach,
                    const QString& key, SharedPicture& out) {
        host.ResetForRun(pic.base);
        int64_t work = 0;
        out = ProcessBrushTiles(pic.base, pic.source, mask, crop, effect, reach, key, work);
        return work;
    };
    for (int e : effects) {
        try {
            if (!ok1 || !ok2) throw Exception("the test stroke covers nothing");
            const BrushedEffect effect{e, ParamsFor(host, e, params)};
            QElapsedTimer t;
            t.start();
            const SharedPicture oldA = Old(host, pic.base, pic.source, crop1, effect);
            const double tOld = Elapsed(t);
            const SharedPicture oldB = Old(host, pic.base, pic.source, crop1, effect);
            const MaskedDifference det = CompareMaskedCrops(oldA, oldB, mask1, crop1.baseCrop);
            // Same run over the inverted base: a difference shows that the effect reads the base
            // and not just the source.
            const SharedPicture oldC = Old(host, altBase, pic.source, crop1, effect);
            const int baseDep = CompareMaskedCrops(oldA, oldC, mask1, crop1.baseCrop).maxDiff;
            QString line = QStringLiteral("%1,%2,%3,%4,%5")
                               .arg(e)
                               .arg(det.maxDiff)
                               .arg(QString::number(det.frac, 'f', 4))
                               .arg(baseDep)
                               .arg(Ms0(tOld));
            // An effect that differs from itself offers no reference to compare tiles with, so its
            // line ends here.
            if (det.maxDiff != 0) {
                report.AddLine(line + QStringLiteral(",nondeterministic"));
                continue;
            }
            int cacheReach = 0;
            for (int reach : {8, 16, 32, 48, 64}) {
                SharedPicture tiled;
                t.restart();
                const int64_t work = tile(mask1, crop1, effect, reach, QString(), tiled);
                const double ms = Elapsed(t);
                const MaskedDifference d = CompareMaskedCrops(oldA, tiled, mask1, crop1.baseCrop);
                line += QStringLiteral(",%1:%2:%3:%4:%5")
                            .arg(reach)
                            .arg(d.maxDiff)
                            .arg(QString::number(d.frac, 'f', 4), Ms0(ms), QString::number(work / 1e6, 'f', 2));
                // Keeps the smallest reach that matches, while the loop goes on to fill the other
                // columns: differences 12, 3, 0, 0, 0 give 32.
                if (d.maxDiff == 0 && cacheReach == 0) cacheReach = reach;
            }
            // Without a matching reach, or when the result depends on the base, the cache test is
            // left out and the line lacks its five columns.
            if (cacheReach > 0 && baseDep == 0) {
                t.restart();
                const SharedPicture old2 = Old(host, pic.base, pic.source, crop2, effect);
                const double s2Old = Elapsed(t);
                // The effects share the key "bench" here, so the cache must be emptied before and
                // after, or the tiles of one effect could be served to another.
                ClearBrushTileCache();
                SharedPicture warm, cached2;
                tile(mask1, crop1, effect, cacheReach, QStringLiteral("bench"), warm);
                // Started only after the first stroke has filled the cache, so the time covers the
                // second stroke alone.
                t.restart();
                const int64_t work = tile(mask2, crop2, effect, cacheReach, QStringLiteral("bench"), cached2);
                const double s2Cached = Elapsed(t);
                ClearBrushTileCache();
                const int s2Max = CompareMaskedCrops(old2, cached2, mask2, crop2.baseCrop).maxDiff;
                line += QStringLiteral(",%1,%2,%3,%4,%5")
                            .arg(cacheReach)
                            .arg(Ms0(s2Old), Ms0(s2Cached))
                            .arg(s2Max)
                            .arg(QString::number(work / 1e6, 'f', 2));
            }
            // The same check with the reach and key the host itself gives: t1 fills the cache and
            // t2 follows without a clearing in between. A reach of 0 or less is reported as off.
            const BrushEffectKey policy = host.CacheKey(e, effect.params);
            if (policy.reach > 0) {
                ClearBrushTileCache();
                SharedPicture t1, t2;
                tile(mask1, crop1, effect, policy.reach, policy.key, t1);
                const int max1 = CompareMaskedCrops(oldA, t1, mask1, crop1.baseCrop).maxDiff;
                tile(mask2, crop2, effect, policy.reach, policy.key, t2);
                const SharedPicture o2 = Old(host, pic.base, pic.source, crop2, effect);
                const int max2 = CompareMaskedCrops(o2, t2, mask2, crop2.baseCrop).maxDiff;
                ClearBrushTileCache();
                line += QStringLiteral(",policy:%1:%2:%3").arg(policy.reach).arg(max1).arg(max2);
            } else {
                line += QStringLiteral(",policy:off");
            }
            report.AddLine(line);
        } catch (...) {
            // The throw may have come between filling and clearing the cache. The columns gathered
            // so far are dropped and only the error is written.
            ClearBrushTileCache();
            report.AddLine(QStringLiteral("%1,ERROR %2").arg(e).arg(CurrentError()));
        }
    }
    report.AddLine(QStringLiteral("# done"));
}

// Times four whole-crop runs per effect, two without the mask and two with it handed to
// RunEffectOnCrop, so the columns and the saved pictures can be compared in pairs.
void RunBrushWorkBench(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects,
                       const std::vector<int>& params) {
    const BenchPictures pic = Capture(host, outDir);
    BenchReport report(QDir(outDir).filePath(QStringLiteral("work.csv")));
    if (ReportedNoPicture(pic, report)) return;
    const int w = pic.base->width(), h = pic.base->height();
    const BenchStroke stroke = TestStrokeFor(w, h);
    const SharedPicture mask = RenderBenchStroke(w, h, stroke.points, float(stroke.brush), kBenchHardness);
    BrushCrop crop;
    const bool ok = BrushCropRect(pic.base->size(), pic.source->size(), MaskBoundsOf(mask), crop);
    if (ok) SavePng(MakeSubset(mask, crop.baseCrop), QDir(outDir).filePath(QStringLiteral("mask_crop.png")));
    report.AddLine(QStringLiteral("effect,old1_ms,old2_ms,work1_ms,work2_ms"));
    for (int e : effects) {
        try {
            if (!ok) throw Exception("the test stroke covers nothing");
            const BrushedEffect effect{e, ParamsFor(host, e, params)};
            QString line = QString::number(e);
            for (int k = 0; k < 4; ++k) {
                // k = 0 and 1 give old1 and old2, k = 2 and 3 give work1 and work2; k % 2 + 1 is
                // the run number in the file name.
                const bool withGrid = k >= 2;
                QElapsedTimer t;
                t.start();
                const SharedPicture result =
                    Old(host, pic.base, pic.source, crop, effect, withGrid ? mask : SharedPicture());
                line += QStringLiteral(",%1").arg(Ms0(Elapsed(t)));
                SavePng(result, QDir(outDir).filePath(QStringLiteral("e%1_%2%3.png")
                                                          .arg(e)
                                                          .arg(withGrid ? QStringLiteral("work")
                                                                        : QStringLiteral("old"))
                                                          .arg(k % 2 + 1)));
            }
            report.AddLine(line);
        } catch (...) {
            report.AddLine(QStringLiteral("%1,ERROR %2").arg(e).arg(CurrentError()));
        }
    }
    report.AddLine(QStringLiteral("# done"));
}

// Runs each effect over the whole source with no stroke, crop or mask. The try block surrounds
// both runs, so a failure in run 1 also drops run 2.
void RunFullBench(BrushBenchHost& host, const QString& outDir, const std::vector<int>& effects,
                  const std::vector<int>& params) {
    const BenchPictures pic = Capture(host, outDir);
    BenchReport report(QDir(outDir).filePath(QStringLiteral("full.csv")));
    if (ReportedNoPicture(pic, report)) return;
    report.AddLine(QStringLiteral("# image %1x%2").arg(pic.source->width()).arg(pic.source->height()));
    report.AddLine(QStringLiteral("effect,run,ms,phases"));
    for (int e : effects) {
        try {
            const EffectParams p = ParamsFor(host, e, params);
            for (int run = 1; run <= 2; ++run) {
                host.ResetForRun(pic.base);
                Surface surface = MakeSurface(pic.source->width(), pic.source->height());
                if (surface.isNull()) throw std::bad_alloc();
                // The same seed before each run gives an effect that draws from this generator the
                // same random numbers both times.
                SetRandSeed(kFullBenchSeed);
                BeginPhaseTiming();
                QElapsedTimer t;
                t.start();
                ProcessEffectOnSurface(pic.source, surface, e, p[0], p[1], p[2], p[3], p[4], false);
                // Read before the phases are collected and the PNG is written, so neither adds to
                // the time.
                const double ms = Elapsed(t);
                const QString phases = EndPhaseTiming();
                report.AddLine(QStringLiteral("%1,%2,%3,%4").arg(e).arg(run).arg(Ms0(ms), phases));
                SavePng(Snapshot(surface), QDir(outDir).filePath(QStringLiteral("f%1_run%2.png").arg(e).arg(run)));
            }
        } catch (...) {
            report.AddLine(QStringLiteral("%1,ERROR %2").arg(e).arg(CurrentError()));
        }
    }
    report.AddLine(QStringLiteral("# done"));
}

} // namespace tq
