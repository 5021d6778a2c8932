/*
 * Draws a tile figure in a square of side S, or a whole grid cell with background and quarter
 * turn. DrawTruchetCell opens a soft-clipped layer, fills the background, turns the coordinates
 * and calls DrawTruchetTile, which builds a short-lived TileFigure. Its constructor brings the
 * tile's settings into range; Draw then runs Figure once per pass, setting the pen, width and pass
 * number that Figure reads. Several passes with growing width and shrinking clip make lines swell
 * from the border inwards. Many figures describe one half and get the other by a half turn about
 * the centre.
 */
#include "effects/stylize/truchet_drawing.h"

#include "effects/stylize/tile_soft_clip.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tq {

namespace {

// With control points this far from the ends, per unit of radius, a cubic Bezier closely follows a
// quarter circle: radius 10 puts them 5.52 away.
constexpr float kKappa = 0.5522847498f;

// 0..1, NaN as 0.
float Unit(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// fromRgba keeps the alpha byte, which QColor's plain QRgb constructor would ignore.
QColor Colour(uint32_t argb) { return QColor::fromRgba(argb); }

// The ink's colour with the alpha round(a x 255).
QColor InkAt(uint32_t ink, float a) {
    // The ink's own alpha is replaced, not multiplied: a = 0.5 gives the same alpha for opaque and
    // translucent ink.
    QColor c = Colour(ink);
    c.setAlpha(std::clamp(static_cast<int>(std::nearbyint(a * 255.0f)), 0, 255));
    return c;
}

// Butt caps, miter joins (limit 4); a width of at most 1 is the one-pixel hairline.
QPen StrokePen(const QColor& colour, float width) {
    QPen pen(colour);
    // Width 0 is Qt's cosmetic pen, which stays one device pixel wide under any transform.
    pen.setWidthF(width > 1.0f ? width : 0.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(4);
    return pen;
}

// Draws one tile through a borrowed painter and tile description, both kept as references, so it
// must not outlive them. Lengths are in tile units, with the origin at the tile's top left corner.
class TileFigure {
public:
    TileFigure(QPainter& p, const TruchetTileSet& tile, uint32_t ink, uint32_t gap, float s)
        : p_(p), tile_(tile), ink_(ink), gap_(gap), S(s) {
        // At least 1, because the figures divide by it.
        B = std::clamp(tile.Bands, 1, 8);
        c = Unit(tile.Curvature);
        w = Unit(tile.Weight) * S;
        e = tile.EdgeWeight > 0 ? Unit(tile.EdgeWeight) * S : 0.0f;
        fill = InkAt(ink, Unit(tile.Fill));
        // Without an edge width, or when the full width exceeds it by less than 1, a single pass
        // at the full width does.
        if (e <= 0 || w - e < 1) {
            P = 1;
        } else {
            // Enough passes that the width grows by at most about one unit each time, but no more
            // than the tapering zone of 0.3 S has units. With S = 100, w = 20 and e = 5 the width
            // asks for 16 and the zone for about 30, so P = 16.
            const int byWidth = static_cast<int>(std::ceil(w - e)) + 1;
            const int bySide = static_cast<int>(std::ceil(0.3f * S));
            P = std::clamp(std::min(byWidth, bySide), 2, 48);
        }
    }

    // Later passes repeat the whole figure with a wider pen inside a smaller square, so near the
    // border only the thin early strokes remain. With S = 100, w = 20, e = 5 and P = 16, pass 1 is
    // 6 wide and inset by about 1.9, and pass 15 is 20 wide and inset by about 28. The inset stays
    // below 0.3 S, so the clip square never closes up.
    void Draw() {
        for (int pass = 0; pass < P; ++pass) {
            float width = w, inset = 0;
            if (P > 1) {
                width = e + (w - e) * static_cast<float>(pass) / static_cast<float>(P - 1);
                inset = 0.3f * S * static_cast<float>(pass) / static_cast<float>(P);
            }
            pen_ = StrokePen(Colour(ink_), width);
            width_ = width;
            pass_ = pass;
            if (inset > 0) {
                DrawWithSoftClip(p_, QRectF(QPointF(inset, inset), QPointF(S - inset, S - inset)),
                                 [this](QPainter& lp) { Figure(lp); });
            } else {
                Figure(p_);
            }
        }
    }

private:
    // The line width at a distance d from the tile border.
    float WidthAt(float d) const {
        // For shapes that taper by their own size instead of by passes: with S = 100, e = 5 and w
        // = 20, a distance of 15 gives 12.5.
        if (P == 1) return w;
        return e + std::clamp(d / (0.3f * S), 0.0f, 1.0f) * (w - e);
    }

    // Draws with `f`, then again turned half round about the tile centre.
    template <typename F>
    void Mirrored(QPainter& q, F&& f) const {
        f();
        q.save();
        // Sends (x, y) to (S - x, S - y). The `true` combines this with the current transform, so
        // it acts in tile coordinates whatever turn the cell has.
        q.setTransform(QTransform(-1, 0, 0, -1, S, S), true);
        f();
        q.restore();
    }
    void StrokeMirrored(QPainter& q, const QPainterPath& path) const {
        Mirrored(q, [&] { q.strokePath(path, pen_); });
    }
    void FillMirrored(QPainter& q, const QPainterPath& path, const QColor& colour) const {
        Mirrored(q, [&] { q.fillPath(path, colour); });
    }

    // Runs once per pass, but fills belong to the first pass alone: repeated, a translucent fill
    // would grow denser with every pass.
    void Figure(QPainter& q) {
        const bool first = pass_ == 0;
        switch (tile_.Kind) {
            case tkTriangle: {
                // The corner (m, m) slides along the diagonal from 0.12 S at c = 0 to 0.88 S at c
                // = 1; at c = 0.5 the edge is straight. The fill starts half a unit outside the
                // tile so that it reaches over the border.
                const float m = S * (0.38f * (2 * c - 1) + 0.5f);
                if (first) {
                    QPainterPath poly;
                    poly.moveTo(-0.5, -0.5);
                    poly.lineTo(S, -0.5);
                    poly.lineTo(m, m);
                    poly.lineTo(-0.5, S);
                    poly.closeSubpath();
                    q.fillPath(poly, InkAt(ink_, std::max(Unit(tile_.Fill), 0.02f)));
                }
                // Needed because StrokePen turns a width of 0 into a hairline.
                if (w > 0) {
                    QPainterPath line;
                    line.moveTo(S, 0);
                    line.lineTo(m, m);
                    line.lineTo(0, S);
                    q.strokePath(line, pen_);
                }
                break;
            }
            case tkDiagonal:
                for (int j = 0; j < B; ++j) {
                    // The line through (o, o) on which x + y = 2o: S = 100 and B = 2 give sums of
                    // 50 and 150. Its ends lie outside the tile, so the butt caps do not show in
                    // it.
                    const float o = (j + 0.5f) * S / B;
                    QPainterPath line;
                    line.moveTo(o - S, o + S);
                    line.lineTo(o + S, o - S);
                    q.strokePath(line, pen_);
                }
                break;
            case tkArc:
            case tkMultiArc:
            case tkWave:
                for (int j = 0; j < B; ++j) {
                    // Curves round the corner from (r, 0) to (0, r). At c = 0 they are straight,
                    // near c = 0.46 h equals kKappa r and they are almost circular, and above that
                    // they bulge further. S = 100 and B = 2 give r = 25 and 75; as this set is
                    // symmetric about S / 2, the line ends sit at the same places on all four
                    // sides and meet those of a neighbour in any orientation.
                    const float r = (j + 0.5f) * S / B, h = 1.2f * c * r;
                    if (first && Unit(tile_.Fill) > 0) {
                        QPainterPath wedge;
                        wedge.moveTo(0, 0);
                        wedge.lineTo(r, 0);
                        wedge.cubicTo(r, h, h, r, 0, r);
                        wedge.closeSubpath();
                        FillMirrored(q, wedge, fill);
                    }
                    QPainterPath arc;
                    arc.moveTo(r, 0);
                    arc.cubicTo(r, h, h, r, 0, r);
                    StrokeMirrored(q, arc);
                }
                break;
            case tkPetal:
                for (int j = 0; j < B; ++j) {
                    // The way back uses 0.3 h instead of h and is flatter, which leaves a crescent
                    // between the two curves; at c = 0 both fall onto the chord. The outermost
                    // band has r = S and runs from corner to corner.
                    const float r = (j + 1.0f) * S / B, h = 1.2f * c * r;
                    QPainterPath petal;
                    petal.moveTo(r, 0);
                    petal.cubicTo(r, h, h, r, 0, r);
                    petal.cubicTo(0.3f * h, r, r, 0.3f * h, r, 0);
                    petal.closeSubpath();
                    if (first) FillMirrored(q, petal, fill);
                    if (w > 0) StrokeMirrored(q, petal);
                }
                break;
            case tkStep: {
                // A staircase from the middle of the top side to the middle of the left one: S =
                // 100 and B = 2 give (50, 0), (50, 25), (25, 25), (25, 50), (0, 50).
                const float s = S / 2 / B;
                QPainterPath path;
                path.moveTo(S / 2, 0);
                for (int j = 0; j < B; ++j) {
                    path.lineTo(S / 2 - j * s, (j + 1) * s);
                    path.lineTo(S / 2 - (j + 1) * s, (j + 1) * s);
                }
                StrokeMirrored(q, path);
                break;
            }
            case tkSaw: {
                // The factor 0.7071 makes the shift (a, a), square to the line from top middle to
                // left middle, c x 0.35 S long. Odd points move to alternate sides while even ones
                // stay on the line, so the last point, k = 2B, ends exactly on the border.
                const float a = c * S * 0.35f * 0.70710678f;
                QPainterPath path;
                path.moveTo(S / 2, 0);
                for (int k = 1; k <= 2 * B; ++k) {
                    const float t = static_cast<float>(k) / (2 * B);
                    float x = S / 2 * (1 - t), y = S / 2 * t;
                    if (k % 2 == 1) {
                        const float d = (k / 2) % 2 == 0 ? a : -a;
                        x += d;
                        y += d;
                    }
                    path.lineTo(x, y);
                }
                StrokeMirrored(q, path);
                break;
            }
            case tkChevron:
                for (int j = 0; j < B; ++j) {
                    // m is the coordinate of the arc kind's curve at its halfway point, (r + 3r +
                    // 3h) / 8, so the tip touches where that arc would pass. With r = 40 and c =
                    // 0.5, h = 24 and m = 29.
                    const float r = (j + 0.5f) * S / B, h = 1.2f * c * r, m = (3 * h + 4 * r) / 8;
                    if (first && Unit(tile_.Fill) > 0) {
                        QPainterPath kite;
                        kite.moveTo(0, 0);
                        kite.lineTo(r, 0);
                        kite.lineTo(m, m);
                        kite.lineTo(0, r);
                        kite.closeSubpath();
                        FillMirrored(q, kite, fill);
                    }
                    QPainterPath line;
                    line.moveTo(r, 0);
                    line.lineTo(m, m);
                    line.lineTo(0, r);
                    StrokeMirrored(q, line);
                }
                break;
            case tkHatch:
                // Covers only the half towards the top left corner: S = 100 and B = 4 cut the
                // sides at 25, 50, 75 and 100, the last being the full diagonal.
                for (int j = 1; j <= B; ++j) {
                    const float o = static_cast<float>(j) * S / B;
                    QPainterPath line;
                    line.moveTo(o, 0);
                    line.lineTo(0, o);
                    q.strokePath(line, pen_);
                }
                break;
            case tkWeave: {
                // The gap pen shows g on either side of the line: a width of 10 gives g = 3 and a
                // gap pen of 16. Horizontals must come first, since each vertical cuts them with
                // the gap colour before its own ink goes down.
                const float g = std::max(1.0f, 0.3f * width_);
                const QPen gapPen = StrokePen(Colour(gap_), 2 * g + width_);
                for (int j = 0; j < B; ++j) {
                    const float o = (j + 0.5f) * S / B;
                    QPainterPath line;
                    line.moveTo(-1, o);
                    line.lineTo(S + 1, o);
                    q.strokePath(line, pen_);
                }
                for (int j = 0; j < B; ++j) {
                    const float o = (j + 0.5f) * S / B;
                    QPainterPath line;
                    line.moveTo(o, -1);
                    line.lineTo(o, S + 1);
                    q.strokePath(line, gapPen);
                    q.strokePath(line, pen_);
                }
                break;
            }
            case tkBeads: {
                // One pass is enough, as each bead takes its diameter from WidthAt. B + 1 beads
                // sit on the quarter circle of radius S / 2 round the corner; the first and last
                // are centred on the border, so with tapering they have the edge width, though at
                // least 1.
                if (!first) break;
                const float R = S / 2;
                QPainterPath beads;
                for (int j = 0; j <= B; ++j) {
                    const double t = std::numbers::pi / 2 * j / B;
                    const float x = R * static_cast<float>(std::cos(t)), y = R * static_cast<float>(std::sin(t));
                    const float d = std::min({x, y, S - x, S - y});
                    const float rad = std::max(1.0f, WidthAt(d)) / 2, k = kKappa * rad;
                    beads.moveTo(x + rad, y);
                    beads.cubicTo(x + rad, y + k, x + k, y + rad, x, y + rad);
                    beads.cubicTo(x - k, y + rad, x - rad, y + k, x - rad, y);
                    beads.cubicTo(x - rad, y - k, x - k, y - rad, x, y - rad);
                    beads.cubicTo(x + k, y - rad, x + rad, y - k, x + rad, y);
                    beads.closeSubpath();
                }
                FillMirrored(q, beads, InkAt(ink_, std::max(Unit(tile_.Fill), 0.05f)));
                break;
            }
            case tkSpiral: {
                // Turns grow from B / 2 at c = 0 to 2B at c = 1, capped at 6; B = 2 and c = 0.5
                // give 2.5 turns and 70 segments. The angle starts at -90 degrees, the top middle,
                // and the radius shrinks evenly to 0, so the arm and its half-turned twin join at
                // the centre.
                const float T = std::min(B * (1.5f * c + 0.5f), 6.0f);
                const int N = std::clamp(static_cast<int>(std::nearbyint(28 * T)), 24, 200);
                QPainterPath path;
                path.moveTo(S / 2, 0);
                for (int k = 1; k <= N; ++k) {
                    const double t = static_cast<double>(k) / N;
                    const double a = 2 * std::numbers::pi * T * t - std::numbers::pi / 2;
                    const double radius = S / 2 * (1 - t);
                    path.lineTo(S / 2 + radius * std::cos(a), S / 2 + radius * std::sin(a));
                }
                StrokeMirrored(q, path);
                break;
            }
            case tkDiamond: {
                // At c = 0.5 the bulge is 0 and the rings are straight-sided diamonds; lower
                // values pull the sides inwards, higher ones push them out, near-circular at about
                // c = 0.86. Odd-even filling leaves every second band empty: with B = 3 the space
                // between rings 1 and 2.
                const float C = S / 2, bulge = (c - 0.5f) * 2 * kKappa * 1.4f;
                QPainterPath rings;
                rings.setFillRule(Qt::OddEvenFill);
                for (int j = 1; j <= B; ++j) {
                    const float r = j * C / B, k = bulge * r;
                    rings.moveTo(C + r, C);
                    rings.cubicTo(C + r, C - k, C + k, C - r, C, C - r);
                    rings.cubicTo(C - k, C - r, C - r, C - k, C - r, C);
                    rings.cubicTo(C - r, C + k, C - k, C + r, C, C + r);
                    rings.cubicTo(C + k, C + r, C + r, C + k, C + r, C);
                    rings.closeSubpath();
                }
                if (first && Unit(tile_.Fill) > 0) q.fillPath(rings, fill);
                q.strokePath(rings, pen_);
                break;
            }
            case tkPinwheel: {
                // Arms run from the top and left sides to the centre, the left ones being the top
                // ones turned by a quarter. With the half turn added, the figure is the same in
                // all four cell orientations. The sign of s sets which way the arms bend.
                const float C = S / 2, s = (c - 0.5f) * S * 0.9f;
                QPainterPath path;
                for (int j = 0; j < B; ++j) {
                    const float o = (j + 0.5f) * S / B;
                    path.moveTo(o, 0);
                    path.cubicTo(o + s / 2, 0.6f * C, C + s, 0.9f * C, C, C);
                    path.moveTo(0, S - o);
                    path.cubicTo(0.6f * C, S - o - s / 2, 0.9f * C, C - s, C, C);
                }
                StrokeMirrored(q, path);
                break;
            }
            case tkScale: {
                // Half ellipses hang from the top middle, a x r deep: 0.35 r at c = 0, a half
                // circle at c = 0.5, 1.65 r at c = 1. The open copy is stroked so that no line
                // runs along the tile border; the closed one serves the fill.
                const float C = S / 2, a = 1.3f * c + 0.35f;
                QPainterPath open, closed;
                closed.setFillRule(Qt::OddEvenFill);
                for (int j = 1; j <= B; ++j) {
                    const float r = j * C / B, k = kKappa * r;
                    for (QPainterPath* path : {&open, &closed}) {
                        path->moveTo(C - r, 0);
                        path->cubicTo(C - r, a * k, C - r + k, a * r, C, a * r);
                        path->cubicTo(C + r - k, a * r, C + r, a * k, C + r, 0);
                    }
                    closed.closeSubpath();
                }
                if (first && Unit(tile_.Fill) > 0) FillMirrored(q, closed, fill);
                StrokeMirrored(q, open);
                break;
            }
            case tkFan: {
                // B rays split the corner's right angle evenly, at 30 and 60 degrees for B = 2. L
                // stretches each to the far border: at 30 degrees it ends at (S, 0.577 S). Both
                // control points move by s along the ray's normal, so c = 0.5 gives straight rays
                // and other values bow them.
                const float s = (c - 0.5f) * S * 0.8f;
                QPainterPath path;
                for (int j = 1; j <= B; ++j) {
                    const double t = std::numbers::pi / 2 * j / (B + 1);
                    const double ux = std::cos(t), uy = std::sin(t);
                    const double L = S / std::max(ux, uy);
                    const double ex = L * ux, ey = L * uy, nx = -uy, ny = ux;
                    path.moveTo(0, 0);
                    path.cubicTo(ex / 3 + s * nx, ey / 3 + s * ny, 2 * ex / 3 + s * nx, 2 * ey / 3 + s * ny, ex, ey);
                }
                StrokeMirrored(q, path);
                break;
            }
            default: break;
        }
    }

    QPainter& p_;
    const TruchetTileSet& tile_;
    uint32_t ink_, gap_;
    float S;
    int B = 1;
    float c = 0, w = 0, e = 0;
    int P = 1;
    QColor fill;
    QPen pen_;
    float width_ = 0;
    int pass_ = 0;
};

} // namespace

// A size that is zero, negative or NaN draws nothing. The first pass is not clipped here, so lines
// may leave the square unless the caller clips them.
void DrawTruchetTile(QPainter& canvas, const TruchetTileSet& tile, uint32_t ink, uint32_t gap, float size) {
    if (!(size > 0)) return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    TileFigure(canvas, tile, ink, gap, size).Draw();
    canvas.restore();
}

void DrawTruchetCell(QPainter& canvas, const QRectF& rect, const TruchetTileSet& tile, int orientation, uint32_t ink,
                     uint32_t back) {
    // In a rectangle that is not square the figure takes the square at the top left, while the
    // background fills the whole rectangle.
    const double side = std::min(rect.width(), rect.height());
    if (!(side > 0)) return;
    // The figure may reach half a pixel over the cell's border, so that lines and
    // fills that end on it leave no gap; the background covers the cell alone, whole
    // pixels by their centres, so that it never paints over the last row or column
    // of a neighbour drawn before it and neighbouring backgrounds meet without a seam.
    const QRectF grown = rect.adjusted(-0.5, -0.5, 0.5, 0.5);
    DrawWithSoftClip(canvas, grown, [&](QPainter& p) {
        if ((back >> 24) != 0) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(rect, Colour(back));
        }
        p.setRenderHint(QPainter::Antialiasing);
        // Applied to the figure from the last call to the first: centre it on the origin, turn it,
        // move it into the cell. The mask makes orientation 5 act as 1 and -1 as 3. Orientation 1
        // takes the top side to the right.
        p.translate(rect.left() + side / 2, rect.top() + side / 2);
        p.rotate(90.0 * (orientation & 3));
        p.translate(-side / 2, -side / 2);
        DrawTruchetTile(p, tile, ink, back, static_cast<float>(side));
    });
}

} // namespace tq
