/*
 * Paints a border around a picture and breaks up its four inner edges with brush stamps.
 * PaintBrushFrame cuts the tips from the atlas, makes a border-coloured frame with a hole, and
 * then treats the four sides in turn. Each side has a `target` band, showing what belongs there,
 * and a `current` band that collects the stamps; the finished band is faded and drawn onto the
 * frame, which is laid over the picture at the end. One generator serves all sides, so a change in
 * the draws of one side shifts those of the next. The frame as it was before the strokes goes back
 * to the caller, for use with FramePlainly.
 */
#include "effects/stylize/brush_frame.h"

#include "effects/painting/painting_support.h"
#include "engine/auto_enhance.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tq {

namespace {

constexpr int kBrushCount = 38;

// A tip whose surface could not be made keeps a null `alpha`, so the indexes stay in step with the
// draws. `angle` is in radians.
struct BrushTip {
    QImage alpha;    // reduced tip, white with the tip's alpha (premultiplied)
    float angle = 0;
};

// Alpha of a brush mark: the darkness of the atlas pixel (its own alpha ignored).
uint32_t TipPixel(uint32_t atlasPixel) {
    const uint32_t c = Unpremultiply(atlasPixel);
    const float r = PixR(c) / 255.0f, g = PixG(c) / 255.0f, b = PixB(c) / 255.0f;
    // The weights add up to 2.5, so white gives 0 and any grey up to 0.6 gives full alpha; a grey
    // of 0.8 gives 2.5 - 2.0 = 0.5.
    const float a = std::clamp(-0.7475f * r - 1.4675f * g - 0.285f * b + 2.5f, 0.0f, 1.0f);
    const uint32_t v = static_cast<uint32_t>(std::nearbyint(a * 255.0f));
    return MakePix(v, v, v, v);
}

// Cuts the 38 tips (five cells a row) and reduces each to the smallest power-of-two
// step of the cell that is still at least `stampSide` wide.
std::vector<BrushTip> CutBrushTips(const QImage& atlas, float stampSide) {
    std::vector<BrushTip> tips(kBrushCount);
    // An atlas 2000 wide has cells of 250, so its five columns take the left 1250 pixels. Other
    // widths are divided by five; a width below 5 gives no cell and leaves the tips null.
    const int F = atlas.width() == 2000 ? 250 : atlas.width() / 5;
    if (F <= 0) return tips;
    // With F = 250 and a stamp side of 40 the steps are 125 and 62; 31 would be too small, so 62
    // is used.
    int reduced = F;
    while (reduced / 2 >= stampSide && reduced / 2 >= 1) reduced /= 2;
    for (int i = 0; i < kBrushCount; ++i) {
        QImage tile = MakeSurface(F, F);
        if (tile.isNull()) continue;
        const int cx = (i % 5) * F, cy = (i / 5) * F;
        const RowWriter out(tile);
        // Both loops also stop at the atlas edge, so a short atlas is not read past its end.
        for (int y = 0; y < F && cy + y < atlas.height(); ++y) {
            const uint32_t* in = ConstRow(atlas, cy + y);
            uint32_t* o = out(y);
            for (int x = 0; x < F && cx + x < atlas.width(); ++x) o[x] = TipPixel(in[cx + x]);
        }
        BrushTip& t = tips[static_cast<size_t>(i)];
        // Measured on the full-size cell, before the reduction, and later subtracted when the
        // stamp is turned.
        t.angle = AlphaPrincipalAngle(MakeImage(tile));
        t.alpha = reduced == F ? tile : tile.scaled(reduced, reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return tips;
}

// The tip in `colour` (a stored pixel word, taken as a colour with its alpha).
void ColourTip(const QImage& tip, uint32_t colour, QImage& out) {
    // The tips share one reduced size, so the buffer is made once and reused. It needs no
    // clearing, since the loops below write every pixel.
    if (out.size() != tip.size()) out = MakeSurface(tip.width(), tip.height());
    RequireAllocated(out);
    const uint32_t ca = PixA(colour), cr = PixR(colour) * ca, cg = PixG(colour) * ca, cb = PixB(colour) * ca;
    const RowWriter w(out);
    for (int y = 0; y < tip.height(); ++y) {
        const uint32_t* in = ConstRow(tip, y);
        uint32_t* o = w(y);
        for (int x = 0; x < tip.width(); ++x) {
            const uint32_t a = PixA(in[x]);
            // The colour channels carry two factors of 0..255, hence the division by 65025 with
            // half of it added for rounding. R = 200 at full colour alpha under a tip alpha of 128
            // gives 100.
            o[x] = MakePix((ca * a + 127) / 255, (cr * a + 32512) / 65025, (cg * a + 32512) / 65025,
                           (cb * a + 32512) / 65025);
        }
    }
}

// Squared distance over R, G and B; alpha does not count.
inline double PixelDistance(uint32_t p, uint32_t q) {
    const int dr = PixR(p) - PixR(q), dg = PixG(p) - PixG(q), db = PixB(p) - PixB(q);
    return double(dr * dr + dg * dg + db * db);
}

// Sum of the pixel distances over the sampled pixels (every 10th row and column of the
// band) inside `r`.
double SampledDistance(const QImage& target, const QImage& current, const QRect& r) {
    double s = 0;
    // Rounds up to the next multiple of ten: 13 becomes 20, 20 stays. The grid belongs to the band
    // and not to `r`, so calls before and after a stamp compare the same pixels. `r` must lie
    // inside both images.
    for (int y = (r.top() + 9) / 10 * 10; y <= r.bottom(); y += 10) {
        const uint32_t* t = ConstRow(target, y);
        const uint32_t* c = ConstRow(current, y);
        for (int x = (r.left() + 9) / 10 * 10; x <= r.right(); x += 10) s += PixelDistance(t[x], c[x]);
    }
    return s;
}

// One edge band, painted in its own coordinates. The fade runs from the border side towards the
// picture, and `baseAngle` (radians) is the direction of the edge.
struct Band {
    QPoint corner;  // in the output
    QSize size;
    double baseAngle;
    QPointF fadeFrom, fadeTo;
};

} // namespace

// The frame goes on last: its hole is one pixel smaller than the picture on each side, so the
// border covers the outermost picture pixels. `borderWidth` must be the width the frame was made
// with, not negative.
SharedPicture FramePlainly(const SharedPicture& source, const QImage& plainFrame, int borderWidth, bool transparent) {
    if (!source || plainFrame.isNull()) return source;
    QImage out = MakeSurface(plainFrame.width(), plainFrame.height());
    RequireAllocated(out);
    out.fill(transparent ? 0u : 0xFFFFFFFFu);
    QPainter p(&out);
    p.drawImage(borderWidth, borderWidth, *source);
    p.drawImage(0, 0, plainFrame);
    p.end();
    return MakeImage(out);
}

BrushFrameResult PaintBrushFrame(const SharedPicture& picture, const SharedPicture& atlas, uint32_t borderColor,
                                 int borderWidth, int brushSize, LcgRandom& rng,
                                 const std::function<void(int)>& progress, const std::function<bool()>& cancelled) {
    BrushFrameResult result;
    if (!picture || !atlas || picture->isNull() || atlas->isNull()) return result;
    const auto report = [&](int percent) {
        if (progress) progress(percent);
    };
    const auto stop = [&] { return cancelled && cancelled(); };
    const QImage& P = *picture;
    const int W = P.width(), H = P.height(), BW = std::max(borderWidth, 0);

    bool transparent = false;
    for (int y = 0; y < H && !transparent; ++y) {
        const uint32_t* row = ConstRow(P, y);
        for (int x = 0; x < W; ++x)
            if (PixA(row[x]) != 255) {
                transparent = true;
                break;
            }
    }
    // One pixel that is not opaque drops the border colour for the whole frame. Stamps landing
    // outside the picture then have alpha 0 and leave the band as it is.
    const uint32_t C = transparent ? 0u : borderColor;
    const uint32_t groundPixel = Premultiply(C);
    report(5);

    const float S = std::max(static_cast<float>(brushSize), 5.0f);
    const int T = static_cast<int>(std::nearbyint(1.2f * S));
    const std::vector<BrushTip> tips = CutBrushTips(*atlas, S);
    if (stop()) return result;
    report(10);

    QImage frame = MakeSurface(W + 2 * BW, H + 2 * BW);
    if (frame.isNull()) return result;
    frame.fill(groundPixel);
    {
        QPainter p(&frame);
        // Clear mode is needed to cut the hole; drawing a transparent colour in the normal mode
        // would leave the border colour there. A picture of two pixels or less in either direction
        // gets no hole.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        if (W > 2 && H > 2) p.fillRect(QRect(BW + 1, BW + 1, W - 2, H - 2), Qt::transparent);
    }
    // Copied now, because the bands are drawn into `frame` later.
    result.plainFrame = frame.copy();
    RequireAllocated(result.plainFrame);
    result.transparent = transparent;

    const double pi = std::numbers::pi;
    const int half = T / 2;
    // The bands straddle the picture edge. With T = 48 and BW = 50 the top band covers rows 20 to
    // 67, 30 on the border and 18 in the picture.
    const Band bands[4] = {
        {QPoint(BW, BW - half - 6), QSize(W, T), 0, QPointF(0, 0), QPointF(0, T)},
        {QPoint(BW, BW + H - half + 10), QSize(W, T), 0, QPointF(0, T), QPointF(0, 0)},
        {QPoint(BW - half - 6, BW), QSize(T, H), pi / 2, QPointF(0, 0), QPointF(T, 0)},
        {QPoint(BW + W - half + 10, BW), QSize(T, H), pi / 2, QPointF(T, 0), QPointF(0, 0)},
    };
    const int attempts = static_cast<int>(std::nearbyint((W + H) * 3.5));
    const int progressSpan = std::max(1, static_cast<int>(std::nearbyint(3.0 * (W + H))));
    QImage stamp;
    for (int side = 0; side < 4; ++side) {
        const Band& band = bands[side];
        const int bw = band.size.width(), bh = band.size.height();
        const int dx = band.corner.x() - BW, dy = band.corner.y() - BW;
        QImage target = MakeSurface(bw, bh);
        QImage current = MakeSurface(bw, bh);
        RequireAllocated(target);
        RequireAllocated(current);
        target.fill(groundPixel);
        {
            QPainter p(&target);
            // The band's corner relative to the picture, negated: with dy = -30 the picture starts
            // at row 30 of the band.
            p.drawImage(-dx, -dy, P);
        }
        double currentDistance = ImageDistance(MakeImage(target), MakeImage(current));
        double best = currentDistance;
        for (int k = 0; k <= attempts; ++k) {
            if (k % 50 == 0) {
                if (stop()) return BrushFrameResult{};
                // W + H = 1000 gives 3500 attempts over a span of 3000, so the last side would
                // reach 93; the line below caps it at 90.
                const int pc = 10 + 20 * side + static_cast<int>(std::nearbyint(double(k) / progressSpan * 20.0));
                report(pc >= 91 ? 90 : pc);
            }
            // All five values are drawn before a stamp can be skipped, so a skipped one uses up as
            // many draws as a painted one.
            const float x = static_cast<float>(rng.NextReal()) * bw;
            const float y = static_cast<float>(rng.NextReal()) * bh;
            const int px = static_cast<int>(std::nearbyint(x + dx)), py = static_cast<int>(std::nearbyint(y + dy));
            const uint32_t colour = px >= 0 && py >= 0 && px < W && py < H ? ConstRow(P, py)[px] : C;
            const int b = rng.Next(kBrushCount);
            // Taking off the tip's own angle lays it along the edge, give or take 15 degrees.
            const double angle = rng.NextReal() * pi / 6 - pi / 12 + band.baseAngle - tips[static_cast<size_t>(b)].angle;
            const float s = S * (0.85f + 0.15f * static_cast<float>(rng.NextReal()));
            const bool keep = k % 2 == 1;

            const BrushTip& tip = tips[static_cast<size_t>(b)];
            // Half the extent of the turned square plus two pixels for the soft rim: s = 40 at 45
            // degrees gives about 30.3. The box must hold everything the stamp touches, because
            // only the box is measured and restored.
            const double reach = s / 2.0 * (std::abs(std::cos(angle)) + std::abs(std::sin(angle))) + 2.0;
            const QRect box = QRect(QPoint(static_cast<int>(std::floor(x - reach)), static_cast<int>(std::floor(y - reach))),
                                    QPoint(static_cast<int>(std::ceil(x + reach)), static_cast<int>(std::ceil(y + reach))))
                                  .intersected(QRect(0, 0, bw, bh));
            if (tip.alpha.isNull() || box.isEmpty()) {
                // Nothing changes: the candidate is the current band.
                if (!keep && currentDistance < best) best = currentDistance;
                continue;
            }
            const QImage before = current.copy(box);
            RequireAllocated(before);
            const double old = SampledDistance(target, current, box);
            ColourTip(tip.alpha, colour, stamp);
            {
                QPainter p(&current);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.translate(x, y);
                p.rotate(angle * 180.0 / pi);
                p.drawImage(QRectF(-s / 2.0, -s / 2.0, s, s), stamp);
            }
            // Only pixels in the box changed, so the total is corrected by the difference instead
            // of being measured again.
            const double d = currentDistance - old + SampledDistance(target, current, box);
            // A kept stamp moves `currentDistance` but not `best`, so a later trial stamp has to
            // beat the lowest accepted value, not merely the state just before it.
            if (keep) {
                currentDistance = d;
            } else if (d < best) {
                currentDistance = d;
                best = d;
            } else {
                QPainter p(&current);
                // Source mode puts the old pixels back with their alpha; normal drawing would let
                // the rejected stamp show through translucent ones.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(box.topLeft(), before);
            }
        }
        {
            QPainter p(&current);
            QLinearGradient fade(band.fadeFrom, band.fadeTo);
            fade.setColorAt(0.7, QColor(255, 255, 255, 255));
            fade.setColorAt(1.0, QColor::fromRgba(0x40FFFFFFu));
            fade.setSpread(QGradient::PadSpread);
            // Multiplies the band's alpha by the gradient: full over the first 70 per cent, then
            // falling to 64 of 255 on the picture side.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRect(0, 0, bw, bh), fade);
        }
        QPainter p(&frame);
        p.drawImage(band.corner, current);
    }
    report(90);

    QImage out = MakeSurface(W + 2 * BW, H + 2 * BW);
    RequireAllocated(out);
    out.fill(transparent ? 0u : 0xFFFFFFFFu);
    {
        QPainter p(&out);
        p.drawImage(BW, BW, P);
        p.drawImage(0, 0, frame);
    }
    result.framed = MakeImage(out);
    report(95);
    return result;
}

SharedPicture PaintBrushstrokesFrame(const SharedPicture& source, const SharedPicture& atlas, uint32_t borderColor,
                                int borderWidth, int brushSize) {
    try {
        const BrushFrameResult r =
            PaintBrushFrame(source, atlas, borderColor, borderWidth, brushSize, CurrentRandom());
        // Only a failed allocation is caught here; other exceptions pass to the caller.
        return r.framed ? r.framed : source;
    } catch (const std::bad_alloc&) {
        return source;
    }
}

} // namespace tq
