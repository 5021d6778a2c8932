// Effect 406, Palette transfer.
#include "effects/photolab/palette_transfer_effect.h"

#include "effects/photolab/photolab_effects.h"
#include "effects/photolab/row_slices.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/effect_run.h"
#include "engine/kept_pictures.h"
#include "gfx/main_thread.h"
#include "gfx/picture_id.h"
#include "gfx/resample.h"
#include "resources/builtin_pictures.h"

#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace tq {

namespace {

// The samples of the last two pictures measured, and the last table built; guarded
// by the engine's run lock and only copied under it.
struct PaletteCaches {
    // Slot 0 serves the picture being recoloured and slot 1 the reference, so measuring one does
    // not push out the other.
    uint64_t sampleIds[2] = {0, 0};
    PixelSample samples[2];
    uint64_t keyWhole = 0, keyRef = 0;
    // These start values are backed by the empty table, which by itself rules out a match before
    // the first build.
    int keyParams[4] = {-1, -1, -1, -1};
    TransferTable table;
    std::vector<uint32_t> swatches;
};
PaletteCaches& Caches() {
    static PaletteCaches caches;
    return caches;
}

// Atomic because it is raised and read without the run lock.
std::atomic<int> gTableBuilds{0};

} // namespace

// Returns flat R, G, B triples of a reduced copy. The lock is held only to look up and to store,
// not while resizing, so two threads may measure the same picture at once; the later store simply
// replaces the earlier one.
PixelSample SamplePictureRGB(const SharedPicture& picture, int slot) {
    if (!picture || picture->isNull()) return {};
    const uint64_t id = PictureId(picture);
    {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        // An empty sample does not count as a hit, so a picture without any sufficiently opaque
        // pixel is measured again.
        if (Caches().sampleIds[slot] == id && !Caches().samples[slot].empty()) return Caches().samples[slot];
    }
    const int w = picture->width(), h = picture->height();
    // Limits the longer side to 200 and never enlarges: 4000 x 3000 becomes 200 x 150. The floor
    // of 1 below matters for thin strips, where 1000 x 2 would otherwise round to a height of 0.
    const double scale = std::min(1.0, 200.0 / std::max(w, h));
    const int nw = std::max(1, static_cast<int>(std::nearbyint(scale * w)));
    const int nh = std::max(1, static_cast<int>(std::nearbyint(scale * h)));
    // Resizing premultiplied pixels keeps the hidden colour of transparent ones from mixing into
    // their neighbours.
    const QImage premul = picture->format() == kPixelFormat ? *picture : picture->convertToFormat(kPixelFormat);
    if (premul.isNull()) return {};
    const QImage small = ResizeImage(premul, nw, nh, ResampleFilter::Bilinear);
    if (small.isNull()) return {};
    PixelSample sample;
    sample.reserve(static_cast<size_t>(nw) * nh * 3);
    for (uint32_t p : ReadPixelsUnpremul(small)) {
        // Pixels less than about half opaque would weigh in the palette as much as solid ones, so
        // they are left out.
        if (PixA(p) < 128) continue;
        sample.push_back(PixR(p));
        sample.push_back(PixG(p));
        sample.push_back(PixB(p));
    }
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    Caches().sampleIds[slot] = id;
    Caches().samples[slot] = sample;
    return sample;
}

SharedPicture BuiltInPaletteReference() {
    RegisterBuiltInPictures();
    QImageReader reader(BuiltInPicturePath(QStringLiteral("PALETTEREF.png")));
    QImage picture = reader.read();
    // A null result makes PaletteTransfer copy the source unchanged.
    if (picture.isNull()) return nullptr;
    picture = picture.convertToFormat(kPixelFormat);
    const double s = std::min(1.0, 512.0 / std::max(picture.width(), picture.height()));
    if (s < 1)
        picture = ResizeImage(picture, std::max(1, static_cast<int>(std::nearbyint(s * picture.width()))),
                              std::max(1, static_cast<int>(std::nearbyint(s * picture.height()))),
                              ResampleFilter::Bilinear);
    return MakeImage(picture);
}

int PaletteTableBuilds() { return gTableBuilds.load(); }

// Drops samples, table and keys together; the build count goes on.
void ClearPaletteTransferCaches() {
    std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
    Caches() = {};
}

void PaletteTransfer(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || dest.isNull()) return;
    const bool crop = preview || BrushBasePicture() != nullptr;

    // The window's values, read once: its reference picture, and for a part of the
    // picture the whole source, so that every crop is recoloured with one table.
    SharedPicture ref, whole;
    HostDo([&](IEffectHost& h) {
        ref = h.PaletteReference();
        if (crop) whole = h.SourceImage();
    });
    if (!ref) ref = BuiltInPaletteReference();
    if (!whole) whole = source;
    if (!ref) {
        CopyIntoSurface(dest, *source);
        return;
    }
    if (!preview) SafeUpdateProgress(5);

    const uint64_t wholeId = PictureId(whole), refId = PictureId(ref);
    // p1 is missing from the key on purpose: it is applied row by row as the blend amount, so
    // changing it alone reuses the table.
    const int params[4] = {p2, p3, p4, p5};
    auto matches = [&](const PaletteCaches& c) {
        return c.keyWhole == wholeId && c.keyRef == refId && std::equal(params, params + 4, c.keyParams) &&
               !c.table.empty();
    };
    TransferTable table;
    std::vector<uint32_t> palette;
    {
        std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
        if (matches(Caches())) {
            // Copied out under the lock, so the rows can read the table later without holding it.
            table = Caches().table;
            palette = Caches().swatches;
        }
    }
    if (table.empty()) {
        // Measuring and building run outside the lock, since both can take long and
        // SamplePictureRGB takes it by itself when needed.
        BuildPaletteTransferTable(table, SamplePictureRGB(whole, 0), SamplePictureRGB(ref, 1), p2, p3, p4, p5,
                                  palette);
        ++gTableBuilds;
        // An empty table is not stored, so the previous entry stays and the next run tries again.
        if (!table.empty()) {
            std::lock_guard<std::recursive_mutex> lock(EffectRunLock());
            PaletteCaches& c = Caches();
            c.keyWhole = wholeId;
            c.keyRef = refId;
            std::copy(params, params + 4, c.keyParams);
            c.table = table;
            c.swatches = palette;
        }
    }
    if (table.empty()) {
        CopyIntoSurface(dest, *source);
        return;
    }
    if (!preview) SafeUpdateProgress(10);

    // The queued call owns its copy of the swatches, because the local vector may be gone when it
    // runs, and it asks for the host anew at that time.
    if (HasEffectHost())
        Queue([palette] { HostDo([&](IEffectHost& h) { h.ShowPaletteSwatches(palette); }); });

    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int w = std::min(src.width(), dest.width()), h = std::min(src.height(), dest.height());
    // Clears whatever dest held, so the area beyond the source's size ends up transparent.
    dest.fill(0);
    const float amount = static_cast<float>(std::clamp(p1, 0, 100)) / 100.0f;
    {
        // The block ends the row writer's life before dest is handed to the final push.
        const RowWriter destRow(dest);
        // Rows after a cancel stay transparent; the final push then ends the run.
        RunRowSlices(h, 16, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) ApplyPaletteTransferRow(table, ConstRow(src, y), destRow(y), w, amount);
        });
    }
    FinalEffectPush(dest, preview);
}

} // namespace tq
