/*
 * Paints by trial: each round draws candidate rectangles, scores them on a reduced working picture
 * and keeps at most one, the one that lowers the summed error furthest. A kept stroke goes flat
 * into destBmp at once and as a brush stamp onto the full-size canvas in the background, so
 * scoring need not wait for stamping. The error plane must match destBmp at every scoring, hence
 * its update after each stroke, change of scale and refresh from the canvas. Random draws stay on
 * the calling thread; the team does geometry and integer sums, which do not depend on how rows are
 * split.
 */
#include "effects/oldpaint/op_palette_knife.h"

#include "effects/oldpaint/knife_stamp.h"
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/op_async.h"
#include "effects/oldpaint/op_resize.h"
#include "effects/oldpaint/op_team.h"
#include "effects/oldpaint/painter_hooks.h"
#include "gfx/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tq {

namespace {

// The scale before the first pass, used for the size check, the canvas and the pass count. Pass 0
// already switches to 5, since (100 - 0) / 20 = 5.
constexpr int32_t kStartScale = 7;
constexpr int64_t kThreshold = 96;        // least mean improvement of a kept stroke
// In units of SquaredError: a difference of 70 in each byte gives 4900 and ends the search, 69
// gives 4761 and does not.
constexpr int32_t kEarlyStop = 4800;      // a trial point this far off ends the search
constexpr int64_t kReferencePixels = 275217;

// The largest result is 255 * 255 = 65025, so it fits the uint16_t entries of the error plane.
int32_t SquaredError(const uint8_t* s, const uint8_t* d) {
    const int32_t e1 = s[1] - d[1], e2 = s[2] - d[2], e0 = s[0] - d[0];
    return (e1 * e1 + e2 * e2 + e0 * e0) / 3;
}

// The stroke divisor of `sside` for pass p of `passes`.
int32_t CrossDivisor(int32_t p, int32_t passes) {
    // With 100 passes the divisor is 2 for passes 0-29, 16 for 30-49, 3 for 50-69, 12 for 70-79
    // and 5 after that. A larger divisor permits thinner strokes: lside 60 gives a least width of
    // 31 with 2, but 4 with 16.
    if (p < 3 * passes / 10) return 2;
    if (p < 5 * passes / 10) return 16;
    if (p < 7 * passes / 10) return 3;
    if (p < 8 * passes / 10) return 12;
    return 5;
}

} // namespace

void KnifeErrorPlane(const OPImage& source, const OPImage& dest, std::vector<uint16_t>& plane) {
    plane.resize(size_t(dest.W) * size_t(dest.H));
    KnifeErrorPlaneRect(source, dest, plane, 0, 0, dest.W - 1, dest.H - 1);
}

void KnifeErrorPlaneRect(const OPImage& source, const OPImage& dest, std::vector<uint16_t>& plane, int32_t x0,
                         int32_t y0, int32_t x1, int32_t y1) {
    // Callers pass the raw corners of a quad, which may lie outside the picture.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, dest.W - 1), y1 = std::min(y1, dest.H - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* s = source.Row(y);
        const uint8_t* d = dest.Row(y);
        uint16_t* out = plane.data() + size_t(y) * size_t(dest.W);
        for (int32_t x = x0; x <= x1; ++x) out[x] = uint16_t(SquaredError(s + size_t(x) * 3, d + size_t(x) * 3));
    }
}

void EvalCandidates(const std::vector<KnifeCandidate>& cands, int32_t n, int32_t y0, int32_t y1, const OPImage& source,
                    const OPImage& dest, const std::vector<uint16_t>& beforePlane, OPImage& scratch,
                    std::vector<KnifePart>& parts, int32_t base) {
    const int32_t dw = dest.W;
    // Candidates are rivals, not layers: each is painted, measured and wiped from the scratch
    // before the next one, so all are judged against the same dest.
    for (int32_t c = 0; c < n; ++c) {
        const KnifeCandidate& k = cands[size_t(c)];
        FillQuadRows(scratch, k.P, k.Col, dw, y0, y1);
        const uint8_t c0 = uint8_t(k.Col), c1 = uint8_t(k.Col >> 8), c2 = uint8_t(k.Col >> 16);
        const uint8_t colour[3] = {c0, c1, c2};
        int64_t before = 0, after = 0;
        int32_t cnt = 0;
        const int32_t ya = std::max(k.Box.miny, y0), yb = std::min(k.Box.maxy, y1 - 1);
        // The scratch is wider than the working picture, so a 4-byte read at any of
        // its pixels stays inside the row: one compare a pixel.
        const uint32_t want = uint32_t(c0) | uint32_t(c1) << 8 | uint32_t(c2) << 16;
        for (int32_t y = ya; y <= yb; ++y) {
            const uint8_t* t = scratch.Row(y);
            const uint8_t* s = source.Row(y);
            const uint16_t* e = beforePlane.data() + size_t(y) * size_t(dw);
            for (int32_t x = k.Box.minx; x <= k.Box.maxx; ++x) {
                const size_t i = size_t(x) * 3;
                uint32_t got;
                std::memcpy(&got, t + i, 4);
                // On a little-endian machine bytes 0 to 2 land in the low 24 bits; the mask drops
                // the fourth byte, which is not part of this pixel. Coverage is recognised by
                // colour alone, so a pixel in the box that already held this colour counts too.
                if ((got & 0xFFFFFFu) != want) continue;
                after += SquaredError(s + i, colour);
                before += e[x];
                ++cnt;
            }
        }
        parts[size_t(base + c)] = {before, after, cnt};
        const int32_t xa = std::max(k.Box.minx - 1, 0), xb = k.Box.maxx;
        // Without this an empty span would turn into a huge size_t length in the memcpy.
        if (xb < xa) continue;
        // The restore reaches one row above and one column left of the box, but is held to y0 so
        // that bands running at the same time do not write each other's rows.
        for (int32_t y = std::max({k.Box.miny - 1, 0, y0}); y <= yb; ++y)
            std::memcpy(scratch.Row(y) + size_t(xa) * 3, dest.Row(y) + size_t(xa) * 3, size_t(xb - xa + 1) * 3);
    }
}

void OldPainting4(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                  const OPProgress& progress, const OPBrushList& brushes, const OPStrokeProc& strokes) {
    OldPainting4Observed(src, dst, p1, p2, p3, p4, p5, progress, brushes, strokes, {});
}

void OldPainting4Observed(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                          const OPProgress& progress, const OPBrushList& brushes, const OPStrokeProc& strokes,
                          const PaletteKnifeObserver& observer) {
    LoadOldBrushes();
    // Holds pointers, so the brush list has to stay alive and unchanged for the whole run.
    std::vector<const OPBrush*> kit;
    if (!brushes.empty()) {
        for (const OPBrush& b : brushes) kit.push_back(&b);
    } else {
        for (size_t i = 1; i < OldBrushes().size(); ++i) kit.push_back(&OldBrushes()[i]);
    }

    int32_t scale = kStartScale;
    OPImage sourceBmp, destBmp, tempBmp;
    const int32_t sw0 = src.W / kStartScale, sh0 = src.H / kStartScale;
    // Four working pixels at the coarsest scale also keep the range dw - 2 of the position draws
    // positive at every later scale.
    if (sw0 < 4 || sh0 < 4) {
        dst = src;
        return;
    }
    sourceBmp.SetSize(sw0, sh0);
    ResizeBilinear(src, sourceBmp);
    destBmp.SetSize(sw0, sh0);
    LcgRandom rnd{static_cast<uint32_t>(OPSeed(1969))};
    int32_t refresh = 1;

    int32_t passes = 8 * p3 + 1;
    auto sizes = [&](int32_t& minSize, int32_t& maxSize) {
        // The + 1 keeps sizes above zero. With p1 = 40 and p2 = 100, scale 5 gives 9 and 21, scale
        // 1 gives 41 and 101. If the limits are crossed, the longest becomes one more than the
        // shortest.
        minSize = p1 / scale + 1;
        maxSize = p2 / scale + 1;
        if (minSize > maxSize) maxSize = minSize + 1;
    };
    int32_t minSize = 0, maxSize = 0;
    sizes(minSize, maxSize);
    // Pass count grows with the square root of the area: four times the reference pixels doubles
    // it. At g = 1, p3 = 50 gives 401, then 40100 / 100 + 1 = 402. The final + 1 keeps passes at 1
    // or more, so the divisions by it below are defined.
    const double g = std::sqrt(double(scale) * scale * double(sw0) * sh0 / double(kReferencePixels));
    passes = int32_t(std::floor(100.0 * g * passes)) / 100 + 1;

    // Rounding up by one more block makes both pictures larger than src each way: a width of 100
    // gives 7 * (14 + 1) = 105. That is also what keeps tempBmp wider than any working picture, as
    // EvalCandidates requires.
    tempBmp.SetSize(kStartScale * (sw0 + 1), kStartScale * (sh0 + 1));
    tempBmp.Fill(255);
    OPImage canvas;
    canvas.SetSize(tempBmp.W, tempBmp.H);
    canvas.Fill(255);
    destBmp.Fill(255);
    if (progress) progress(0, canvas);

    std::vector<uint16_t> errors;  // destBmp's error plane against sourceBmp
    KnifeErrorPlane(sourceBmp, destBmp, errors);
    // The reserve of 1 leaves one thread of the effect's allowance for the background stamps.
    OPTeam team(1);
    OPAsync async;
    std::vector<KnifeCandidate> cands;
    std::vector<KnifePart> parts;

    for (int32_t p = 0; p <= passes; ++p) {
        if (scale >= 2) {
            // By percentage of passes done: 0 gives scale 5, 1-20 gives 4, 21-40 gives 3, 41-60
            // gives 2 and 61 or more gives 1. In very short runs the quotient can reach 0, which
            // is raised to 1.
            const int32_t next = (100 - (p * 100 / passes)) / 20;
            if (next != scale) {
                scale = next <= 0 ? 1 : next;
                sourceBmp.SetSize(src.W / scale, src.H / scale);
                // destBmp is both source and target of the change of scale, so the painting
                // travels through tempBmp: enlarged there, then sampled at the new size.
                ResizeBilinear(destBmp, tempBmp);
                destBmp.SetSize(sourceBmp.W, sourceBmp.H);
                ResizeNearest(tempBmp, destBmp);
                ResizeBilinear(src, sourceBmp);
                sizes(minSize, maxSize);
                KnifeErrorPlane(sourceBmp, destBmp, errors);
            }
        }
        const int32_t dw = destBmp.W, dh = destBmp.H;
        if (observer.pass) observer.pass(p, passes, scale, dw, dh);

        // The loop includes its upper bound, so a pass has 2 rounds at the start and 17 at the
        // end.
        const int32_t rounds = p * 15 / passes + 1;
        for (int32_t k = 0; k <= rounds; ++k) {
            int64_t best = 0;
            const int32_t nc = p > passes / 4 ? 7 * p5 : p5;
            // The extra two leave something to choose from when p5 is 0. With p5 = 100 a round has
            // 102 candidates, and 702 once a quarter of the passes is over.
            const int32_t n = nc + 2;
            if (cands.size() < size_t(n)) cands.resize(size_t(n));
            const int32_t trials = p * 8 / passes;
            for (int32_t c = 0; c < n; ++c) {
                KnifeCandidate& cand = cands[size_t(c)];
                int32_t x = rnd.Next(dw - 2) + 2, y = rnd.Next(dh - 2) + 2;
                int32_t e = 0;
                // Takes the worst of 1 to 9 sampled points, more as the run goes on. The early
                // stop makes the number of draws depend on the picture, so this loop cannot be
                // split among threads without changing the result.
                for (int32_t t = 0; t <= trials; ++t) {
                    const int32_t tx = rnd.Next(dw - 2) + 2, ty = rnd.Next(dh - 2) + 2;
                    const int32_t te = SquaredError(sourceBmp.Row(ty) + size_t(tx) * 3, destBmp.Row(ty) + size_t(tx) * 3);
                    if (te > e) e = te, x = tx, y = ty;
                    if (e > kEarlyStop) break;
                }
                int32_t lside;
                // The first quarter uses one fixed, broad length. After that the random part
                // shrinks: with passes 100, p 50, maxSize 20 and minSize 3, the length is 3 to 12.
                if (p >= passes / 4)
                    lside = rnd.Next((passes - p) * maxSize) / passes + minSize;
                else
                    lside = std::min(std::max(std::max(sourceBmp.W, sourceBmp.H) / 10, 3 * maxSize), 512);
                const int32_t sside = rnd.Next(lside) + lside / CrossDivisor(p, passes) + 1;
                const uint8_t* sp = sourceBmp.Row(y) + size_t(x) * 3;
                cand.X = x;
                cand.Y = y;
                cand.lside = lside;
                cand.sside = sside;
                cand.Col = uint32_t(sp[0]) | uint32_t(sp[1]) << 8 | uint32_t(sp[2]) << 16;
                cand.Angle = rnd.Next(360);
            }

            // Tasks of 32 candidates, each writing its own entries: n = 102 makes 4 tasks, the
            // last covering 96 to 101.
            team.Run((n + 31) / 32, [&](int32_t i) {
                const int32_t last = std::min(32 * i + 31, n - 1);
                for (int32_t c = 32 * i; c <= last; ++c) {
                    KnifeCandidate& cand = cands[size_t(c)];
                    QuadCorners(cand.P, cand.Box, cand.X, cand.Y, cand.lside, cand.sside, cand.Angle);
                    cand.Box.minx = std::max(cand.Box.minx, 0);
                    cand.Box.miny = std::max(cand.Box.miny, 0);
                    cand.Box.maxx = std::min(cand.Box.maxx, dw - 1);
                    cand.Box.maxy = std::min(cand.Box.maxy, dh - 1);
                }
            });

            int64_t area = 0;
            for (int32_t c = 0; c < n; ++c) {
                const KnifeBox& b = cands[size_t(c)].Box;
                area += int64_t(b.maxx - b.minx + 1) * (b.maxy - b.miny + 1);
            }
            // Small rounds are scored on the caller. Holding the count to dh gives every band at
            // least one row.
            const int32_t bands = area >= 8000 && team.Size() >= 2 ? std::min(2 * team.Size(), dh) : 1;
            if (parts.size() < size_t(bands) * size_t(n)) parts.resize(size_t(bands) * size_t(n));

            if (bands == 1) {
                EvalCandidates(cands, n, 0, dh, sourceBmp, destBmp, errors, tempBmp, parts, 0);
            } else {
                team.Run(bands, [&](int32_t b) {
                    // One band's end is the next one's start, and each band fills its own n slots
                    // of parts, so no locking is needed.
                    EvalCandidates(cands, n, b * dh / bands, (b + 1) * dh / bands, sourceBmp, destBmp, errors, tempBmp,
                                   parts, b * n);
                });
            }

            int32_t chosen = -1;
            for (int32_t c = 0; c < n; ++c) {
                // Starting at 1 avoids a division by zero for a candidate that covered nothing. A
                // gain of 9700 over 99 pixels gives 9700 / 100 = 97 and passes; 9600 gives 96 and
                // does not.
                int64_t bsum = 0, asum = 0, cnt = 1;
                for (int32_t b = 0; b < bands; ++b) {
                    const KnifePart& part = parts[size_t(b * n + c)];
                    bsum += part.Before;
                    asum += part.After;
                    cnt += part.Cnt;
                }
                // The mean gain only admits a candidate; the total gain ranks it, which favours
                // larger strokes. On a tie the earlier candidate stays.
                if ((bsum - asum) / cnt > kThreshold && bsum - asum > best) {
                    best = bsum - asum;
                    chosen = c;
                }
            }
            if (observer.round) observer.round(cands, n, chosen);

            if (chosen >= 0) {
                const KnifeCandidate& cand = cands[size_t(chosen)];
                const OPBrush& brush = *kit[size_t(rnd.Next(int32_t(kit.size())))];
                KnifeQuad q;
                KnifeBox box;
                // Worked out again to get the stroke's own box, since cand.Box has been cut to the
                // working picture.
                QuadCorners(q, box, cand.X, cand.Y, cand.lside, cand.sside, cand.Angle);
                FillQuad(destBmp, q, uint8_t(cand.Col), uint8_t(cand.Col >> 8), uint8_t(cand.Col >> 16));
                // The quad painted nothing outside its corners' box.
                int32_t qx0 = q[0].X, qx1 = q[0].X, qy0 = q[0].Y, qy1 = q[0].Y;
                for (const KnifePoint& c : q) {
                    qx0 = std::min(qx0, c.X), qx1 = std::max(qx1, c.X);
                    qy0 = std::min(qy0, c.Y), qy1 = std::max(qy1, c.Y);
                }
                KnifeErrorPlaneRect(sourceBmp, destBmp, errors, qx0, qy0, qx1, qy1);
                // The previous stamp must be finished before the canvas is touched again; this
                // also keeps stamps in the order they were chosen.
                async.Wait();
                CopyRect(canvas, tempBmp, scale * box.minx, scale * box.miny, scale * box.maxx + 1,
                         scale * box.maxy + 1);
                if (observer.stamp) observer.stamp(brush);
                async.Start(StampJob(canvas, int32_t((cand.Col >> 16) & 255), int32_t((cand.Col >> 8) & 255),
                                     int32_t(cand.Col & 255), brush, double(scale) * cand.X, double(scale) * cand.Y,
                                     double(scale) * cand.lside, double(scale) * cand.sside, cand.Angle, p4));
                if (strokes)
                    strokes(QuadCornersExact(double(scale) * cand.X, double(scale) * cand.Y, double(scale) * cand.lside,
                                             double(scale) * cand.sside, cand.Angle),
                            cand.Col & 0xFFFFFFu);
            }
            if (progress && k % 8 == 0) {
                // The callback is handed the canvas itself, so no stamp may be in progress.
                async.Wait();
                progress(std::min(p * 100 / passes, 99), canvas);
            }
        }
        // Replaces the flat quads in destBmp by the reduced canvas, so later strokes are scored
        // against what the brushes really left. First due at an eighth of the run, and at most
        // once a pass: with 160 passes, at pass 20, then every 10.
        if (p * 16 / passes > refresh) {
            ++refresh;
            async.Wait();
            ResizeBilinear(canvas, destBmp);
            KnifeErrorPlane(sourceBmp, destBmp, errors);
        }
    }
    async.Wait();

    dst = {};
    dst.SetSize(src.W, src.H);
    // The canvas is larger than the source, so just its top left part is taken.
    for (int32_t y = 0; y < src.H; ++y) std::memcpy(dst.Row(y), canvas.Row(y), size_t(src.W) * 3);
}

} // namespace tq
