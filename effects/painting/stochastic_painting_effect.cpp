// Effect 307, Stochastic painting: strokes in a number proportional to the picture's
// area at random places, from the largest size down to the smallest (the size falls
// with the cube of the share still to come). Each stroke takes one of 38 marks cut
// from the template sheet, lies along the local edge of the source (or in a random
// direction where the source is flat), takes the source colour at its centre, and
// is painted only when a quick estimate says it brings the painting closer to the
// source; a few other marks and turns are tried when it does not.
#include "effects/painting/stochastic_painting_effect.h"

#include "core/picture_repository.h"
#include "effects/painting/brush_stamps.h"
#include "effects/painting/ordered_paint_queue.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/painting_support.h"
#include "effects/painting/start_canvas.h"
#include "effects/painting/source_alpha.h"
#include "effects/painting/stamp_row_bands.h"
#include "effects/painting/stochastic_scoring.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

constexpr int kCell = 250;
constexpr int kColumns = 5;
constexpr int kMarks = 38;

// The marks: every sheet pixel becomes white with alpha 1 - luminance, so dark marks
// are opaque and the light ground transparent. A cell outside the sheet is empty.
std::vector<BrushStamp> CutMarks(const QImage& sheet) {
    std::vector<BrushStamp> marks;
    for (int i = 0; i < kMarks; ++i) {
        const int col = i % kColumns, row = i / kColumns;
        std::vector<uint8_t> alpha(static_cast<size_t>(kCell) * kCell, 0);
        for (int y = 0; y < kCell; ++y) {
            const int sy = row * kCell + y;
            if (sy >= sheet.height()) break;
            const uint32_t* src = ConstRow(sheet, sy);
            for (int x = 0; x < kCell; ++x) {
                const int sx = col * kCell + x;
                if (sx >= sheet.width()) break;
                const uint32_t p = Unpremultiply(src[sx]);
                const double lum = (0.299 * PixR(p) + 0.587 * PixG(p) + 0.114 * PixB(p)) / 255.0;
                alpha[static_cast<size_t>(y) * kCell + x] = ClampByteRound(255.0 * (1.0 - lum));
            }
        }
        marks.push_back(MakeBrushStamp(std::move(alpha), kCell));
    }
    return marks;
}

} // namespace

StochasticSettings StochasticSettingsFor(int p1, int p2, int p3, int p4, int p5, int width, int height) {
    StochasticSettings s;
    s.minSize = std::clamp(2 * p1, 5, 250);
    s.maxSize = std::clamp(2 * p2, 10, 250);
    if (s.minSize > s.maxSize) std::swap(s.minSize, s.maxSize);
    s.precision = std::clamp(p4, 1, 100);
    s.strokeAlpha = std::clamp(Round255Percent(p5), 20, 255);
    double density = p3 / 100.0 * 150.0 + 5.0;
    if (s.precision >= 81) density *= 0.75;
    s.strokeCount = RoundHalfEven(density * ((static_cast<int64_t>(width) * height) / 400));
    s.scoringStep = std::max(1, 10 - s.precision / 10);
    if (p3 >= 61) s.scoringStep = std::max(s.scoringStep, 2);
    if (p3 >= 86) s.scoringStep = std::max(s.scoringStep, 3);
    s.variants = s.precision / 10 + 1;
    if (p3 >= 51) s.variants = std::min(s.variants, 5);
    if (p3 >= 81) s.variants = std::min(s.variants, 2);
    return s;
}

int StochasticMapHeight(int width, int height) {
    if (width <= 0) return 0;
    const int mw = std::min(width, 256);
    return RoundI(static_cast<double>(mw) / width * height);
}

void StochasticPainting(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                        bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int W = src.width(), H = src.height();
    if (dest.width() != W || dest.height() != H) return;
    const StochasticSettings set = StochasticSettingsFor(p1, p2, p3, p4, p5, W, H);
    const bool transparency = HasTransparency(src);

    const QRect PR = CurrentPreviewRect();
    const bool doClear = PrepareStartCanvas(dest, source, preview, PR, EmptyGround::WhiteInShape);
    CheckCancellation();

    // Orientation map: edges of the red channel on a copy at most 256 wide.
    const int mw = std::min(W, 256), mh = StochasticMapHeight(W, H);
    std::vector<float> mapAngle(static_cast<size_t>(mw) * std::max(0, mh), 0.0f);
    std::vector<uint8_t> mapStrength(mapAngle.size(), 0);
    if (mh > 0) {
        const QImage small = src.scaled(mw, mh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(kPixelFormat);
        RequireAllocated(small);
        auto red = [&](int x, int y) { return static_cast<int>(PixR(ConstRow(small, y)[x])); };
        for (int y = 1; y < mh - 1; ++y)
            for (int x = 1; x < mw - 1; ++x) {
                const int gx = (red(x + 1, y - 1) + 2 * red(x + 1, y) + red(x + 1, y + 1)) -
                               (red(x - 1, y - 1) + 2 * red(x - 1, y) + red(x - 1, y + 1));
                const int gy = (red(x - 1, y + 1) + 2 * red(x, y + 1) + red(x + 1, y + 1)) -
                               (red(x - 1, y - 1) + 2 * red(x, y - 1) + red(x + 1, y - 1));
                const size_t i = static_cast<size_t>(y) * mw + x;
                mapStrength[i] = static_cast<uint8_t>(std::min(255, std::abs(gx) + std::abs(gy)));
                mapAngle[i] = static_cast<float>(std::atan2(gy, gx) + M_PI / 2);
            }
    }
    CheckCancellation();

    // The marks from the template sheet; without one nothing is painted.
    const std::shared_ptr<PictureRepository> form = Repository();
    const SharedPicture sheet = form ? form->TemplateMatchingBrushes.Get() : nullptr;
    if (!sheet || sheet->isNull()) return;
    const std::vector<BrushStamp> marks = CutMarks(
        sheet->format() == kPixelFormat ? *sheet : sheet->convertToFormat(kPixelFormat));
    std::vector<std::vector<QRect>> markCovered;
    for (const BrushStamp& m : marks) markCovered.push_back(CoveredTexels(m));
    float markAngle[kMarks];
    for (int i = 0; i < kMarks; ++i) markAngle[i] = AlphaPrincipalAngle(StampPicture(marks[i]));

    const int64_t count = set.strokeCount;
    uint32_t lastPush = TickCount32();
    const int64_t pushInterval = std::max<int64_t>(100, count / 100);
    const int64_t quarter = std::max<int64_t>(1, count / 4);
    MarkPhase(QStringLiteral("setup"));

    RowWriter paint(dest);
    const double opacity = set.strokeAlpha / 255.0;
    // The strokes are laid in order on a helper thread while the next ones are
    // scored; scoring waits for the laid strokes whose pixels it reads.
    OrderedPaintQueue strokes;
    // Strokes above 20 pixels with a scoring step above 1 read the painting only at
    // the points of a lattice (rows and columns that are multiples of the step).
    // While they last, the scoring keeps its own copy of those points (and of the
    // source's), laying each kept stroke there itself. Nothing reads the painting
    // meanwhile, so those strokes are laid on it in row bands on the pool, all bands
    // at once, beside the scoring. The first stroke scored pixel by pixel drops the
    // copy, waits for the bands and goes on with the helper as above.
    StampRowBands laidInBands(paint, H);
    const int step = set.scoringStep;
    bool onLattice = step > 1;
    const int latticeW = onLattice ? (W - 1) / step + 1 : 0, latticeH = onLattice ? (H - 1) / step + 1 : 0;
    std::vector<uint32_t> lattice(static_cast<size_t>(latticeW) * latticeH);
    for (int j = 0; j < latticeH; ++j)
        for (int i = 0; i < latticeW; ++i) lattice[static_cast<size_t>(j) * latticeW + i] = paint(j * step)[i * step];
    // For the scoring, each mark's alpha within the rectangle of its texels of 11 and
    // more (the scoring leaves out the others), one after another, with a few
    // readable bytes after the last: a third of the whole marks, it stays in cache.
    // The bounds of column + row and column - row of those texels cut the rows further.
    struct ScoringMark {
        size_t offset = 0;
        int left = 0, top = 0, width = 0, height = 0;
        int sumLow = 0, sumHigh = 0, differenceLow = 0, differenceHigh = 0;
        int slantLow[4] = {}, slantHigh[4] = {};
    };
    std::vector<ScoringMark> scoringMarks(kMarks);
    std::vector<uint8_t> scoringAlpha;
    for (int i = 0; i < kMarks; ++i) {
        const uint8_t* a = marks[i].alpha.data();
        int x0 = kCell, x1 = -1, y0 = kCell, y1 = -1;
        int s0 = 2 * kCell, s1 = -1, d0 = kCell, d1 = -kCell;
        for (int yy = 0; yy < kCell; ++yy)
            for (int xx = 0; xx < kCell; ++xx)
                if (a[yy * kCell + xx] >= 11) {
                    x0 = std::min(x0, xx);
                    x1 = std::max(x1, xx);
                    y0 = std::min(y0, yy);
                    y1 = std::max(y1, yy);
                    s0 = std::min(s0, xx + yy);
                    s1 = std::max(s1, xx + yy);
                    d0 = std::min(d0, xx - yy);
                    d1 = std::max(d1, xx - yy);
                }
        ScoringMark& m = scoringMarks[i];
        m.offset = scoringAlpha.size();
        if (x1 < 0) continue;
        m = {scoringAlpha.size(), x0, y0, x1 - x0 + 1, y1 - y0 + 1, s0, s1, d0, d1};
        for (int j = 0; j < 4; ++j) {
            m.slantLow[j] = 3 * kCell;
            m.slantHigh[j] = -3 * kCell;
        }
        for (int yy = y0; yy <= y1; ++yy)
            for (int xx = x0; xx <= x1; ++xx)
                if (a[yy * kCell + xx] >= 11)
                    for (int j = 0; j < 4; ++j) {
                        const int slant = kSlants[j][0] * xx + kSlants[j][1] * yy;
                        m.slantLow[j] = std::min(m.slantLow[j], slant);
                        m.slantHigh[j] = std::max(m.slantHigh[j], slant);
                    }
        for (int yy = y0; yy <= y1; ++yy) scoringAlpha.insert(scoringAlpha.end(), a + yy * kCell + x0, a + yy * kCell + x1 + 1);
    }
    scoringAlpha.resize(scoringAlpha.size() + 4, 0);
    // On the lattice the source too is read at its points only: a copy of those.
    std::vector<uint32_t> latticeSource(lattice.size());
    for (int j = 0; j < latticeH; ++j)
        for (int i = 0; i < latticeW; ++i)
            latticeSource[static_cast<size_t>(j) * latticeW + i] = ConstRow(src, j * step)[i * step];
    StrokeScoring scoring;
    scoring.transparency = transparency;
    scoring.cell = kCell;
    scoring.strokeAlpha = set.strokeAlpha;
    for (int64_t k = 0; k < count; ++k) {
        if (k >= 1 && k % quarter == 0) MarkPhase(QStringLiteral("q%1").arg(k / quarter));
        if (k % 500 == 0) CheckCancellation();
        const double t = static_cast<double>(k) / count;
        const float size = static_cast<float>((1 - t) * (1 - t) * (1 - t) * (set.maxSize - set.minSize) + set.minSize);
        const int x = Random(W), y = Random(H);
        if (!(transparency && PixA(ConstRow(src, y)[x]) < 10)) {
            double angle;
            size_t cell = 0;
            bool flat = mh <= 0;
            if (!flat) {
                const int cx = std::clamp(static_cast<int>(static_cast<int64_t>(x) * mw / W), 0, mw - 1);
                const int cy = std::clamp(static_cast<int>(static_cast<int64_t>(y) * mh / H), 0, mh - 1);
                cell = static_cast<size_t>(cy) * mw + cx;
                flat = mapStrength[cell] < 16;
            }
            angle = flat ? RandomReal() * 2 * M_PI : mapAngle[cell];
            int b = Random(kMarks);
            double rot = angle - markAngle[b] + (RandomReal() - 0.5) * 0.2;
            const uint32_t colour = ConstRow(src, y)[x];
            const uint32_t paintColour = Unpremultiply(colour);

            const double half = size * 0.5;
            const int reach = static_cast<int>(std::ceil(half * 1.414));
            const int r0 = std::max(0, y - reach), r1 = std::min(H - 1, y + reach);
            const int q0 = std::max(0, x - reach), q1 = std::min(W - 1, x + reach);
            const double scale = kCell / static_cast<double>(size);
            const int g = size > 20 ? set.scoringStep : 1;
            if (onLattice && g != step) {
                onLattice = false;
                lattice = {};
                latticeSource = {};
                laidInBands.Finish();
            }
            if (!onLattice) strokes.Settle(QRect(QPoint(q0, r0), QPoint(q1, r1)));
            scoring.source = onLattice ? latticeSource.data() : ConstRow(src, 0);
            scoring.sourceStride = onLattice ? latticeW : src.bytesPerLine() / 4;
            scoring.sourceDiv = onLattice ? g : 1;
            scoring.painting = onLattice ? lattice.data() : paint(0);
            scoring.paintingStride = onLattice ? latticeW : dest.bytesPerLine() / 4;
            scoring.paintingDiv = onLattice ? g : 1;
            scoring.paintColour = paintColour;
            scoring.x = x;
            scoring.y = y;
            scoring.r0 = r0;
            scoring.r1 = r1;
            scoring.q0 = q0;
            scoring.q1 = q1;
            scoring.step = g;
            scoring.scale = scale;
            int64_t gain = 0;
            for (int v = 0; v < set.variants; ++v) {
                if (v > 0) {
                    b = Random(kMarks);
                    rot = angle - markAngle[b] + (RandomReal() - 0.5) * 0.3;
                }
                scoring.cs = std::cos(-rot);
                scoring.sn = std::sin(-rot);
                const ScoringMark& m = scoringMarks[b];
                scoring.alpha = scoringAlpha.data() + m.offset;
                scoring.alphaLeft = m.left;
                scoring.alphaTop = m.top;
                scoring.alphaWidth = m.width;
                scoring.alphaHeight = m.height;
                scoring.sumLow = m.sumLow;
                scoring.sumHigh = m.sumHigh;
                scoring.differenceLow = m.differenceLow;
                scoring.differenceHigh = m.differenceHigh;
                std::copy(m.slantLow, m.slantLow + 4, scoring.slantLow);
                std::copy(m.slantHigh, m.slantHigh + 4, scoring.slantHigh);
                const StrokeScore score = ScoreStroke(scoring);
                gain = score.gain;
                const int64_t total = score.total, n = score.samples;
                if (gain <= 0 && !doClear && n >= 1 && total <= 18 * n) gain = 1;
                if (gain > 0) break;
            }
            if (gain > 0) {
                const BrushStamp* mark = &marks[b];
                if (onLattice) {
                    const PreparedStamp laid = PrepareStamp(W, H, *mark, x, y, rot, size, opacity, colour, &markCovered[b]);
                    PaintPreparedStampLattice(lattice.data(), latticeW, step, laid);
                    laidInBands.Add(laid);
                } else {
                    const PreparedStamp laid = PrepareStamp(W, H, *mark, x, y, rot, size, opacity, colour, &markCovered[b]);
                    strokes.Add(StampOverBox(W, H, x, y, size),
                                [paint, laid] { PaintPreparedStampRows(paint, laid, laid.box.top(), laid.box.bottom()); });
                }
            }
        }

        if (k % pushInterval == 0) {
            const uint32_t now = TickCount32();
            if (!preview && now - lastPush >= 201 && HasEffectHost()) {
                lastPush = now;
                laidInBands.Finish();
                strokes.Finish();
                const SharedPicture snap = MakeImage(dest.copy());
                const int prog = RoundI(static_cast<double>(k) / count * 100);
                if (snap)
                    Queue([snap, prog] {
                        if (!HostGet(false, [](IEffectHost& h) { return h.GetCancel(); })) ShowEffectImage(snap, prog);
                    });
            } else if (preview && now - lastPush >= 101) {
                lastPush = now;
                // The strokes are all laid only when this push takes a picture.
                SafeUpdatePreviewPrepared(&dest, RoundI(static_cast<double>(k) / count * 100), [&] {
                    laidInBands.Finish();
                    strokes.Finish();
                });
            }
        }
    }

    laidInBands.Finish();
    strokes.Finish();
    KeepSourceAlpha(dest, *source);
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else if (HasEffectHost()) {
        const SharedPicture finalSnap = MakeImage(dest.copy());
        Queue([finalSnap] {
            if (HostGet(false, [](IEffectHost& h) { return h.GetCancel(); })) return;
            if (finalSnap) ShowEffectImage(finalSnap, 101);
            HostDo([](IEffectHost& h) { h.RedrawCanvas(); });
        });
    }
}

} // namespace tq
