/*
 * Fills a set of callbacks through which picture-side code can query, save, load, redraw, turn,
 * resize and restore the pending vector result. The result is tied to one picture, its owner, and
 * numbered stamps name its earlier generations: the history stores the stamp of a picture and
 * hands it back later to get the matching vectors again. The callbacks keep plain pointers to the
 * result and the run state, so both must outlive them. Asynchronous work is counted in the run
 * state from its start until its answer.
 */
#include "app/canvas/vector_result_link.h"

#include "core/advanced_settings.h"
#include "vector/pending_vector_result.h"
#include "vector/svg_writer.h"
#include "vector/vector_jobs.h"
#include "vector/vector_rendering.h"
#include "vector/vector_scaling.h"
#include "workflow/run_state.h"
#include "workspace/image_history.h"
#include "workspace/svg_loading.h"
#include "workspace/vector_result_hooks.h"

#include <QPointer>

#include <memory>
#include <mutex>

namespace tq {

// Sets the hooks once; `window` serves only as the object whose lifetime bounds the asynchronous
// answers. The lambdas copy the addresses `r` and `work`, so they hold nothing that ends with this
// function.
void InstallVectorResult(QObject* window, PendingVectorResult& result, VectorResultHooks& hooks, ImageHistory& history,
                         RunState& run) {
    PendingVectorResult* r = &result;
    RunState* work = &run;
    // Counted from the call to the answer (given at once when refused).
    auto counted = [work](std::function<void(const SharedPicture&)> done) {
        // Runs while the arguments of the job are being evaluated, so the count is already up when
        // the job starts. The wrapped answer must be called exactly once, or the count would no
        // longer balance.
        work->BeginBackgroundWorker();
        return [work, done = std::move(done)](const SharedPicture& picture) {
            // Lowered before `done` runs, so the callback already sees this job as finished.
            work->EndBackgroundWorker();
            if (done) done(picture);
        };
    };
    hooks.owner = [r]() -> SharedPicture { return r->HasContent() ? r->Owner() : nullptr; };
    hooks.saveSvg = [r](const QString& fileName, bool antiAlias) { SaveVectorResultSVG(*r, fileName, antiAlias); };
    hooks.saveSvgJob = [r](const QString& fileName, bool antiAlias) -> std::function<void()> {
        // Copies the state when the job is made, so the returned function can run later without
        // touching the live result. Copies of the function share this one snapshot.
        auto state = std::make_shared<const VectorResultState>(r->State());
        return [state, fileName, antiAlias] { SaveVectorStateSVG(*state, fileName, antiAlias); };
    };
    hooks.loadSvgText = [r](const QString& svgText) { return LoadSVGText(*r, svgText.toUtf8(), false, SvgOpenSize); };
    hooks.loadSvgFile = [r](const QString& fileName, bool rasterOnly) {
        return LoadSVGFileImage(*r, fileName, rasterOnly, SvgOpenSize);
    };
    // A load counts as background work from its start to its answer.
    hooks.loadSvgFileAsync = [r, window, work](const QString& fileName,
                                               std::function<void(const SharedPicture&, PictureDecodeFailure)> done) {
        work->BeginBackgroundWorker();
        LoadSVGImageAsync(*r, fileName, SvgOpenSize, nullptr,
                          [work, window = QPointer<QObject>(window), done = std::move(done)](const SharedPicture& picture,
                                                                                           PictureDecodeFailure failure) {
                              // Outside the window check, so the count also falls when the window
                              // is gone; only the answer itself is dropped then.
                              work->EndBackgroundWorker();
                              if (window && done) done(picture, failure);
                          });
    };
    hooks.renderToImage = [r](int width, int height, bool antiAlias) {
        return RenderVectorResultToImage(*r, width, height, antiAlias);
    };
    hooks.rotateAsync = [r, window, counted](const SharedPicture& picture, double angle, bool crop,
                                             std::function<void(const SharedPicture&)> done) {
        RotateVectorizeResultAsync(*r, picture, static_cast<float>(angle), crop, window, counted(std::move(done)));
    };
    hooks.resizeAsync = [r, window, counted](const SharedPicture& picture, int width, int height,
                                             std::function<void(const SharedPicture&)> done) {
        ResizeVectorizeResultAsync(*r, picture, width, height, window, counted(std::move(done)));
    };
    hooks.stampOf = [r](const SharedPicture& picture) {
        std::lock_guard<std::recursive_mutex> lock(r->Lock());
        // Without the null test a missing picture would match a missing owner. 0 means that the
        // result does not belong to this picture. The lock keeps owner and stamp a matching pair.
        return picture && r->Owner() == picture ? r->TopStamp() : 0;
    };
    hooks.recall = [r](int stamp, const SharedPicture& picture) {
        std::lock_guard<std::recursive_mutex> lock(r->Lock());
        // Stamp and owner are set only once the generation is back; on failure they are left alone
        // here.
        if (!picture || !r->RestoreVectorGeneration(stamp)) return false;
        r->SetTopStamp(stamp);
        r->SetOwner(picture);
        FitVectorResultToImage(*r, picture);
        return true;
    };
    hooks.release = [r] { r->SetOwner(nullptr); };
    hooks.handOver = [r](const SharedPicture& from, const SharedPicture& to) {
        std::lock_guard<std::recursive_mutex> lock(r->Lock());
        // Moves the result to a replacement picture, but only if `from` really is the owner;
        // otherwise nothing changes.
        if (from && r->Owner() == from) r->SetOwner(to);
    };
    hooks.stampsOf = [r](const SharedPicture& picture, int& baseStamp, int& topStamp) {
        std::lock_guard<std::recursive_mutex> lock(r->Lock());
        const bool owns = r->VectorResultMatchesImage(picture);
        baseStamp = owns ? r->BaseStamp() : 0;
        topStamp = owns ? r->TopStamp() : 0;
    };
    hooks.restoreFor = [r](int baseStamp, int topStamp, const SharedPicture& picture) {
        std::lock_guard<std::recursive_mutex> lock(r->Lock());
        // A base stamp of 0, which stampsOf gives for a picture without vectors, is refused before
        // anything is restored. The last test makes sure that the requested base is the one now in
        // place.
        if (baseStamp <= 0 || !r->RestoreVectorGeneration(baseStamp) || r->BaseStamp() != baseStamp) return false;
        r->SetTopStamp(topStamp);
        r->SetOwner(picture);
        return true;
    };
    // The history gets its own copy of the function, so the hook must be assigned before this
    // line.
    history.SetVectStampSource([stampOf = hooks.stampOf](const SharedPicture& picture) { return stampOf(picture); });
}

} // namespace tq
