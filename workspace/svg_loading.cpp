/*
 * Opens SVG text as a picture by trying up to three ways: the format recognised by
 * kVectorSvgMarker, a general vector reader, and Qt's SVG renderer drawing straight to pixels. The
 * first two leave their shapes in the PendingVectorResult; the last does not touch it. LoadSVGText
 * runs the whole chain on the calling thread. LoadSVGImageAsync reads and parses on a pool thread,
 * stores the shapes in a step queued to the context's thread, has them rendered asynchronously,
 * and turns to LoadSVGText when its own way fails.
 */
#include "workspace/svg_loading.h"

#include "core/debug_log.h"
#include "gfx/exceptions.h"
#include "vector/general_svg_reader.h"
#include "vector/pending_vector_result.h"
#include "vector/svg_tag_scanner.h"
#include "vector/svg_writer.h"
#include "vector/vector_jobs.h"
#include "vector/vector_rendering.h"
#include "vector/vector_scaling.h"
#include "workspace/file_replacing.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <mutex>

namespace tq {

namespace {

// The first reason recorded stays, except that TooLarge replaces any other. A later way that
// merely cannot decode the file therefore does not hide that the picture was too big.
void SetFailure(PictureDecodeFailure* failure, PictureDecodeFailure why) {
    if (failure && (*failure == PictureDecodeFailure::None || why == PictureDecodeFailure::TooLarge)) *failure = why;
}

bool FitsInMemory(int width, int height) { return PictureFitsInMemory(QSize(width, height), AvailableMemoryBytes()); }

// The stored result's regions, patches and overlay outlines emptied (a drawing failed).
void EmptyStoredResult(PendingVectorResult& result) {
    std::lock_guard<std::recursive_mutex> lock(result.Lock());
    VectorResultState& s = result.Locked();
    s.VectRegions = {};
    s.VectPatches = {};
    s.VectMode.OverlayRegions = {};
    // Done under the same lock as the emptying, so that no other holder of the lock finds the
    // cache still counted as fresh for shapes that are gone.
    result.MarkPathCacheStaleLocked();
}

// The own file's size after the open size.
QSize OwnOpenedSize(const ParsedVectorSvg& parsed, int openSize) {
    const float s = SvgOpenScale(false, static_cast<float>(std::max(parsed.width, parsed.height)), openSize);
    int w = static_cast<int>(std::nearbyint(s * parsed.width));
    int h = static_cast<int>(std::nearbyint(s * parsed.height));
    // A very thin picture can round to nothing: 2000 x 1 at a scale of 0.25 gives 500 x 0, raised
    // here to 500 x 1.
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    return {w, h};
}

SharedPicture OpenVectorizeSVG(PendingVectorResult& result, const QByteArray& svg, int openSize, PictureDecodeFailure* failure) {
    ParsedVectorSvg parsed;
    if (!ParseVectorizeSVG(svg, parsed)) return nullptr;
    const QSize size = OwnOpenedSize(parsed, openSize);
    // Checked before anything is stored, so a refusal leaves `result` as it was.
    if (!FitsInMemory(size.width(), size.height())) {
        SetFailure(failure, PictureDecodeFailure::TooLarge);
        return nullptr;
    }
    StoreParsedVectorSVG(result, parsed, openSize);
    // The store step has already changed parsed.width and parsed.height to the opened size, so the
    // drawing is made at that size.
    SharedPicture image = RenderVectorResultToImage(result, parsed.width, parsed.height, true);
    if (image && !image->isNull()) {
        result.SetOwner(image);
        return image;
    }
    // Without a picture the shapes just stored must not stay behind as if they had been opened.
    EmptyStoredResult(result);
    return nullptr;
}

SharedPicture StoreGeneric(PendingVectorResult& result, GenericSvgDrawing& drawing, PictureDecodeFailure* failure) {
    if (!FitsInMemory(drawing.width, drawing.height)) {
        SetFailure(failure, PictureDecodeFailure::TooLarge);
        return nullptr;
    }
    // The regions are moved out, so `drawing` cannot serve a second attempt. No scaling follows,
    // because the reader was already given the open size.
    SharedPicture image = result.StoreVectorResult(RegionList(std::move(drawing.regions)), {}, drawing.width, drawing.height,
                                                   0, 1.0f, VectorDrawMode{}, true);
    return image && !image->isNull() ? image : nullptr;
}

SharedPicture RenderGenericSVG(PendingVectorResult& result, const QByteArray& svg, int openSize, PictureDecodeFailure* failure) {
    GenericSvgDrawing drawing;
    if (!ParseGenericSvg(svg, openSize, drawing)) return nullptr;
    return StoreGeneric(result, drawing, failure);
}

} // namespace

// Returns UTF-8 without a byte order mark. A mark decides the encoding when there is one;
// otherwise bytes that are valid UTF-8 pass unchanged, and the rest are read as Latin-1, where
// every byte is a character and decoding cannot fail.
QByteArray SvgTextFromBytes(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = decoder(bytes.mid(2));
        return text.toUtf8();
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return bytes;
    return QString::fromLatin1(bytes).toUtf8();
}

bool HasVectorSvgMarker(const QByteArray& svg) { return svg.contains(kVectorSvgMarker); }

// Stores the shapes at the file's own size, then scales the stored result to the opened size.
// `parsed` is changed to that size too, and callers render with it; a second call with the same
// `parsed` would start from the changed size.
void StoreParsedVectorSVG(PendingVectorResult& result, ParsedVectorSvg& parsed, int openSize) {
    result.StoreVectorResult(RegionList(parsed.regions), PatchList(parsed.patches), parsed.width, parsed.height,
                             parsed.backdrop, parsed.stroke, parsed.mode, false);
    const QSize size = OwnOpenedSize(parsed, openSize);
    if (parsed.width > 0 && parsed.height > 0 && (size.width() != parsed.width || size.height() != parsed.height)) {
        // The factors come from the rounded sizes and may differ a little: 300 x 101 at a scale of
        // 0.5 becomes 150 x 50, so x gets 0.5 and y about 0.495.
        ScaleVectorResult(result, size.width(), size.height(), static_cast<float>(size.width()) / parsed.width,
                          static_cast<float>(size.height()) / parsed.height);
        parsed.width = size.width();
        parsed.height = size.height();
    }
}

namespace {

// A length of the root element at 90 per inch for a viewport of 0 x 0 (a percentage
// gives 0).
double RootLength(std::string_view s) {
    const std::string_view t = s;
    if (t.find('%') != std::string_view::npos) return 0;
    const std::vector<float> n = ParseSvgNumberList(t);
    if (n.empty()) return 0;
    const double v = n.front();
    auto ends = [&](std::string_view unit) {
        // Trailing blanks are cut first, so a length with a space after "mm" still counts as
        // millimetres.
        std::string_view u = t;
        while (!u.empty() && static_cast<unsigned char>(u.back()) < 33) u.remove_suffix(1);
        return u.ends_with(unit);
    };
    // 25.4 mm, 72 pt and 6 pc each come to 90. A number with no unit, or with one not tested here,
    // is taken as it stands.
    if (ends("mm")) return v * 90 / 25.4;
    if (ends("cm")) return v * 90 / 2.54;
    if (ends("in")) return v * 90;
    if (ends("pt")) return v * 90 / 72;
    if (ends("pc")) return v * 15;
    return v;
}

// The root's intrinsic size, or its viewBox's size when that gives none.
QSizeF RootSize(const QByteArray& svg) {
    const std::string_view text(svg.constData(), static_cast<size_t>(svg.size()));
    size_t pos = 0;
    SvgTag tag;
    while (SvgNextTag(text, pos, tag)) {
        if (tag.closing || tag.name != "svg") continue;
        double w = RootLength(tag.Attr("width")), h = RootLength(tag.Attr("height"));
        // One unusable side discards both, so the two sources are not mixed: width 200 and height
        // 100% with a viewBox of 0 0 400 300 give 400 x 300. Without four viewBox numbers the
        // unusable size stays and RenderSvgRaster refuses it.
        if (w <= 0 || h <= 0) {
            const std::vector<float> vb = ParseSvgNumberList(tag.Attr("viewBox"));
            if (vb.size() == 4) {
                w = vb[2];
                h = vb[3];
            }
        }
        return {w, h};
    }
    return {};
}

} // namespace

SharedPicture RenderSvgRaster(const QByteArray& svg, int openSize, PictureDecodeFailure* failure) {
    QSvgRenderer renderer;
    if (!renderer.load(svg) || !renderer.isValid()) return nullptr;
    const QSizeF size = RootSize(svg);
    const double W = size.width(), H = size.height();
    if (!(W > 0 && H > 0) || !std::isfinite(W) || !std::isfinite(H)) return nullptr;
    const float s = SvgOpenScale(true, static_cast<float>(std::max(W, H)), openSize);
    // Rounds up to keep a partly covered last pixel, with 0.01 of slack so that float error adds
    // no extra one: 100.004 gives 100, 100.3 gives 101.
    const double pw = std::ceil(W * s - 0.01), ph = std::ceil(H * s - 0.01);
    // The upper limits are tested before the casts, since converting a double outside int's range
    // is undefined. The negated comparison also refuses NaN.
    if (!(pw >= 1 && ph >= 1) || pw > 1.0e6 || ph > 1.0e6 || !FitsInMemory(static_cast<int>(pw), static_cast<int>(ph))) {
        SetFailure(failure, PictureDecodeFailure::TooLarge);
        return nullptr;
    }
    QImage surface(static_cast<int>(pw), static_cast<int>(ph), QImage::Format_ARGB32_Premultiplied);
    if (surface.isNull()) {
        SetFailure(failure, PictureDecodeFailure::TooLarge);
        return nullptr;
    }
    surface.fill(Qt::transparent);
    {
        // The painter has to be finished before the surface is moved into the picture, hence the
        // inner scope.
        QPainter painter(&surface);
        painter.scale(s, s);
        renderer.render(&painter, QRectF(0, 0, W, H));
    }
    return MakeImage(std::move(surface));
}

SharedPicture LoadSVGText(PendingVectorResult& result, const QByteArray& svg, bool rasterOnly, int openSize,
                          PictureDecodeFailure* failure) {
    // Cleared first, because SetFailure would otherwise keep a reason left over from an earlier
    // call.
    if (failure) *failure = PictureDecodeFailure::None;
    SharedPicture image;
    if (!rasterOnly) {
        if (HasVectorSvgMarker(svg)) image = OpenVectorizeSVG(result, svg, openSize, failure);
        // Also reached by a marked file whose own way failed. A TooLarge from one way does not end
        // the chain, and a later success clears it.
        if (!image) image = RenderGenericSVG(result, svg, openSize, failure);
    }
    if (!image) image = RenderSvgRaster(svg, openSize, failure);
    if (image) {
        if (failure) *failure = PictureDecodeFailure::None;
    } else {
        SetFailure(failure, PictureDecodeFailure::Undecodable);
    }
    return image;
}

SharedPicture LoadSVGFileImage(PendingVectorResult& result, const QString& fileName, bool rasterOnly, int openSize,
                               PictureDecodeFailure* failure) {
    // Nothing is caught here, so an exception from reading the file reaches the caller, unlike in
    // LoadSVGImageAsync.
    const QByteArray text = SvgTextFromBytes(ReadWholeFile(fileName));
    return LoadSVGText(result, text, rasterOnly, openSize, failure);
}

namespace {

// What the pool thread read and parsed.
struct SvgLoadJob {
    QByteArray text;  // empty: the file could not be read
    bool own = false;
    bool parsed = false;
    ParsedVectorSvg vector;
    GenericSvgDrawing drawing;
};

// Queued even when the caller is already on the target's thread, so the step does not run inside
// this call.
void Deliver(QObject* context, std::function<void()> step) {
    QObject* target = context ? context : QCoreApplication::instance();
    QMetaObject::invokeMethod(target, std::move(step), Qt::QueuedConnection);
}

} // namespace

// `result` is held as a plain pointer and must outlive the load's use of it. If the context is
// destroyed before the queued step runs, the load stops there without touching the pointer or
// calling `done`.
void LoadSVGImageAsync(PendingVectorResult& result, const QString& fileName, int openSize, QObject* context, SvgLoadDone done) {
    PendingVectorResult* r = &result;
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // Shared by the pool task, the queued step and the render callback in turn. The pool task
    // finishes with the contents before it queues the step, so no lock is needed.
    auto job = std::make_shared<SvgLoadJob>();
    auto finish = [done](const SharedPicture& picture, PictureDecodeFailure failure) {
        if (done) done(picture, picture ? PictureDecodeFailure::None : failure);
    };
    QThreadPool::globalInstance()->start([r, fileName, openSize, job, guard, guarded, finish] {
        // An exception must not leave the pool task: the step below would not be queued and `done`
        // would not be called.
        try {
            job->text = SvgTextFromBytes(ReadWholeFile(fileName));
            job->own = HasVectorSvgMarker(job->text);
            job->parsed = job->own ? ParseVectorizeSVG(job->text, job->vector) : ParseGenericSvg(job->text, openSize, job->drawing);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("LoadSVGImageAsync: ") + fileName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            // Empty text stands for a failed load: the queued step then reports Undecodable
            // without trying another way.
            job->text.clear();
            job->parsed = false;
        } catch (...) {
            job->text.clear();
            job->parsed = false;
        }
        // A context already gone gives null here, so the step goes to the application object and
        // the guard check ends it.
        Deliver(guarded ? guard.data() : nullptr, [r, openSize, job, guard, guarded, finish] {
            if (guarded && !guard) return;
            if (job->text.isEmpty()) {
                finish(nullptr, PictureDecodeFailure::Undecodable);
                return;
            }
            // The vector ways failed or were refused: the remaining ways, here.
            auto fallBack = [r, openSize, job, finish](bool rasterOnly) {
                PictureDecodeFailure why = PictureDecodeFailure::None;
                const SharedPicture image = LoadSVGText(*r, job->text, rasterOnly, openSize, &why);
                finish(image, why);
            };
            if (!job->parsed) {
                // Runs the whole chain on this thread, including the parse that has just failed.
                fallBack(false);
                return;
            }
            int width = 0, height = 0;
            if (job->own) {
                const QSize size = OwnOpenedSize(job->vector, openSize);
                if (!FitsInMemory(size.width(), size.height())) {
                    // The general reader still gets its turn. LoadSVGText repeats the size check
                    // and records TooLarge if it fails again.
                    fallBack(false);
                    return;
                }
                StoreParsedVectorSVG(*r, job->vector, openSize);
                // Read only after the store, which may have changed them to the opened size.
                width = job->vector.width;
                height = job->vector.height;
            } else {
                if (!FitsInMemory(job->drawing.width, job->drawing.height)) {
                    // The general reader produced this drawing, so only the raster way is left.
                    fallBack(true);
                    return;
                }
                width = job->drawing.width;
                height = job->drawing.height;
                r->StoreVectorResult(RegionList(std::move(job->drawing.regions)), {}, width, height, 0, 1.0f, VectorDrawMode{},
                                     false);
            }
            // Taken after the store, so the callback can tell whether the shapes it was drawn from
            // are still the stored ones.
            const int stamp = r->StampCounter();
            RenderVectorizeToImageAsync(*r, width, height, guarded ? guard.data() : nullptr,
                                        [r, job, stamp, fallBack, finish](const SharedPicture& picture) {
                                            if (picture && !picture->isNull()) {
                                                {
                                                    // Another store meanwhile keeps its own owner.
                                                    std::lock_guard<std::recursive_mutex> lock(r->Lock());
                                                    if (r->StampCounter() == stamp) r->SetOwner(picture);
                                                }
                                                finish(picture, PictureDecodeFailure::None);
                                                return;
                                            }
                                            // Shapes from a newer store are not this load's to
                                            // empty.
                                            if (r->StampCounter() == stamp) EmptyStoredResult(*r);
                                            // An own file goes on through the general reader; others are drawn as rasters.
                                            fallBack(!job->own);
                                        });
        });
    });
}

} // namespace tq
