// Effect 301, Watercolor 2: flat washes grown from random seeds. Each region grows
// ring by ring over pixels of similar colour, keeps the part connected to its seed
// and is filled with its mean colour, a small random tint and the grain of the
// watercolour paper; small holes are closed. Later regions accept larger colour
// differences, so the picture fills up until the density parameter is reached. A
// brightness shift, darkened edges and a saturation change finish the painting.
#include "effects/painting/painting_effects.h"

#include "core/picture_repository.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "engine/kept_pictures.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tq {

namespace {

// Pixels with less alpha than this are never seeds, never enter a mean or a region, and are not
// painted.
constexpr int kOpaqueEnough = 128;
constexpr int kBand = 32;
// Flags of a pixel for the ring scans.
constexpr uint8_t kBlocked = 1;    // not opaque enough
constexpr uint8_t kPaintedBit = 2;
constexpr uint8_t kCandidate = 4;  // candidate of the current region

// Adding 127 before the division rounds to the nearest value: a channel of 150 at alpha 200 gives
// 30127 / 255 = 118, where plain division would give 117.
inline uint32_t PremulWord(int a, int r, int g, int b) {
    if (a == 255) return MakePix(255, r, g, b);
    return MakePix(a, (r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255);
}

// Applies f to the un-premultiplied colour of a visible painting pixel and stores it
// premultiplied again.
template <typename F>
inline void ChangeColour(uint32_t& p, F&& f) {
    const int a = PixA(p);
    if (a == 0) return;
    int r = PixR(p), g = PixG(p), b = PixB(p);
    if (a != 255) {
        const uint32_t u = Unpremultiply(p);
        r = PixR(u);
        g = PixG(u);
        b = PixB(u);
    }
    // f may push the channels out of range; they are clamped only afterwards, so f can add or
    // subtract freely.
    f(r, g, b);
    p = PremulWord(a, ClampByte(r), ClampByte(g), ClampByte(b));
}

// Painted channels stop at 254, so neither the tint nor the grain can make a pixel pure white: 250
// + 8 gives 254.
inline int Clamp254(int v) { return v < 0 ? 0 : (v > 254 ? 254 : v); }

} // namespace

// p1 sets how much gets painted, p2 the colour tolerance, p3 the brightness, p4 the strength of
// dark edges and p5 the saturation. The work goes on in a separate surface, and dest must already
// have the size of the source, otherwise it is left as it was.
void RegionGrowing(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    CheckCancellation();
    if (const std::shared_ptr<PictureRepository> repository = Repository()) {
        const SharedPicture texture = repository->VCLwatercolortexture.Get();
        LoadWatercolorTexturePixels(texture ? *texture : QImage());
    }
    // Taken after the texture is loaded above, and held for the whole call, since grain() reads
    // from it until the unpainted pixels are filled.
    const std::shared_ptr<const WatercolorTexelTable> tex = WatercolorTexels();
    // Texels darker than the mean lighten the paint and lighter ones darken it: a mean of 128 and
    // a texel of 94 give 34 * 75 / 255 = 10. The remainders repeat the paper over the picture and
    // need coordinates that are not negative.
    auto grain = [&tex](int a, int b) {
        if (!tex->ready) return 0;
        return ((tex->mean - static_cast<int>(tex->At(a % 1023, b % 767))) * 75) / 255;
    };

    const int Bs = Round255Percent(p3);
    const double Ef = p4 / 50.0;

    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    if (src.isNull()) return;
    const int W = src.width(), H = src.height();
    if (W < 4 || H < 4 || dest.width() != W || dest.height() != H) return;
    const size_t WH = static_cast<size_t>(W) * H;
    // Colours are compared and painted un-premultiplied; alpha is kept apart.
    const std::vector<uint32_t> plain = ReadPixelsUnpremul(src);
    if (plain.size() != WH) return;
    std::vector<uint8_t> alpha(WH);
    bool hasTransparency = false;
    for (size_t i = 0; i < WH; ++i) {
        alpha[i] = PixA(plain[i]);
        hasTransparency |= alpha[i] != 255;
    }
    CheckCancellation();

    // Smoothed source: mean of the similar, opaque-enough pixels of the 5 x 5 block.
    std::vector<uint32_t> sm(WH);
    ParallelForBands(0, H, kBand, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < W; ++x) {
                const size_t i = static_cast<size_t>(y) * W + x;
                const uint32_t c = plain[i];
                if (alpha[i] < kOpaqueEnough) {
                    sm[i] = c;
                    continue;
                }
                const int cr = PixR(c), cg = PixG(c), cb = PixB(c);
                // The pixel itself differs by 0 and is opaque enough here, so n is at least 1 and
                // the division below is never by zero. Differences are summed over the three
                // channels: 10 + 10 + 15 still counts as similar, one more does not.
                int n = 0, sr = 0, sg = 0, sb = 0;
                for (int yy = std::max(0, y - 2); yy <= std::min(H - 1, y + 2); ++yy)
                    for (int xx = std::max(0, x - 2); xx <= std::min(W - 1, x + 2); ++xx) {
                        const size_t j = static_cast<size_t>(yy) * W + xx;
                        if (alpha[j] < kOpaqueEnough) continue;
                        const uint32_t q = plain[j];
                        if (std::abs(static_cast<int>(PixR(q)) - cr) + std::abs(static_cast<int>(PixG(q)) - cg) +
                                std::abs(static_cast<int>(PixB(q)) - cb) > 35)
                            continue;
                        ++n;
                        sr += PixR(q);
                        sg += PixG(q);
                        sb += PixB(q);
                    }
                sm[i] = MakePix(PixA(c), sr / n, sg / n, sb / n);
            }
        }
    });
    CheckCancellation();

    QImage workSurf = MakeSurface(W, H);
    if (workSurf.isNull()) return;
    bool doClear = true;
    const QRect PR = CurrentPreviewRect();
    SharedPicture base;
    const SharedPicture brushBase = BrushBasePicture();
    if (HasEffectHost()) {
        Synchronize([&] {
            // A preview for which PreviewKeepsPicture() says no leaves doClear true without asking
            // the host.
            if (!preview || PreviewKeepsPicture(preview)) {
                doClear = HostGet(true, [](IEffectHost& host) { return host.EraseBackground(); });
                if (!doClear) {
                    const bool shown = HostGet(false, [](IEffectHost& host) { return bool(host.CurrentImage()); });
                    if (shown) base = brushBase ? brushBase : CurrentPictureFor(preview, PR);
                }
            }
        });
    }
    if (doClear) {
        // One pixel that is not fully opaque is enough for a transparent ground; a fully opaque
        // source gets white.
        workSurf.fill(hasTransparency ? 0u : 0xFFFFFFFFu);
    } else if (base) {
        QPainter p(&workSurf);
        p.drawImage(0, 0, *base);
    }
    base.reset();
    RowWriter rows(workSurf);
    auto px = [&](size_t i) -> uint32_t& { return rows(static_cast<int>(i / W))[i % W]; };

    // Bounds the loop even if hardly any region is kept: 640 x 480 allows 112001 attempts.
    const int64_t maxAttempts = static_cast<int64_t>(W + H) * 100 + 1;
    // The unit in which the painted area is measured. At 640 x 480 it is 2194 pixels; p1 = 50
    // gives a limit of 70, so growth ends at 71 * 2194 = 155774 pixels, about half the picture.
    // With p1 = 100 the limit of 140 lies beyond the whole picture there, and only a lack of seeds
    // or attempts ends the loop.
    const int64_t minArea = std::max<int64_t>(1, static_cast<int64_t>(WH) / 140);
    const int64_t paintLimit = RoundI(p1 * 1.4);
    // Divides the growth of the tolerance: a preview reaches after 32 attempts what a full run
    // reaches after 512, so it fills up in far fewer steps.
    const int D = preview ? 32 : 512;
    // painted lasts for the whole run. marks serves one attempt: 0 is untouched, 1 a candidate, 2
    // a pixel connected to the seed.
    std::vector<uint8_t> painted(WH, 0), marks(WH, 0);
    std::vector<int32_t> candidates, region;
    candidates.reserve(4096);
    region.reserve(4096);
    int64_t paintedCount = 0;
    // Seeds and tints come from this one sequence, so the number and order of draws decide the
    // picture: one more draw anywhere changes what follows it.
    LcgRandom& rng = CurrentRandom();

    // What the ring scans read, in rows and again in columns (transposed), so that
    // both kinds of side run through memory in order.
    std::vector<uint8_t> rowState(WH), colState(WH);
    std::vector<uint32_t> smT(WH);
    ParallelForBands(0, W, kBand, [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < H; ++y) {
                // With W = 10 and H = 5, pixel (3, 2) is 23 in rows and 17 in the transposed
                // layout. Each band writes only its own columns, which are separate stretches of
                // smT and colState.
                const size_t i = static_cast<size_t>(y) * W + x, t = static_cast<size_t>(x) * H + y;
                smT[t] = sm[i];
                colState[t] = alpha[i] < kOpaqueEnough ? kBlocked : 0;
            }
    });
    for (size_t i = 0; i < WH; ++i) rowState[i] = alpha[i] < kOpaqueEnough ? kBlocked : 0;

    // Keeps the surface, painted and both scan layouts in step. It must be called only for a pixel
    // not painted yet, or paintedCount would count it twice.
    auto paintPixel = [&](size_t i, int r, int g, int b, int t) {
        px(i) = PremulWord(alpha[i], Clamp254(r + t), Clamp254(g + t), Clamp254(b + t));
        painted[i] = 1;
        rowState[i] |= kPaintedBit;
        colState[(i % W) * H + i / W] |= kPaintedBit;
        ++paintedCount;
    };
    // The list lets the end of the attempt undo the marks. A corner of a ring is read by a row
    // scan and a column scan; the flag set in both layouts keeps it from being listed twice.
    auto addCandidate = [&](size_t i) {
        marks[i] = 1;
        rowState[i] |= kCandidate;
        colState[(i % W) * H + i / W] |= kCandidate;
        candidates.push_back(static_cast<int32_t>(i));
    };

    for (int64_t k = 0; k < maxAttempts; ++k) {
        CheckCancellation();
        if (k % 256 == 0) {
            const int pct = static_cast<int>(std::min<int64_t>(84, paintedCount * 85 / std::max<int64_t>(1, WH)));
            if (preview) {
                SafeUpdatePreview(&workSurf, pct);
            } else {
                SafeUpdateProgress(pct);
                if (HasEffectHost()) {
                    // The surface is painted further while the queued call waits, so the call gets
                    // a copy.
                    const SharedPicture snap = MakeImage(workSurf.copy());
                    if (snap) Queue([snap] { ShowEffectImage(snap, -1); });
                }
            }
        }
        // Seed.
        int sx = -1, sy = -1;
        // Near-white pixels, with all channels at 250 or more, do not start a region. When 501
        // draws find no seed the painting ends, though a few free pixels may remain: with 1 pixel
        // in 100 still usable, that happens in about 0.7 % of searches.
        for (int tr = 0; tr < 501; ++tr) {
            const int x = rng.Next(W);
            const int y = rng.Next(H);
            const size_t i = static_cast<size_t>(y) * W + x;
            const uint32_t c = sm[i];
            if (alpha[i] >= kOpaqueEnough && !painted[i] && (PixR(c) < 250 || PixG(c) < 250 || PixB(c) < 250)) {
                sx = x;
                sy = y;
                break;
            }
        }
        if (sx < 0) break;
        if (paintedCount / minArea > paintLimit) break;

        const size_t seed = static_cast<size_t>(sy) * W + sx;
        const uint32_t c0 = sm[seed];
        const int r0 = PixR(c0), g0 = PixG(c0), b0 = PixB(c0);
        addCandidate(seed);

        // Rings.
        const int maxR = std::max({sx, W - 1 - sx, sy, H - 1 - sy});
        // Grows with each attempt, kept or not: p2 = 20 adds 21 * 1000 / 512 = 41 at attempt 1000
        // of a full run. The product is formed in 64 bits.
        const int tolBase = static_cast<int>((static_cast<int64_t>(p2 + 1) * k) / D);
        int lastRing = 0;
        for (int r = 1; r <= maxR; ++r) {
            lastRing = r;
            // The tolerance tightens by one per ring down to a floor, so pixels far from the seed
            // must match it more closely. With p2 = 20 and tolBase 0 it is 20 at ring 1 and 3 from
            // ring 18 on.
            const int T = std::max(p2 - r, p2 / 8) + 1 + tolBase;
            // One side of the ring, clipped to the picture: `n` pixels from `first` on,
            // `step` apart in the row-major index, read from a layout whose pixels of
            // the side lie next to each other (rows, or the transposed columns).
            auto scan = [&](const uint8_t* st, const uint32_t* col, size_t first, size_t step, int n) {
                // Each fitting pixel becomes a candidate, but the result is only the longest run
                // of them, so scattered matches do not keep a ring alive.
                int run = 0, longest = 0;
                for (int s = 0; s < n; ++s) {
                    const uint8_t f = st[s];
                    if (f & kBlocked) {
                        run = 0;
                        continue;
                    }
                    // Painted pixels neither end a run nor add to it, so a region can grow across
                    // an earlier one: 3 fitting, 5 painted and 2 fitting pixels make a run of 5.
                    if (f & kPaintedBit) continue;
                    const uint32_t q = col[s];
                    if (std::abs(static_cast<int>(PixR(q)) - r0) + std::abs(static_cast<int>(PixG(q)) - g0) +
                            std::abs(static_cast<int>(PixB(q)) - b0) >= T) {
                        run = 0;
                        continue;
                    }
                    if (!(f & kCandidate)) addCandidate(first + s * step);
                    longest = std::max(longest, ++run);
                }
                return longest;
            };
            const int xa = std::max(0, sx - r), xb = std::min(W - 1, sx + r);
            const int ya = std::max(0, sy - r), yb = std::min(H - 1, sy + r);
            int S = 0;
            for (const int y : {sy - r, sy + r})
                if (y >= 0 && y < H) {
                    const size_t at = static_cast<size_t>(y) * W + xa;
                    S += scan(rowState.data() + at, sm.data() + at, at, 1, xb - xa + 1);
                }
            for (const int x : {sx - r, sx + r})
                if (x >= 0 && x < W) {
                    const size_t at = static_cast<size_t>(x) * H + ya;
                    // The side is read from the transposed layout at x * H + ya, while the
                    // candidates need row-major indices, which start at ya * W + x and go down a
                    // row with each W.
                    S += scan(colState.data() + at, smT.data() + at, static_cast<size_t>(ya) * W + x, W, yb - ya + 1);
                }
            // S adds the longest runs of up to four sides; a side outside the picture adds
            // nothing. The ring that fails here has already given its candidates and is counted in
            // lastRing.
            if ((r < 20 && S < 4) || (r >= 20 && S < 11)) break;
        }

        bool keep = lastRing >= 8;
        if (keep) {
            // The candidates 4-connected to the seed.
            region.clear();
            // Marked before the search so that no neighbour queues the seed again.
            marks[seed] = 2;
            region.push_back(static_cast<int32_t>(seed));
            // region is both the queue and the result. It grows during the loop, so it is walked
            // by index: push_back may move its storage.
            for (size_t q = 0; q < region.size(); ++q) {
                const int i = region[q];
                const int x = i % W, y = i / W;
                auto visit = [&](int j) {
                    if (marks[j] == 1) {
                        marks[j] = 2;
                        region.push_back(j);
                    }
                };
                // The edge tests keep i - 1 and i + 1 from slipping into the neighbouring row, and
                // i - W and i + W inside the arrays.
                if (x > 0) visit(i - 1);
                if (x < W - 1) visit(i + 1);
                if (y > 0) visit(i - W);
                if (y < H - 1) visit(i + W);
            }
            keep = region.size() >= 4;
        }
        if (keep) {
            int64_t sr = 0, sg = 0, sb = 0;
            int bx0 = W, by0 = H, bx1 = -1, by1 = -1;
            for (int i : region) {
                const uint32_t q = sm[i];
                sr += PixR(q);
                sg += PixG(q);
                sb += PixB(q);
                const int x = i % W, y = i / W;
                bx0 = std::min(bx0, x);
                bx1 = std::max(bx1, x);
                by0 = std::min(by0, y);
                by1 = std::max(by1, y);
            }
            const int64_t n = static_cast<int64_t>(region.size());
            // The tint runs from -8 to 15, so regions become lighter more often than darker. It is
            // drawn only for regions that are kept.
            const int tint = rng.Next(24) - 8;
            const int mr = Clamp254(static_cast<int>(sr / n) + tint), mg = Clamp254(static_cast<int>(sg / n) + tint),
                      mb = Clamp254(static_cast<int>(sb / n) + tint);
            for (int i : region) {
                const int x = i % W, y = i / W;
                // The mean colour and the seed shift the place read from the paper, so that
                // neighbouring regions usually show different parts of it.
                paintPixel(i, mr, mg, mb, grain(mr + sx + x, mr + sy + y));
            }
            // Close small holes inside the region.
            for (int y = by0 + 2; y <= by1 - 2; ++y)
                for (int x = bx0 + 2; x <= bx1 - 2; ++x) {
                    const size_t i = static_cast<size_t>(y) * W + x;
                    if (alpha[i] < kOpaqueEnough || painted[i]) continue;
                    // A free pixel is filled, whatever its colour, when 8 or more of the 25 around
                    // it belong to the region. Filled pixels do not get mark 2, so one filled hole
                    // does not help to fill the next. The loops stay 2 pixels inside the region's
                    // box, which keeps the block within the picture.
                    int count = 0;
                    for (int yy = y - 2; yy <= y + 2; ++yy)
                        for (int xx = x - 2; xx <= x + 2; ++xx) count += marks[static_cast<size_t>(yy) * W + xx] == 2;
                    if (count >= 8) paintPixel(i, mr, mg, mb, grain(mr + sx + x, mr + sy + y));
                }
        }
        // Only the touched pixels are reset, which is much cheaper than clearing whole arrays at
        // each attempt. The connected pixels were candidates too, so no mark or flag reaches the
        // next attempt.
        for (int i : candidates) {
            marks[i] = 0;
            rowState[i] &= ~kCandidate;
            colState[static_cast<size_t>(i % W) * H + i / W] &= ~kCandidate;
        }
        candidates.clear();
    }

    CheckCancellation();
    if (preview) SafeUpdatePreview(&workSurf, 85);
    else SafeUpdateProgress(85);

    // On a cleared ground, pixels no region reached get their own smoothed colour with grain. They
    // stay unmarked in painted; affected() lets them through because of doClear. Over a kept
    // picture they go on showing that picture.
    if (doClear) {
        ParallelForBands(0, H, kBand, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < W; ++x) {
                    const size_t i = static_cast<size_t>(y) * W + x;
                    if (painted[i] || alpha[i] < kOpaqueEnough) continue;
                    const uint32_t c = sm[i];
                    const int t = grain(x, y);
                    rows(y)[x] = PremulWord(alpha[i], Clamp254(PixR(c) + t), Clamp254(PixG(c) + t), Clamp254(PixB(c) + t));
                }
        });
    }
    // Over a kept picture the finishing steps change only pixels painted in this run.
    auto affected = [&](size_t i, uint32_t p) { return PixA(p) >= 10 && (painted[i] || doClear); };

    CheckCancellation();
    if (Bs != 127) {
        // 127 is neutral: a Bs of 255 adds 128 to each channel, a Bs of 0 takes 127 away.
        const int delta = Bs - 127;
        ParallelForBands(0, H, kBand, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* row = rows(y);
                for (int x = 0; x < W; ++x)
                    if (affected(static_cast<size_t>(y) * W + x, row[x]))
                        ChangeColour(row[x], [delta](int& r, int& g, int& b) {
                            r += delta;
                            g += delta;
                            b += delta;
                        });
            }
        });
    }
    if (preview) SafeUpdatePreview(&workSurf, 90);
    else SafeUpdateProgress(90);

    if (Ef > 0.01) {
        // The most a channel can be darkened: p4 = 50 gives 65.
        const int cap = RoundI(Ef * 65.0);
        std::vector<uint8_t> edge(WH, 0);
        auto opaque = [&](int x, int y) { return alpha[static_cast<size_t>(y) * W + x] >= kOpaqueEnough; };
        // The outermost rows and columns are left out because the 3 x 3 block would reach past the
        // picture; their edge stays 0.
        ParallelForBands(1, H - 1, kBand, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 1; x < W - 1; ++x) {
                    // Next to a pixel that is not opaque enough no edge is measured, so the
                    // outline of a transparent area is not darkened for its own sake.
                    if (!opaque(x, y) || !opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) ||
                        !opaque(x, y + 1))
                        continue;
                    auto at = [&](int xx, int yy) { return sm[static_cast<size_t>(yy) * W + xx]; };
                    int e = 0;
                    // Sobel gradients of the three colour bytes, across and down, averaged over
                    // the six values. An upright step of 30 in each channel gives 3 * 120 / 6 =
                    // 60.
                    for (int shift = 0; shift <= 16; shift += 8) {
                        auto ch = [&](int xx, int yy) { return static_cast<int>((at(xx, yy) >> shift) & 0xFF); };
                        const int gx = ch(x + 1, y - 1) + 2 * ch(x + 1, y) + ch(x + 1, y + 1) - ch(x - 1, y - 1) -
                                       2 * ch(x - 1, y) - ch(x - 1, y + 1);
                        const int gy = ch(x - 1, y + 1) + 2 * ch(x, y + 1) + ch(x + 1, y + 1) - ch(x - 1, y - 1) -
                                       2 * ch(x, y - 1) - ch(x + 1, y - 1);
                        e += std::abs(gx) + std::abs(gy);
                    }
                    e /= 6;
                    const uint32_t c = at(x, y);
                    const int lum = (PixR(c) + PixG(c) + PixB(c)) / 3;
                    // Dark pixels get stronger edges: an e of 60 stays 60 at a brightness of 100
                    // but becomes 128 * 60 / 256 = 30 at 228.
                    edge[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(std::min(cap, ((356 - lum) * e) / 256));
                }
        });
        // A pass of its own, because it reads the edge values of neighbouring rows, which may
        // belong to another band.
        ParallelForBands(1, H - 1, kBand, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* row = rows(y);
                for (int x = 1; x < W - 1; ++x) {
                    const size_t i = static_cast<size_t>(y) * W + x;
                    const int v = edge[i];
                    if (v < 8 || !(painted[i] || doClear)) continue;
                    int strong = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if ((dx || dy) && edge[i + static_cast<ptrdiff_t>(dy) * W + dx] >= 8) ++strong;
                    // Fewer than three marked neighbours means a speck and not a line, and is left
                    // alone.
                    if (strong < 3) continue;
                    ChangeColour(row[x], [v](int& r, int& g, int& b) {
                        r -= v;
                        g -= v;
                        b -= v;
                    });
                }
            }
        });
    }

    CheckCancellation();
    if (p5 != 50) {
        // Comes to p5 / 50: 0 leaves only grey, 50 would change nothing and 100 doubles the
        // distance from grey.
        const double f = (2.0 * p5 - 100.0) / 100.0 + 1.0;
        ParallelForBands(0, H, kBand, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint32_t* row = rows(y);
                for (int x = 0; x < W; ++x)
                    if (affected(static_cast<size_t>(y) * W + x, row[x]))
                        ChangeColour(row[x], [f](int& r, int& g, int& b) {
                            // The weights add up to 1, so grey pixels keep their value. For (200,
                            // 100, 100) lum is 129.9, and f = 1.5 gives (235, 85, 85).
                            const double lum = 0.587 * g + 0.299 * r + 0.114 * b;
                            r = RoundI(lum + (r - lum) * f);
                            g = RoundI(lum + (g - lum) * f);
                            b = RoundI(lum + (b - lum) * f);
                        });
            }
        });
    }

    // dest is first written here; the previews before this point showed workSurf.
    CopyIntoSurface(dest, workSurf);
    if (preview) SafeUpdatePreview(&dest, 101);
    else SafeUpdateProgress(101);
}

} // namespace tq
