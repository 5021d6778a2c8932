/*
 * Animates and draws a rotating wire-frame cube from six phases that advance with time. A tick
 * moves the phases, and place, size, colour and edges are then computed from them on demand, so
 * painting changes no state and may be repeated for the same frame. The projection is flat,
 * without perspective; depth serves only to order and darken the edges.
 */
#include "scripting/idle_cube_model.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kBaseTilt = 0.34906584;  // 20 degrees

// Bits 0, 1 and 2 of a vertex number choose the sign of x, y and z, as in Edges, so the two ends
// of an edge differ in one bit: {2, 6} runs along z. Renumbering the vertices means changing both
// places.
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr QRgb kCycle[3] = {0xFF00CFFFu, 0xFF00FF88u, 0xFFFF8C00u};

double Wrap(double phase) {
    return phase >= 1 ? phase - std::floor(phase) : phase;
}

int Round255(double v) {
    return std::clamp(int(std::nearbyint(v)), 0, 255);
}

QRgb Scaled(QRgb c, double f, int alpha) {
    return qRgba(Round255(qRed(c) * f), Round255(qGreen(c) * f), Round255(qBlue(c) * f), alpha);
}

} // namespace

void IdleCubeModel::Tick(uint32_t nowMs) {
    // Unsigned subtraction survives the wrap of the tick count: from 4294967290 to 20 is 26 ms.
    // The cap makes the cube continue smoothly after a pause instead of jumping.
    const double dt = lastMs_ != 0 ? std::min<uint32_t>(nowMs - lastMs_, kMaxStepMs) / 1000.0 : 0.05;
    lastMs_ = nowMs;
    phases_.RotY = Wrap(phases_.RotY + dt / 6);
    phases_.RotX = Wrap(phases_.RotX + dt / 15);
    phases_.PosX = Wrap(phases_.PosX + dt / 10);
    phases_.PosY = Wrap(phases_.PosY + dt / 16);
    phases_.PosZ = Wrap(phases_.PosZ + dt / 20);
    phases_.Color = Wrap(phases_.Color + dt / 4);
}

QPointF IdleCubeModel::Position(double textWidth, double textHeight) const {
    const double rangeX = std::max(textWidth - kBoxSide, 0.0);
    const double rangeY = std::max(textHeight - kBoxSide, 0.0);
    // The cosine eases the motion at both ends: in a text 560 wide the range is 400, so phase 0.25
    // gives 200, 0.5 gives 400, and 1 is back at 0.
    return {rangeX * (0.5 - 0.5 * std::cos(kTwoPi * phases_.PosX)),
            rangeY * (0.5 - 0.5 * std::cos(kTwoPi * phases_.PosY))};
}

double IdleCubeModel::HalfSize() const {
    // At 42 a corner lies at most 42 * sqrt(3), about 73, from the centre, so the cube with its
    // glow fits the 80 pixels to the box's side at any turn.
    return (0.5 - 0.5 * std::cos(kTwoPi * phases_.PosZ)) * -10 + 42;
}

QRgb IdleCubeModel::CycleColor() const {
    // Phase 0.5 gives k = 1 and f = 0.5, halfway from the second colour to the third. The last
    // third blends back to the first colour, so the cycle has no jump.
    const int k = std::min(int(3 * phases_.Color), 2);
    const double f = 3 * phases_.Color - k;
    const QRgb a = kCycle[k], b = kCycle[(k + 1) % 3];
    auto mix = [f](int x, int y) { return Round255(x + (y - x) * f); };
    return qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)), 255);
}

std::array<IdleCubeEdge, 12> IdleCubeModel::Edges(const QRectF& r, double opacity) const {
    const QPointF centre = r.center();
    const double s = HalfSize();
    const double a = kTwoPi * phases_.RotX + kBaseTilt;
    const double b = kTwoPi * phases_.RotY;
    QPointF screen[8];
    double depth[8];
    for (int k = 0; k < 8; ++k) {
        const double x = (k & 1) ? 1 : -1, y = (k & 2) ? 1 : -1, z = (k & 4) ? 1 : -1;
        // The turn about the vertical axis comes first, and the tilt then acts on the turned z1;
        // swapping them would change the motion.
        const double x1 = z * std::sin(b) + x * std::cos(b);
        const double z1 = z * std::cos(b) - x * std::sin(b);
        const double y2 = y * std::cos(a) - z1 * std::sin(a);
        depth[k] = z1 * std::cos(a) + y * std::sin(a);
        screen[k] = {centre.x() + s * x1, centre.y() + s * y2};
    }
    std::array<IdleCubeEdge, 12> edges;
    for (int e = 0; e < 12; ++e) {
        const int p = kEdges[e][0], q = kEdges[e][1];
        edges[size_t(e)] = {p, q, screen[p], screen[q], (depth[p] + depth[q]) / 2, 0, 0};
    }
    // Far edges first; equal depths keep the table's order.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const IdleCubeEdge& l, const IdleCubeEdge& r2) { return l.Depth > r2.Depth; });
    const QRgb c = CycleColor();
    const int glowAlpha = Round255(0.24 * opacity * 255);
    const int lineAlpha = Round255(opacity * 255);
    for (IdleCubeEdge& edge : edges) {
        // Depths stay unscaled by `s` and within sqrt(3) of 0, so 1.75 bounds them at any size.
        // Depth 0 gives t = 0.5 and brightness 0.7.
        const double t = std::clamp((edge.Depth + 1.75) / 3.5, 0.0, 1.0);
        const double f = 1 - 0.6 * t;
        edge.Glow = Scaled(c, f, glowAlpha);
        edge.Line = Scaled(c, f, lineAlpha);
    }
    return edges;
}

void IdleCubeModel::Paint(QPainter& painter, const QRectF& r, double opacity) const {
    if (r.width() < 2 || r.height() < 2) return;
    const std::array<IdleCubeEdge, 12> edges = Edges(r, opacity);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The whole glow pass comes first, so that no edge's glow covers another edge's line.
    for (const bool glow : {true, false}) {
        for (const IdleCubeEdge& edge : edges) {
            QPen pen(QColor::fromRgba(glow ? edge.Glow : edge.Line), glow ? kGlowWidth : kLineWidth);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.drawLine(edge.A, edge.B);
        }
    }
    painter.restore();
}

} // namespace tq
