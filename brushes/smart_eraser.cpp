/*
 * Erases a brush stroke by filling the area under it from its surroundings. The stroke's thickness
 * and direction set the size of a working rectangle, whose pixels and masks are copied into
 * arrays. These go through an optional neural result, an optional structure pass, then patch
 * filling and a merge, each step working on the pixels and hole left by the one before. The filled
 * rectangle is written into a copy of the picture, and a mask of synthetic pixels is handed back
 * so that later strokes can tell copied areas from original ones. The order matters, because the
 * hole, its width and the mask are all updated between steps.
 */
#include "brushes/smart_eraser.h"

#include "brushes/chamfer_distance.h"
#include "brushes/eraser_net.h"
#include "brushes/frame_detection.h"
#include "brushes/neural_merge.h"
#include "brushes/patch_fill.h"
#include "brushes/pixel_blocks.h"
#include "brushes/stroke_extension.h"
#include "brushes/structure_lines.h"
#include "brushes/structure_pass.h"
#include "gfx/exceptions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tq {

namespace {

constexpr long long kMaxWorkPixels = 6000000;

long long Area(const QRect& r) { return r.isEmpty() ? 0 : (long long)r.width() * r.height(); }

} // namespace

int CleanDonorCells(const QRect& r, const SharedPicture& stroke, const SharedPicture& excluded) {
    BytePlane strokeAlpha, excludedAlpha;
    // A failed read gives a very large count, so it does not drive the caller's loop to keep
    // growing the rectangle.
    if (!ReadAlphaCrop(strokeAlpha, stroke.get(), r) || !ReadAlphaCrop(excludedAlpha, excluded.get(), r)) return 33554431;
    const int w = r.width();
    // Partial cells at the right and bottom are not counted: a width of 100 gives 12 cells and
    // leaves 4 columns out.
    const int cellsX = r.width() / 8, cellsY = r.height() / 8;
    int clean = 0;
    for (int cy = 0; cy < cellsY; ++cy)
        for (int cx = 0; cx < cellsX; ++cx) {
            bool used = false;
            for (int y = cy * 8; y < cy * 8 + 8 && !used; ++y)
                for (int x = cx * 8; x < cx * 8 + 8; ++x) {
                    const size_t i = size_t(y) * w + x;
                    if (strokeAlpha[i] > 31 || excludedAlpha[i] != 0) {
                        used = true;
                        break;
                    }
                }
            if (!used) ++clean;
        }
    return clean;
}

SharedPicture SmartErase(const SharedPicture& image, const SharedPicture& stroke, const SharedPicture& excluded,
                         const QRect& boundsIn, SharedPicture& newExcluded, const FillProgress& progress,
                         SmartEraseReport* report) {
    // 1.
    newExcluded = excluded;
    if (excluded && image && excluded->size() != image->size())
        throw std::invalid_argument("Smart eraser donor mask size does not match the image.");
    if (!image || image->isNull() || !stroke) return image;
    SmartEraseReport local;
    SmartEraseReport& rep = report ? *report : local;

    // 2. Content rectangle, stroke merged with the earlier erased band beside it.
    const QRect content = FrameInnerRect(*image);
    rep.content = content;
    QRect bounds = boundsIn;
    SharedPicture merged = stroke;
    int extraWidth = 0;
    if (excluded) ExtendStrokeOverErased(merged, stroke, excluded, content, bounds, extraWidth);
    rep.extraWidth = extraWidth;

    // 3-4. Stroke rectangle, thickness T, width D.
    const QRect strokeRect = bounds & content;
    rep.strokeRect = strokeRect;
    BytePlane strokeAlpha;
    if (strokeRect.isEmpty() || !ReadAlphaCrop(strokeAlpha, merged.get(), strokeRect)) return image;
    const int sw = strokeRect.width(), sh = strokeRect.height();
    std::vector<int> rowCount(size_t(sh), 0), colCount(size_t(sw), 0);
    BytePlane strokeHole(strokeAlpha.size(), 0);
    long long strokePixels = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            if (strokeAlpha[size_t(y) * sw + x] >= 32) {
                strokeHole[size_t(y) * sw + x] = 1;
                ++rowCount[size_t(y)];
                ++colCount[size_t(x)];
                ++strokePixels;
            }
    // The longest row and column counts tell the direction: a stroke 10 wide and 200 tall has r =
    // 10 and c = 200, so it is vertical with t = 10.
    const int r = *std::max_element(rowCount.begin(), rowCount.end());
    const int c = *std::max_element(colCount.begin(), colCount.end());
    const bool vertical = r <= c;
    const int t = vertical ? r : c;
    // No pixel reached an alpha of 32, so there is nothing to erase.
    if (t == 0) return image;
    int d = std::min(t, HoleWidth(strokeHole.data(), sw, sh));
    rep.t = t;
    rep.vertical = vertical;

    // 5. Minimum rectangle.
    const int across = std::max(3 * t / 2, 48), along = std::max(t, 48);
    const QRect minRect = (vertical ? strokeRect.adjusted(-across, -along, across, along)
                                    : strokeRect.adjusted(-along, -across, along, across)) &
                          content;
    rep.minimumRect = minRect;

    // 6. Working rectangle: a margin around the stroke, shrunk until small enough.
    const int m = std::max(d, extraWidth);
    // A width of 40 gives 60 + 24 = 84; thin strokes still get 64.
    int margin = std::clamp(RoundEven(1.5 * m) + 24, 64, 700);
    rep.margin = margin;
    QRect work;
    // The margin loses a quarter each round, for example 84 to 63. The loop ends because minRect
    // contains the stroke rectangle, so a margin of 0 leaves exactly minRect. The report keeps the
    // margin from before any shrinking.
    for (;;) {
        work = (strokeRect.adjusted(-margin, -margin, margin, margin) & content) | minRect;
        margin = margin * 3 / 4;
        if (Area(work) <= kMaxWorkPixels || work == minRect) break;
    }

    // 7. With earlier erased areas: enough clean donor cells around.
    if (excluded) {
        // Clean cells count as 64 pixels each and must cover twice the stroke: 5000 stroke pixels
        // need 10000, hence 157 cells. Growth also stops once the rectangle fills the content.
        const long long needed = std::max(2 * strokePixels, 4096LL);
        while (work != content && Area(work) <= kMaxWorkPixels && 64LL * CleanDonorCells(work, merged, excluded) < needed) {
            const int grow = std::max(std::max(work.width(), work.height()) / 4, 64);
            work = work.adjusted(-grow, -grow, grow, grow) & content;
        }
    }
    rep.workRect = work;

    // 8. The working arrays.
    const int w = work.width(), h = work.height();
    PixelWords pixels;
    BytePlane mergedAlpha;
    if (!ReadCrop(pixels, image.get(), work, w, h) || !ReadAlphaCrop(mergedAlpha, merged.get(), work)) return image;
    const size_t n = size_t(w) * size_t(h);
    BytePlane hole(n), excludedArr(n, 0);
    for (size_t i = 0; i < n; ++i) hole[i] = mergedAlpha[i] > 31;
    if (excluded) {
        BytePlane excludedAlpha;
        if (!ReadAlphaCrop(excludedAlpha, excluded.get(), work)) throw Exception("the parts erased before could not be read");
        for (size_t i = 0; i < n; ++i) excludedArr[i] = excludedAlpha[i] != 0;
    }
    // Copied before the current hole is marked, so patch filling receives only the areas erased
    // earlier, while excludedArr goes on to become the new mask.
    const BytePlane donorExclusions = excludedArr;

    // 9. Neural first result.
    const PixelWords net = EraserInpaint(pixels, hole, w, h);
    rep.neural = !net.empty();
    // If the structure pass does not run, the following steps read this plain copy of the hole in
    // place of its result.
    BytePlane map = hole;

    // 10. Structure pass for thin strokes without a neural result.
    if (net.empty() && 1.2 * t * double(minRect.width()) * double(minRect.height()) <= 800000000.0) {
        rep.structurePass = true;
        // minRect is in picture coordinates, while the arrays start at the corner of work.
        const QRect local = minRect.translated(-work.topLeft());
        const int mw = local.width(), mh = local.height();
        PixelWords cropPixels;
        BytePlane cropHole, cropExcluded, cropMap;
        CropPixels(cropPixels, pixels, w, local);
        CropBytes(cropHole, hole, w, local);
        CropBytes(cropExcluded, excludedArr, w, local);
        if (vertical) {
            StructurePass(cropPixels, cropHole, cropExcluded, mw, mh, t, cropMap, progress);
        } else {
            // The pass is given strokes that run downwards, so a horizontal one is transposed,
            // with width and height swapped in the call, and both results are turned back.
            PixelWords tp = TransposePixels(cropPixels, mw, mh);
            const BytePlane th = TransposeBytes(cropHole, mw, mh);
            const BytePlane te = TransposeBytes(cropExcluded, mw, mh);
            BytePlane tmap;
            StructurePass(tp, th, te, mh, mw, t, tmap, progress);
            cropPixels = TransposePixels(tp, mh, mw);
            cropMap = TransposeBytes(tmap, mh, mw);
        }
        PastePixels(pixels, w, local, cropPixels);
        map.assign(n, 0);
        PasteBytes(map, w, local, cropMap);
    }

    // 11. Everything the pass touched is synthetic.
    for (size_t i = 0; i < n; ++i) {
        // Both tests are needed: the pass may have changed pixels outside the hole, and these are
        // no longer original either.
        if (hole[i] || map[i]) excludedArr[i] = 1;
        if (map[i] & kPassMoved) ++rep.movedPixels;
    }

    // 12. The hole after the pass: what is still a hole, and 7 x 7 around cuts.
    std::fill(hole.begin(), hole.end(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = map[size_t(y) * w + x];
            if (v & kPassStillHole) {
                hole[size_t(y) * w + x] = 1;
            } else if (v & kPassCutBeside) {
                for (int yy = std::max(y - 3, 0); yy <= std::min(y + 3, h - 1); ++yy)
                    for (int xx = std::max(x - 3, 0); xx <= std::min(x + 3, w - 1); ++xx) hole[size_t(yy) * w + xx] = 1;
            }
        }

    // 13-15. Structure lines, patch fill, merge.
    d = std::min(d, HoleWidth(hole.data(), w, h));
    rep.d = d;
    std::vector<FillSegment> segs;
    DetectStructureLines(segs, pixels, hole, w, h, d, net);
    // The squares around cuts may have added hole pixels that were not marked in step 11.
    for (size_t i = 0; i < n; ++i)
        if (hole[i]) excludedArr[i] = 1;
    PatchFill(pixels, hole, donorExclusions, w, h, std::max(d, extraWidth), segs, net, progress);
    if (!net.empty()) MergeNeuralResult(pixels, net, hole, w, h, d);

    // 16. Only the user's own stroke changes in the picture.
    if (merged != stroke) {
        PixelWords original;
        BytePlane own;
        if (ReadCrop(original, image.get(), work, w, h) && ReadAlphaCrop(own, stroke.get(), work))
            for (size_t i = 0; i < n; ++i)
                if (own[i] <= 31) pixels[i] = original[i];
    }

    // 17. The new picture.
    QImage out = image->convertToFormat(kPixelFormat);
    // The conversion may share its data with the input; detaching keeps the writes below out of
    // the caller's picture.
    out.detach();
    for (int y = 0; y < h; ++y)
        std::memcpy(reinterpret_cast<uint32_t*>(out.scanLine(work.top() + y)) + work.left(), pixels.data() + size_t(y) * w,
                    size_t(w) * 4);
    SharedPicture result = MakeImage(out);
    if (!result) return image;

    // 18. The new erased-area mask.
    QImage mask;
    if (excluded) {
        // Starting from the old mask keeps the areas outside work. Inside it, excludedArr was
        // seeded from the same mask, so earlier marks survive the overwrite.
        mask = excluded->convertToFormat(QImage::Format_Alpha8);
        mask.detach();
    } else {
        mask = QImage(image->size(), QImage::Format_Alpha8);
        mask.fill(0);
    }
    if (mask.isNull()) return image;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = mask.scanLine(work.top() + y) + work.left();
        for (int x = 0; x < w; ++x) row[x] = excludedArr[size_t(y) * w + x] ? 255 : 0;
    }
    if (progress) progress(100);
    // Assigned only once the new picture exists, so picture and mask change together.
    newExcluded = std::make_shared<const QImage>(std::move(mask));
    return result;
}

} // namespace tq
