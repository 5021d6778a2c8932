/*
 * Executes parsed commands one after another on a working picture that they read and replace,
 * while named slots keep other pictures for later use. Run sets up the slots, RunCommand passes
 * each command to its Do method, and a failure anywhere travels as an exception back to Run, which
 * turns it into one message with a line number. Pictures are handed around as shared pointers, and
 * their identity carries meaning: it tells whether the working picture is still the plain CANVAS
 * fill and whether the pending vector result belongs to it. Slot "src" is what RESET returns to
 * and what the caller gets as the new source.
 */
#include "scripting/script_engine.h"

#include "engine/effect_context.h"
#include "engine/effect_run.h"
#include "engine/auto_enhance.h"
#include "engine/effect_sync_run.h"
#include "effects/stylize/brush_frame.h"
#include "effects/stylize/truchet_file.h"
#include "engine/texture_overlay.h"
#include "gfx/resample.h"
#include "scripting/script_blend.h"
#include "vector/outline_overlay.h"
#include "workflow/picture_framing.h"
#include "vector/vector_scaling.h"
#include "gfx/exceptions.h"
#include "scripting/script_run_guard.h"
#include "scripting/script_step_label.h"
#include "scripting/script_text_rendering.h"

#include <QFileInfo>
#include "vector/pending_vector_result.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>

namespace tq {

namespace {

// A command's failure: the message already carries its line.
class ScriptLineError : public Exception {
public:
    ScriptLineError(int line, const QString& message)
        : Exception(QStringLiteral("Line %1: %2").arg(line).arg(message).toStdString()) {}
};

// Being noreturn, it lets callers test, fail and then use the checked picture or iterator without
// an else branch.
[[noreturn]] void Fail(const ScriptCommand& c, const QString& message) {
    throw ScriptLineError(c.LineNumber, message);
}

// Effects are built for the sliders' range; a script's values may be anything.
int SliderValue(int value) {
    return std::clamp(value, 0, 100);
}

// A new side from RESIZE's value: a percentage of `current` or pixels, halves to
// even; values beyond the int range are held at its ends (no surface has them).
int ResizedSide(float value, bool percent, int current) {
    // nearbyint follows the rounding mode in force, by default halves to even: 50 % of 5 is 2.5
    // and gives 2, 50 % of 7 is 3.5 and gives 4.
    double side = percent ? std::nearbyint(double(current) * double(value) / 100.0) : std::nearbyint(double(value));
    // A percentage never shrinks a side to nothing: 10 % of 3 is 0.3, rounds to 0 and becomes 1. A
    // pixel value of 0 stays 0 and is refused by DoResize.
    if (percent) side = std::max(side, 1.0);
    // The clamp is done on the double because converting an out-of-range double to int is
    // undefined.
    return int(std::clamp(side, double(INT_MIN), double(INT_MAX)));
}

// Takes 64-bit sides so that the message shows the size as computed, even when it does not fit an
// int.
[[noreturn]] void FailSize(const ScriptCommand& c, int64_t width, int64_t height) {
    Fail(c, QStringLiteral("Could not create %1x%2 surface").arg(width).arg(height));
}

// Whether a picture of this size is beyond what any memory here holds.
bool TooLarge(int64_t width, int64_t height) {
    // Four bytes are counted per pixel, and the product is taken in double because integer sides
    // near the limit would overflow. The INT_MAX tests let a size that passes be narrowed to int
    // later.
    return width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX ||
           double(width) * double(height) * 4.0 > double(kMaxFramedPictureBytes);
}

} // namespace

// The window is borrowed: the engine does not delete it, so it must outlive the engine.
ScriptEngine::ScriptEngine(ScriptWindow* window) : window_(window) {}

// Stops at the first failing command and returns null with the message; the commands after it are
// not run. An empty script and a missing picture are refused before any state is touched or the
// guard is set up.
SharedPicture ScriptEngine::Run(const std::vector<ScriptCommand>& commands, const SharedPicture& src,
                                const SharedPicture& dst, const ScriptContext& context, QString& errorMsg) {
    errorMsg.clear();
    if (commands.empty()) {
        errorMsg = QStringLiteral("Script is empty");
        return nullptr;
    }
    if (!src || !dst) {
        errorMsg = QStringLiteral("No image loaded");
        return nullptr;
    }
    context_ = context;
    slots_.clear();
    slotVect_.clear();
    skipCanvasSyncOnce_ = false;
    canvas_ = nullptr;
    slots_[QStringLiteral("src")] = src;
    slots_[QStringLiteral("dst")] = dst;
    // The working picture and slot "dst" start as the same picture but then part: commands replace
    // working_, while the slot keeps the starting picture until a SAVE to that name or a SWAP
    // changes it.
    working_ = dst;
    textState_ = ScriptTextState();

    // Created only after the early returns and alive until the function ends, so its destructor
    // runs after success, cancelling and errors alike.
    const ScriptRunGuard guard(window_);
    const int total = int(commands.size());
    // Declared outside the try block so that the handlers can still name the command that was
    // running.
    int line = commands.front().LineNumber;
    try {
        for (int i = 0; i < total; ++i) {
            const ScriptCommand& c = commands[size_t(i)];
            line = c.LineNumber;
            // Reported before the cancel check, so a run cancelled at step 3 of 5 has already
            // announced step 3 without running it.
            if (onProgress_) onProgress_(i + 1, total, ScriptStepLabel(c));
            if (onCancel_ && onCancel_()) throw EAbort();
            RunCommand(c);
        }
    } catch (const EAbort&) {
        errorMsg = QStringLiteral("Cancelled by user");
        return nullptr;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, from which bad_alloc
        // derives; otherwise the user would see the library's own text for it.
        errorMsg = QStringLiteral("Line %1: Out of memory").arg(line);
        return nullptr;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        // Messages from Fail already name their line and pass unchanged; an exception from an
        // effect or a library gets the line of the command that was running.
        errorMsg = message.startsWith(QLatin1String("Line "), Qt::CaseInsensitive)
                       ? message
                       : QStringLiteral("Line %1: %2").arg(line).arg(message);
        return nullptr;
    } catch (...) {
        errorMsg = QStringLiteral("Line %1: Unknown error").arg(line);
        return nullptr;
    }
    // Set on success only. After a SWAP this is the picture that was the working one at that
    // moment, not the `src` passed in.
    resultSource_ = Slot(QStringLiteral("src"));
    return working_;
}

// Each handled kind returns from its case, so only a kind without a handler reaches the failure at
// the end.
void ScriptEngine::RunCommand(const ScriptCommand& c) {
    using K = ScriptCommandKind;
    switch (c.Kind) {
    case K::Effect: DoEffect(c); return;
    case K::Save: DoSave(c); return;
    case K::Load: DoLoad(c); return;
    case K::Swap: DoSwap(c); return;
    case K::Reset: DoReset(c); return;
    case K::Canvas: DoCanvas(c); return;
    case K::Seed: DoSeed(c); return;
    case K::Blend: DoBlend(c); return;
    case K::Texture: DoTexture(c); return;
    case K::Resize: DoResize(c); return;
    case K::Enhance: DoEnhance(c); return;
    case K::Clear:
    case K::Contour:
    case K::SvgMode:
    case K::AntiAlias:
    case K::LutFile:
    case K::LutEmbedded:
    case K::PaletteFile:
    case K::PaletteEmbedded: DoSetting(c); return;
    case K::TruchetSet: DoTruchetSet(c); return;
    case K::Font: DoFont(c); return;
    case K::Text: DoText(c); return;
    case K::Watermark: DoWatermark(c); return;
    case K::TruchetTile: DoTruchetTile(c); return;
    case K::Frame:
        // The comparison is case-sensitive, and any style other than this exact word goes to the
        // bitmap frames of DoFrame.
        if (c.FrameStyle == QLatin1String("brushstrokes"))
            DoBrushstrokesFrame(c);
        else
            DoFrame(c);
        return;
    default: break;
    }
    Fail(c, QStringLiteral("This command cannot run here yet"));
}

// Gives null both for an unknown name and for a slot that holds null; callers that must tell the
// two apart search slots_ themselves. Using find keeps a lookup from creating an empty slot.
SharedPicture ScriptEngine::Slot(const QString& name) const {
    const auto it = slots_.find(name);
    return it == slots_.end() ? nullptr : it->second;
}

void ScriptEngine::Show(const SharedPicture& picture) {
    if (window_) window_->ShowWorkingPicture(picture);
}

// Copies the working picture to a new surface, runs the effect on it with clamped parameters and
// makes the snapshot the new working picture. Finally it hands the pending vector result over to
// that picture where there is one.
void ScriptEngine::DoEffect(const ScriptCommand& c) {
    if (!working_) Fail(c, QStringLiteral("No working image for EFFECT"));
    // An effect directly after CANVAS starts from the source, not from the fill: DoReset shows the
    // fill in the window and then makes "src" the working picture. Once another command has
    // replaced the working picture, the pointers differ and the effect works on what is there.
    if (canvas_ && working_ == canvas_) DoReset(c);
    // A fill counts as canvas for one effect only. With CANVAS, SAVE a, EFFECT, LOAD a, EFFECT the
    // second effect works on the loaded fill itself.
    canvas_ = nullptr;

    // Slots may hold the same picture as working_, so the effect gets a surface of its own and the
    // saved pictures keep their pixels.
    Surface surface = MakeSurface(working_->width(), working_->height());
    if (surface.isNull()) FailSize(c, working_->width(), working_->height());
    {
        QPainter painter(&surface);
        // Source mode copies the pixels with their alpha instead of blending them with what the
        // new surface contains. The enclosing block ends the painter before the effect gets the
        // surface.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, *working_);
    }
    // After a reset the window is already showing the picture that was left; showing the source
    // now would replace it. The flag is used up here, so the next effect shows its input again.
    if (skipCanvasSyncOnce_)
        skipCanvasSyncOnce_ = false;
    else
        Show(working_);

    const int p1 = SliderValue(c.P1), p2 = SliderValue(c.P2), p3 = SliderValue(c.P3), p4 = SliderValue(c.P4),
              p5 = SliderValue(c.P5);
    ProcessEffectOnSurface(working_, surface, c.EffectNumber, p1, p2, p3, p4, p5, false);
    // Records the clamped values that the effect really ran with: a script value of 250 is
    // remembered as 100.
    SetLastEffect(c.EffectNumber, p1, p2, p3, p4, p5);

    SharedPicture result = Snapshot(surface);
    if (!result) FailSize(c, surface.width(), surface.height());
    working_ = result;

    PendingVectorResult& vector = TheVectorResult();
    std::lock_guard<std::recursive_mutex> lock(vector.Lock());
    // DoSave and DoBlend compare the owner with working_, so ownership must move to the new
    // picture, and only after working_ has been replaced. Effect 505 claims the result even when
    // its region list is empty.
    if (c.EffectNumber == 505 || !vector.Locked().VectRegions.empty()) vector.SetOwner(working_);
}

void ScriptEngine::DoSave(const ScriptCommand& c) {
    if (!working_) Fail(c, QStringLiteral("No working image to SAVE"));
    // Only the pointer is stored. The names "src" and "dst" are not reserved here, so saving to
    // "src" changes what RESET goes back to.
    slots_[c.SlotName] = working_;
    PendingVectorResult& vector = TheVectorResult();
    std::lock_guard<std::recursive_mutex> lock(vector.Lock());
    // The stamp is kept only if the vector result belongs to this very picture. Otherwise an older
    // stamp under the same name is erased, or BLEND would pair the new picture with outlines of
    // the one it replaced.
    if (vector.Owner() == working_)
        slotVect_[c.SlotName] = vector.BaseStamp();
    else
        slotVect_.erase(c.SlotName);
}

void ScriptEngine::DoLoad(const ScriptCommand& c) {
    const auto it = slots_.find(c.SlotName);
    if (it == slots_.end()) Fail(c, QStringLiteral("Slot \"%1\" not found").arg(c.SlotName));
    // Since canvas and vector ownership are compared by pointer, loading a picture back also
    // brings back its standing as canvas or owner, if neither has moved on meanwhile.
    working_ = it->second;
}

// The working picture itself stays the same: it becomes the source, and the old source moves to
// "dst". The old source has to be fetched first because its slot is overwritten next.
void ScriptEngine::DoSwap(const ScriptCommand&) {
    const SharedPicture oldSource = Slot(QStringLiteral("src"));
    slots_[QStringLiteral("src")] = working_;
    slots_[QStringLiteral("dst")] = oldSource;
}

// Makes the source the working picture, but first shows the picture being left and tells the next
// DoEffect not to show its input over it.
void ScriptEngine::DoReset(const ScriptCommand& c) {
    const SharedPicture source = Slot(QStringLiteral("src"));
    // Looks in the map itself because Slot would return null for a missing slot and for an empty
    // one.
    if (slots_.find(QStringLiteral("src")) == slots_.end())
        Fail(c, QStringLiteral("\"src\" slot not found (should never happen)"));
    if (working_) {
        Show(working_);
        skipCanvasSyncOnce_ = true;
    }
    working_ = source;
}

// The fill takes its size from the source, not from the working picture, and the alpha of the
// script's colour is kept.
void ScriptEngine::DoCanvas(const ScriptCommand& c) {
    if (slots_.find(QStringLiteral("src")) == slots_.end())
        Fail(c, QStringLiteral("\"src\" slot not found (should never happen)"));
    const SharedPicture source = Slot(QStringLiteral("src"));
    if (!source) Fail(c, QStringLiteral("Could not create surface"));
    Surface surface = MakeSurface(source->width(), source->height());
    if (surface.isNull()) FailSize(c, source->width(), source->height());
    surface.fill(QColor::fromRgba(c.CanvasColor));
    working_ = Snapshot(surface);
    if (!working_) FailSize(c, source->width(), source->height());
    // Remembered by identity, so that DoEffect can recognise the fill as long as nothing has
    // replaced it.
    canvas_ = working_;
}

void ScriptEngine::DoSeed(const ScriptCommand& c) {
    // Automatic mode only switches the fixing off and passes the present number back, so the
    // stored seed is not lost.
    if (c.SeedAuto)
        SetFixedSeed(false, FixedSeed());
    else
        SetFixedSeed(true, c.Seed);
}

void ScriptEngine::DoBlend(const ScriptCommand& c) {
    const auto slot = slots_.find(c.BlendSlot);
    if (slot == slots_.end()) Fail(c, QStringLiteral("Slot \"%1\" not found for BLEND").arg(c.BlendSlot));
    PendingVectorResult& vector = TheVectorResult();
    // Held to the end of the method, so that the owner cannot change between the test and the
    // handover after blending.
    std::lock_guard<std::recursive_mutex> lock(vector.Lock());
    const auto stamp = slotVect_.find(c.BlendSlot);
    // Must be worked out before the blend replaces working_, as the owner is compared with the
    // picture before blending. Outlines can be combined only if both pictures carry them and the
    // mode is SourceOver or Multiply: after a vector effect, SAVE a and a second vector effect,
    // BLEND a in one of these modes qualifies.
    const bool vectorCase = working_ && vector.Owner() == working_ && stamp != slotVect_.end() &&
                            (c.BlendMode == QPainter::CompositionMode_SourceOver ||
                             c.BlendMode == QPainter::CompositionMode_Multiply);
    working_ = BlendScriptImages(working_, slot->second, c.BlendMode, c.BlendOpacity);
    // The blended picture becomes the owner only if the overlay was added; otherwise the result
    // stays with the earlier picture and later commands treat the blend as plain pixels.
    if (vectorCase &&
        AddOutlineOverlay(vector, stamp->second, c.BlendMode == QPainter::CompositionMode_Multiply, c.BlendOpacity))
        vector.SetOwner(working_);
}

void ScriptEngine::DoTexture(const ScriptCommand& c) {
    QImage texture;
    // A negative index means that the script named no number and wants the texture selected at the
    // moment.
    if (c.TextureIndex < 0) {
        texture = context_.CurrentTextureBitmap;
    } else {
        const int count = int(context_.TextureBitmaps.size());
        if (c.TextureIndex >= count)
            Fail(c, QStringLiteral("Texture #%1 not found (indexes are #0..#%2)").arg(c.TextureIndex).arg(count - 1));
        texture = context_.TextureBitmaps[size_t(c.TextureIndex)];
    }
    if (texture.isNull())
        Fail(c, QStringLiteral("No texture loaded (select a texture first or use TEXTURE #N)"));
    // Negative means not given, so an explicit 0 is honoured and does not fall back to the
    // context's value.
    const int strength = c.TextureStrength >= 0 ? c.TextureStrength : context_.TextureStrength;
    const float scale = c.TextureScale >= 0 ? c.TextureScale : context_.TextureScale;
    ApplyTexture(working_, texture, strength, scale);
}

void ScriptEngine::DoResize(const ScriptCommand& c) {
    if (!working_) Fail(c, QStringLiteral("No working image for RESIZE"));
    // Each side has its own unit: 50 % by 300 pixels turns 800x600 into 400x300.
    const int width = ResizedSide(c.ResizeW, c.ResizeWPercent, working_->width());
    const int height = ResizedSide(c.ResizeH, c.ResizeHPercent, working_->height());
    // A size no memory holds is refused before any buffer for it is asked for.
    if (width <= 0 || height <= 0 || double(width) * double(height) * 4.0 > double(kMaxFramedPictureBytes))
        Fail(c, QStringLiteral("Could not create %1x%2 surface").arg(width).arg(height));
    // The vector result is tried first; null means that it gave no picture for this size, and then
    // the pixels are resampled.
    SharedPicture resized = ScaleVectorResultForImage(TheVectorResult(), working_, width, height);
    if (!resized) {
        const QImage scaled = ResizeImage(*working_, width, height, ResampleFilter::Mitchell);
        resized = scaled.isNull() ? nullptr : MakeImage(scaled);
        if (!resized) Fail(c, QStringLiteral("Could not create %1x%2 surface").arg(width).arg(height));
    }
    working_ = resized;
    // The source follows, so that going back to it keeps the new size; without the
    // memory for it the slot stays as it was.
    const auto source = slots_.find(QStringLiteral("src"));
    if (source != slots_.end() && source->second) {
        try {
            // The source gets the final pixel size, not the same percentage: if 50 % made an
            // 800x600 working picture 400x300, a 1000x1000 source becomes 400x300 as well.
            const QImage scaled = ResizeImage(*source->second, width, height, ResampleFilter::Mitchell);
            if (!scaled.isNull())
                if (SharedPicture picture = MakeImage(scaled)) source->second = picture;
        } catch (const std::bad_alloc&) {
        }
    }
    Show(working_);
}

void ScriptEngine::DoFrame(const ScriptCommand& c) {
    QImage frame;
    if (c.FrameIndex < 0) {
        frame = context_.CurrentFrameBitmap;
    } else {
        const int count = int(context_.FrameBitmaps.size());
        if (c.FrameIndex >= count)
            Fail(c, QStringLiteral("Frame #%1 not found (indexes are #0..#%2)").arg(c.FrameIndex).arg(count - 1));
        frame = context_.FrameBitmaps[size_t(c.FrameIndex)];
    }
    if (frame.isNull()) Fail(c, QStringLiteral("No frame loaded (select a frame first or use FRAME #N)"));
    if (!working_) Fail(c, QStringLiteral("No working image for FRAME"));
    // A negative size and a colour of 0 both mean not given and take the context's values; a size
    // of 0 is a real choice.
    const int margin = c.FrameSize >= 0 ? c.FrameSize : context_.FrameMarginSize;
    const QRgb color = c.FrameColor != 0 ? c.FrameColor : context_.FrameMarginColor;
    const FrameOpening opening = DetectFrameOpening(frame);
    // A frame whose centre is itself frame has no opening to show the picture in.
    if (!opening.IsOpen()) Fail(c, QStringLiteral("The selected frame has no transparent opening at its center."));

    // Used for the working picture and the source alike, so both get the same margin, colour and
    // borders around their own size.
    auto framed = [&](const SharedPicture& picture) {
        // Picture, margin on both sides and the two borders of the frame add up: 800 + 2 * 10 + 30
        // + 40 = 890. The 64-bit sum cannot overflow before TooLarge has judged it.
        const int64_t width = int64_t(picture->width()) + 2 * int64_t(margin) + opening.BorderLeft() +
                              opening.BorderRight(frame.size());
        const int64_t height = int64_t(picture->height()) + 2 * int64_t(margin) + opening.BorderTop() +
                               opening.BorderBottom(frame.size());
        if (margin < 0 || TooLarge(width, height)) FailSize(c, width, height);
        try {
            return FramePicture(picture, frame, opening, margin, color);
        } catch (const FramingError&) {
            // FailSize does not return, so the lambda needs no value here and its type comes from
            // FramePicture alone.
            FailSize(c, width, height);
        }
    };
    working_ = framed(working_);
    // The source takes the same frame, so that going back to it keeps the geometry.
    const auto source = slots_.find(QStringLiteral("src"));
    if (source != slots_.end() && source->second) source->second = framed(source->second);
}

// Paints a frame of strokes around the working picture; unlike DoFrame it leaves slot "src" as it
// is.
void ScriptEngine::DoBrushstrokesFrame(const ScriptCommand& c) {
    if (!context_.BrushAtlas) Fail(c, QStringLiteral("No brush atlas available for brushstrokes frame"));
    if (!working_) Fail(c, QStringLiteral("No working image for FRAME"));
    // The fallback width is 60, not the context's margin, while the colour does fall back to the
    // context. Width counts on both sides: 800 becomes 920.
    const int width = c.FrameSize >= 0 ? c.FrameSize : 60;
    const QRgb color = c.FrameColor != 0 ? c.FrameColor : context_.FrameMarginColor;
    const int brushSize = std::clamp(c.FrameBrushSize, 10, 200);
    const int64_t outWidth = int64_t(working_->width()) + 2 * int64_t(width);
    const int64_t outHeight = int64_t(working_->height()) + 2 * int64_t(width);
    if (TooLarge(outWidth, outHeight)) FailSize(c, outWidth, outHeight);
    // With a width of 0 there is nothing to paint, so getting the same picture back is then a
    // valid result and not a failure.
    const SharedPicture result = PaintBrushstrokesFrame(working_, context_.BrushAtlas, color, width, brushSize);
    // The painter hands the picture back unframed when its memory runs out.
    if (!result || (width > 0 && result == working_)) FailSize(c, outWidth, outHeight);
    working_ = result;
}

void ScriptEngine::DoSetting(const ScriptCommand& c) {
    using K = ScriptCommandKind;
    // Exactly 1 switches on; any other value switches off.
    const bool on = c.P1 == 1;
    // Without a window there is nothing to set.
    if (!window_) return;
    switch (c.Kind) {
    case K::Clear: window_->SetEraseBackground(on); return;
    case K::Contour:
        window_->SetShapeContours(on);
        // The colour is sent only when contours are switched on; switching them off passes none.
        if (on) window_->SetContourColor(c.ContourColor);
        return;
    case K::SvgMode: window_->SetSvgMode(on, c.SvgPathColor, c.SvgPathWidth); return;
    case K::AntiAlias: window_->SetSvgAntiAlias(on); return;
    case K::LutFile: window_->SetLutFile(c.LutFilePath); return;
    case K::LutEmbedded: window_->LoadEmbeddedLut(c.LutEmbeddedName); return;
    case K::PaletteFile:
    case K::PaletteEmbedded:
        // Both palette kinds go through the same reference. A failed load is an error only if a
        // path was given; with an empty path the script goes on.
        if (!window_->LoadPaletteReference(c.PaletteFilePath) && !c.PaletteFilePath.isEmpty())
            Fail(c, QStringLiteral("Cannot read the picture \"%1\"").arg(c.PaletteFilePath));
        return;
    default: return;
    }
}

void ScriptEngine::DoTruchetSet(const ScriptCommand& c) {
    truchetSet_.clear();
    if (!LoadTruchetTileSet(c.TruchetPath, truchetSet_)) {
        // A failed load may have left some tiles behind; clearing them keeps a later TRUCHET_TILE
        // from picking one.
        truchetSet_.clear();
        Fail(c, QStringLiteral("No tile set in \"%1\"").arg(c.TruchetPath));
    }
    // The first tile takes effect at once, without a TRUCHET_TILE. Calling front() relies on a
    // successful load having delivered at least one tile.
    if (window_) window_->SetStoredTruchetTile(truchetSet_.front());
}

void ScriptEngine::DoTruchetTile(const ScriptCommand& c) {
    TruchetTileSet tile = c.TruchetTile;
    // Script numbers start at 1, so #3 is element 2 of the set. Below 1 the command brings its own
    // tile and needs no set.
    if (c.TruchetIndex >= 1) {
        if (truchetSet_.empty())
            Fail(c, QStringLiteral("TRUCHET_TILE #%1 needs a TRUCHET_SET first").arg(c.TruchetIndex));
        if (int(truchetSet_.size()) < c.TruchetIndex)
            Fail(c, QStringLiteral("The tile set holds only %1 tiles").arg(truchetSet_.size()));
        tile = truchetSet_[size_t(c.TruchetIndex - 1)];
    }
    if (window_) window_->SetStoredTruchetTile(tile);
}

// Changes only what the command gives: a FONT with just a size keeps family, style and colour for
// the TEXT commands that follow.
void ScriptEngine::DoFont(const ScriptCommand& c) {
    if (!c.FontName.isEmpty()) textState_.FontName = c.FontName;
    if (c.FontSize > 0) textState_.FontSize = c.FontSize;
    if (!c.FontStyleStr.isEmpty()) textState_.FontStyle = ScriptFontStyle(c.FontStyleStr);
    if (c.FontColor != 0) textState_.Color = c.FontColor;
}

// Overrides hold for this one text: they go into a local style, and the FONT state stays as it
// was.
void ScriptEngine::DoText(const ScriptCommand& c) {
    if (!working_) Fail(c, QStringLiteral("No working image for TEXT"));
    ScriptTextStyle style;
    style.family = c.TextFontOverride.isEmpty() ? textState_.FontName : c.TextFontOverride;
    style.size = c.TextSizeOverride > 0 ? c.TextSizeOverride : textState_.FontSize;
    style.style = c.TextStyleOverride.isEmpty() ? textState_.FontStyle : ScriptFontStyle(c.TextStyleOverride);
    style.color = c.TextColorOverride != 0 ? c.TextColorOverride : textState_.Color;
    // Three-way value: 1 forces the shadow on, 0 forces it off, anything else takes the FONT
    // state.
    style.shadow = c.TextShadowOverride == 1 ? true : c.TextShadowOverride == 0 ? false : textState_.Shadow;
    working_ = RenderScriptText(working_, c.TextX, c.TextXPercent, c.TextY, c.TextYPercent, c.TextString, style);
}

void ScriptEngine::DoWatermark(const ScriptCommand& c) {
    if (!working_) Fail(c, QStringLiteral("No working image for WATERMARK"));
    // Tested before rendering so that a wrong path gets a message of its own; a folder fails the
    // test too.
    if (!QFileInfo(c.WmPath).isFile()) Fail(c, QStringLiteral("Watermark file not found: %1").arg(c.WmPath));
    working_ = RenderScriptWatermark(working_, c.TextX, c.TextXPercent, c.TextY, c.TextYPercent, c.WmPath, c.WmWidth,
                                     c.WmWidthPercent, c.WmAlpha);
}

void ScriptEngine::DoEnhance(const ScriptCommand& c) {
    if (!working_) Fail(c, QStringLiteral("No working image for ENHANCE"));
    SharedPicture enhanced = AutoEnhanceImage(working_);
    // Reported here, since a null working picture would otherwise surface only at a later command,
    // under the wrong line.
    if (!enhanced) Fail(c, QStringLiteral("ENHANCE failed"));
    working_ = enhanced;
}

} // namespace tq
