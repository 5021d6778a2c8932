#include "hq_copies.h"

#include "core/debug_log.h"
#include "gfx/resample.h"
#include "gfx/rounding.h"

#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Draws the part `from` of `src` into the rectangle `to` of `dst`, sampled with the
// filter at the mapped positions (no widening when shrinking, as a GPU draw does).
void DrawRect(QImage& dst, const QImage& src, const QRectF& from, const QRectF& to, ResampleFilter filter) {
    // The translation puts the corner of `from` on the corner of `to`. All of `src` goes through
    // the map, so pixels around `from` stay out of sight only where `to` reaches the edge of
    // `dst`.
    const double kx = to.width() / from.width(), ky = to.height() / from.height();
    const QTransform map(kx, 0, 0, ky, to.left() - from.left() * kx, to.top() - from.top() * ky);
    DrawImageTransformed(dst, src, map, filter, 1.0f, false);
}

// The pixels of `src` from (x, y) on, w × h of them, with the picture's edge pixels
// repeated outside it, so that a draw from it covers its whole destination and
// samples clamped at the picture's edges.
QImage ClampedPatch(const QImage& src, int x, int y, int w, int h) {
    QImage patch = MakeSurface(w, h);
    if (patch.isNull()) return patch;
    const RowWriter row(patch);
    for (int j = 0; j < h; ++j) {
        const uint32_t* in = ConstRow(src, std::clamp(y + j, 0, src.height() - 1));
        uint32_t* out = row(j);
        for (int i = 0; i < w; ++i) out[i] = in[std::clamp(x + i, 0, src.width() - 1)];
    }
    return patch;
}

QRectF Whole(const QImage& img) { return QRectF(0, 0, img.width(), img.height()); }

// The picture drawn into a new surface of the given size; nil when it cannot be made.
SharedPicture DrawnInto(const QImage& src, const QRectF& to, int width, int height, ResampleFilter filter) {
    Surface s = MakeSurface(width, height);
    if (s.isNull()) return nullptr;
    DrawRect(s, src, Whole(src), to, filter);
    return Snapshot(s);
}

} // namespace

// A 1000 x 500 picture shown at 1005 x 502 is drawn directly; at 1200 x 600 it gets box 1.2 and a
// copy of 1000 x 500; at 800 x 400 it gets a copy of that size with box 0. The magnification is
// judged by width alone, which relies on W and H keeping the picture's proportions.
HqTarget HqTargetFor(QSize picture, int W, int H) {
    HqTarget t;
    if (picture.isEmpty() || W < 1 || H < 1) return t;
    t.width = W;
    t.height = H;
    if (picture.width() <= W && picture.height() <= H) {
        if (W < 1.01 * picture.width()) return t;
        if (W > 1.3 * picture.width()) return t;
        t.box = double(W) / picture.width();
        t.width = picture.width();
        t.height = picture.height();
    }
    t.drawPicture = false;
    return t;
}

bool HqCacheFits(int W, int H, const SharedPicture& copy) {
    if (!copy) return false;
    const int w = copy->width(), h = copy->height();
    // For W = 1000 a copy 1000 to 1101 wide is accepted, so a slight change of zoom does not call
    // for a new build.
    return W <= w && w <= W + 1 + W / 10 && H <= h && h <= H + 1 + H / 10;
}

std::vector<QSize> HqHalvingSteps(QSize picture, int W, int H) {
    std::vector<QSize> steps;
    // A 0 x 0 target would keep the loop below running forever. For 900 x 675, a 4000 x 3000
    // picture goes through 2000 x 1500 and 1000 x 750, then stops.
    if (W < 1 || H < 1) return steps;
    QSize cur = picture;
    while (cur.width() >= 2 * W && cur.height() >= 2 * H) {
        cur = QSize(std::max(W, cur.width() / 2), std::max(H, cur.height() / 2));
        steps.push_back(cur);
    }
    return steps;
}

bool DownscaleNeedsPrefilter(double scale, const SharedPicture& picture) {
    if (!picture) return false;
    const int pw = picture->width(), ph = picture->height();
    const int S = std::min({pw, ph, 256});
    if (S < 16) return false;
    int T = RoundI(scale * S);
    // At least 4, so that there is one whole 4 × 4 block to compare.
    if (T <= 3) T = 4;
    const int nx = std::min(3, pw / S), ny = std::min(3, ph / S);
    Surface a = MakeSurface(T, T), b = MakeSurface(S, S);
    if (a.isNull() || b.isNull()) return false;
    const ResampleFilter second = scale >= 1 ? ResampleFilter::Mitchell : ResampleFilter::Bilinear;
    const QRectF patchT(0, 0, T, T), patchS(0, 0, S, S);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // Spreads the patches evenly: with a width of 1000 and S = 256 they start at 124, 372
            // and 620. A picture only S wide gets one patch, at 0.
            const int x0 = (pw - S) * (2 * i + 1) / (2 * nx);
            const int y0 = (ph - S) * (2 * j + 1) / (2 * ny);
            constexpr int kPad = 3;  // reach of the cubic taps
            const QImage patch = ClampedPatch(*picture, x0 - kPad, y0 - kPad, S + 2 * kPad, S + 2 * kPad);
            if (patch.isNull()) return false;
            // The half pixel makes the linear draw below weigh four neighbours equally. The direct
            // draw uses the same offset, since otherwise the two results would differ by position
            // and not just by aliasing.
            const QRectF from(kPad + 0.5, kPad + 0.5, S, S);
            // Direct: the patch sampled at the scale with the cubic resampler.
            a.fill(0xFFFFFFFFu);
            DrawRect(a, patch, from, patchT, ResampleFilter::Mitchell);
            const std::vector<uint32_t> direct = ReadPixelsPremul(a);
            // Prefiltered: the half-pixel shifted linear draw averages 2 × 2 blocks.
            b.fill(0xFFFFFFFFu);
            DrawRect(b, patch, from, patchS, ResampleFilter::Bilinear);
            a.fill(0xFFFFFFFFu);
            DrawRect(a, b, patchS, patchT, second);
            const std::vector<uint32_t> filtered = ReadPixelsPremul(a);
            // A probe that cannot be carried out counts as no aliasing, as do the failed surfaces
            // above.
            if (direct.size() != size_t(T) * T || filtered.size() != direct.size()) return false;
            double acc = 0;
            int blocks = 0;
            // Only whole blocks count: with T = 154 the last two rows and columns are left out.
            for (int by = 0; by + 4 <= T; by += 4) {
                for (int bx = 0; bx + 4 <= T; bx += 4) {
                    int sum = 0;
                    for (int y = by; y < by + 4; ++y)
                        for (int x = bx; x < bx + 4; ++x) {
                            const size_t k = size_t(y) * T + x;
                            // Differences keep their sign, so errors that cancel within a block
                            // add nothing; what counts is a shift of the block's average.
                            sum += int(PixG(direct[k])) - int(PixG(filtered[k]));
                        }
                    acc += std::abs(sum) / 16.0;
                    ++blocks;
                }
            }
            // One bad patch is enough to decide, and the remaining ones are not drawn.
            if (blocks > 0 && acc / blocks > 6) return true;
        }
    }
    return false;
}

SharedPicture BuildHqImage(double box, const SharedPicture& picture, int W, int H) {
    if (!picture || W < 1 || H < 1) return nullptr;
    const bool magnifying = box > 1;
    SharedPicture cur = picture;
    // For a magnification from HqTargetFor, W and H are the picture's own size, so no halving
    // takes place.
    for (const QSize& step : HqHalvingSteps(picture->size(), W, H)) {
        cur = DrawnInto(*cur, QRectF(0, 0, step.width(), step.height()), step.width(), step.height(),
                        ResampleFilter::Bilinear);
        if (!cur) return nullptr;
    }
    // Halving may land exactly on the target, and another resampling would only soften the result.
    if (!magnifying && cur->width() <= W && cur->height() <= H) return cur;
    // The probe judges the halved picture, not the original, because the final step reads from
    // that one.
    if (!magnifying && !DownscaleNeedsPrefilter(double(W) / cur->width(), cur))
        return DrawnInto(*cur, QRectF(0, 0, W, H), W, H, ResampleFilter::Mitchell);
    if (magnifying && !DownscaleNeedsPrefilter(box, cur)) return cur;
    // 2 × 2 box prefilter: the picture drawn half a pixel down and right, linearly.
    const int cw = cur->width(), ch = cur->height();
    cur = DrawnInto(*cur, QRectF(0.5, 0.5, cw, ch), cw, ch, ResampleFilter::Bilinear);
    if (!cur || magnifying) return cur;
    // Linear here, matching the filter the probe used after its own prefilter when shrinking.
    return DrawnInto(*cur, QRectF(0, 0, W, H), W, H, ResampleFilter::Bilinear);
}

HqChoice HqCopies::CopyFor(const SharedPicture& picture, int W, int H, const SharedPicture& result,
                             const SharedPicture& source, const ZoomProxies& proxies) {
    HqChoice choice{picture, std::nullopt};
    if (!picture) return choice;
    const HqTarget target = HqTargetFor(picture->size(), W, H);
    if (target.drawPicture) return choice;
    const HqSlot slot = (picture == source && source != result) ? kHqSourceSlot : kHqResultSlot;
    Slot& s = slots_[slot];
    // The owner is checked as well as the size, since a copy of another picture could have fitting
    // dimensions.
    if (s.owner == picture && HqCacheFits(target.width, target.height, s.copy)) {
        choice.draw = s.copy;
        return choice;
    }
    choice.draw = proxies.ZoomProxyFor(picture);
    // One build at a time per slot. If the size or picture changes meanwhile, the landed copy
    // fails the check above and a later call requests a new build.
    if (!s.building) {
        s.building = true;
        DebugLogFmt("HqDownscale: build %dx%d box=%.2f source=%s", target.width, target.height, target.box,
                    slot == kHqSourceSlot ? "True" : "False");
        choice.build = HqBuild{picture, target.width, target.height, target.box, slot};
    }
    return choice;
}

bool HqCopies::Land(const HqBuild& build, const SharedPicture& built) {
    Slot& s = slots_[build.slot];
    // Cleared before the early return, or a failed build would block its slot for good. The
    // earlier copy and owner then stay in place.
    s.building = false;
    DebugLogFmt("HqDownscale: landed (%s)", built ? "True" : "False");
    if (!built || closed_) return false;
    s.copy = built;
    s.owner = build.picture;
    return !closed_;
}

void HqCopies::Close() {
    closed_ = true;
    // The building flags are left alone, as a build still running comes back through Land, which
    // clears its flag.
    for (Slot& s : slots_) s.copy = s.owner = nullptr;
}

} // namespace tq
