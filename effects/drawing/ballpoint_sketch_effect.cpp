// Effect 204, Ballpoint pen sketch: a blue ballpoint drawing. Lines come from a
// difference of Gaussians of a tone-shaped luminance, thinned to centre lines and
// traced into curved contour strokes; the tones become six layers of hatching at
// different angles plus two layers of wide strokes in the dark surroundings. The
// strokes are drawn on four white surfaces in parallel and multiplied over a paper
// tint or over the kept picture; a preview and a normal full run draw in eight
// passes and show the growing drawing between them.
#include "effects/drawing/ballpoint_sketch_effect.h"

#include "effects/drawing/ballpoint_strokes.h"
#include "effects/drawing/contour_mask.h"
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/ink_planes.h"
#include "effects/drawing/line_thinning.h"
#include "effects/drawing/plane_memory.h"
#include "effects/drawing/pen_hatch_effect.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/blur.h"
#include "gfx/byte_units.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tq {

namespace {

constexpr int kGrain = 16;
constexpr int kBandRows = 64;
// A whole number of bands, here 512 rows, so that a slab border is also a band border.
constexpr int kSlabRows = 8 * kBandRows;
// The factors fall from layer to layer. A tone below Thr[k] is therefore also below the thresholds
// before it, which lets a plain count of thresholds serve as the darkness level.
constexpr float kThrFactor[6] = {1.0f, 0.84f, 0.7f, 0.57f, 0.45f, 0.32f};
constexpr float kToneAngle[6] = {38.0f, -48.0f, 82.0f, -12.0f, 62.0f, 20.0f};
constexpr float kHaloAngle[2] = {28.0f, -62.0f};

// Full-size working planes: huge-page memory, entries written before they are read.
using Plane = RawPlane<float>;

// Swapping with an empty vector gives the memory back at once; clear() would keep the capacity.
template <typename T, typename A> void Release(std::vector<T, A>& v) { std::vector<T, A>().swap(v); }

// The grey level of a tone, as the 8-bit grey picture would hold it.
inline float GreyLevel(float tone) { return static_cast<float>(RoundI(255.0f * tone)) / 255.0f; }

Plane Blurred(const Plane& plane, int w, int h, float sigma) {
    Plane out(plane.size());
    GaussianBlurPlane(plane.data(), out.data(), w, h, sigma, BlurEdge::Clamp);
    return out;
}


// Shows `picture` as the main window's current picture, with `percent` on the
// progress bar. The display gets pixels nobody else holds: a picture still shared
// with the caller (who may draw on it later) is copied first; a null picture, or
// a copy that cannot be had, shows nothing.
void PenSketchPushFeedback(QImage picture, int percent) {
    if (!HasEffectHost() || picture.isNull()) return;
    if (!picture.isDetached()) picture = picture.copy();
    const SharedPicture snap = MakeImage(std::move(picture));
    if (!snap) return;
    // The closure holds its own reference to the picture, so the picture lives until the queued
    // call has run.
    Queue([snap, percent] { ShowEffectImage(snap, percent); });
}

// Null selects the steady clock; a test can put its own millisecond clock here.
std::atomic<int64_t (*)()> g_feedbackClock{nullptr};

int64_t FeedbackNowMs() {
    if (int64_t (*clock)() = g_feedbackClock.load()) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void SetSketchFeedbackClockForTesting(int64_t (*clock)()) { g_feedbackClock = clock; }

namespace {

// One row of the drawing: the base row `b` multiplied by the layer rows rows[0 .. n).
// A white layer pixel multiplies by exactly 1 and is passed over; where every layer
// is white the base pixel stays as it is.
void SketchMultiplyRow(const uint32_t* b, const uint32_t* const* rows, int n, uint32_t* o, int w) {
    const ByteUnits& unit = ByteUnits::Get();
    for (int x = 0; x < w; ++x) {
        const uint32_t px = b[x];
        // Fully transparent base pixels stay as they are, so strokes leave no ink outside the
        // picture.
        if (PixA(px) == 0 || n == 0) {
            o[x] = px;
            continue;
        }
        float fR = 1, fG = 1, fB = 1;
        bool inked = false;
        for (int k = 0; k < n; ++k) {
            const uint32_t s = rows[k][x];
            if (s == 0xFFFFFFFFu) continue;
            inked = true;
            fR *= unit[PixR(s)];
            fG *= unit[PixG(s)];
            fB *= unit[PixB(s)];
        }
        if (!inked) {
            o[x] = ClampPremul(px);
            continue;
        }
        // The factors scale the premultiplied colour while alpha is kept, so ink darkens a
        // half-transparent pixel without making it more opaque.
        o[x] = ClampPremul(MakePix(PixA(px), ClampByte(RoundI(fR * PixR(px))),
                                   ClampByte(RoundI(fG * PixG(px))), ClampByte(RoundI(fB * PixB(px)))));
    }
}

} // namespace

// Combines the base with up to four surfaces into a new picture and leaves the inputs unchanged.
// Null surfaces are skipped, so with none drawn the base comes through alone. The result is null
// when no memory can be had, which callers must check.
QImage SketchFeedbackImage(const QImage& base, const QImage* surfaces, int count) {
    QImage out = MakeSurface(base.width(), base.height());
    if (out.isNull()) return out;
    const int w = base.width(), h = base.height();
    const RowWriter outRow(out);
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* rows[4];
            int n = 0;
            for (int k = 0; k < count && n < 4; ++k)
                if (!surfaces[k].isNull()) rows[n++] = ConstRow(surfaces[k], y);
            SketchMultiplyRow(ConstRow(base, y), rows, n, outRow(y), w);
        }
    });
    return out;
}

// Works in stages: tone, lines, base, hatching levels, strokes, drawing and final multiplication.
// p1 widens the lines, p2 makes line detection more sensitive, p3 extends the hatching into
// lighter tones (0 turns it off), p4 packs it closer and p5 makes the strokes less loose. Sources
// narrower or lower than 2 pixels leave dest untouched.
void PenSketch(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    const SharedPicture raster = source->format() == kPixelFormat ? source : MakeImage(*source);
    if (!raster || raster->isNull()) return;
    const QImage& src = *raster;
    const int w = src.width(), h = src.height();
    if (w < 2 || h < 2) return;
    const size_t count = static_cast<size_t>(w) * h;

    const bool HasAlpha = HasTransparency(src);

    // These defaults stand when there is no host: paper as background, no intermediate pictures,
    // and the source's own size as the full size.
    bool DoClear = true, Feedback = false;
    SharedPicture BaseImg;
    int FullW = w, FullH = h;
    const QRect PR = CurrentPreviewRect();
    const SharedPicture brushBase = BrushBasePicture();
    if (HasEffectHost()) {
        Synchronize([&] {
            if (preview || brushBase) {
                // A preview or a brush run may cover only a part, so the size of the whole picture
                // is fetched. Scale and seed are derived from it.
                const SharedPicture whole = HostGet(SharedPicture(), [](IEffectHost& host) { return host.SourceImage(); });
                if (whole) {
                    FullW = whole->width();
                    FullH = whole->height();
                }
            }
            if (!preview) Feedback = !brushBase;
            if (!preview || PreviewKeepsPicture(preview)) {
                DoClear = HostGet(true, [](IEffectHost& host) { return host.EraseBackground(); });
                if (!DoClear) BaseImg = brushBase ? brushBase : CurrentPictureFor(preview, PR);
            }
        });
    }
    // Without a kept picture there is nothing to draw over, so the paper is used, whatever the
    // host's setting says.
    if (!BaseImg) DoClear = true;

    QImage BaseBuf;
    if (!DoClear) {
        BaseBuf = MakeSurface(w, h);
        if (BaseBuf.isNull()) {
            DoClear = true;
        } else {
            QPainter p(&BaseBuf);
            p.drawImage(0, 0, *BaseImg);
        }
    }
    // The kept picture now lives in BaseBuf, or is not needed, so this reference is dropped before
    // the large planes are allocated.
    BaseImg.reset();

    auto progress = [&](int percent) {
        if (preview) SafeUpdatePreview(&dest, percent);
        else SafeUpdateProgress(percent);
    };

    p1 = Clamp(p1, 0, 100);
    p2 = Clamp(p2, 0, 100);
    p3 = Clamp(p3, 0, 100);
    p4 = Clamp(p4, 0, 100);
    p5 = Clamp(p5, 0, 100);
    // Lengths are tuned for a longest side of 1500 pixels. A side of 3000 gives 2; the limits 0.5
    // and 4 are reached at 750 and 6000.
    const float Scale = Clamp(static_cast<float>(std::max(FullW, FullH)) / 1500.0f, 0.5f, 4.0f);
    const float LineSigma = (0.5f + 0.011f * p1) * Scale;
    // Eps runs from -0.05 to 0.01 and Phi from 5 to 40, so a higher p2 both accepts weaker edges
    // and makes the response steeper.
    const float Eps = 0.0006f * p2 - 0.05f;
    const float Phi = 0.35f * p2 + 5.0f;
    // The root makes low settings count for more: p3 = 25 gives q = 0.5 and T1 = 0.59, p3 = 100
    // gives 0.88. T1 = 0 is the signal below to skip the tone stage and its strokes.
    const float q = std::sqrt(p3 / 100.0f);
    const float T1 = p3 >= 1 ? 0.3f + 0.58f * q : 0.0f;
    float Thr[6];
    for (int k = 0; k < 6; ++k) Thr[k] = T1 * kThrFactor[k];
    const float HaloThr = 0.55f - 0.25f * q;
    // p4 = 0 gives 16 pixels and p4 = 100 gives 4, both times Scale.
    const float SpacingBase = (16.0f - 0.12f * p4) * Scale;
    const float Looseness = (100 - p5) / 100.0f;
    // Truncation switches the widening off for small values: Looseness 0.5 at Scale 1 gives 0,
    // Looseness 1 at Scale 4 gives 6.
    const int Dil = static_cast<int>(Trunc(1.5f * Looseness * Scale));
    const int NoiseCell = std::max(1, RoundI(Scale));
    // Built from the full size and the effect seed, not from the size of the part being rendered.
    // The generator never starts at 0.
    uint32_t seed = (static_cast<uint32_t>(FullW) << 16) ^ static_cast<uint32_t>(FullH) ^ 0x9E3779B9u ^
                    static_cast<uint32_t>(EffectSeed(0));
    if (seed == 0) seed = 1;
    progress(5);

    // Tone: transparency counts as white, colourful pixels a little lighter.
    Plane Lum(count), LumBuf(count);
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* row = ConstRow(src, y);
            float* out = Lum.data() + static_cast<size_t>(y) * w;
            float* grey = LumBuf.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const uint32_t px = row[x];
                const float e = static_cast<float>(255 - PixA(px));
                // The colours are premultiplied, so adding the missing alpha puts the pixel over
                // white: black at alpha 128 becomes 127.
                const float R = PixR(px) + e, G = PixG(px) + e, B = PixB(px) + e;
                const float f = (0.7152f * G + 0.2126f * R + 0.0722f * B) / 255.0f;
                const float m = std::max({R, G, B}) / 255.0f;
                // Moves the tone 35 percent of the way to the strongest channel. Pure blue rises
                // from 0.07 to about 0.40 and is not hatched like near-black.
                const float g = f < m ? f + 0.35f * (m - f) : f;
                // Blends in a quarter of a smooth-step curve for mild contrast: 0.25 drops to
                // about 0.227. Lum keeps the exact tone, while LumBuf holds it in 8-bit steps for
                // the blurs.
                out[x] = g + 0.25f * ((3.0f - 2.0f * g) * g * g - g);
                grey[x] = GreyLevel(out[x]);
            }
        }
    });
    CheckCancellation();

    // Lines: a difference of Gaussians, thinned to centre lines with their widths.
    RawPlane<uint8_t> LineMap(count), WidthMap(count);
    {
        Plane G1 = Blurred(LumBuf, w, h, LineSigma);
        progress(12);
        Plane G2 = Blurred(LumBuf, w, h, 1.6f * LineSigma);
        progress(20);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (size_t i = static_cast<size_t>(y0) * w, e = static_cast<size_t>(y1) * w; i < e; ++i) {
                const float D = G1[i] - 0.98f * G2[i];
                // Only values below Eps, on the dark side of an edge, become lines. With p2 = 50,
                // Eps is -0.02 and Phi 22.5, so D = -0.05 gives c of about 0.59 and a strength of
                // 135. Responses under 0.35 are dropped.
                const float c = D >= Eps ? 0.0f : -std::tanh((D - Eps) * Phi);
                LineMap[i] = c >= 0.35f ? static_cast<uint8_t>(std::min(255, RoundI(0.9f * 255.0f * c))) : 0;
                WidthMap[i] = 0;
            }
        });
    }
    CheckCancellation();
    PenThin(LineMap.data(), WidthMap.data(), w, h, 24);
    ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                if (LineMap[i] == 0) continue;
                int b = 0;
                for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                        const size_t j = static_cast<size_t>(yy) * w + xx;
                        // Widths are read only from pixels that are off the centre line and
                        // written only to pixels on it, so bands can run side by side without
                        // seeing each other's results.
                        if (LineMap[j] == 0) b = std::max<int>(b, WidthMap[j]);
                    }
                // The widest neighbouring value counts for both sides, plus the centre pixel: 2
                // gives 5. From 128 on, the byte limit of 255 applies.
                WidthMap[i] = 2 * b >= 255 ? 255 : static_cast<uint8_t>(2 * b + 1);
            }
    });
    CheckCancellation();

    if (p2 >= 1) {
        SharedPicture contourSource = raster;
        if (HasAlpha) {
            // Transparent pixels would otherwise enter the contour search with their premultiplied
            // black, so the source is first painted over white.
            QImage white = MakeSurface(w, h);
            RequireAllocated(white);  // no silent run without contours
            white.fill(0xFFFFFFFFu);
            {
                QPainter p(&white);
                p.drawImage(0, 0, src);
            }
            contourSource = MakeImage(std::move(white));
        }
        std::vector<uint8_t> CTemp;
        if (contourSource) BuildContourMask(contourSource, w, h, p2, 0, CTemp);
        // A mask of another size, or an empty one, is ignored, and the drawing goes on with the
        // lines found so far.
        if (CTemp.size() == count) {
            // Gives a width of 1, 3 or 5: p1 = 100 yields 3 at Scale 1 and 5 at Scale 2.
            const int ContourW = 2 * std::min(static_cast<int>(Trunc(0.015f * p1 * Scale)), 2) + 1;
            ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
                for (size_t i = static_cast<size_t>(y0) * w, e = static_cast<size_t>(y1) * w; i < e; ++i) {
                    const int v = std::min(255, RoundI(1.1f * CTemp[i]));
                    // A contour only replaces a weaker line, and it can widen that line but not
                    // narrow it.
                    if (LineMap[i] < v) {
                        LineMap[i] = static_cast<uint8_t>(v);
                        WidthMap[i] = static_cast<uint8_t>(std::max<int>(WidthMap[i], ContourW));
                    }
                }
            });
        }
    }
    progress(28);
    CheckCancellation();

    // The base: paper premultiplied by the source's alpha, or the kept picture. A
    // run that shows it now makes it now; one that shows nothing before the end
    // makes it once the strokes are built, so that it is not held beside the tone
    // planes.
    auto makeBase = [&] {
        QImage base = MakeSurface(w, h);
        if (base.isNull()) return base;
        const RowWriter baseColRow(base);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* out = baseColRow(y);
                const uint32_t* kept = DoClear ? nullptr : ConstRow(BaseBuf, y);
                const uint32_t* source = ConstRow(src, y);
                for (int x = 0; x < w; ++x) {
                    // Any kept pixel that is not fully transparent wins over the paper. Empty
                    // places in the kept picture fall through to the paper below.
                    if (kept && PixA(kept[x]) != 0) {
                        out[x] = kept[x];
                        continue;
                    }
                    const int a = PixA(source[x]);
                    if (a == 0) {
                        out[x] = 0;
                        continue;
                    }
                    const int g = PaperTint(x, y, NoiseCell);
                    const float f = a / 255.0f;
                    // The same offset g goes to the three channels, so the grain changes the
                    // brightness of the paper and hardly its hue. The factor f premultiplies the
                    // colour.
                    out[x] = MakePix(a, RoundI(f * (245 + g)), RoundI(f * (244 + g)), RoundI(f * (240 + g)));
                }
            }
        });
        return base;
    };
    const bool showBase = preview || Feedback;
    QImage BaseCol;
    if (showBase) {
        BaseCol = makeBase();
        if (BaseCol.isNull()) return;
        // The kept picture is now part of BaseCol. makeBase must not be called again after this,
        // as it would read the released buffer.
        BaseBuf = QImage();
    }
    if (preview) {
        SafeUpdatePreview(&BaseCol, 30);
    } else {
        if (Feedback) PenSketchPushFeedback(BaseCol, 30);  // copied: BaseCol stays in use
        SafeUpdateProgress(30);
    }
    int64_t lastFeedback = FeedbackNowMs();
    CheckCancellation();

    // Tone levels of the hatching and the dark surroundings of the halo strokes.
    WorkPlane<uint8_t> LevelMap, HaloMap;
    // A drawing on whole layer surfaces takes them over the memory of tone planes
    // that are done with, pages already in use, instead of fresh pictures.
    const bool wholeLayers = preview || Feedback;
    // A float and a pixel both take 4 bytes, so a plane holds exactly one layer surface. The
    // surfaces made from these planes do not own the memory; spare is declared before LayerPix and
    // therefore outlives it.
    std::vector<Plane> spare;
    auto done = [&](Plane& plane) {
        if (wholeLayers && spare.size() < 4 && plane.size() == count) spare.push_back(std::move(plane));
        Release(plane);
    };
    if (T1 > 0.0f) {
        Plane Halo = Blurred(LumBuf, w, h, 40.0f * Scale);
        Plane Fine = Blurred(LumBuf, w, h, 6.0f * Scale);
        Plane Mid = std::move(LumBuf);  // its last use: blurred in place
        Release(LumBuf);
        GaussianBlurPlane(Mid.data(), Mid.data(), w, h, 20.0f * Scale, BlurEdge::Clamp);
        CheckCancellation();
        Plane Dev(count);
        // The distance between a fine and a medium blur, itself blurred afterwards, estimates the
        // local contrast around each pixel.
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (size_t i = static_cast<size_t>(y0) * w, e = static_cast<size_t>(y1) * w; i < e; ++i)
                Dev[i] = GreyLevel(std::fabs(Fine[i] - Mid[i]));
        });
        GaussianBlurPlane(Dev.data(), Dev.data(), w, h, 20.0f * Scale, BlurEdge::Clamp);
        CheckCancellation();

        // Equalisation of the tones below the darkening threshold.
        uint64_t hist[256] = {};
        uint64_t n = 0;
        {
            // Counted band by band, the bands' counts added up.
            std::mutex histMutex;
            ParallelForBands(0, h, 64, [&](int y0, int y1) {
                uint64_t part[256] = {};
                uint64_t partN = 0;
                for (size_t i = static_cast<size_t>(y0) * w, e = static_cast<size_t>(y1) * w; i < e; ++i)
                    if (Lum[i] < T1) {
                        ++part[Clamp(static_cast<int>(Trunc(255.0f * Lum[i])), 0, 255)];
                        ++partN;
                    }
                // The lock is held only while a band's counts are added, not while its pixels are
                // read.
                std::lock_guard<std::mutex> lock(histMutex);
                for (int v = 0; v < 256; ++v) hist[v] += part[v];
                n += partN;
            });
        }
        float LUT[256];
        uint64_t cum = 0;
        for (int v = 0; v < 256; ++v) {
            cum += hist[v];
            // Maps a tone to T1 times the share of dark pixels at or below it: with T1 = 0.6, the
            // median dark tone goes to 0.3. The lower limit of 1 avoids dividing by zero when no
            // pixel is dark.
            LUT[v] = T1 * static_cast<float>(cum) / static_cast<float>(std::max<uint64_t>(n, 1));
        }

        // Fine's plane receives the adjusted grey once its value is read.
        Plane& DevBuf = Fine;
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (size_t i = static_cast<size_t>(y0) * w, e = static_cast<size_t>(y1) * w; i < e; ++i) {
                const float L = Lum[i], fine = Fine[i], mid = Mid[i];
                float o = L;
                const float r = 1.25f * Dev[i];
                // Weak local contrast is amplified, at most twofold: r = 0.06 gives 2, and from r
                // = 0.13 on nothing is added.
                const float u = std::min(2.0f, 0.14f / (r + 0.01f));
                if (u > 1.0f) {
                    const float d = fine - mid;
                    // The first clamp fades the gain out where contrast is so low that it may be
                    // mere noise; the second fades it out for differences from 0.1 to 0.2, so
                    // strong edges do not overshoot.
                    o = Clamp(o + d * Clamp((r - 0.012f) / 0.025f, 0.0f, 1.0f) * (u - 1.0f) *
                                      (1.0f - Clamp((std::fabs(d) - 0.1f) / 0.1f, 0.0f, 1.0f)),
                              0.0f, 1.0f);
                }
                if (T1 > o) o += 0.35f * (LUT[Clamp(static_cast<int>(Trunc(255.0f * o)), 0, 255)] - o);
                // Adds detail against the fine blur and, more strongly, against the wide
                // surroundings. The result replaces Lum, so the stroke builder works with the
                // adjusted tone.
                const float adjusted = Clamp(o + 0.15f * (L - fine) + 0.32f * (L - Halo[i]), 0.0f, 1.0f);
                Lum[i] = adjusted;
                DevBuf[i] = GreyLevel(adjusted);
            }
        });
        done(Mid);
        done(Dev);
        GaussianBlurPlane(DevBuf.data(), DevBuf.data(), w, h, 4.5f * Scale, BlurEdge::Clamp);
        const Plane& Smooth = DevBuf;
        LevelMap.resize(count);
        HaloMap.resize(count);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (size_t i = static_cast<size_t>(y0) * w, e = static_cast<size_t>(y1) * w; i < e; ++i) {
                uint8_t lv = 0;
                // Counts the thresholds above the smoothed tone, from 0 to 6. With T1 = 0.59 the
                // first four are 0.59, 0.50, 0.41 and 0.34, so a tone of 0.4 gets level 3.
                for (int k = 0; k < 6; ++k) lv += Thr[k] > Smooth[i] ? 1 : 0;
                LevelMap[i] = lv;
                // Marks places whose wide surroundings are dark, whatever the pixel itself is. The
                // threshold falls from 0.55 to 0.30 as p3 rises.
                HaloMap[i] = 1.0f - Halo[i] > HaloThr ? 1 : 0;
            }
        });
        done(Halo);
        // Fine, DevBuf and Smooth are one plane, so it can go only after the levels are computed.
        // With Mid, Dev and Halo it makes up the four planes kept for the surfaces.
        done(Fine);
        // Spreads the darker levels outwards, so that loose hatching runs a little past the edge
        // of its tone.
        if (Dil >= 1) DilateMax(LevelMap.data(), w, h, Dil);
    }
    Release(LumBuf);
    progress(32);
    CheckCancellation();

    // Strokes.
    SketchBuilder b;
    b.state = seed;
    b.Scale = Scale;
    b.Looseness = Looseness;
    b.T1 = T1;
    b.P1 = p1;
    b.w = w;
    b.h = h;
    // The builder holds bare pointers. The two line maps must last until the contours are traced,
    // and Lum until the hatching is done.
    b.Lum = Lum.data();
    b.LineMap = LineMap.data();
    b.WidthMap = WidthMap.data();
    b.Setup();
    b.TraceContours();
    Release(LineMap);
    Release(WidthMap);
    // Kept apart because the hatching below refills only lists 0 to 7 and leaves this one as it
    // is.
    const int64_t c8 = b.lists[8].Count;
    int64_t total = c8;
    if (T1 > 0.0f) {
        RunStrokeCap(
            [&](float factor) {
                // Each call starts afresh, with the same seed and empty counts, so the strokes
                // depend only on the factor and not on how many factors were tried before.
                b.SpacingFactor = factor;
                b.state = seed;
                int64_t n = 0;
                for (int k = 0; k < 8; ++k) {
                    b.lists[k].Count = 0;
                    if (k < 6)
                        b.SketchLayer(k, LevelMap.data(), k, kToneAngle[k], SpacingBase * std::pow(0.78f, k),
                                      b.TailUnit, 4.0f * Scale);
                    else
                        b.SketchLayer(k, HaloMap.data(), 0, kHaloAngle[k - 6], 3.2f * SpacingBase,
                                      1.6f * b.TailUnit, 25.0f * Scale);
                    n += b.lists[k].Count;
                }
                return n;
            },
            kStrokeCap, "PenSketch");
        total = c8;
        for (int k = 0; k < 8; ++k) total += b.lists[k].Count;
    }
    Release(LevelMap);
    Release(HaloMap);
    Release(Lum);
    progress(40);
    CheckCancellation();

    // A run without intermediate pictures makes the base here, after the tone planes have been
    // released, which lowers the peak memory use.
    if (!showBase) {
        BaseCol = makeBase();
        if (BaseCol.isNull()) return;
        BaseBuf = QImage();
    }

    // Drawing: four surfaces, each with the lists s, s + 4 and s + 8 in this order.
    QImage LayerPix[4];
    bool drawnInBase = false;
    if (total >= 1) {
        // Runs that show progress draw in eight passes on whole surfaces. A silent run needs one
        // pass, and its LayerPix entries stay null here.
        const int passes = wholeLayers ? 8 : 1;
        std::vector<const PenStroke*> order[4];
        PenStrokePainter painters[4];
        for (int s = 0; s < 4; ++s) {
            if (passes > 1) {
                if (s < static_cast<int>(spare.size()))
                    LayerPix[s] = QImage(reinterpret_cast<uchar*>(spare[s].data()), w, h, static_cast<qsizetype>(w) * 4,
                                         kPixelFormat);
                else
                    LayerPix[s] = MakeSurface(w, h);
                if (LayerPix[s].isNull()) throw Exception("PenSketch: stroke read-back failed");
                const RowWriter layerRow(LayerPix[s]);
                ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
                    // Reused planes still contain tone values, so each surface has to be filled
                    // with white before any stroke falls on it.
                    for (int y = y0; y < y1; ++y) std::fill_n(layerRow(y), w, 0xFFFFFFFFu);
                });
            }
            for (int l = s; l < kSketchLists; l += 4)
                for (int i = 0; i < b.lists[l].Count; ++i) order[s].push_back(&b.lists[l].Items[i]);
            const std::vector<const PenStroke*>& list = order[s];
            painters[s] = [&list](QPainter& p, uint32_t i) { DrawSketchStroke(p, *list[i]); };
        }
        std::vector<std::vector<PenBandJob>> jobs(passes);
        std::vector<std::vector<uint32_t>> bandLists;
        int64_t jobStrokes = 0;
        for (int r = 0; r < passes; ++r) {
            for (int s = 0; s < 4; ++s) {
                const std::vector<const PenStroke*>& list = order[s];
                const size_t N = list.size();
                // Cuts the strokes into consecutive shares that leave no gap: of 20 strokes, pass
                // 0 takes 0 to 1 and pass 1 takes 2 to 4. The drawing order stays the same as in a
                // single pass.
                AddPenBandJobs(jobs[r], bandLists, &LayerPix[s], h, kBandRows, N * r / passes, N * (r + 1) / passes,
                               [&list](size_t i, float& top, float& bottom) { SketchStrokeExtent(*list[i], top, bottom); },
                               painters[s], [&list](size_t i) { return SketchStrokeIsWide(*list[i]); });
            }
            // Counts the strokes listed in the jobs rather than the strokes themselves, so one
            // listed in several bands counts several times. Progress is measured against this sum.
            for (const PenBandJob& j : jobs[r]) jobStrokes += static_cast<int64_t>(j.count);
        }
        PenDrawCtx ctx;
        BandScratch scratch;  // shared by the passes
        int lastPercent = 40;
        auto slice = [&] {
            // Maps the drawn share to 40 to 88 percent, which leaves room for the 90 reported
            // after the loop.
            lastPercent = 40 + RoundI(48.0 * static_cast<double>(ctx.Drawn.load()) /
                                      static_cast<double>(std::max<int64_t>(jobStrokes, 1)));
            if (preview) SafeUpdatePreview(nullptr, lastPercent);
            else SafeUpdateProgress(lastPercent);
        };
        if (passes == 1) {
            // Nothing is shown before the end: the surfaces are drawn a slab of rows
            // at a time and each slab is multiplied into the base at once.
            const RowWriter baseRow(BaseCol);
            DrawPenLayersInSlabs(std::move(jobs[0]), LayerPix, 4, w, h, kSlabRows,
                                 "PenSketch: stroke read-back failed", ctx, slice,
                                 [&](int top, int bottom, const PenLayerSlab& slab) {
                                     ParallelForBands(top, bottom, kGrain, [&](int y0, int y1) {
                                         for (int y = y0; y < y1; ++y) {
                                             const uint32_t* rows[4];
                                             int n = 0;
                                             for (int k = 0; k < slab.count; ++k)
                                                 if (const uint32_t* row = slab.Row(k, y)) rows[n++] = row;
                                             // The base row is both input and output. This works
                                             // because each pixel is read before it is overwritten
                                             // and no other pixel is needed.
                                             SketchMultiplyRow(baseRow(y), rows, n, baseRow(y), w);
                                         }
                                     });
                                 },
                                 &scratch);
            drawnInBase = true;
        }
        for (int r = 0; passes > 1 && r < passes; ++r) {
            RunPenDrawJobs(jobs[r], ctx, slice, &scratch);
            // Shows a picture at most every 250 milliseconds, and none after the last pass, since
            // the finished drawing follows. The clock is read again after showing, so the time
            // that takes does not count towards the next interval.
            if (r + 1 < passes && FeedbackNowMs() - lastFeedback >= 250) {
                // With nobody to show it to (a preview run without the window), the
                // picture is not made; the progress and its checks still run.
                QImage shown = HasEffectHost() ? SketchFeedbackImage(BaseCol, LayerPix, 4) : QImage();
                if (preview) SafeUpdatePreview(shown.isNull() ? nullptr : &shown, lastPercent);
                else PenSketchPushFeedback(std::move(shown), lastPercent);  // handed over whole
                lastFeedback = FeedbackNowMs();
            }
        }
    }
    // The order arrays still point into these lists but went out of scope with the drawing block,
    // so the strokes can be freed before the final picture is made.
    for (PenStrokeList& l : b.lists) Release(l.Items);
    progress(90);
    CheckCancellation();

    // When the destination has the right size and format, the result is written directly into it,
    // which saves a full-size buffer. A slab run skips this because its strokes are already in the
    // base.
    if (!drawnInBase && dest.size() == BaseCol.size() && dest.format() == BaseCol.format()) {
        // The layers multiplied over the base straight into the destination.
        if (!preview) SafeUpdateProgress(95);
        CheckCancellation();
        const RowWriter destRow(dest);
        ParallelForBands(0, h, kGrain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* rows[4];
                int n = 0;
                for (const QImage& layer : LayerPix)
                    if (!layer.isNull()) rows[n++] = ConstRow(layer, y);
                SketchMultiplyRow(ConstRow(BaseCol, y), rows, n, destRow(y), w);
            }
        });
        // The base and the surfaces are dropped before the push, so their memory is not held while
        // the result is shown.
        BaseCol = QImage();
        for (QImage& l : LayerPix) l = QImage();
        FinalEffectPush(dest, preview);
        return;
    }
    // After a slab run the base is the finished picture and is handed on as it is. Otherwise the
    // layers are multiplied into a new one, and a failed allocation leaves dest unchanged.
    QImage OutBuf = drawnInBase ? std::move(BaseCol) : SketchFeedbackImage(BaseCol, LayerPix, 4);
    BaseCol = QImage();
    for (QImage& l : LayerPix) l = QImage();
    if (OutBuf.isNull()) return;
    if (!preview) SafeUpdateProgress(95);
    CheckCancellation();

    CopyIntoSurface(dest, OutBuf);
    FinalEffectPush(dest, preview);
}

} // namespace tq
